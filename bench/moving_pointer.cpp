// Figure 3c and 3d: a hand that moves the pointer at 1000 Hz, as a mouse reports while the subject's
// hand travels to a key, through the XTEST extension (real X input, as a mouse's reports come).
//   bench_moving_pointer hand LEFT TOP RIGHT BOTTOM SECONDS
//     the pointer travels over that box of the root window for SECONDS; prints the moves and their rate
//   bench_moving_pointer latency RELEASES
//     the row runner's answer loop over the real keypad, pressed and released RELEASES times by a hand
//     in this process (its own X connection, its own thread) that stamps CLOCK_MONOTONIC just before
//     each release: once with the hand still on a key, once travelling from key to key at 1000 Hz and
//     never stopping, the button pressed and released on the way. Prints both and their ratio.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "admin/pad.h"
#include "admin/panels.h"
#include "bench/bench_common.h"

namespace {
constexpr double move_period_ms = 1.0;                                   // 1000 Hz, the fastest mice
constexpr double press_ms = 60, after_release_ms = 40, travel_ms = 200;  // the click sound lasts 170 ms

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

// Where a screen pixel of the program stands on the root window: found from two warps of the pointer.
struct root_map {
  double x0, y0, scale;
  double x(double screen_x) const { return x0 + (screen_x - 285) * scale; }
  double y(double screen_y) const { return y0 + (screen_y - 274) * scale; }
};

root_map find_root_map(Display* display) {
  auto pointer = [display](int x, int y, int* root_x, int* root_y) {
    mouse_move(x, y);
    XSync(display, False);
    Window root, child;
    int wx, wy;
    unsigned mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, root_x, root_y, &wx, &wy, &mask);
  };
  int ax, ay, bx, by;
  pointer(285, 274, &ax, &ay);  // the middle of key 7
  pointer(337, 326, &bx, &by);  // and of key 3
  return root_map{static_cast<double>(ax), static_cast<double>(ay), (bx - ax) / 52.0};
}

// The middle of each key that the hand visits, in screen pixels: 1 to 9 in an order that crosses the pad.
constexpr int visits[][2] = {{285, 274}, {337, 326}, {311, 300}, {337, 274}, {285, 326},
                             {311, 274}, {311, 326}, {285, 300}, {337, 300}};

std::atomic<double> last_release_ms{0};
std::atomic<bool> hand_done{false};

// Presses and releases until told to stop. Moving, the pointer never rests: it wanders within a
// pixel and a half of the key's middle while the button is down and travels to the next key between.
void clicking_hand(root_map map, bool moving) {
  Display* display = open_display();
  double now = monotonic_ms();
  auto hold = [&](double ms, double x, double y) {
    double end = now + ms;
    if (!moving) now = end;
    for (; now < end; now += move_period_ms) {
      double phase = now / 7.0;
      move_to(display, map.x(x + 1.5 * std::sin(phase)), map.y(y + 1.5 * std::cos(phase * 1.3)));
      sleep_until_ms(now);
    }
    sleep_until_ms(now);
  };
  auto travel = [&](double from_x, double from_y, double to_x, double to_y) {
    if (!moving) return hold(travel_ms, from_x, from_y);
    for (double t = 0; t < travel_ms; t += move_period_ms, now += move_period_ms) {
      double share = t / travel_ms;
      move_to(display, map.x(from_x + (to_x - from_x) * share), map.y(from_y + (to_y - from_y) * share));
      sleep_until_ms(now);
    }
  };
  std::size_t visit = 0;
  double x = 311, y = 300;  // key 5, where the still hand stays
  move_to(display, map.x(x), map.y(y));
  hold(300, x, y);
  while (!hand_done) {
    if (moving) {
      const int* next = visits[visit++ % std::size(visits)];
      travel(x, y, next[0], next[1]);
      x = next[0];
      y = next[1];
    } else {
      hold(travel_ms, x, y);
    }
    if (hand_done) break;  // no click left behind for the next run
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    hold(press_ms, x, y);
    last_release_ms = monotonic_ms();
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    hold(after_release_ms, x, y);
  }
  XCloseDisplay(display);
}

std::vector<double> answer_latencies(root_map map, bool moving, int releases) {
  hand_done = false;
  std::thread clicker(clicking_hand, map, moving);
  std::vector<double> latencies;
  tick_watch(1);
  for (int i = 0; i < releases; ++i) {
    pad_left = 0;
    do pad_wait_click();
    while (pad_key > 9);
    tick_watch(2);  // the answer's time, taken as row_run takes it
    latencies.push_back(monotonic_ms() - last_release_ms);
    click_sound();
  }
  tick_watch(3);
  hand_done = true;
  clicker.join();
  tick_delay(20);  // what the hand sent last is taken here, not by the next run
  return latencies;
}

int latency(int releases) {
  XInitThreads();  // the hand's connection lives in its own thread
  machine_open_window();
  panel_load();
  pad_draw_circles();
  for (int d = 0; d <= 9; ++d) pad_draw_key(d);
  mouse_range(272, 261, 349, 365);
  mouse_show();
  Display* display = open_display();
  root_map map = find_root_map(display);
  XCloseDisplay(display);
  mouse_move(311, 300);
  std::vector<double> still = answer_latencies(map, false, releases);
  std::vector<double> moving = answer_latencies(map, true, releases);
  host_close();
  double still_p99 = percentile(still, 0.99), moving_p99 = percentile(moving, 0.99);
  print_figure("3d release to stopwatch, hand still (XTEST)", "(the reference of 3e)", true,
               "median %.3f, p90 %.3f, p99 %.3f, max %.3f ms (%d)", percentile(still, 0.5), percentile(still, 0.9),
               still_p99, percentile(still, 1), releases);
  print_figure("3e release to stopwatch, pointer at 1000 Hz", "p99 under 1.5 x 3d's", moving_p99 < 1.5 * still_p99,
               "median %.3f, p90 %.3f, p99 %.3f, max %.3f ms: p99 %.2f x 3d's", percentile(moving, 0.5),
               percentile(moving, 0.9), moving_p99, percentile(moving, 1), moving_p99 / still_p99);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "hand") == 0)
    return hand(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atof(argv[6]));
  if (argc == 3 && std::strcmp(argv[1], "latency") == 0) return latency(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: bench_moving_pointer hand LEFT TOP RIGHT BOTTOM SECONDS | latency RELEASES\n");
  return 64;
}
