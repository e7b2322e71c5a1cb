#include "admin/rows.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "admin/driver.h"
#include "admin/layout.h"
#include "admin/operator_line.h"
#include "admin/pad.h"
#include "admin/registration.h"
#include "admin/session_log.h"
#include "admin/sheet.h"
#include "admin/texts.h"
#include "pc98/beeper.h"
#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/mouse.h"
#include "pc98/ticks.h"
#include "pc98/trace.h"

namespace {
// 40 units of two columns at most, each at most 3 bytes of UTF-8, then "$" and a terminator.
char digit_line[128];
char answer_line[128];

// Bytes of the two-column unit that starts at p: two blanks, or one wide character in UTF-8.
int unit_bytes(const char* p) {
  auto lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) return 2;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// A digit of the row; past the end of the row's line it reads as no digit.
// changed: past the line's end a digit reads as none, not as what the buffer held behind it.
char sheet_char(int index) {
  std::size_t length = std::strlen(sheet_line);
  return index >= 0 && static_cast<std::size_t>(index) < length ? sheet_line[index] : '\0';
}
}  // namespace

char* line_append(char* end, const char* text) {
  while (*text != '$' && *text != '\0') {
    int n = unit_bytes(text);
    std::memmove(end, text, n);
    end += n;
    text += n;
  }
  *end = '$';
  return end;
}

char* line_append_fullwidth(char* end, char ch) {
  return line_append(end, ch >= '0' && ch <= '9' ? fullwidth_digits[ch - '0'] : "　");
}

char* line_append_spaces(char* end, int count) {
  for (int i = 0; i < count; ++i) *end++ = ' ';
  *end = '$';
  return end;
}

char* line_number(char* at, unsigned number) {
  char digits[12];
  int n = std::snprintf(digits, sizeof digits, "%u", number);
  std::memcpy(at, digits, n);
  at[n] = '$';
  return at + n;
}

char* line_skip_columns(char* line, int columns) {
  while (columns > 0 && *line != '$') {
    line += unit_bytes(line);
    columns -= 2;
  }
  return line;
}

int line_columns(const char* line) {
  int columns = 0;
  while (*line != '$') {
    line += unit_bytes(line);
    columns += 2;
  }
  return columns;
}

void block_start(bool practice) {
  gr_cls();
  con_clear();
  if (practice) text_say(text_id::block_practice);
  con_attr(0x01);
  sheet_read_header();
  operator_block(block_rows);
  std::snprintf(record_line, sizeof record_line, "S:%2d,%3d\n", block_rows, row_digits);
  result_write(record_line);
  session_log_block(block_rows, row_digits);
  trace_block(block_rows, row_digits);
  pad_draw_circles();
  for (int d = 0; d <= 9; ++d) pad_draw_key(d);
}

void row_run(int i) {
  con_clear();
  con_attr(0x01);  // the row's lines, whatever colour the last row's notice had
  char* digit_end = line_append_spaces(digit_line, 24);
  digit_end = line_append(digit_end, text_row_label(i + 1).c_str());
  char* answer_end = line_append_spaces(answer_line, 34);
  sheet_read_row();
  int last_shown = -1;
  for (int k = 0; k < row_digits; ++k) {
    digit_end = line_append(digit_end, "　");
    digit_end = line_append_fullwidth(digit_end, sheet_char(k));
    last_shown = k;
    if (line_columns(digit_line) > 72) break;
  }
  mouse_range(keypad_left, keypad_top, keypad_right, keypad_bottom);
  mouse_move(keypad_start_x, keypad_start_y);
  mouse_show();
  tick_watch(watch_start);
  trace_row(i + 1);
  operator_row(i);
  session_log_row(i);
  int j = 0;
  for (;;) {
    con_locate(key_preview_column, key_preview_row);
    con_print("　");
    digit_end = line_append_spaces(digit_end, 2);
    answer_end = line_append_spaces(answer_end, 2);
    con_locate(2, 9);
    con_print_dollar(digit_line);
    con_locate(2, 10);
    con_print_dollar(answer_line);
    int correct = (sheet_char(j) - '0') + (sheet_char(j + 1) - '0');
    if (correct > 9) correct -= 10;
    if (j == 0) pad_wait_held_up();
    pad_left = 0;
    do pad_wait_click();
    while (pad_key > 10);
    // kept: read at the release, before the sound and the drawing, which count into the next answer.
    std::int16_t t = tick_watch(watch_read);
    trace_answer(i + 1, j + 1, pad_key, static_cast<std::uint16_t>(t));  // a store: the trace is written after the row
    ++j;
    // changed: the record is written and flushed before the click sound and the drawing, not after
    // them: an abort is taken in the sound's delays, and it must find the answer already in the file.
    // It is made durable after the sound: a slow disk's sync before it would push the sound's delays
    // over the next click, which a delay swallows, and would move the ticks' phase.
    // changed: the reading is written unsigned: past 327 seconds a signed one would record a negative time.
    // kept: the E record's fixed columns, as the original wrote them.
    std::snprintf(record_line, sizeof record_line, "E:%2d%2d%1d%1d%4u\n", i + 1, j, correct, pad_key,
                  static_cast<unsigned>(static_cast<std::uint16_t>(t)));
    result_put(record_line);
    operator_answer(pad_key != correct);
    click_sound();
    result_sync();
    char answer[16];
    line_number(answer, static_cast<unsigned>(pad_key));
    answer_end = line_append_fullwidth(answer_end, answer[0]);
    con_locate(2, 10);
    con_print_dollar(answer_line);
    digit_end = line_append(digit_line, line_skip_columns(digit_line, 4));
    answer_end = line_append(answer_line, line_skip_columns(answer_line, 4));
    if (last_shown <= row_digits)
      digit_end = line_append_fullwidth(digit_end, sheet_char(last_shown + 1));
    else
      digit_end = line_append_spaces(digit_end, 2);
    ++last_shown;
    con_locate(4, 9);
    con_print_dollar(digit_line);
    con_locate(4, 10);
    con_print_dollar(answer_line);
    // kept: the limit is tested only at an answer, unsigned; the answer at or past it is recorded.
    if (j >= row_digits - 1 || static_cast<std::uint16_t>(t) >= static_cast<std::uint16_t>(row_limit)) break;
  }
  con_locate(key_preview_column, key_preview_row);
  con_print("　");
  mouse_hide();
  text_say(text_id::row_time_up, row_limit_sec);
  tick_watch(watch_stop);
  beep_switch(1);
  tick_delay(80);
  beep_switch(0);
  trace_write();  // between rows: no answer waits on it
}
