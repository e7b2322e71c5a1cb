// The snapshot writer: the PNG holds the composed screen, pixel for pixel; a path it cannot write fails.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/mouse.h"
#include "pc98/snapshot.h"
#include "tests/support/quiet_machine.h"

namespace {
constexpr std::uint32_t yellow = 0xFFFF00, red = 0xFF0000, white = 0xFFFFFF;

// A yellow box from (100, 40) to (300, 99), a red "A" at cell (13, 2) of the 20-row mode, and the
// arrow tipped at (400, 300).
TEST(Snapshot, PngHoldsTheComposedScreen) {
  quiet_machine_start();
  gr_line(100, 40, 300, 99, 6, 2, 0, 0);
  con_test_mode();
  con_locate(13, 2);
  con_attr(0x41);
  con_print("A");
  mouse_show();
  mouse_input_move(400, 300);
  std::string path = testing::TempDir() + "snapshot_test.png";
  ASSERT_TRUE(screen_write_png(path.c_str()));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 400u);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
  auto png_at = [&](int x, int y) {
    const png_byte* p = &pixels[(y * 640 + x) * 3];
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
  };
  EXPECT_EQ(png_at(104 + 3, 40 + 4), red);
  EXPECT_EQ(png_at(200, 90), yellow);
  EXPECT_EQ(png_at(401, 305), white);
  std::remove(path.c_str());
  EXPECT_FALSE(screen_write_png("/nonexistent-folder/x.png"));
}
}  // namespace
