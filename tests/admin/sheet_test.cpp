// Reading the number sheet line by line, refusing a sheet that cannot serve a run, and the shipped sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "admin/sheet.h"
#include "tests/support/memory_file.h"

namespace {

// Feeds sheets held in memory to the line readers, then to the check that refuses a faulty sheet
// before a run, and finally reads the shipped sheet with both. The readers share number_file as
// their position and leave results in the globals block_rows, row_digits and sheet_line. A header
// must be followed by exactly block_rows row reads, or the next header read meets the wrong line.
// open replaces number_file without closing it, so tests that open several sheets call TearDown
// between them; its null check lets the framework call it again afterwards.
class SheetFile : public testing::Test {
 protected:
  void open(const std::string& text) {
    number_file = memory_file(text);
    block_rows = 0;
    row_digits = 0;
  }
  void TearDown() override {
    if (number_file != nullptr) std::fclose(number_file);
    number_file = nullptr;
  }
};

TEST_F(SheetFile, HeadersGiveTheBlockSizesAndRowsFollowThem) {
  // The practice rows are empty lines, yet each still takes one read.
  std::string practice = "3 81\n" + std::string(3, '\n');
  std::string half = "15 81\r\n";
  for (int r = 0; r < 15; ++r) half += std::to_string(r) + "\r\n";
  open(practice + half + "7 12\n");
  sheet_read_header();
  EXPECT_EQ(block_rows, 3);
  EXPECT_EQ(row_digits, 81);
  for (int r = 0; r < block_rows; ++r) sheet_read_row();
  sheet_read_header();
  EXPECT_EQ(block_rows, 15);
  EXPECT_EQ(row_digits, 81);
  for (int r = 0; r < block_rows; ++r) {
    sheet_read_row();
    // Each row holds its own number, so a line skipped or read twice would show. The CR is gone
    // and the LF stays.
    EXPECT_EQ(std::string(sheet_line), std::to_string(r) + "\n");
  }
  sheet_read_header();
  EXPECT_EQ(block_rows, 7);
  EXPECT_EQ(row_digits, 12);
}

// The two numbers are taken one by one: "5" changes the rows to 5 and keeps the 81 digits, while
// "x 81" fails at once and changes neither. Anything after the second number is ignored.
TEST_F(SheetFile, AHeaderThatDoesNotParseKeepsThePreviousValues) {
  struct Case {
    const char* line;
    int rows, digits;
  } cases[] = {{"x 81\n", 3, 81}, {"\n", 3, 81}, {"", 3, 81}, {"5\n", 5, 81}, {"9 12 extra\n", 9, 12}};
  for (const Case& c : cases) {
    open(std::string("3 81\n") + c.line);
    sheet_read_header();
    sheet_read_header();
    EXPECT_EQ(block_rows, c.rows) << c.line;
    EXPECT_EQ(row_digits, c.digits) << c.line;
    TearDown();
  }
}

// A line of 130 digits comes in two reads, 119 and then 11 with the LF, so an overlong line
// continues in the next read. The literal is split after \x1A because the digits behind it would
// join the hex escape.
TEST_F(SheetFile, EachReadTakesOneLineAsDosText) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF reads like LF", "79463\r\n12\r\n", {"79463\n", "12\n", ""}},
      {"a CR anywhere is dropped", "79\r463\n", {"79463\n"}},
      {"1Ah ends the sheet",
       "79\x1A"
       "463\n",
       {"79", ""}},
      {"a last line without LF", "79", {"79", ""}},
      {"119 characters at most", std::string(130, '5') + "\n", {std::string(119, '5'), std::string(11, '5') + "\n"}},
  };
  for (const auto& c : cases) {
    open(c.file);
    for (const std::string& want : c.lines) {
      sheet_read_row();
      EXPECT_EQ(std::string(sheet_line), want) << c.what;
    }
    TearDown();
  }
}

TEST_F(SheetFile, TheDigitsOfARowAreItsCharacters) {
  open("79463\n");
  sheet_read_row();
  int sums[4];
  // Neighbouring digits are added, so five digits give four sums: 7+9, 9+4, 4+6 and 6+3.
  for (int k = 0; k < 4; ++k) sums[k] = (sheet_line[k] - '0') + (sheet_line[k + 1] - '0');
  EXPECT_EQ(std::vector<int>(sums, sums + 4), (std::vector<int>{16, 13, 10, 9}));
}

struct FaultCase {
  const char* what;
  std::string sheet;
  int line;  // 0: the sheet serves
  const char* message;
};

// Three small blocks: 1 row, 2 rows, 1 row, of 4 digits.
const std::string good = "1 4\n3456\n2 4\n3456\n7890\n1 4\n3456\n";

// When the sheet ends too early, the fault is at the line that should have come: the good sheet
// without its last row has six lines and fails at 7. Rows may hold more digits than their header
// says, but not fewer. The limit of 118 is the reader's 119 characters less the LF.
TEST(SheetFault, ASheetThatCannotGiveThreeBlocksIsRefusedAtItsLine) {
  const FaultCase cases[] = {
      {"the small sheet", good, 0, ""},
      {"with CR LF and more digits than said", "1 2\r\n3456\r\n2 2\r\n34\r\n78\r\n1 2\r\n34", 0, ""},
      {"blocks without rows, lines after the third", "0 4\n0 4\n1 4\n3456\nanything\n", 0, ""},
      {"a negative row count", "0 4\n-2 4\n1 4\n3456\n", 2, "-2 rows, a count below 0"},
      {"a header that is not two numbers", "1 4\n3456\n2\n3456\n", 3,
       "block header is not two 16-bit numbers (rows, digits per row)"},
      {"a header beyond 16 bits", "1 4\n3456\n40000 4\n", 3,
       "block header is not two 16-bit numbers (rows, digits per row)"},
      {"a header longer than a line", std::string(130, ' ') + "1 4\n", 1, "block header longer than 118 characters"},
      {"one digit a row", "1 1\n3\n", 1, "1 digits per row, outside 2 to 100"},
      {"101 digits a row: pair numbers would leave their columns", "1 101\n", 1,
       "101 digits per row, outside 2 to 100"},
      {"100 rows a block: row numbers would leave their columns", "100 4\n", 1,
       "100 rows, more than the 99 that the records can number"},
      {"a row too short", "1 4\n3456\n2 4\n3456\n789\n", 5, "row of 3 digits, its block header says 4"},
      {"an empty row", "1 4\n\n", 2, "row of 0 digits, its block header says 4"},
      {"a character that is not a digit", "1 4\n34 56\n", 2, "character 3 of the row is not a digit"},
      {"a row longer than 118 digits", "1 4\n" + std::string(119, '3') + "\n", 2, "row longer than 118 digits"},
      {"the end before the last row", good.substr(0, good.size() - 5), 7,
       "the sheet ends before row 1 of 1 of the second half"},
      {"the end before a header", "1 4\n3456\n", 3, "the sheet ends where the header of the first half belongs"},
      {"1Ah before the end",
       "1 4\n3456\n2 4\n34\x1A"
       "56\n7890\n1 4\n3456\n",
       4, "row of 2 digits, its block header says 4"},
  };
  for (const FaultCase& c : cases) {
    std::string text = c.sheet;
    std::FILE* file = memory_file(text);
    int line = 0;
    std::string what;
    bool faulty = sheet_find_fault(file, &line, &what);
    std::fclose(file);
    EXPECT_EQ(faulty, c.line != 0) << c.what << ": " << what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(what, c.message) << c.what;
  }
}

class SheetCheck : public testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    // Works in a scratch folder of its own, so the sheets can have bare names, which the expected
    // messages repeat.
    dir_ = std::filesystem::temp_directory_path() / ("sheet-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Goes back first, since some systems refuse to remove the current folder.
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path home_, dir_;
};

TEST_F(SheetCheck, RefusesWithStatus1AndTheLine) {
  std::ofstream("DIGISUM.NUM") << "1 4\n3456\n2 4\n3456\n";
  EXPECT_EXIT(sheet_check("DIGISUM.NUM"), testing::ExitedWithCode(1),
              "^digisum: DIGISUM.NUM line 5: the sheet ends before row 2 of 2 of the first half\n$");
  // The pattern stays open at the end because the reason is worded by the system.
  EXPECT_EXIT(sheet_check("missing.NUM"), testing::ExitedWithCode(1), "^digisum: cannot open missing.NUM: ");
  std::filesystem::create_directory("folder.NUM");
  // A folder is told from a file that is missing, on every system.
  EXPECT_EXIT(sheet_check("folder.NUM"), testing::ExitedWithCode(1),
              "^digisum: cannot read folder.NUM: Is a directory\n$");
  std::ofstream("DIGISUM.NUM") << good;
  // A good sheet must let the call return; an exit here would end the test program.
  sheet_check("DIGISUM.NUM");
}

TEST(ShippedSheet, ServesARunOfThreeBlocksOf81DigitsFrom3To9) {
  std::string path = std::string(DIGISUM_DATA_DIR) + "/DIGISUM.NUM";
  number_file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(number_file, nullptr);
  int line = 0;
  std::string what;
  EXPECT_FALSE(sheet_find_fault(number_file, &line, &what)) << "line " << line << ": " << what;
  // The check has read through the file, so the readers must start again from the beginning.
  std::rewind(number_file);
  const int sizes[] = {3, 15, 15};
  for (int rows : sizes) {
    sheet_read_header();
    EXPECT_EQ(block_rows, rows);
    EXPECT_EQ(row_digits, 81);
    for (int r = 0; r < rows; ++r) {
      sheet_read_row();
      // 81 digits and the LF.
      EXPECT_EQ(std::strlen(sheet_line), 82u);
      EXPECT_EQ(std::strspn(sheet_line, "3456789"), 81u) << sheet_line;
    }
  }
  sheet_read_row();
  EXPECT_STREQ(sheet_line, "") << "nothing after the second half";
  std::fclose(number_file);
  number_file = nullptr;

  // Opened again as raw bytes, because the readers drop the CR that is checked here.
  std::ifstream raw(path, std::ios::binary);
  std::string first_lines[2];
  std::getline(raw, first_lines[0]);
  std::getline(raw, first_lines[1]);
  EXPECT_EQ(first_lines[0], "3 81\r");
  EXPECT_EQ(first_lines[1].substr(0, 11), "79463867598") << "the example row of the instructions";
}
}  // namespace
