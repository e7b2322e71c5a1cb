// The modelled machine's constants (the one place that says which PC-98 clock is assumed), and its
// power-on.
#pragma once
#include <cstdint>

// The 2.4576 MHz machine (bit 7 of 0000:0501h clear): the 8253 counts at this rate.
constexpr std::uint32_t pc98_timer_clock_hz = 2457600;
// Counter 0's count for one 10 ms tick on that machine.
constexpr std::uint16_t pc98_tick_period = pc98_timer_clock_hz / 100;
// One tick in milliseconds of the host clock.
constexpr std::int64_t pc98_tick_ms = 10;
// The graphics screen and the mouse's units.
constexpr int pc98_screen_width = 640;
constexpr int pc98_screen_height = 400;

void machine_power_on();  // every model in its power-on state: console, graphics, mouse, ticks, beeper
