// Text sets: the built-in Japanese set and its shipped file, the shipped translations, and broken
// sets refused with the file's line and the key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "admin/sha256.h"
#include "admin/texts.h"

namespace {
// Checks the text set that the program draws its words from: the fixture's tests feed whole files
// from data/texts, as they are or with one line broken, to texts_read and then ask the lookup
// functions what is in force. That set is shared by the whole process, and a read that succeeds
// replaces it, so tests begin from the built-in set and the fixture puts it back afterwards. Files
// are read in binary because one test compares and hashes them byte for byte. A file that cannot
// be opened reads as an empty string, so the failure shows in the checks that follow.
std::string shipped(const std::string& name) {
  std::ifstream in(std::string(DIGISUM_DATA_DIR) + "/texts/" + name + ".txt", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Tests here leave the English, German or a patched set in force. Without the reset in TearDown, a
// later test in the same process that expects the Japanese words would depend on the order of the
// run.
class Texts : public testing::Test {
 protected:
  void TearDown() override { texts_use_builtin(); }
};

TEST_F(Texts, TheBuiltInSetIsItsShippedFileAndPassesItsOwnChecks) {
  texts_use_builtin();
  EXPECT_EQ(texts_builtin_file(), shipped("ja")) << "data/texts/ja.txt is the built-in set as a file";
  // Kept from the built-in set so that the same entry can be compared once it has come through the
  // parser.
  placed_text before = text_of(text_id::page2_row);
  std::string fault;
  ASSERT_TRUE(texts_read(shipped("ja"), "ja.txt", &fault)) << fault;
  EXPECT_EQ(text_of(text_id::page2_row).words, before.words);
  EXPECT_EQ(text_of(text_id::page2_row).column, 26);
  // The read above put the file's set in force. The hash and the null path below are those of the
  // built-in set, so it has to be chosen again first.
  texts_use_builtin();
  EXPECT_EQ(texts_sha256(), sha256_hex(shipped("ja"))) << "the log's hash of the built-in set is its file's";
  EXPECT_EQ(texts_path(), nullptr);
  for (const char* name : {"en", "de"}) EXPECT_TRUE(texts_read(shipped(name), name, &fault)) << fault;
}

TEST_F(Texts, RowLabelsInTwoColumnUnitsEightColumnsWide) {
  texts_use_builtin();
  EXPECT_EQ(text_row_label(1), "１　行目");
  EXPECT_EQ(text_row_label(12), "１２行目");
  std::string fault;
  ASSERT_TRUE(texts_read(shipped("en"), "en.txt", &fault)) << fault;
  EXPECT_EQ(text_row_label(3), "Row 3   ");
  EXPECT_EQ(text_row_label(15), "Row 15  ");
  std::string mixed = shipped("en");
  // 19 is the length of "row.label Row {row}", so the pattern alone is exchanged and the line's
  // end stays. R7 fills two columns, 行 two more, and four blanks follow; R10 fills three, so one
  // blank comes before 行 and two after it.
  mixed.replace(mixed.find("row.label Row {row}"), 19, "row.label R{row}行");
  ASSERT_TRUE(texts_read(mixed, "en.txt", &fault)) << fault;
  EXPECT_EQ(text_row_label(7), "R7行    ") << "two ASCII characters make one unit";
  EXPECT_EQ(text_row_label(10), "R10 行  ") << "a blank evens out a lone ASCII character before a wide one";
}

// The minutes start at column 34 and the seconds at 38, which leaves four columns for the minutes
// and the words between the two.
TEST_F(Texts, TheRestsCountStandsWhereItsPlaceholdersDo) {
  texts_use_builtin();
  EXPECT_EQ(text_value_column(text_id::rest_countdown, "minutes"), 34);
  EXPECT_EQ(text_value_column(text_id::rest_countdown, "seconds"), 38);
}

// The English set with one line changed (or, with no key, one line added at the end).
struct broken {
  const char* key;   // the line replaced, "" for a line added
  const char* line;  // its new text, "" to drop it
  // The whole message, compared exactly. The English file has 129 lines, so an added line is
  // reported as 130 and a set with one line dropped ends at 128.
  const char* fault;
};

// Most cases break one rule of one line. In the case that runs past column 80, for example, 38
// characters from column 50 end at 88, the number in the message.
TEST_F(Texts, BrokenSetsAreRefusedWithTheirLineAndKey) {
  const broken cases[] = {
      {"", "page9.1 6 2 01 Hello", "en.txt:130: page9.1: no such key"},
      {"", "thanks 18 9 E1 Thanks again.", "en.txt:130: thanks: given twice (first on line 68)"},
      {"thanks", "", "en.txt:128: thanks: missing (the set ends at this line without it)"},
      {"", " page1.2 6 4 01 indented", "en.txt:130: a line begins with a key"},
      {"page1.2", "page1.2 6 4 1 It is not difficult.",
       "en.txt:23: page1.2: the colour must be two hex digits "
       "(01, 21, E1 ...), not \"1\""},
      {"page1.2", "page1.2 6 4 00 It is not difficult.",
       "en.txt:23: page1.2: the colour 00 hides the text (its "
       "lowest bit is 0)"},
      {"page1.2", "page1.2 80 4 01 It", "en.txt:23: page1.2: the column must be a number from 0 to 79, not \"80\""},
      {"page1.2", "page1.2 six 4 01 It", "en.txt:23: page1.2: the column must be a number from 0 to 79, not \"six\""},
      {"page1.2", "page1.2 6 20 01 It is not difficult.", "en.txt:23: page1.2: row 20 is past the screen's last (19)"},
      {"start.duration", "start.duration 6 24 E1 This test takes about 35 minutes.",
       "en.txt:7: start.duration: row 24 is past the screen's last (23)"},
      {"page1.2", "page1.2 50 4 01 It is not difficult in any way at all.",
       "en.txt:23: page1.2: runs past column 80 (88)"},
      {"page1.2", "page1.2 40 3 01 It is not difficult.", "en.txt:23: page1.2: runs into page1.1 (line 22)"},
      {"reg.age.field", "reg.age.field 10 14 21", "en.txt:14: reg.age.field: runs into reg.age (line 13)"},
      {"reg.age.field", "reg.age.field 52 14 21 __", "en.txt:14: reg.age.field: a field takes no text"},
      {"page2.7", "page2.7 6 13 01 With each click the row moves to the left.",
       "en.txt:38: page2.7: runs into the keypad"},
      {"page2.7", "page2.7 6 11 01 With each click the row moves to the left.",
       "en.txt:38: page2.7: runs into the circles"},
      {"page3.4", "page3.4 30 16 01 Let us practise.", "en.txt:49: page3.4: runs into the keypad"},
      {"second.1", "second.1 64 18 01 Ready now?", "en.txt:66: second.1: runs into the button"},
      {"row.time_up", "row.time_up 2 10 01 {seconds} s.", "en.txt:55: row.time_up: runs into the row's digits"},
      {"button", "button 66 18 21 Continue",
       "en.txt:70: button: must lie inside the button (row 18, columns 69 to 74)"},
      {"page1.1", "page1.1 6 3 01   Here you will do simple additions.",
       "en.txt:22: page1.1: needs {name}, each once, in this order"},
      {"rest.countdown", "rest.countdown 20 7 01 Rest time left: {seconds} s, {minutes} min.",
       "en.txt:64: rest.countdown: needs {minutes}{seconds}, each once, in this order"},
      {"page1.2", "page1.2 6 4 01 It is {not} difficult.", "en.txt:23: page1.2: takes no {value}"},
      {"row.label", "row.label Row", "en.txt:54: row.label: needs one {row} or {row_wide}"},
      {"row.label", "row.label Row number {row}", "en.txt:54: row.label: wider than 8 columns for row 1"},
      {"row.label", "row.label Rangée {row}",
       "en.txt:54: row.label: the row's label takes ASCII and two-column characters only, not U+00E9"},
      {"page1.2", "page1.2 6 4 01 It is not difficult \xF0\x9F\x98\x80",
       "en.txt:23: page1.2: the screen font cannot draw U+1F600"},
      {"page1.2", "page1.2 6 4 01 It is not difficult \xFF", "en.txt:23: page1.2: not UTF-8"},
      {"page1.2", "page1.2 6 4 01 It is\tnot difficult.", "en.txt:23: page1.2: a control character (U+0009)"},
  };
  // The Japanese set has to be in force before the English ones are tried, or the last check in
  // the loop could not tell a refused set from an accepted one.
  texts_use_builtin();
  const std::string good = shipped("en");
  for (const broken& c : cases) {
    std::string set = good;
    if (!*c.key) {
      set += std::string(c.line) + "\n";
    } else {
      // The newline before and the blank after make the key match whole and only at a line's
      // start, so "reg.age" does not find "reg.age.field". If nothing is found, npos + 1 wraps to
      // 0, which the next line catches.
      std::size_t at = set.find("\n" + std::string(c.key) + " ") + 1;
      ASSERT_NE(at, 0u) << c.key;
      std::size_t end = set.find('\n', at);
      // The old line goes together with its newline. A replacement brings its own, so the lines
      // after it keep their numbers; a dropped line moves them up by one.
      set.replace(at, end - at + 1, *c.line ? std::string(c.line) + "\n" : "");
    }
    std::string fault;
    EXPECT_FALSE(texts_read(set, "en.txt", &fault)) << c.fault;
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(text_of(text_id::thanks).words, "ご協力ありがとうございました。") << "a refused set changes nothing";
  }
}
}  // namespace
