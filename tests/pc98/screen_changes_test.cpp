// The screen's changes: the places that screen_changes gives, composed alone over the picture that
// was, make the picture that a whole composition gives, after every kind of write; a moving arrow
// changes only its old and new places.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/mouse.h"
#include "pc98/screen_damage.h"
#include "pc98/screen_image.h"
#include "tests/support/quiet_machine.h"

namespace {
using picture = std::vector<std::uint32_t>;

picture whole() {
  picture rgb(640 * 400);
  screen_compose(rgb.data());
  return rgb;
}

// The shown picture brought up to date by the changed places alone, as the window's is.
void compose_changes(picture& shown) {
  for (const screen_rect& change : screen_changes()) screen_compose_rect(shown.data(), change);
}

// The first pixel where two pictures differ, as "x,y", or "" when they are the same.
std::string first_difference(const picture& a, const picture& b) {
  for (int i = 0; i < 640 * 400; ++i)
    if (a[i] != b[i]) return std::to_string(i % 640) + "," + std::to_string(i / 640);
  return "";
}

// A 2x2 image in the put format, every pixel colour 5.
const std::vector<std::uint8_t> two_by_two = {2, 0, 2, 0, 0xC0, 0xC0, 0, 0, 0xC0, 0xC0};

TEST(ScreenChanges, ComposedAloneTheyGiveTheWholePicture) {
  quiet_machine_start();
  mouse_show();
  mouse_input_move(100, 100);
  picture shown(640 * 400, 0x123456);  // nothing right yet: the first call gives the whole screen
  compose_changes(shown);
  ASSERT_EQ(first_difference(shown, whole()), "");
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"yellow under the arrow", [] { gr_line(80, 80, 140, 140, 6, 2, 0, 0); }},
      {"arrow moved by one pixel", [] { mouse_input_move(101, 101); }},
      {"arrow moved down", [] { mouse_input_move(101, 109); }},
      {"arrow moved left", [] { mouse_input_move(90, 109); }},
      {"arrow moved onto text", [] { mouse_input_move(4, 2); }},
      {"arrow hidden", [] { mouse_hide(); }},
      {"arrow shown at the screen's corner",
       [] {
         mouse_show();
         mouse_input_move(639, 399);
       }},
      {"text written", [] { con_print("Hello ０１"); }},
      {"cursor moved", [] { con_locate(40, 10); }},
      {"cursor colour", [] { con_attr(0x41); }},
      {"wide character's right half overwritten",
       [] {
         con_locate(6, 0);
         con_print("x");
       }},
      {"wide character's left half overwritten",
       [] {
         con_locate(8, 0);
         con_print("y");
       }},
      {"text at the last column wraps",
       [] {
         con_locate(79, 3);
         con_print("ab");
       }},
      {"twenty-row mode, cursor hidden", [] { con_test_mode(); }},
      {"text in 20-line cells",
       [] {
         con_locate(2, 5);
         con_print("Z");
       }},
      {"box", [] { gr_line(300, 200, 250, 150, 3, 2, 0, 0); }},
      {"line", [] { gr_line(10, 390, 630, 380, 6, 0, 0, 0); }},
      {"frame", [] { gr_line(20, 20, 60, 50, 2, 1, 0, 0); }},
      {"circle cut by the edge", [] { gr_circle(5, 200, 30, 20, 4, 0); }},
      {"image put", [] { gr_put(637, 100, two_by_two.data(), 10, 0, 0, 0); }},
      {"image put, AND", [] { gr_put(300, 200, two_by_two.data(), 10, 3, 0, 0); }},
      {"palette entry", [] { gr_color2(3, 0x5A5); }},
      {"scroll at the last row",
       [] {
         con_locate(0, 19);
         con_print("\n\nscrolled");
       }},
      {"normal mode", [] { con_normal_mode(); }},
      {"clear", [] { con_clear(); }},
      {"graphics cleared",
       [] {
         gr_color1(1, 0, 0, 0);
         gr_cls();
       }},
  };
  for (const auto& [name, write] : writes) {
    write();
    compose_changes(shown);
    EXPECT_EQ(first_difference(shown, whole()), "") << "after: " << name;
  }
  EXPECT_TRUE(screen_changes().empty()) << "nothing changed since the last call";
}

TEST(ScreenChanges, AMovingArrowChangesOnlyItsTwoPlaces) {
  quiet_machine_start();
  mouse_show();
  mouse_input_move(300, 280);
  screen_changes();
  for (auto [x, y] : {std::pair{301, 280}, std::pair{320, 300}, std::pair{500, 100}}) {
    mouse_input_move(x, y);
    long area = 0;
    for (const screen_rect& change : screen_changes()) area += long{change.w} * change.h;
    EXPECT_GT(area, 0);
    EXPECT_LE(area, 2 * 11 * 16 + 2 * 19 * 20) << "to " << x << "," << y;  // the two places, or their box
  }
}

TEST(ScreenDamage, StaysOnTheScreenAndShortHoweverMuchIsMarked) {
  screen_take_damage();
  screen_damage(-10, -10, 15, 15);
  screen_damage(635, 395, 100, 100);
  screen_damage(700, 10, 5, 5);  // off the screen: nothing
  screen_damage(10, 10, 0, 5);
  auto taken = screen_take_damage();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].x, 0);
  EXPECT_EQ(taken[0].w, 5);
  EXPECT_EQ(taken[1].x + taken[1].w, 640);
  EXPECT_EQ(taken[1].y + taken[1].h, 400);
  EXPECT_TRUE(screen_take_damage().empty());
  for (int i = 0; i < 100; ++i) screen_damage(i * 6, (i * 37) % 390, 2, 2);
  taken = screen_take_damage();
  EXPECT_LE(taken.size(), 12u);
  for (int i = 0; i < 100; ++i) {  // every marked pixel is still in one of them
    int x = i * 6, y = (i * 37) % 390;
    bool held = false;
    for (const screen_rect& r : taken) held = held || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
    EXPECT_TRUE(held) << x << "," << y;
  }
}
}  // namespace
