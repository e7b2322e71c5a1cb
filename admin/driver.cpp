/*
 * Runs one session in a fixed sequence that test_run holds, where later steps lean on earlier
 * ones. The row limit is set before any row is timed, and the result file is opened before the
 * practice block and the two halves. Registration fills four text buffers that go on to the file
 * opening, and the attempt number also decides whether the explanation pages appear. Refusing at
 * the start question ends the program through host_abort, so no later step runs.
 */
#include "admin/driver.h"

#include <cstdio>

#include "admin/explain.h"
#include "admin/halves.h"
#include "admin/operator_line.h"
#include "admin/panels.h"
#include "admin/registration.h"
#include "admin/session_log.h"
#include "admin/sheet.h"
#include "admin/texts.h"
#include "pc98/beeper.h"
#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/host.h"
#include "pc98/mouse.h"
#include "pc98/ticks.h"

std::int16_t row_limit = 6000;
std::int16_t row_limit_sec = 60;

// Stops at the first non-digit; text without digits gives 0. "-5" gives -5, and "65537" wraps to
// 1.
std::int16_t test_number(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::uint16_t value = 0;  // kept: built in 16 bits, so larger numbers wrap
  for (; *text >= '0' && *text <= '9'; ++text) value = static_cast<std::uint16_t>(value * 10 + (*text - '0'));
  if (negative) value = static_cast<std::uint16_t>(-value);
  return static_cast<std::int16_t>(value);
}

void test_confirm_start() {
  operator_stage("question");
  con_clear();
  text_say(text_id::start_duration);
  text_say(text_id::start_question);  // the answer is echoed after it, in its colour
  int key = con_read_key_echo();
  con_print("\n");
  // Any key but N or n goes ahead.
  if (key == 'N' || key == 'n') host_abort(0);
}

void test_screen_setup() {
  con_clear();
  gr_init();
  gr_screen(gr_mode_640x400, 0, 0, 1);
  gr_color1(gr_white, gr_black, gr_black, 0);
  gr_cls();
  gr_color2(3, 0xAAA);
  mouse_init();
}

void test_finish() {
  std::fclose(number_file);
  number_file = nullptr;
  operator_stage("thanks");
  con_clear();
  gr_color1(gr_black, gr_black, gr_black, 0);
  gr_cls();
  text_say(text_id::thanks);
  // At 100 ticks a second the thanks stay 1.2 seconds before the console returns to normal mode.
  tick_delay(120);
  con_normal_mode();
}

int test_run(const run_settings& run) {
  // Sizes include the closing zero: 10 characters of name, 2 each of attempt and age, 1 of sex.
  static char subject_name[11], attempt_text[3], age_text[3], sex_text[2];
  row_limit = run.row_limit;
  // Whole seconds, rounded down: 6050 ticks give 60, and under 100 give 0.
  row_limit_sec = static_cast<std::int16_t>(row_limit / 100);
  test_confirm_start();
  // kept: N ends before any file work, so the log is opened and the data hashed only once the
  // subject goes ahead.
  session_log_start(row_limit, run.front, run.window, run.sound);
  test_screen_setup();
  panel_load();
  operator_stage("registration");
  reg_ask_subject(subject_name, attempt_text, age_text, sex_text);
  reg_open_files(subject_name, attempt_text, age_text, sex_text);
  operator_file(result_file_name, reg_kept_backup());
  gr_color1(gr_white, gr_black, gr_black, 0);
  con_test_mode();
  con_clear();
  gr_cls();
  // A blank or non-numeric attempt reads as 0, so it gets the pages too; 2 and up go straight to
  // practice.
  if (test_number(attempt_text) <= 1) explain_pages(subject_name);
  practice_block();
  test_run_half();
  test_rest_break();
  test_run_half();
  result_close();
  test_finish();
  return 0;
}
