// The keypad as drawn from the shipped key images: each key's pixels are its image, a lit key its
// image ANDed with the light pattern, and the composed screen shows them in the palette's colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "admin/pad.h"
#include "admin/panels.h"
#include "pc98/graphics.h"
#include "pc98/mouse.h"
#include "pc98/screen_image.h"
#include "tests/support/quiet_machine.h"

namespace {
void load_shipped_keys() {
  auto here = std::filesystem::current_path();
  std::filesystem::current_path(DIGISUM_DATA_DIR);
  panel_load();
  std::filesystem::current_path(here);
}

// The test screen's white background with every key drawn plain, as a block starts it.
void keypad_on_white() {
  quiet_machine_start();
  load_shipped_keys();
  gr_color1(gr_white, gr_black, gr_black, 0);
  gr_cls();
  for (int d = 0; d <= 9; ++d) pad_draw_key(d);
}

int image_pixel(const std::uint8_t* image, int x, int y) {
  int width = image[0] | image[1] << 8, height = image[2] | image[3] << 8;
  int row_bytes = (width + 7) / 8, plane = row_bytes * height;
  int at = 4 + y * row_bytes + x / 8, bit = 7 - x % 8;
  return (image[at] >> bit & 1) | (image[at + plane] >> bit & 1) << 1 | (image[at + 2 * plane] >> bit & 1) << 2;
}

TEST(KeypadDrawing, KeysAreTheirImagesAndALitKeyIsAndedWithTheLight) {
  keypad_on_white();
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
// kept: the lit key outlives a block's redraw; when it is key 5, where every row puts the pointer,
// key 5 stays plain until the pointer has left it and come back.
TEST(KeypadDrawing, KeyFiveStaysPlainAfterARedrawWhileItCountsAsLit) {
  keypad_on_white();
  pad_lit = 5;
  mouse_range(272, 261, 349, 365);
  mouse_move(309, 298);
  pad_track();
  EXPECT_EQ(pad_key, 5);
  EXPECT_EQ(gr_pixel(299 + 13, 288 + 2), image_pixel(panel_image[5], 13, 2)) << "key 5 drawn plain";
  mouse_input_move(330, 292);
  pad_track();
  mouse_input_move(309, 298);
  pad_track();
  EXPECT_EQ(pad_lit, 5);
  bool lit = false;
  for (int y = 0; y < 26; ++y)
    for (int x = 0; x < 26; ++x) lit |= gr_pixel(299 + x, 288 + y) != image_pixel(panel_image[5], x, y);
  EXPECT_TRUE(lit) << "back on key 5 after leaving it, the key is lit";
}
}  // namespace
