// Figure 3c: a hand that moves the pointer at 1000 Hz, as a mouse reports while the subject's hand
// travels to a key, through the XTEST extension (real X input, as a mouse's reports come).
//   bench_moving_pointer hand LEFT TOP RIGHT BOTTOM SECONDS
//     the pointer travels over that box of the root window for SECONDS; prints the moves and their rate
// (Figures 3d and 3e, from the hand's releases to the real digisum's readings, are bench_hand's.)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bench/bench_common.h"

namespace {
constexpr double move_period_ms = 1.0;  // 1000 Hz, the fastest mice

Display* open_display() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench_moving_pointer: no X display\n");
    std::exit(1);
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "bench_moving_pointer: the X server has no XTEST\n");
    std::exit(1);
  }
  return display;
}

void sleep_until_ms(double ms) {
  timespec at{static_cast<time_t>(ms / 1e3), static_cast<long>(std::fmod(ms, 1e3) * 1e6)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

void move_to(Display* display, double x, double y) {
  XTestFakeMotionEvent(display, -1, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), CurrentTime);
  XFlush(display);
}

// The box travelled by a curve that crosses it about twice a second, a pixel or more at each report.
int hand(int left, int top, int right, int bottom, double seconds) {
  Display* display = open_display();
  double start = monotonic_ms(), next = start;
  long moves = 0;
  while (next - start < seconds * 1e3) {
    double t = (next - start) / 1e3;
    move_to(display, left + (right - left) * (0.5 + 0.5 * std::sin(2 * M_PI * 1.9 * t)),
            top + (bottom - top) * (0.5 + 0.5 * std::sin(2 * M_PI * 1.3 * t + 1)));
    ++moves;
    next += move_period_ms;
    sleep_until_ms(next);
  }
  XSync(display, False);
  std::printf("%ld %.0f\n", moves, moves * 1e3 / (monotonic_ms() - start));
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "hand") == 0)
    return hand(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atof(argv[6]));
  std::fprintf(stderr, "usage: bench_moving_pointer hand LEFT TOP RIGHT BOTTOM SECONDS\n");
  return 64;
}
