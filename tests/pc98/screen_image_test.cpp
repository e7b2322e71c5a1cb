// The composed screen: text in the digital colours over the graphics, wide glyphs, the arrow.
#include <gtest/gtest.h>

#include <vector>

#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/mouse.h"
#include "pc98/screen_image.h"
#include "tests/support/quiet_machine.h"

namespace {
constexpr std::uint32_t yellow = 0xFFFF00, red = 0xFF0000, green = 0x00FF00, black = 0, white = 0xFFFFFF;

// A yellow box from (100, 40) to (300, 99); in the 20-row mode, at cell (13, 2) = pixel (104, 40):
// a red "A", a green full-width "０" at (14, 2), a secret "B" at (16, 2); the arrow tipped at (400, 300).
class ScreenImage : public ::testing::Test {
 protected:
  void SetUp() override {
    quiet_machine_start();
    gr_line(100, 40, 300, 99, 6, 2, 0, 0);
    con_test_mode();
    con_locate(13, 2);
    con_attr(0x41);
    con_print("A");
    con_attr(0x81);
    con_print("０");
    con_attr(0x40);
    con_print("B");
    mouse_show();
    mouse_input_move(400, 300);
    screen_compose(rgb.data());
  }
  std::uint32_t at(int x, int y) const { return rgb[y * 640 + x]; }
  std::vector<std::uint32_t> rgb = std::vector<std::uint32_t>(640 * 400);
};

TEST_F(ScreenImage, TextTakesItsAttributeColourAndLetsTheGraphicsThrough) {
  // "A": line 4 of the glyph is 18h (pixels 3 and 4), line 9 is 7Eh.
  EXPECT_EQ(at(104 + 3, 40 + 4), red);
  EXPECT_EQ(at(104 + 4, 40 + 4), red);
  EXPECT_EQ(at(104 + 2, 40 + 4), yellow);
  EXPECT_EQ(at(104 + 0, 40 + 9), yellow);
  EXPECT_EQ(at(104 + 6, 40 + 9), red);
  EXPECT_EQ(at(104 + 3, 40 + 18), yellow);  // below the 16 glyph lines of a 20-line cell
  EXPECT_EQ(at(96, 30), black);             // outside the box
}

TEST_F(ScreenImage, WideCharacterSpansSixteenColumns) {
  // "０": line 8 is 1008h, pixels 3 and 12 of the 16.
  EXPECT_EQ(at(112 + 3, 40 + 8), green);
  EXPECT_EQ(at(112 + 12, 40 + 8), green);
  EXPECT_EQ(at(112 + 8, 40 + 8), yellow);
}

TEST_F(ScreenImage, SecretTextShowsNothing) {
  for (int y = 40; y < 60; ++y)
    for (int x = 128; x < 136; ++x) ASSERT_EQ(at(x, y), yellow) << x << "," << y;
}

TEST_F(ScreenImage, ArrowTipsAtThePointerOverEverything) {
  EXPECT_EQ(at(400, 300), black);
  EXPECT_EQ(at(401, 305), white);
  EXPECT_EQ(at(399, 300), black);  // the black graphics left of the tip
  mouse_input_move(104 + 3, 40 + 4);
  screen_compose(rgb.data());
  EXPECT_EQ(at(104 + 3, 40 + 4), black);
  mouse_hide();
  screen_compose(rgb.data());
  EXPECT_EQ(at(104 + 3, 40 + 4), red);
}
}  // namespace
