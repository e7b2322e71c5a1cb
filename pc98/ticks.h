// The 10 ms tick handler, the row stopwatch and delays.
#pragma once
#include <cstdint>

// The stopwatch's commands (the low byte counts): start from 0, read (negated when stopped), stop.
constexpr int watch_start = 1, watch_read = 2, watch_stop = 3;
std::int16_t tick_watch(int command);  // watch_start, watch_read, else stop
void tick_delay(std::int16_t ticks);   // wait ticks - 1 further ticks (returns at once for <= 1)
void tick_update();                    // run the handler for every period passed (each read of input or time)

void tick_reset();  // program start: idle, count 0

// Timing health: the largest lateness seen, in ms, of a tick (its handler run after its period's end
// and after the program had control again) and of a delay's end (past its deadline).
std::int64_t tick_late_ms_max();
std::int64_t delay_late_ms_max();
