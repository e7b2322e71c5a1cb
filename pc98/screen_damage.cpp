// The changed places as a few rectangles: one that meets another is merged with it, and past a
// handful they all become their bounding box, so the list stays short however much is drawn.
#include "pc98/screen_damage.h"

#include <algorithm>

#include "pc98/machine.h"

namespace {
// More rectangles than this cost more in separate sends than the unchanged pixels between them.
constexpr std::size_t most_rects = 12;
std::vector<screen_rect> damage;

bool meet(const screen_rect& a, const screen_rect& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

screen_rect bounding(const screen_rect& a, const screen_rect& b) {
  int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return screen_rect{x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}
}  // namespace

void screen_damage(long x, long y, long w, long h) {
  long x0 = std::max(x, 0L), y0 = std::max(y, 0L);
  long x1 = std::min(x + w, long{pc98_screen_width}), y1 = std::min(y + h, long{pc98_screen_height});
  if (x0 >= x1 || y0 >= y1) return;
  screen_rect added{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  for (std::size_t i = 0; i < damage.size();) {
    if (meet(damage[i], added)) {
      added = bounding(damage[i], added);
      damage.erase(damage.begin() + static_cast<long>(i));
      i = 0;
    } else {
      ++i;
    }
  }
  damage.push_back(added);
  if (damage.size() > most_rects) {
    screen_rect all = damage.front();
    for (const screen_rect& r : damage) all = bounding(all, r);
    damage.assign(1, all);
  }
}

void screen_damage_all() { screen_damage(0, 0, pc98_screen_width, pc98_screen_height); }

std::vector<screen_rect> screen_take_damage() {
  std::vector<screen_rect> taken;
  taken.swap(damage);
  return taken;
}
