// The graphics screen's shapes and image puts, at their pixels, never off the screen or past the image.
#include <gtest/gtest.h>

#include <vector>

#include "pc98/graphics.h"
#include "tests/support/quiet_machine.h"

namespace {
// An image in the put format: width, height, then the blue, red and green planes.
std::vector<std::uint8_t> image(int width, int height, const std::vector<int>& colours) {
  int row_bytes = (width + 7) / 8, plane = row_bytes * height;
  std::vector<std::uint8_t> bytes(4 + 3 * plane, 0);
  bytes[0] = width & 0xFF;
  bytes[1] = width >> 8;
  bytes[2] = height & 0xFF;
  bytes[3] = height >> 8;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int p = 0; p < 3; ++p)
        if (colours[y * width + x] >> p & 1) bytes[4 + p * plane + y * row_bytes + x / 8] |= 0x80 >> (x % 8);
  return bytes;
}

class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    quiet_machine_start();
    gr_color1(7, 0, 0, 0);
    gr_cls();
  }
};

TEST_F(Graphics, PutSetsOrAndsTheColourNumbers) {
  auto key = image(9, 2, {0, 1, 2, 3, 4, 5, 6, 7, 5, 7, 7, 7, 7, 7, 7, 7, 7, 7});
  gr_put(100, 50, key.data(), static_cast<int>(key.size()), 0, 0, 0);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(gr_pixel(100 + x, 50), x);
  EXPECT_EQ(gr_pixel(108, 50), 5) << "the ninth pixel is in the second byte of the row";
  EXPECT_EQ(gr_pixel(109, 50), 7) << "nothing right of the image";
  auto light = image(9, 2, std::vector<int>(18, 6));
  gr_put(100, 50, light.data(), static_cast<int>(light.size()), 3, 0, 0);
  EXPECT_EQ(gr_pixel(107, 50), 6);
  EXPECT_EQ(gr_pixel(101, 50), 0);
  EXPECT_EQ(gr_pixel(108, 50), 4);
}

TEST_F(Graphics, PutReadsOnlyItsLengthAndDrawsOnlyOnTheScreen) {
  auto red = image(16, 16, std::vector<int>(256, 2));
  gr_put(630, 390, red.data(), static_cast<int>(red.size()), 0, 0, 0);
  EXPECT_EQ(gr_pixel(639, 399), 2);
  EXPECT_EQ(gr_pixel(629, 399), 7);
  // The header claims a huge image; only the bytes given are read.
  std::vector<std::uint8_t> liar = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  gr_put(0, 0, liar.data(), static_cast<int>(liar.size()), 0, 0, 0);
  gr_put(-5, -5, red.data(), 3, 0, 0, 0);
  EXPECT_EQ(gr_pixel(0, 0), 7);
  // Cut short inside the green plane: the rows whose three bytes are all there are drawn.
  gr_put(200, 200, red.data(), 4 + 2 * 32 + 4, 0, 0, 0);
  EXPECT_EQ(gr_pixel(200, 201), 2);
  EXPECT_EQ(gr_pixel(200, 202), 7);
}

TEST_F(Graphics, FilledBoxAndCircleOutline) {
  gr_line(552, 361, 599, 379, 5, 2, 0, 0);
  EXPECT_EQ(gr_pixel(552, 361), 5);
  EXPECT_EQ(gr_pixel(599, 379), 5);
  EXPECT_EQ(gr_pixel(551, 361), 7);
  EXPECT_EQ(gr_pixel(599, 380), 7);
  gr_circle(296, 190, 12, 12, 5, 0);
  for (auto [x, y] : {std::pair{284, 190}, {308, 190}, {296, 178}, {296, 202}}) EXPECT_EQ(gr_pixel(x, y), 5);
  EXPECT_EQ(gr_pixel(296, 190), 7) << "an outline, not a disc";
  int outline = 0;
  for (int y = 170; y < 211; ++y)
    for (int x = 276; x < 317; ++x) outline += gr_pixel(x, y) == 5;
  EXPECT_GT(outline, 60);
  EXPECT_LT(outline, 110);
}

TEST_F(Graphics, PaletteEntriesHoldGreenRedBlueLevels) {
  EXPECT_EQ(gr_palette_rgb(5), 0x00FFFFu);
  EXPECT_EQ(gr_palette_rgb(2), 0xFF0000u);
  gr_color2(3, 0xAAA);
  EXPECT_EQ(gr_palette_rgb(3), 0xAAAAAAu);
  gr_color2(3, 0x0F0);
  EXPECT_EQ(gr_palette_rgb(3), 0xFF0000u) << "the middle level is red";
}
}  // namespace
