// The graphics screen: what the graphics services draw, kept as colour numbers over a palette.
#include "pc98/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc98/machine.h"
#include "pc98/screen_damage.h"

namespace {
// Holds one byte per pixel, a colour number from 0 to 7: every writer masks to three bits or
// builds the value from three bits. Colours are looked up in the palette only when the picture is
// shown.
std::uint8_t plane[pc98_screen_height][pc98_screen_width];
std::uint16_t palette[8];  // 4-bit green, red, blue levels: 0xGRB
int background = 0;

void plot(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= pc98_screen_width || y >= pc98_screen_height) return;
  plane[y][x] = static_cast<std::uint8_t>(colour & 7);
}

// Integer error stepping with dy kept negative; both ends are drawn, and equal ends give one
// pixel. From (0,0) to (4,2) it plots (0,0), (1,1), (2,1), (3,2), (4,2).
void draw_line(int x1, int y1, int x2, int y2, int colour) {
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    plot(x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    // Taken once before both tests, so that one pass can step in x and y together for a diagonal
    // move.
    int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x1 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}
}  // namespace

int gr_init() { return 0; }

int gr_screen(int, int, int, int) { return 0; }

int gr_color1(int colour, int, int, int) {
  background = colour & 7;
  return 0;
}

int gr_color2(int entry, int colour_code) {
  palette[entry & 7] = static_cast<std::uint16_t>(colour_code & 0xFFF);
  // Pixels already drawn change colour with their entry though the plane is untouched, so the
  // whole screen must be repainted.
  screen_damage_all();
  return 0;
}

int gr_cls() {
  std::memset(plane, background, sizeof plane);
  screen_damage_all();
  return 0;
}

int gr_line(int x1, int y1, int x2, int y2, int colour, int kind, int, int) {
  if (kind == 2) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
      for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) plot(x, y, colour);
  } else if (kind == 1) {
    draw_line(x1, y1, x2, y1, colour);
    draw_line(x2, y1, x2, y2, colour);
    draw_line(x2, y2, x1, y2, colour);
    draw_line(x1, y2, x1, y1, colour);
  } else {
    draw_line(x1, y1, x2, y2, colour);
  }
  // The corners may come in any order; the 1 added counts both end pixels, so a vertical line is 1
  // wide.
  screen_damage(std::min(x1, x2), std::min(y1, y2), std::abs(long{x2} - x1) + 1, std::abs(long{y2} - y1) + 1);
  return 0;
}

// The outline is traced along both axes so that no step of it leaves a gap.
int gr_circle(int cx, int cy, int rx, int ry, int colour, int) {
  if (rx < 0 || ry < 0) return 0;
  // With both radii 5, this pass goes from dy 0 at dx -5 to dy 3 at dx -4; the second pass fills
  // the rows between.
  for (int dx = -rx; dx <= rx; ++dx) {
    double t = rx == 0 ? 0.0 : static_cast<double>(dx) / rx;
    int dy = static_cast<int>(std::lround(ry * std::sqrt(std::max(0.0, 1.0 - t * t))));
    plot(cx + dx, cy + dy, colour);
    plot(cx + dx, cy - dy, colour);
  }
  for (int dy = -ry; dy <= ry; ++dy) {
    double t = ry == 0 ? 0.0 : static_cast<double>(dy) / ry;
    int dx = static_cast<int>(std::lround(rx * std::sqrt(std::max(0.0, 1.0 - t * t))));
    plot(cx + dx, cy + dy, colour);
    plot(cx - dx, cy + dy, colour);
  }
  screen_damage(long{cx} - rx, long{cy} - ry, 2L * rx + 1, 2L * ry + 1);
  return 0;
}

// Image: width and height (16-bit little-endian), then the blue, red and green planes, each
// height rows of ceil(width / 8) bytes, leftmost pixel in the high bit. Only bytes within
// length are read and only on-screen pixels are drawn, whatever the header claims.
int gr_put(int x, int y, const std::uint8_t* image, int length, int mode, int, int) {
  if (length < 4 || (mode != 0 && mode != 3)) return 0;
  long width = image[0] | (image[1] << 8);
  long height = image[2] | (image[3] << 8);
  long row_bytes = (width + 7) / 8;
  long plane_bytes = row_bytes * height;
  for (long row = 0; row < height; ++row) {
    for (long column = 0; column < width; ++column) {
      long at = 4 + row * row_bytes + column / 8;
      // The green byte lies furthest on, so this one test covers all three planes. A 10 by 2 image
      // has 2-byte rows and 4-byte planes: its last pixel reads bytes 7, 11 and 15, and needs
      // length 16. A shorter image keeps the pixels drawn so far.
      if (at + 2 * plane_bytes >= length) {
        screen_damage(x, y, width, height);
        return 0;
      }
      int bit = 7 - static_cast<int>(column % 8);
      int colour = ((image[at] >> bit) & 1) | (((image[at + plane_bytes] >> bit) & 1) << 1) |
                   (((image[at + 2 * plane_bytes] >> bit) & 1) << 2);
      long px = x + column, py = y + row;
      if (px < 0 || py < 0 || px >= pc98_screen_width || py >= pc98_screen_height) continue;
      // In mode 3, colour 7 leaves the pixel as it was and colour 0 blackens it to number 0.
      plane[py][px] = static_cast<std::uint8_t>(mode == 3 ? (plane[py][px] & colour) : colour);
    }
  }
  screen_damage(x, y, width, height);
  return 0;
}

void gr_reset() {
  for (int c = 0; c < 8; ++c) palette[c] = gr_digital_colour(c);
  // Must precede gr_cls, which fills with this colour.
  background = 0;
  gr_cls();
}

// Unlike plot, this does not check its range: x and y must lie on the screen.
std::uint8_t gr_pixel(int x, int y) { return plane[y][x]; }

std::uint16_t gr_digital_colour(int colour) {
  return ((colour & 4) ? 0xF00 : 0) | ((colour & 2) ? 0x0F0 : 0) | ((colour & 1) ? 0x00F : 0);
}

// Multiplying by 17 spreads 0 to 15 over 0 to 255, and green and red swap places: 0xF80 becomes
// 0x88FF00.
std::uint32_t gr_levels_rgb(std::uint16_t code) {
  std::uint32_t green = (code >> 8) & 15, red = (code >> 4) & 15, blue = code & 15;
  return (red * 17) << 16 | (green * 17) << 8 | (blue * 17);
}

std::uint32_t gr_palette_rgb(int colour) { return gr_levels_rgb(palette[colour & 7]); }
