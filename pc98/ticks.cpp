// The 10 ms tick handler, run once for every period of the host clock that has passed, and the
// stopwatch and delays built on it. "Raising INT 08h" runs the handler at once and starts a new
// period there. The handler is "installed" only while the stopwatch runs or a delay waits.
#include "pc98/ticks.h"

#include <algorithm>

#include "pc98/host.h"
#include "pc98/machine.h"

namespace {
std::uint16_t tick_count = 0;  // kept: 16-bit, wraps at 65536
std::int16_t tick_countdown = 0;
constexpr std::uint8_t mode_delay = 0x04;      // tick_mode: a delay is in progress
constexpr std::uint8_t mode_stopwatch = 0x80;  // tick_mode: the stopwatch runs
constexpr std::uint8_t done_countdown = 0x80;  // tick_done: the delay's countdown has run out

std::uint8_t tick_mode = 0;
std::uint8_t tick_done = 0;
bool installed = false;
std::int64_t next_tick_ms = 0;  // when the period in progress ends
std::int64_t tick_late_max = 0;
std::int64_t delay_late_max = 0;

void tick_isr(std::int64_t at_ms) {
  next_tick_ms = at_ms + pc98_tick_ms;
  ++tick_count;
  if (tick_mode & mode_delay) {
    --tick_countdown;
    if (tick_countdown <= 0) tick_done |= done_countdown;
  }
}

void raise_tick() {
  tick_update();
  tick_isr(host_now_ms());
}

void tick_install() {
  installed = true;
  next_tick_ms = host_now_ms() + pc98_tick_ms;
}

void tick_remove() {
  tick_update();
  installed = false;
}
}  // namespace

void tick_update() {
  if (!installed) return;
  std::int64_t now = host_now_ms();
  // Ticks that fall due while the front sleeps in a poll or a delay cannot run before it hands back
  // control; they are late only by what the program does after that (in virtual time: nothing).
  std::int64_t runnable_from = host_returned_ms();
  while (next_tick_ms <= now) {
    tick_late_max = std::max(tick_late_max, now - std::max(next_tick_ms, runnable_from));
    tick_isr(next_tick_ms);
  }
}

std::int16_t tick_watch(int command) {
  switch (command & 0xFF) {
    case 1:
      tick_mode |= mode_stopwatch;
      tick_install();
      tick_count = 0;
      raise_tick();
      return 0;
    case 2: tick_update(); return static_cast<std::int16_t>((tick_mode & mode_stopwatch) ? tick_count : -tick_count);
    default:
      tick_remove();
      tick_mode &= ~mode_stopwatch;
      return 0;
  }
}

// kept: the raised tick counts as the first, so a delay of n ticks lasts n - 1 periods.
void tick_delay(std::int16_t ticks) {
  if (!(tick_mode & mode_stopwatch)) tick_install();
  tick_update();
  tick_countdown = ticks;
  tick_mode |= mode_delay;
  tick_done = 0;
  raise_tick();
  // The wait is for the tick at which the countdown runs out; the handler catches up on the ticks
  // before it as it does after any wait, so the program does not wake for each of them.
  while (!(tick_done & done_countdown)) {
    std::int64_t deadline = next_tick_ms + (tick_countdown - 1) * pc98_tick_ms;
    host_wait_until(deadline);
    delay_late_max = std::max(delay_late_max, host_now_ms() - deadline);
    tick_update();
  }
  tick_mode &= ~mode_delay;
  if (!(tick_mode & mode_stopwatch)) tick_remove();
}

void tick_reset() {
  tick_count = 0;
  tick_countdown = 0;
  tick_mode = 0;
  tick_done = 0;
  installed = false;
  tick_late_max = 0;
  delay_late_max = 0;
}

std::int64_t tick_late_ms_max() { return tick_late_max; }
std::int64_t delay_late_ms_max() { return delay_late_max; }
