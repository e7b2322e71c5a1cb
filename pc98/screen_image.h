// The composed screen as the subject sees it: graphics, the text over it, the cursor, the mouse arrow.
#pragma once
#include <cstdint>

bool screen_load_font(const char* path);  // reads the hex font now: false if it gives no glyph
void screen_compose(std::uint32_t* rgb);  // 640x400 pixels, 0xRRGGBB
