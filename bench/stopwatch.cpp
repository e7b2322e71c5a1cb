// Figure 1: the row stopwatch and tick_delay of the SDL front against CLOCK_MONOTONIC, in real time.
// The stopwatch is read between input polls as the answer loop reads it; the delays are timed whole.
#include <chrono>
#include <cmath>
#include <thread>

#include "bench/bench_common.h"

namespace {
constexpr double tick_ms = 10.0;

// The stopwatch runs 60 s while the program polls the pointer. Every reading is compared with the
// count that the elapsed time gives: 1 at the start, one more for every 10 ms since. The clock is
// read on both sides of the start and of each reading, and the reading is held against the side that
// favours it, so that a pause of this process between the two reads is not counted against it.
double off_by(std::int16_t reading, double earliest_ms, double latest_ms) {
  double low = reading - (1 + earliest_ms / tick_ms), high = reading - (1 + latest_ms / tick_ms);
  if (low < 0 && high < 0) return std::max(low, high);
  if (low > 0 && high > 0) return std::min(low, high);
  return 0;
}

void stopwatch_against_clock() {
  int x, y, left, right;
  double start_before = monotonic_ms();
  tick_watch(1);
  double start_after = monotonic_ms();
  double worst = 0;
  for (;;) {
    mouse_read(&x, &y, &left, &right);
    double before = monotonic_ms();
    std::int16_t reading = tick_watch(2);
    double after = monotonic_ms();
    double off = off_by(reading, before - start_after, after - start_before);
    if (std::fabs(off) > std::fabs(worst)) worst = off;
    if (before - start_after >= 60000) {
      print_figure("1a stopwatch after 60 s, between polls", "|off| <= 1 tick", std::fabs(off) <= 1,
                   "reads %d at %.2f ms: %+.2f tick", reading, before - start_after, off);
      print_figure("1b stopwatch, worst of every reading", "|off| <= 1 tick", std::fabs(worst) <= 1, "%+.2f tick",
                   worst);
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

  // The median, and the worst beside it: one wake of the process can come late on a busy machine.
  constexpr int repeats = 20;
  std::vector<double> lengths;
  for (int i = 0; i < repeats; ++i) lengths.push_back(timed_delay(100));
  double median = percentile(lengths, 0.5), shortest = percentile(lengths, 0), longest = percentile(lengths, 1);
  long within = std::count_if(lengths.begin(), lengths.end(), [](double ms) { return std::fabs(ms - 990) <= 1; });
  print_figure("1d tick_delay(100): 990 ms, median of 20", "within 1 ms", std::fabs(median - 990) <= 1, "%.3f ms",
               median);
  print_figure("1e tick_delay(100): the worst of the 20", "within 1 ms", std::max(990 - shortest, longest - 990) <= 1,
               "%.3f to %.3f ms, %ld of %d within 1 ms", shortest, longest, within, repeats);

  // What the machine itself gives: plain sleeps of 10 ms, outside the program, and how late they wake.
  constexpr int sleeps = 300;
  int late = 0;
  double latest = 0;
  for (int i = 0; i < sleeps; ++i) {
    double before = monotonic_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double over = monotonic_ms() - before - 10;
    late += over > 1;
    latest = std::max(latest, over);
  }
  std::printf("%-46s %-30s %-4s  %d of %d wake more than 1 ms late, the latest by %.2f ms\n",
              "1f this machine: plain 10 ms sleeps", "(no target)", "", late, sleeps, latest);
  host_close();
  return 0;
}
