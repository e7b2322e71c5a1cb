// Writes panels.ptn: the ten digit keys of the answer pad (lines 1 to 10) and the light pattern
// (line 11), each a 26x26 image in the put format, as upper-case hex lines ending in CR LF.
// The digits are drawn here from strokes of a round pen; no font is involved.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int key_size = 26;                                       // keys stand 27 px apart: a 1 px gap
constexpr int black = 0, blue = 1, grey = 3, cyan = 5, white = 7;  // grey: the test screen sets palette 3 to AAAh

using Image = std::array<std::array<int, key_size>, key_size>;  // [y][x] colour numbers

struct Point {
  double x, y;
};
using Stroke = std::vector<Point>;  // a polyline the pen follows

// Digit strokes in a box 10 wide and 14 high, y downward.
constexpr double box_w = 10, box_h = 14;

// Points along an elliptic arc; angles in degrees, 0 to the right, 90 downward.
Stroke arc(double cx, double cy, double rx, double ry, double from, double to) {
  Stroke s;
  int steps = std::max(4, static_cast<int>(std::abs(to - from) / 10));
  for (int i = 0; i <= steps; ++i) {
    double a = (from + (to - from) * i / steps) * std::numbers::pi / 180;
    s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return s;
}

Stroke join(Stroke a, const Stroke& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The strokes turned half round inside the box: a 6 becomes a 9.
std::vector<Stroke> turned(std::vector<Stroke> strokes) {
  for (Stroke& s : strokes) {
    for (Point& p : s) p = {box_w - p.x, box_h - p.y};
  }
  return strokes;
}

std::vector<Stroke> digit_strokes(int d) {
  switch (d) {
    case 0: return {arc(5, 7, 5, 7, 0, 360)};
    case 1: return {{{2, 3}, {5.5, 0}, {5.5, 14}}, {{2.5, 14}, {8.5, 14}}};
    case 2: return {join(arc(5, 4, 4.5, 4, 180, 360), {{9.2, 5.8}, {0.5, 14}, {10, 14}})};
    case 3: return {arc(5, 3.5, 4.2, 3.5, 200, 450), arc(5, 10.5, 4.8, 3.5, -90, 160)};
    case 4: return {{{7.5, 14}, {7.5, 0}, {0, 10}, {10, 10}}};
    case 5: return {join({{9, 0}, {1.5, 0}, {0.8, 6.5}}, arc(5, 9.5, 4.8, 4.5, 220, 495))};
    case 6: return {arc(5, 9.5, 4.5, 4.5, 0, 360), arc(9.5, 9.5, 9, 9.5, 270, 180)};
    case 7: return {{{0, 0}, {10, 0}, {3.5, 14}}};
    case 8: return {arc(5, 3.4, 4, 3.4, 0, 360), arc(5, 10.4, 4.8, 3.6, 0, 360)};
    default: return turned(digit_strokes(6));
  }
}

double segment_distance(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The key face: black frame, grey shadow along the lower and right edges, white inside.
Image key_face() {
  Image image{};
  for (int y = 0; y < key_size; ++y) {
    for (int x = 0; x < key_size; ++x) {
      bool frame = x == 0 || y == 0 || x == key_size - 1 || y == key_size - 1;
      bool shadow = x >= key_size - 3 || y >= key_size - 3;
      image[y][x] = frame ? black : shadow ? grey : white;
    }
  }
  return image;
}

Image key_image(int d) {
  Image image = key_face();
  // The digit's box spans pixel centres 6 to 17 across and 4 to 19 down, in the middle of the
  // white part; its edges on pixel centres keep a 3 px pen from leaving single-pixel nubs.
  // The pen reaches a hair past 1.5 px, so that centres at 1.5 px, where rounding of sines and
  // cosines lands on either side, count as inside on every machine.
  constexpr double left = 6.5, top = 4.5, scale_x = 11 / box_w, scale_y = 15 / box_h, pen_radius = 1.5 + 1e-9;
  std::vector<Stroke> strokes = digit_strokes(d);
  for (Stroke& s : strokes) {
    for (Point& p : s) p = {left + p.x * scale_x, top + p.y * scale_y};
  }
  for (int y = 0; y < key_size; ++y) {
    for (int x = 0; x < key_size; ++x) {
      Point centre{x + 0.5, y + 0.5};
      for (const Stroke& s : strokes) {
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
          if (segment_distance(centre, s[i], s[i + 1]) <= pen_radius) image[y][x] = black;
        }
      }
    }
  }
  return image;
}

// Laid over a key with AND: the white face turns cyan, edged in blue just inside the frame;
// black stays black and the grey shadow is kept.
Image light_pattern() {
  Image image{};
  for (int y = 0; y < key_size; ++y) {
    for (int x = 0; x < key_size; ++x) {
      bool inner_edge = x == 1 || y == 1 || x == key_size - 4 || y == key_size - 4;
      bool shadow = x >= key_size - 3 || y >= key_size - 3;
      image[y][x] = shadow ? white : inner_edge ? blue : cyan;
    }
  }
  return image;
}

// Put format: width and height little-endian, then the blue, red and green planes, rows of
// whole bytes with the leftmost pixel in the high bit.
std::vector<std::uint8_t> put_format(const Image& image) {
  std::vector<std::uint8_t> bytes{key_size, 0, key_size, 0};
  constexpr int row_bytes = (key_size + 7) / 8;
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < key_size; ++y) {
      for (int b = 0; b < row_bytes; ++b) {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          int x = b * 8 + bit;
          if (x < key_size && (image[y][x] >> plane & 1)) byte |= 0x80 >> bit;
        }
        bytes.push_back(byte);
      }
    }
  }
  return bytes;
}

void write_line(std::FILE* out, const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) std::fprintf(out, "%02X", b);
  std::fputs("\r\n", out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_panels OUTPUT\n");
    return 64;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (int d = 0; d <= 9; ++d) write_line(out, put_format(key_image(d)));
  write_line(out, put_format(light_pattern()));
  return std::fclose(out) == 0 ? 0 : 1;
}
