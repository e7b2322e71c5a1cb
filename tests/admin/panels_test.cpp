// Reading the key images: the hex lines of "panels.ptn", their quirks, and the shipped file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "admin/panels.h"
#include "tests/support/memory_file.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
// Fills the buffer before a read, so that a byte written past the closing 0 shows; no expected
// byte has this value.
constexpr std::uint8_t untouched = 0xEE;

std::string repeat(const std::string& part, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += part;
  return s;
}

struct HexCase {
  const char* what;
  std::string file;
  std::vector<Bytes> panels;  // what each read in turn stores before its 0 byte
};

TEST(PanelReadHex, ReadsEachLineAsItsOwnQuirksDictate) {
  const Bytes full_11(320, 0x11);
  // The odd values follow from plain arithmetic kept to 8 bits. A character below 'A' counts from
  // '0', so C and a line feed give 12 * 16 + (10 - 48) = 0x9A, and C with end of file (-1) gives
  // 192 - 49 = 0x8F. An f counts as 102 - 65 + 10 = 47, so "ff" is 47 * 16 + 47 = 0x31F, cut to
  // 0x1F. A line feed used up in a pair no longer ends its line, which is why DE lands in the same
  // panel as ABC.
  const HexCase cases[] = {
      {"pairs to the line feed", "0A1BFF\nFF\n", {{0x0A, 0x1B, 0xFF}, {0xFF}, {}}},
      {"CR LF reads like LF", "0A1BFF\r\nFF\r\n", {{0x0A, 0x1B, 0xFF}, {0xFF}, {}}},
      {"lower case counts from A", "ff\n", {{0x1F}}},
      {"odd digits pair the last one with the line feed", "ABC\nDE\n", {{0xAB, 0x9A, 0xDE}, {}}},
      {"odd digits at the end pair with the end of file", "ABC", {{0xAB, 0x8F}, {}}},
      {"1Ah ends the file",
       "0A\x1A"
       "0B\n",
       {{0x0A}, {}}},
      {"more than 640 digits spill into the next panel", repeat("11", 321) + "\n22\n", {full_11, {0x11}, {0x22}}},
      {"exactly 640 digits leave the line feed", repeat("11", 320) + "\n22\n", {full_11, {}, {0x22}}},
  };
  for (const HexCase& c : cases) {
    std::FILE* file = memory_file(c.file);
    // The reads share one file position, so each panel depends on where the read before it
    // stopped. An empty expected panel stands for a read that meets a line feed or the end at
    // once.
    for (std::size_t k = 0; k < c.panels.size(); ++k) {
      std::uint8_t buffer[330];
      std::memset(buffer, untouched, sizeof buffer);
      EXPECT_EQ(panel_read_hex(file, 320, buffer), 0);
      const Bytes& want = c.panels[k];
      EXPECT_EQ(Bytes(buffer, buffer + want.size()), want) << c.what << ", panel " << k;
      EXPECT_EQ(buffer[want.size()], 0) << c.what << ", panel " << k;
      EXPECT_EQ(buffer[want.size() + 1], untouched) << c.what << ", panel " << k << ": written past the 0 byte";
    }
    std::fclose(file);
  }
}

// A folder is told from a file that is missing, on every system.
constexpr const char* folder_refused = "^digisum: cannot read panels.ptn: Is a directory\n$";

// The tests change the current folder to choose which panels.ptn is loaded, and TearDown puts it
// back even when an ASSERT leaves a test early.
class PanelFile : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(panel_image, 0, sizeof panel_image);  // as at program start
    home_ = std::filesystem::current_path();
  }
  void TearDown() override { std::filesystem::current_path(home_); }
  std::filesystem::path home_;
};

TEST_F(PanelFile, AShortFileLeavesTheLastPanelEmpty) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("panels-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "panels.ptn") << repeat("0102\n", 10);
  std::filesystem::current_path(dir);
  panel_load();
  std::filesystem::current_path(home_);  // Windows removes no folder that is a current one
  std::filesystem::remove_all(dir);
  EXPECT_EQ(panel_image[9][0], 0x01);
  EXPECT_EQ(panel_image[9][1], 0x02);
  // The eleventh read finds the end of the file and stores no image bytes. The other zeros rest on
  // SetUp having cleared the array, which the tests share.
  EXPECT_EQ(Bytes(panel_image[10], panel_image[10] + 321), Bytes(321, 0));
}

TEST_F(PanelFile, AMissingFileEndsTheRunWithStatus2) {
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  // The load runs in a child process, so its exit does not end the tests. The system's reason
  // after the colon is left open.
  EXPECT_EXIT(panel_load(), testing::ExitedWithCode(2), "^digisum: cannot open panels.ptn: ");
}

TEST_F(PanelFile, AFileThatOpensButCannotBeReadEndsTheRunWithStatus2) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("panels-folder-" + std::to_string(getpid()));
  // A folder that bears the file's name is what makes the open succeed and the read fail.
  std::filesystem::create_directories(dir / "panels.ptn");
  std::filesystem::current_path(dir);
  EXPECT_EXIT(panel_load(), testing::ExitedWithCode(2), folder_refused);
  std::filesystem::current_path(home_);
  std::filesystem::remove_all(dir);
}

// The colour numbers of a 26x26 image in the put format: blue + 2 red + 4 green.
std::vector<int> colours(const std::uint8_t* image) {
  std::vector<int> c(26 * 26);
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < 26; ++y) {
      for (int x = 0; x < 26; ++x) {
        // After 4 header bytes come three planes of 26 rows, 4 bytes to a row, the leftmost pixel
        // in the highest bit. Pixel x = 9, y = 1 of plane 2 is bit 6 of byte 4 + 208 + 4 + 1 =
        // 217.
        if (image[4 + plane * 26 * 4 + y * 4 + x / 8] >> (7 - x % 8) & 1) c[y * 26 + x] |= 1 << plane;
      }
    }
  }
  return c;
}

TEST_F(PanelFile, TheShippedFileHoldsTenKeysAndALightPatternOf26By26) {
  std::ifstream raw(std::filesystem::path(DIGISUM_DATA_DIR) / "panels.ptn", std::ios::binary);
  std::string line;
  for (int k = 0; k < 11; ++k) {
    ASSERT_TRUE(std::getline(raw, line));
    // getline drops the line feed but keeps the CR, hence the extra 1. The 316 bytes are 4 of
    // header and 3 * 26 * 4 of planes.
    EXPECT_EQ(line.size(), 316 * 2 + 1u) << "line " << k + 1 << ": 316 bytes and CR LF";
    // The first character that is no upper-case hex digit must be that CR; lower-case digits would
    // be read as other values.
    EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF"), 316 * 2u) << "line " << k + 1;
  }
  EXPECT_FALSE(std::getline(raw, line));

  std::filesystem::current_path(DIGISUM_DATA_DIR);
  panel_load();
  // Width and height, 16 bits each with the low byte first.
  for (const auto& image : panel_image) EXPECT_EQ(Bytes(image, image + 4), (Bytes{26, 0, 26, 0}));

  std::vector<int> light = colours(panel_image[10]);
  for (int d = 0; d < 10; ++d) {
    std::vector<int> key = colours(panel_image[d]);
    for (int e = 0; e < d; ++e) EXPECT_NE(key, colours(panel_image[e])) << "keys " << e << " and " << d;
    int changed = 0;
    for (int i = 0; i < 26 * 26; ++i) {
      // ANDing colour numbers equals ANDing the planes bit by bit: 7 in the light keeps a pixel,
      // while 6 takes its blue away.
      int lit = key[i] & light[i];
      changed += lit != key[i];
      if (key[i] == 0) {
        EXPECT_EQ(lit, 0) << "the digit and the frame stay black";
      }
    }
    // 676 / 3 is 225, so at least 226 pixels must change.
    EXPECT_GT(changed, 26 * 26 / 3) << "key " << d << " lit must stand out";
  }
}
}  // namespace
