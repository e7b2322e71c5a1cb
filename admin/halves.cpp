#include "admin/halves.h"

#include "admin/operator_line.h"
#include "admin/pad.h"
#include "admin/rows.h"
#include "admin/sheet.h"
#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/ticks.h"

int test_run_half() {
  block_start("");
  for (int i = 0; i < block_rows; ++i) row_run(i);
  con_clear();
  return 0;
}

// The rest cannot be shortened: nothing reads the keyboard or the mouse while it counts down.
int test_rest_break() {
  gr_cls();
  con_clear();
  con_locate(8, 2);
  con_attr(0x41);
  con_print("前半はこれで終わりです。");
  con_attr(0x01);
  con_locate(18, 5);
  con_print("５分休憩した後で後半に入ります。");
  con_locate(20, 7);
  con_print("休憩時間は残り 5分 0秒です。");
  int minutes = 5, seconds = 0;
  for (;;) {
    operator_rest(minutes * 60 + seconds);
    tick_delay(100);
    if (minutes == 0 && seconds == 0) break;
    if (--seconds < 0) {
      seconds = 59;
      --minutes;
      con_locate(34, 7);
      con_print("%2d", minutes);
    }
    con_locate(38, 7);
    con_print("%2d", seconds);
  }
  operator_stage("start of the second half");
  con_clear();
  con_locate(8, 2);
  con_attr(0x41);
  con_print("後半を始めます。");
  con_attr(0x01);
  con_locate(6, 6);
  con_print("用意がよければ「次へ」をクリックして下さい。");
  next_button_wait(500, 300);
  return 0;
}
