// The window front's decision whether a display is there to show it: made before SDL starts, from
// the video drivers SDL will try and the variables that name a display.
#include <gtest/gtest.h>

#include "pc98/display_check.h"

namespace {
struct display_case {
  const char* drivers;
  const char* display;
  const char* wayland;
  bool refused;
};

TEST(DisplayCheck, OnlyTheX11AndWaylandDriversNeedADisplayNamed) {
  const display_case cases[] = {
      // Linux's own drivers: either variable will do, an empty one counts as unset.
      {"x11,wayland", nullptr, nullptr, true},
      {"x11,wayland", "", "", true},
      {"x11,wayland", ":1", nullptr, false},
      {"x11,wayland", nullptr, "wayland-0", false},
      // SDL_VIDEODRIVER naming them, in any case, alone or in a list.
      {"x11", nullptr, nullptr, true},
      {"X11", nullptr, nullptr, true},
      {"wayland", nullptr, nullptr, true},
      {"kmsdrm,wayland", nullptr, nullptr, true},
      {"x11", ":0", nullptr, false},
      // Windows' own driver shows its window with or without DISPLAY (wine hands one down).
      {"windows", nullptr, nullptr, false},
      {"windows", ":99", nullptr, false},
      // Names that only look like them, and drivers that need no display variable.
      {"x111", nullptr, nullptr, false},
      {"xwayland", nullptr, nullptr, false},
      {"kmsdrm", nullptr, nullptr, false},
      {"", nullptr, nullptr, false},
  };
  for (const display_case& c : cases) {
    const char* reason = display_missing(c.drivers, c.display, c.wayland);
    EXPECT_EQ(reason != nullptr, c.refused)
        << "drivers \"" << c.drivers << "\" DISPLAY " << (c.display ? c.display : "(unset)") << " WAYLAND_DISPLAY "
        << (c.wayland ? c.wayland : "(unset)");
    if (reason) {
      EXPECT_STREQ(reason, "DISPLAY is not set");
    }
  }
}
TEST(DisplayCheck, AnXDisplayIsNeededWhereNoWaylandDisplayStandsIn) {
  const struct {
    const char* drivers;
    const char* wayland;
    bool needs_x;
  } cases[] = {{"x11,wayland", nullptr, true}, {"x11,wayland", "", true},   {"x11,wayland", "wayland-0", false},
               {"X11", "wayland-0", true},     {"wayland", nullptr, false}, {"windows", nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(display_needs_x(c.drivers, c.wayland), c.needs_x) << c.drivers;
}
}  // namespace
