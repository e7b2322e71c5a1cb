// Figure 1: the row stopwatch and tick_delay of the SDL front against CLOCK_MONOTONIC, in real time.
// The stopwatch is read between input polls as the answer loop reads it; the delays are timed whole.
#include <cmath>

#include "bench_common.h"

namespace {
constexpr double tick_ms = 10.0;

// The stopwatch runs 60 s while the program polls the pointer. Every reading is compared with the
// count the elapsed time gives: 1 at the start, one more for every 10 ms since.
void stopwatch_against_clock() {
  int x, y, left, right;
  tick_watch(1);
  double start = monotonic_ms();
  double worst = 0;
  for (;;) {
    mouse_read(&x, &y, &left, &right);
    std::int16_t reading = tick_watch(2);
    double elapsed = monotonic_ms() - start;
    double off = reading - (1 + elapsed / tick_ms);
    if (std::fabs(off) > std::fabs(worst)) worst = off;
    if (elapsed >= 60000) {
      print_figure("1a stopwatch after 60 s, between polls", "|off| <= 1 tick", std::fabs(off) <= 1,
                   "reads %d at %.2f ms: %+.2f tick", reading, elapsed, off);
      print_figure("1b stopwatch, worst of every reading", "|off| <= 1 tick", std::fabs(worst) <= 1,
                   "%+.2f tick", worst);
      break;
    }
  }
  tick_watch(3);
}

// A delay of n ticks waits n - 1 further ticks: the handler's first run comes at once.
double timed_delay(std::int16_t ticks) {
  double start = monotonic_ms();
  tick_delay(ticks);
  return monotonic_ms() - start;
}
}  // namespace

int main() {
  machine_open_window();
  stopwatch_against_clock();

  double long_delay = timed_delay(6000);
  double off = (long_delay - 5999 * tick_ms) / tick_ms;
  print_figure("1c tick_delay(6000) against 59990 ms", "|off| <= 1 tick", std::fabs(off) <= 1, "%.2f ms: %+.3f tick",
               long_delay, off);

  constexpr int repeats = 20;
  std::vector<double> lengths;
  for (int i = 0; i < repeats; ++i) lengths.push_back(timed_delay(100));
  auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
  double worst = std::max(990 - *shortest, *longest - 990);
  print_figure("1d tick_delay(100) against 990 ms, 20 times", "within 1 ms", worst <= 1,
               "%.3f to %.3f ms", *shortest, *longest);
  host_close();
  return 0;
}
