// The key images of the answer pad, read once at start-up from "panels.ptn".
#pragma once
#include <cstdint>
#include <cstdio>

// Images 0 to 9 are the digit keys, image 10 the light pattern laid over a lit key.
// Each holds up to 320 bytes in the put format, then a 0 byte; zero until loaded.
extern std::uint8_t panel_image[11][321];

int panel_read_hex(std::FILE* file, int max_bytes, std::uint8_t* buffer);  // one hex line into buffer, 0 byte behind
void panel_load();                                                         // fills panel_image from "panels.ptn"
