// Graphics screen of the modelled machine: 640x400 colour numbers over an 8-entry palette.
#pragma once
#include <cstdint>

constexpr int gr_mode_640x400 = 3;         // gr_screen's mode: 640x400 in colour
constexpr int gr_black = 0, gr_white = 7;  // gr_color1's colours (the default palette's entries)
int gr_init();                                                                  // ready the graphics services
int gr_screen(int mode, int screen_switch, int active_page, int display_page);  // screen mode (gr_mode_640x400)
int gr_color1(int background, int border, int foreground, int palette_mode);    // colours; background is used by gr_cls
int gr_color2(int palette, int colour_code);  // palette entry := 4-bit green, red, blue
int gr_cls();                                 // fill with the background colour
int gr_line(int x1, int y1, int x2, int y2, int palette, int kind, int style_switch, int style);  // kind 2: filled box
int gr_circle(int cx, int cy, int rx, int ry, int palette, int flags);  // flags 0: the whole outline
int gr_put(int x, int y, const std::uint8_t* image, int length, int mode, int colour_switch,
           int foreground);  // image put, mode 0 set, 3 AND

// The model as the fronts see it.
void gr_reset();                                  // power-on state: black, standard palette
std::uint8_t gr_pixel(int x, int y);              // colour number 0 to 7
std::uint32_t gr_palette_rgb(int colour);         // 0xRRGGBB of a palette entry
std::uint16_t gr_digital_colour(int colour);      // the 4-bit green, red, blue levels of digital colour 0 to 7
std::uint32_t gr_levels_rgb(std::uint16_t code);  // 0xRRGGBB of 4-bit green, red, blue levels
