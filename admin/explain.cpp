/*
 * Teaches the task page by page, then lets the subject practise. Each screen is drawn in full and
 * then held by next_button_wait until the button is pressed. Page 1 does not clear the screen
 * itself, so the caller must have done so. Practice rows go through the same block_start and
 * row_run as the real halves, told apart by the true passed to block_start.
 */
#include "admin/explain.h"

#include <initializer_list>

#include "admin/operator_line.h"
#include "admin/pad.h"
#include "admin/rows.h"
#include "admin/sheet.h"
#include "admin/texts.h"
#include "pc98/console.h"

namespace {
void say_all(std::initializer_list<text_id> texts) {
  for (text_id t : texts) text_say(t);
}

void draw_keypad() {
  for (int d = 0; d <= 9; ++d) pad_draw_key(d);
}
}  // namespace

void explain_pages(const char* name) {
  operator_stage("page 1");
  text_say(text_id::page1_title);
  text_say(text_id::page1_1, name);
  say_all({text_id::page1_2, text_id::page1_3, text_id::page1_4, text_id::page1_5, text_id::page1_6});
  // The pointer starts outside the button's box here, so the subject must move it; 575, 370 on
  // later pages is already inside.
  next_button_wait(500, 300);

  operator_stage("page 2");
  con_clear();
  say_all({text_id::page2_title, text_id::page2_1, text_id::page2_2, text_id::page2_3, text_id::page2_4,
           text_id::page2_5, text_id::page2_6, text_id::page2_row});
  pad_draw_circles();
  draw_keypad();
  say_all({text_id::page2_7, text_id::page2_next});
  next_button_wait(575, 370);

  operator_stage("page 3");
  con_clear();
  say_all({text_id::page3_title, text_id::page3_1, text_id::page3_2, text_id::page3_3, text_id::page3_notice,
           text_id::page3_row, text_id::page3_answers});
  draw_keypad();
  // Must follow draw_keypad, which would paint key 4 plain again and blank the preview digit.
  pad_light_key(4);
  say_all({text_id::page3_4, text_id::page3_next});
  next_button_wait(575, 370);
}

void practice_block() {
  block_start(true);
  for (int i = 0; i < block_rows; ++i) row_run(i);
  operator_stage("end of practice");
  con_clear();
  say_all({text_id::practice_end_title, text_id::practice_end_1, text_id::practice_end_2});
  next_button_wait(575, 370);
}
