// The order of one test run, from the start question to the thanks.
#pragma once
#include <cstdint>

#include "admin/session_log.h"

extern std::int16_t row_limit;      // ticks a row may take; the first argument, default 6000
extern std::int16_t row_limit_sec;  // row_limit / 100, shown in the time-up notice

// What main hands the run: the command line's limit, and the front for the session log.
struct run_settings {
  std::int16_t row_limit = 6000;           // ticks a row may take
  const char* front = "";                  // the log's name of the front
  const session_window* window = nullptr;  // nullptr: nobody sees a window (the script front)
  const char* sound = nullptr;             // the sound device; nullptr: none
};

std::int16_t test_number(const char* text);  // the decimal conversion of the attempt number, in 16 bits
int test_run(const run_settings& run);
void test_confirm_start();
void test_screen_setup();
void test_finish();
