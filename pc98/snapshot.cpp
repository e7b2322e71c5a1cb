// The composed screen written as a PNG file, through libpng.
#include "pc98/snapshot.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "pc98/machine.h"
#include "pc98/screen_image.h"

namespace {
constexpr int width = pc98_screen_width;
constexpr int height = pc98_screen_height;
}  // namespace

// False means a failure at any step; once fopen has succeeded, the old content of path is already
// gone and a partial file may remain.
bool screen_write_png(const char* path) {
  std::vector<std::uint32_t> pixels(width * height);
  screen_compose(pixels.data());
  std::vector<png_byte> rows(width * height * 3);
  for (int i = 0; i < width * height; ++i) {
    // The top byte of a pixel is dropped and the casts keep the low 8 bits: 0x00123456 becomes
    // 12h, 34h, 56h, the R, G, B order that the PNG takes.
    rows[i * 3] = static_cast<png_byte>(pixels[i] >> 16);
    rows[i * 3 + 1] = static_cast<png_byte>(pixels[i] >> 8);
    rows[i * 3 + 2] = static_cast<png_byte>(pixels[i]);
  }
  // These point into rows, which must be neither resized nor freed before png_write_image returns.
  std::vector<png_bytep> row_pointers(height);
  for (int y = 0; y < height; ++y) row_pointers[y] = rows.data() + y * width * 3;

  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failures, as it stays null when png could not be made.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return false;
  }
  // libpng reports its errors by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, row_pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may show only here.
  return std::fclose(file) == 0;
}
