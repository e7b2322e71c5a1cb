// Shared by the benchmark programs: the monotonic clock, percentiles, the machine brought up in
// its power-on state behind the SDL window, and one line of the figures table.
#pragma once
#include <time.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "pc98/beeper.h"
#include "pc98/console.h"
#include "pc98/fronts.h"
#include "pc98/graphics.h"
#include "pc98/host.h"
#include "pc98/machine.h"
#include "pc98/mouse.h"
#include "pc98/ticks.h"

// CLOCK_MONOTONIC in milliseconds, with its full resolution: the clock the SDL front's time is read from.
inline double monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The value below which the share p (0 to 1) of the samples lie (nearest rank).
inline double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  std::size_t rank = static_cast<std::size_t>(p * static_cast<double>(samples.size()) + 0.999999);
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

// As digisum's main does before it opens the window.
inline void machine_open_window() {
  machine_power_on();
  host_use_front(subject_front_open(false));
}

// One row of the table that bench/run.sh prints: figure, measured, target, verdict.
inline void print_figure(const char* figure, const char* target, bool met, const char* measured_format, ...) {
  char measured[160];
  va_list arguments;
  va_start(arguments, measured_format);
  std::vsnprintf(measured, sizeof measured, measured_format, arguments);
  va_end(arguments);
  std::printf("%-46s %-30s %-4s  %s\n", figure, target, met ? "pass" : "MISS", measured);
  std::fflush(stdout);
}
