// The composed screen: the graphics plane through its palette, the text layer over it in the eight
// digital colours, the text cursor, and the mouse arrow that the platform draws on top of it all.
#include "pc98/screen_image.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/host.h"
#include "pc98/machine.h"
#include "pc98/mouse.h"
#include "pc98/screen_damage.h"
#include "platform/platform.h"

namespace {
constexpr int width = pc98_screen_width;
constexpr int height = pc98_screen_height;
constexpr int cell_width = 8;
constexpr int glyph_lines = 16;
constexpr const char* default_font_path = "/usr/share/unifont/unifont_jp.hex";

// One glyph of the font: each line's pixels from bit 15 (leftmost) down; width 0 = not in the font.
struct glyph {
  std::uint16_t lines[glyph_lines];
  std::uint8_t width;
};

// Each byte's value as a hex digit, or -1: looked up, as the font's 3.8 MB are nearly all digits.
struct hex_table {
  std::int8_t value[256];
  constexpr hex_table() : value{} {
    for (int c = 0; c < 256; ++c)
      value[c] = static_cast<std::int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                 : -1);
  }
};
constexpr hex_table hex_values;
int hex_digit(char c) { return hex_values.value[static_cast<unsigned char>(c)]; }

// The whole 16-bit plane of a .hex font is under 5 MB; every other plane that a font may add too.
constexpr std::int64_t largest_font = std::int64_t{64} << 20;

// The font file is mapped while it is read, not copied into memory: reading its 3.8 MB into a buffer
// cost as much again as the glyphs, most of it the first touch of new memory. It is let go once
// read, so that a change of the file (cut short by a copy over it) cannot reach the running program.
std::vector<glyph> loaded_font;

// The glyph of one line "XXXX:" followed by 32 hex digits (8x16) or 64 (16x16), at its code point,
// into font; false for any other line. Only the 16-bit code points are kept: the console's
// characters all lie there.
bool read_glyph(const char* line, std::size_t size, std::vector<glyph>& font) {
  const char* colon = static_cast<const char*>(std::memchr(line, ':', std::min<std::size_t>(size, 7)));
  if (!colon) return false;
  long code = 0;
  for (const char* p = line; p < colon; ++p) {
    int d = hex_digit(*p);
    if (d < 0) return false;
    code = code * 16 + d;
  }
  std::size_t digits = size - static_cast<std::size_t>(colon - line) - 1;
  if (code > 0xFFFF || (digits != 32 && digits != 64)) return false;
  int per_line = static_cast<int>(digits / glyph_lines);  // 2 or 4 hex digits
  glyph g{};
  g.width = static_cast<std::uint8_t>(per_line * 4);
  const char* hex = colon + 1;
  int bad = 0;
  for (int l = 0; l < glyph_lines; ++l) {
    unsigned bits = 0;
    for (int i = 0; i < per_line; ++i) {
      int d = hex_digit(*hex++);
      bad |= d;
      bits = bits * 16 + static_cast<unsigned>(d);
    }
    g.lines[l] = static_cast<std::uint16_t>(per_line == 2 ? bits << 8 : bits);
  }
  if (bad < 0) return false;
  font[static_cast<std::size_t>(code)] = g;
  return true;
}

// Returns how many glyphs it read: 0 when the file cannot be opened or read (errno then says why).
// changed: only a regular file of a font's size is read (a FIFO or /dev/zero would hold the run
// before its window), and a stop is taken while it is read.
int read_font(const char* path, std::vector<glyph>& font) {
  font.assign(0x10000, glyph{});
  const int fd = platform_open_own(path, largest_font);
  if (fd < 0) return 0;
  std::size_t size = 0;
  const char* bytes = platform_map_whole(fd, &size);
  int error = errno;
  close(fd);
  errno = error;
  if (!bytes) return 0;
  int glyphs = 0;
  for (std::size_t at = 0, lines = 0; at < size; ++lines) {
    if (lines % 4096 == 0) host_take_stop();
    const char* end = static_cast<const char*>(std::memchr(bytes + at, '\n', size - at));
    std::size_t next = end ? static_cast<std::size_t>(end - bytes) : size;
    std::size_t length = next - at;
    if (length > 0 && bytes[next - 1] == '\r') --length;  // a font written on Windows
    glyphs += read_glyph(bytes + at, length, font);
    at = next + 1;
  }
  platform_unmap_whole(bytes, size);
  return glyphs;
}

// The font that screen_load_font read; without one, the system's unifont (text as boxes if it is missing).
const std::vector<glyph>& font() {
  if (loaded_font.empty()) read_font(default_font_path, loaded_font);
  return loaded_font;
}

// A character that the font lacks: an empty box inside its cell.
glyph box_glyph(int cells_wide) {
  glyph g{};
  int w = cells_wide * cell_width;
  std::uint16_t edges = static_cast<std::uint16_t>((0x8000u >> 1) | (0x8000u >> (w - 2)));
  std::uint16_t full = static_cast<std::uint16_t>(((0xFFFFu << (16 - (w - 2))) & 0xFFFFu) >> 1);
  for (int l = 2; l < glyph_lines - 1; ++l) g.lines[l] = edges;
  g.lines[1] = full;
  g.lines[glyph_lines - 1] = full;
  g.width = static_cast<std::uint8_t>(w);
  return g;
}

// Text colours are the digital colours of the attribute's bits 7-5 (green, red, blue), never the palette.
std::uint32_t text_rgb(int attribute) { return gr_levels_rgb(gr_digital_colour((attribute >> 5) & 7)); }

// The glyph's line as pixels of a cell w pixels wide (bit 15 = leftmost): a narrower glyph is
// centred, a wider one cut at the cell's right edge.
std::uint16_t cell_line(const glyph& g, int line, int w) {
  if (line >= glyph_lines || g.width == 0) return 0;
  std::uint16_t bits = g.lines[line];
  if (g.width < w) bits = static_cast<std::uint16_t>(bits >> ((w - g.width) / 2));
  return static_cast<std::uint16_t>(bits & (0xFFFFu << (16 - w)));
}

bool inside(const screen_rect& clip, int x, int y) {
  return x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
}

bool meets(const screen_rect& clip, int x, int y, int w, int h) {
  return x < clip.x + clip.w && clip.x < x + w && y < clip.y + clip.h && clip.y < y + h;
}

void draw_cell(std::uint32_t* rgb, const screen_rect& clip, int column, int row, int cell_height,
               const con_cell& cell) {
  if (cell.half == 2 || !(cell.attr & 0x01)) return;  // drawn by its left half; secret
  int cells_wide = cell.half == 1 ? 2 : 1;
  if (column + cells_wide > con_columns) cells_wide = 1;
  int w = cells_wide * cell_width;
  static const glyph none{}, box_one = box_glyph(1), box_two = box_glyph(2);
  const glyph* g = &none;
  if (cell.ch != 0) {
    if (cell.ch <= 0xFFFF) g = &font()[cell.ch];
    if (g->width == 0) g = cells_wide == 2 ? &box_two : &box_one;
  }
  bool reverse = (cell.attr & 0x04) != 0;
  std::uint16_t cell_mask = static_cast<std::uint16_t>(0xFFFFu << (16 - w));
  std::uint32_t colour = text_rgb(cell.attr);
  int x0 = column * cell_width, y0 = row * cell_height;
  if (!meets(clip, x0, y0, w, cell_height)) return;
  for (int line = 0; line < cell_height; ++line) {
    std::uint16_t bits = cell_line(*g, line, w);
    if (reverse) bits = static_cast<std::uint16_t>(~bits & cell_mask);
    if (bits == 0) continue;
    std::uint32_t* out = rgb + (y0 + line) * width + x0;
    for (int i = 0; i < w; ++i)
      if ((bits & (0x8000u >> i)) && inside(clip, x0 + i, y0 + line)) out[i] = colour;
  }
}

// The function-key line takes the last row; its labels are not shown.
int text_rows() { return con_function_keys_shown() ? con_rows() - 1 : con_rows(); }

// The cursor's two lines at the foot of its cell's glyph, or nothing (w 0) when it is not shown.
screen_rect cursor_box() {
  int column = con_cursor_column(), row = con_cursor_row();
  if (!con_cursor_shown() || column < 0 || column >= con_columns || row < 0 || row >= text_rows())
    return screen_rect{0, 0, 0, 0};
  return screen_rect{column * cell_width, row * con_cell_height() + glyph_lines - 2, cell_width, 2};
}

void draw_text(std::uint32_t* rgb, const screen_rect& clip) {
  int cell_height = con_cell_height();
  for (int r = std::max(0, clip.y / cell_height); r < text_rows() && r * cell_height < clip.y + clip.h; ++r)
    for (int c = 0; c < con_columns; ++c) draw_cell(rgb, clip, c, r, cell_height, con_cell_at(c, r));
  screen_rect cursor = cursor_box();
  std::uint32_t colour = text_rgb(con_current_attr());
  for (int y = cursor.y; y < cursor.y + cursor.h; ++y)
    for (int x = cursor.x; x < cursor.x + cursor.w; ++x)
      if (inside(clip, x, y)) rgb[y * width + x] = colour;
}

// The arrow, tip at the top left: X outline (black), o fill (white), blank transparent.
constexpr const char* arrow_shape[] = {
    "X",         "XX",         "XoX",         "XooX",    "XoooX",    "XooooX",   "XoooooX",   "XooooooX",
    "XoooooooX", "XooooooooX", "XoooooXXXXX", "XooXooX", "XoX XooX", "XX  XooX", "X    XooX", "      XX",
};

constexpr int arrow_height = sizeof arrow_shape / sizeof arrow_shape[0];
constexpr int arrow_width = [] {
  int widest = 0;
  for (const char* shape : arrow_shape)
    widest = std::max(widest, static_cast<int>(std::char_traits<char>::length(shape)));
  return widest;
}();

void draw_arrow(std::uint32_t* rgb, const screen_rect& clip, int tip_x, int tip_y) {
  int line = 0;
  for (const char* shape : arrow_shape) {
    int y = tip_y + line++;
    if (y < 0 || y >= height) continue;
    for (int i = 0; shape[i] != '\0'; ++i) {
      int x = tip_x + i;
      if (x < 0 || x >= width || shape[i] == ' ' || !inside(clip, x, y)) continue;
      rgb[y * width + x] = shape[i] == 'X' ? 0x000000u : 0xFFFFFFu;
    }
  }
}
}  // namespace

bool screen_font_draws(char32_t ch) { return ch <= 0xFFFF && font()[ch].width != 0; }

bool screen_load_font(const char* path) {
  errno = 0;
  if (read_font(path, loaded_font) > 0) return true;
  int error = errno;
  loaded_font.clear();
  errno = error;
  return false;
}

void screen_compose(std::uint32_t* rgb) { screen_compose_rect(rgb, screen_rect{0, 0, width, height}); }

void screen_compose_rect(std::uint32_t* rgb, const screen_rect& clip) {
  std::uint32_t palette[8];
  for (int c = 0; c < 8; ++c) palette[c] = gr_palette_rgb(c);
  for (int y = clip.y; y < clip.y + clip.h; ++y)
    for (int x = clip.x; x < clip.x + clip.w; ++x) rgb[y * width + x] = palette[gr_pixel(x, y) & 7];
  draw_text(rgb, clip);
  if (mouse_arrow_shown()) draw_arrow(rgb, clip, mouse_x(), mouse_y());
}

// The arrow and the cursor are compared with where the last call found them: each one's old place
// and new place have changed when it moved, showed or hid.
std::vector<screen_rect> screen_changes() {
  struct overlays {
    bool arrow;
    int arrow_x, arrow_y;
    screen_rect cursor;
    int cursor_attr;
  };
  static overlays last{};
  static bool first = true;
  bool arrow = mouse_arrow_shown();
  overlays now{arrow, arrow ? mouse_x() : 0, arrow ? mouse_y() : 0, cursor_box(), con_current_attr()};
  if (first) screen_damage_all();
  if (first || now.arrow != last.arrow || now.arrow_x != last.arrow_x || now.arrow_y != last.arrow_y) {
    if (last.arrow) screen_damage(last.arrow_x, last.arrow_y, arrow_width, arrow_height);
    if (now.arrow) screen_damage(now.arrow_x, now.arrow_y, arrow_width, arrow_height);
  }
  const screen_rect &was = last.cursor, &is = now.cursor;
  if (was.x != is.x || was.y != is.y || was.w != is.w || (is.w > 0 && now.cursor_attr != last.cursor_attr)) {
    screen_damage(was.x, was.y, was.w, was.h);
    screen_damage(is.x, is.y, is.w, is.h);
  }
  last = now;
  first = false;
  return screen_take_damage();
}
