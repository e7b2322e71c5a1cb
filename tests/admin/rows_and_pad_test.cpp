// The keypad's hit grid and the row lines' building blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "admin/pad.h"
#include "admin/rows.h"

namespace {
// Checks the keypad's pixel-to-key mapping at the edges of its cells, then the functions that
// build a row line piece by piece. Each append returns the place where the next piece goes, and a
// '$' marks the end of the text. Widths count in screen columns, while the returned pointers count
// in bytes.
TEST(HitGrid, CellsOf26PixelsFromTheKeypadsCorner) {
  struct Case {
    int x, y, key;
  } cases[] = {{272, 261, 7},          {297, 286, 7},          {298, 261, 8},         {323, 261, 8},
               {324, 261, 9},          {325, 261, 9},          {349, 261, 9},         {272, 287, 4},
               {298, 300, 5},          {349, 312, 6},          {272, 313, 1},         {310, 338, 2},
               {349, 338, 3},          {272, 339, 0},          {297, 364, 0},         {298, 339, pad_no_key},
               {349, 364, pad_no_key}, {272, 365, pad_no_key}, {349, 365, pad_no_key}};
  for (const Case& c : cases) EXPECT_EQ(pad_hit(c.x, c.y), c.key) << c.x << "," << c.y;
}

// The line must hold a '$', since its position gives the length.
std::string shown(const char* line) {
  return std::string(line, static_cast<std::size_t>(std::strchr(line, '$') - line));
}

// Two spaces, ７ and two full-width blanks make 2 + 2 + 2 + 2 = 8 columns; 'x' is no digit and
// becomes a blank. Skipping 4 drops the spaces and the ７, and the rest is copied down within the
// same buffer.
TEST(RowLine, ShiftDropsTheFirstFourColumns) {
  char line[128];
  char* end = line_append_spaces(line, 2);
  end = line_append_fullwidth(end, '7');
  end = line_append(end, "　");
  end = line_append_fullwidth(end, 'x');
  EXPECT_EQ(shown(line), "  ７　　");
  EXPECT_EQ(line_columns(line), 8);
  end = line_append(line, line_skip_columns(line, 4));
  EXPECT_EQ(shown(line), "　　");
  EXPECT_EQ(end, line + std::strlen("　　"));
}

TEST(RowLine, NumbersAndTheRowLabel) {
  char label[16];
  char* after = line_number(label, 12);
  EXPECT_EQ(std::string(label, after), "12");
  EXPECT_EQ(*after, '$');
  line_number(label, 1);
  char line[32];
  char* end = line_append_fullwidth(line, label[0]);
  end = line_append_fullwidth(end, label[1]);
  line_append(end, "行目");
  EXPECT_EQ(shown(line), "１　行目") << "one-digit rows show a full-width blank";
}
}  // namespace
