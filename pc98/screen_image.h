// The composed screen as the subject sees it: graphics, the text over it, the cursor, the mouse arrow.
#pragma once
#include <cstdint>
#include <vector>

#include "pc98/screen_damage.h"

bool screen_load_font(const char* path);  // reads the hex font now: false if it gives no glyph
bool screen_font_draws(char32_t ch);      // the font has a glyph for ch (else it shows as a box)
void screen_compose(std::uint32_t* rgb);  // 640x400 pixels, 0xRRGGBB
void screen_compose_rect(std::uint32_t* rgb, const screen_rect& area);  // only the pixels of area, of the 640x400
std::vector<screen_rect> screen_changes();  // what differs from the screen at the last call: writes, arrow, cursor
