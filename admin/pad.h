// The keypad, the three circles, the click sound and the "next" button: the mouse side of answering.
#pragma once

constexpr int pad_no_key = 99;

extern int pad_mouse_x, pad_mouse_y;  // pointer at the last pad_track
extern int pad_left, pad_right;       // buttons at the last pad_track (0 up)
extern int pad_key;                   // key under the pointer at the last pad_track, or pad_no_key
extern int pad_lit;                   // key drawn lit now, or pad_no_key

int pad_hit(int x, int y);  // the key that the hit grid gives for a pixel
void pad_draw_circles();
void pad_draw_key(int d);
void pad_light_key(int d);
void pad_track();
void pad_wait_held_up();  // a button held when a row begins comes up first
int pad_wait_click();
void click_sound();
void next_button_wait(int x, int y);
