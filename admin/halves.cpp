/*
 * Supplies the scored rows and the pause that test_run places between two calls of test_run_half.
 * Each half starts a fresh block and runs its rows in order. The rest keeps its time in local
 * counters, shows it to both subject and operator, and then waits for the button before the second
 * half can start.
 */
#include "admin/halves.h"

#include "admin/operator_line.h"
#include "admin/pad.h"
#include "admin/rows.h"
#include "admin/sheet.h"
#include "admin/texts.h"
#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/ticks.h"

void test_run_half() {
  block_start(false);
  for (int i = 0; i < block_rows; ++i) row_run(i);
  con_clear();
}

// The rest cannot be shortened: nothing reads the keyboard or the mouse while it counts down.
void test_rest_break() {
  gr_cls();
  con_clear();
  text_say(text_id::rest_title);
  text_say(text_id::rest_1);
  int minutes = 5, seconds = 0;
  text_say(text_id::rest_countdown, minutes, seconds);  // the count goes on in its colour
  const int minutes_column = text_value_column(text_id::rest_countdown, "minutes");
  const int seconds_column = text_value_column(text_id::rest_countdown, "seconds");
  const int countdown_row = text_of(text_id::rest_countdown).row;
  for (;;) {
    // 5:00 down to 0:00 are each held for 100 ticks, so the loop waits 301 times.
    operator_rest(minutes * 60 + seconds);
    tick_delay(100);
    if (minutes == 0 && seconds == 0) break;
    // Minutes are redrawn only on a borrow: 5:00 becomes 4:59. The width of 2 lets " 9" overwrite
    // "10" fully.
    if (--seconds < 0) {
      seconds = 59;
      --minutes;
      con_locate(minutes_column, countdown_row);
      con_print("%2d", minutes);
    }
    con_locate(seconds_column, countdown_row);
    con_print("%2d", seconds);
  }
  operator_stage("start of the second half");
  con_clear();
  text_say(text_id::second_title);
  text_say(text_id::second_1);
  next_button_wait(500, 300);
}
