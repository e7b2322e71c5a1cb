// The composed screen as the subject sees it: graphics, the text over it, the cursor, the mouse arrow.
#pragma once
#include <cstdint>

void screen_compose(std::uint32_t* rgb);                     // 640x400 pixels, 0xRRGGBB
