// The screen's changed places: the model marks the pixels that each of its writes changes, so that
// a front can compose and send only those.
#pragma once
#include <vector>

struct screen_rect {
  int x, y, w, h;  // screen pixels
};

void screen_damage(long x, long y, long w, long h);  // these pixels changed (clipped to the screen)
void screen_damage_all();                            // the whole screen changed
std::vector<screen_rect> screen_take_damage();       // what changed since the last take, then forgotten
