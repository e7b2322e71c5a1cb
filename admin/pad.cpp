#include "admin/pad.h"

#include "admin/layout.h"
#include "admin/panels.h"
#include "admin/texts.h"
#include "pc98/beeper.h"
#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/mouse.h"
#include "pc98/ticks.h"

// kept: all zero when the program starts, so key 0 counts as lit until the first pad_track.
int pad_mouse_x, pad_mouse_y, pad_left, pad_right, pad_key, pad_lit;

namespace {
// Top-left pixel of each digit's key.
constexpr int key_x(int d) { return keypad_left + (d == 0 ? 0 : (d - 1) % 3) * key_pitch; }
constexpr int key_y(int d) { return keypad_top + (d == 0 ? 3 : 2 - (d - 1) / 3) * key_pitch; }
static_assert(key_x(6) == 326 && key_y(6) == 288 && key_x(0) == 272 && key_y(0) == 342);

void button_box(int colour) { gr_line(button_left, button_top, button_right, button_bottom, colour, 2, 0, 0); }

bool inside_button(int x, int y) {
  return x >= button_left && x <= button_right && y >= button_top && y <= button_bottom;
}
}  // namespace

// kept: the grid's cells are 26 pixels while the keys stand 27 apart, so x = 298 is the middle column.
int pad_hit(int x, int y) {
  int column = (x - keypad_left) / keypad_hit_cell;
  int row = (y - keypad_top) / keypad_hit_cell;
  int value = (2 - row) * 3 + column + 1;
  if (value == -2) return 0;
  // changed: a value past 9 (the pointer above the keypad) is no key too, where 10 would have
  // passed as an answer.
  if (value <= 0 || value > 9) return pad_no_key;
  return value;
}

void pad_draw_circles() {
  gr_circle(left_circle_x, pair_circle_y, circle_radius, circle_radius, 5, 0);
  gr_circle(right_circle_x, pair_circle_y, circle_radius, circle_radius, 5, 0);
  gr_circle(answer_circle_x, answer_circle_y, circle_radius, circle_radius, 2, 0);
}

void pad_draw_key(int d) {
  con_locate(key_preview_column, key_preview_row);
  con_print("　");
  if (d >= 0 && d <= 9) gr_put(key_x(d), key_y(d), panel_image[d], 320, 0, 0, 0);
}

void pad_light_key(int d) {
  con_locate(key_preview_column, key_preview_row);
  con_print("%s", d >= 0 && d <= 9 ? fullwidth_digits[d] : "  ");
  if (d >= 0 && d <= 9) gr_put(key_x(d), key_y(d), panel_image[10], 320, 3, 0, 0);
}

void pad_track() {
  mouse_read(&pad_mouse_x, &pad_mouse_y, &pad_left, &pad_right);
  pad_key = pad_hit(pad_mouse_x, pad_mouse_y);
  if (pad_key != pad_lit) {
    mouse_hide();
    pad_draw_key(pad_lit);
    pad_lit = pad_key;
    pad_light_key(pad_key);
    mouse_show();
  }
}

// changed: a row's first answer counts only a press begun in its wait: a button held over from the
// time-up beep, the block title or a page's button must come up first, as the screen changed under
// it and the subject never pressed on this row.
void pad_wait_held_up() {
  if (mouse_left_held()) {
    do pad_track();
    while (pad_left != 0);
  }
}

// The answer is the key under the pointer when the button is found released.
// kept: a button found down at the wait's first poll is the press (pressed inside the click sound
// of the answer before and held past it), and its release is the answer.
int pad_wait_click() {
  while (pad_left == 0) pad_track();
  while (pad_left != 0) pad_track();
  return pad_key;
}

void click_sound() {
  beep_tone(0x0833);
  beep_switch(1);
  tick_delay(10);
  beep_switch(0);
  tick_delay(5);
  beep_tone(0x0B11);
  beep_switch(1);
  tick_delay(5);
  beep_switch(0);
  // kept: the second tone stays set for every later beep
}

void next_button_wait(int x, int y) {
  button_box(5);
  text_say(text_id::button);
  con_locate(1, 1);
  mouse_range(0, 0, 639, 399);
  mouse_move(x, y);
  mouse_show();
  // changed: a press counts only in the wait where it began, so a press held over from the page
  // before cannot pass this one unseen; held outside the box and moved onto it, it still counts.
  bool held_over = mouse_left_held();
  for (;;) {
    int mx, my, left = 0, right;
    do {
      mouse_read(&mx, &my, &left, &right);
      if (left == 0) held_over = false;
    } while (left == 0 || held_over);
    if (inside_button(mx, my)) break;
  }
  mouse_hide();
  button_box(6);
  click_sound();
  button_box(5);
}
