// The keypad as drawn from the shipped key images: each key's pixels are its image, a lit key its
// image ANDed with the light pattern, and the composed screen shows them in the palette's colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "admin/pad.h"
#include "admin/panels.h"
#include "pc98/graphics.h"
#include "pc98/screen_image.h"
#include "tests/support/quiet_machine.h"

namespace {
int image_pixel(const std::uint8_t* image, int x, int y) {
  int width = image[0] | image[1] << 8, height = image[2] | image[3] << 8;
  int row_bytes = (width + 7) / 8, plane = row_bytes * height;
  int at = 4 + y * row_bytes + x / 8, bit = 7 - x % 8;
  return (image[at] >> bit & 1) | (image[at + plane] >> bit & 1) << 1 | (image[at + 2 * plane] >> bit & 1) << 2;
}

TEST(KeypadDrawing, KeysAreTheirImagesAndALitKeyIsAndedWithTheLight) {
  quiet_machine_start();
  auto here = std::filesystem::current_path();
  std::filesystem::current_path(DIGISUM_DATA_DIR);
  panel_load();
  std::filesystem::current_path(here);
  gr_color1(7, 0, 0, 0);
  gr_cls();
  for (int d = 0; d <= 9; ++d) pad_draw_key(d);
  pad_light_key(6);
  const int key_x[10] = {272, 272, 299, 326, 272, 299, 326, 272, 299, 326};
  const int key_y[10] = {342, 315, 315, 315, 288, 288, 288, 261, 261, 261};
  std::vector<std::uint32_t> screen(640 * 400);
  screen_compose(screen.data());
  for (int d = 0; d <= 9; ++d) {
    for (int y = 0; y < 26; ++y) {
      for (int x = 0; x < 26; ++x) {
        int want = image_pixel(panel_image[d], x, y);
        if (d == 6) want &= image_pixel(panel_image[10], x, y);
        int px = key_x[d] + x, py = key_y[d] + y;
        ASSERT_EQ(gr_pixel(px, py), want) << "key " << d << " at " << x << "," << y;
        ASSERT_EQ(screen[py * 640 + px], gr_palette_rgb(want)) << "composed key " << d << " at " << x << "," << y;
      }
    }
    EXPECT_EQ(gr_pixel(key_x[d] + 26, key_y[d]), 7) << "the gap right of key " << d;
  }
}
}  // namespace
