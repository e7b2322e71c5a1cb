// The order of one test run, from the start question to the thanks.
#pragma once
#include <cstdint>

extern std::int16_t row_limit;      // ticks a row may take; the first argument, default 6000
extern std::int16_t row_limit_sec;  // row_limit / 100, shown in the time-up notice

std::int16_t test_number(const char* text);  // the decimal conversion of the command line, in 16 bits
int test_run(int argc, const char* const* argv);
void test_confirm_start();
void test_screen_setup();
void test_finish();
