// The pointer as the mouse driver keeps it: position inside a range, buttons, a show count.
#include "pc98/mouse.h"

#include <algorithm>

#include "pc98/host.h"
#include "pc98/machine.h"
#include "pc98/ticks.h"

namespace {
int x = pc98_screen_width / 2, y = pc98_screen_height / 2;
bool left = false;
int x_min = 0, y_min = 0, x_max = pc98_screen_width - 1, y_max = pc98_screen_height - 1;
int show_count = -1;  // the arrow shows while the count is 0; a reset leaves it at -1

// std::clamp needs min <= max on both axes, which mouse_range keeps by sorting its corners.
void clamp_into_range() {
  x = std::clamp(x, x_min, x_max);
  y = std::clamp(y, y_min, y_max);
}
}  // namespace

int mouse_init() {
  mouse_reset();
  return -1;  // 0xFFFF: driver and mouse ready
}

void mouse_show() {
  // The count stops at 0, so spare shows are not saved up, while every hide counts: two hides from
  // 0 give -2 and need two shows.
  if (show_count < 0) ++show_count;
}

void mouse_hide() { --show_count; }

void mouse_read(int* px, int* py, int* pleft, int* pright) {
  // The poll comes first because it may move the pointer or change the button; copying before it
  // would return the previous state.
  host_poll();
  tick_update();
  *px = x;
  *py = y;
  *pleft = left ? 1 : 0;
  *pright = 0;
}

void mouse_move(int nx, int ny) {
  x = nx;
  y = ny;
  clamp_into_range();
  host_warp_pointer(x, y);
}

void mouse_range(int xmin, int ymin, int xmax, int ymax) {
  x_min = std::min(xmin, xmax);
  x_max = std::max(xmin, xmax);
  y_min = std::min(ymin, ymax);
  y_max = std::max(ymin, ymax);
  int old_x = x, old_y = y;
  clamp_into_range();
  // The front hears of it only when the new range pushed the pointer.
  if (x != old_x || y != old_y) host_warp_pointer(x, y);
}

bool mouse_left_held() { return left; }

void mouse_reset() {
  x_min = 0;
  y_min = 0;
  x_max = pc98_screen_width - 1;
  y_max = pc98_screen_height - 1;
  x = pc98_screen_width / 2;
  y = pc98_screen_height / 2;
  left = false;
  show_count = -1;
}

// Unlike mouse_move, this sends no warp back, as the move came from the front's side.
void mouse_input_move(int nx, int ny) {
  x = nx;
  y = ny;
  clamp_into_range();
}

void mouse_input_button(bool down) { left = down; }
bool mouse_arrow_shown() { return show_count >= 0; }
int mouse_x() { return x; }
int mouse_y() { return y; }
// Both edges count as inside: after a reset x 639 is in, 640 is out.
bool mouse_in_range(int px, int py) { return px >= x_min && px <= x_max && py >= y_min && py <= y_max; }
