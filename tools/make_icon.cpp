// Writes the desktop icon: the answer pad as the row shows it, drawn from the shipped key images
// (panels.ptn), with key 5 lit, on a rounded white tile, as a 128x128 RGBA PNG through libpng; for
// an OUTPUT ending in .ico, that PNG in a Windows icon file (which holds PNG images since Vista).
#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int size = 128;
constexpr int key_size = 26, key_step = 27;  // the keys stand 27 px apart, as on the screen
// Where each digit's key sits in the pad: column, row from the top (0 below 1, as on the screen).
constexpr int key_column[10] = {0, 0, 1, 2, 0, 1, 2, 0, 1, 2};
constexpr int key_row[10] = {3, 2, 2, 2, 1, 1, 1, 0, 0, 0};
constexpr int lit_key = 5;
// The test screen's colours: the 8 digital colours, with entry 3 set to grey (AAAh).
constexpr std::uint32_t palette[8] = {0x000000, 0x0000FF, 0xFF0000, 0xAAAAAA, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};

using Image = std::vector<std::uint8_t>;  // key_size * key_size colour numbers

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line of panels.ptn: width, height and the blue, red, green planes of a 26x26 key.
bool read_image(std::FILE* in, Image& image) {
  std::vector<std::uint8_t> bytes;
  int c, high = -1;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    int v = hex_value(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  constexpr int row_bytes = (key_size + 7) / 8;
  if (bytes.size() < 4 + 3 * key_size * row_bytes || bytes[0] != key_size || bytes[2] != key_size) return false;
  image.assign(key_size * key_size, 0);
  for (int plane = 0; plane < 3; ++plane)
    for (int y = 0; y < key_size; ++y)
      for (int x = 0; x < key_size; ++x)
        if (bytes[4 + (plane * key_size + y) * row_bytes + x / 8] & (0x80 >> (x % 8)))
          image[y * key_size + x] |= static_cast<std::uint8_t>(1 << plane);
  return true;
}

// Inside a square with corners rounded to radius r, with a soft edge one pixel wide.
double tile_coverage(double x, double y, double r) {
  double cx = std::fmin(std::fmax(x, r), size - r), cy = std::fmin(std::fmax(y, r), size - r);
  double d = std::hypot(x - cx, y - cy);
  return std::fmin(1.0, std::fmax(0.0, r - d + 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon PANELS.PTN OUTPUT.png|OUTPUT.ico\n");
    return 64;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  std::array<Image, 11> images;
  for (Image& image : images) {
    if (!read_image(in, image)) {
      std::fprintf(stderr, "make_icon: %s does not hold 11 keys of 26x26\n", argv[1]);
      return 1;
    }
  }
  std::fclose(in);

  // The tile, then the pad in its middle; the lit key is its image ANDed with the light pattern.
  std::vector<std::uint32_t> rgba(size * size);  // 0xAARRGGBB
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double a = tile_coverage(x + 0.5, y + 0.5, 20);
      rgba[y * size + x] = static_cast<std::uint32_t>(std::lround(a * 255)) << 24 | 0xF4F4F4;
    }
  constexpr int pad_w = 2 * key_step + key_size, pad_h = 3 * key_step + key_size;
  constexpr int left = (size - pad_w) / 2, top = (size - pad_h) / 2;
  for (int d = 0; d <= 9; ++d)
    for (int y = 0; y < key_size; ++y)
      for (int x = 0; x < key_size; ++x) {
        int colour = images[d][y * key_size + x];
        if (d == lit_key) colour &= images[10][y * key_size + x];
        int px = left + key_column[d] * key_step + x, py = top + key_row[d] * key_step + y;
        rgba[py * size + px] = 0xFF000000u | palette[colour & 7];
      }
  std::vector<png_byte> rows(size * size * 4);
  for (int i = 0; i < size * size; ++i) {
    rows[i * 4] = static_cast<png_byte>(rgba[i] >> 16);
    rows[i * 4 + 1] = static_cast<png_byte>(rgba[i] >> 8);
    rows[i * 4 + 2] = static_cast<png_byte>(rgba[i]);
    rows[i * 4 + 3] = static_cast<png_byte>(rgba[i] >> 24);
  }
  std::vector<png_bytep> row_pointers(size);
  for (int y = 0; y < size; ++y) row_pointers[y] = rows.data() + y * size * 4;

  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports its errors by longjmp; nothing with a destructor is created after this point.
  if (!info || setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  // An icon file: its header and the one image's entry (128x128, 32 bits, the PNG after the 22
  // bytes of both), the PNG's length filled in once it is written.
  const std::size_t name_length = std::strlen(argv[2]);
  const bool icon = name_length > 4 && std::strcmp(argv[2] + name_length - 4, ".ico") == 0;
  const std::uint8_t icon_head[22] = {0, 0, 1, 0, 1, 0, size, size, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
  if (icon && std::fwrite(icon_head, 1, sizeof icon_head, out) != sizeof icon_head) return 1;
  png_init_io(png, out);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, row_pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (icon) {
    const long length = std::ftell(out) - static_cast<long>(sizeof icon_head);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    if (std::fseek(out, 14, SEEK_SET) != 0 || std::fwrite(bytes, 1, 4, out) != 4) return 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
