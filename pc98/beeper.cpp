// The beeper: the system port switches it, counter 1 of the 8253 sets its pitch.
#include "pc98/beeper.h"

#include <cstdio>

#include "pc98/host.h"
#include "pc98/machine.h"

namespace {
bool on = false;
std::uint16_t count = 1229;  // what the machine leaves in counter 1 before the program writes it
std::string log;
}  // namespace

double beep_pitch_hz() { return static_cast<double>(pc98_timer_clock_hz) / (count == 0 ? 65536 : count); }

void beep_switch(int value) {
  on = value != 0;
  char line[64];
  std::snprintf(line, sizeof line, "%lld\t%s\t%.2f\n", static_cast<long long>(host_now_ms()), on ? "on" : "off",
                beep_pitch_hz());
  log += line;
  host_sound(on, beep_pitch_hz());
}

void beep_tone(std::uint16_t value) {
  count = value;
  if (on) host_sound(true, beep_pitch_hz());
}

void beep_reset() {
  on = false;
  count = 1229;
  log.clear();
}

std::string beep_log_tsv() { return log; }
