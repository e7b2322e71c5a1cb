// The subject's fields, the result file's name and header, and the command-line conversion.
#include <gtest/gtest.h>

#include <string>

#include "admin/driver.h"
#include "admin/registration.h"
#include "pc98/beeper.h"
#include "pc98/console.h"
#include "tests/support/quiet_machine.h"

namespace {
// Types keys into an input field on a freshly started quiet machine and checks the stored text,
// the screen columns and the beeps, counted as "on" entries in the beeper's log. The remaining
// tests need no machine: they pass fixed inputs to the result file name, the date text and the
// command-line number and compare the results. The file name comes back in the global
// result_file_name, the date in the caller's buffer.
int beeps() {
  std::string log = beep_log_tsv();
  int count = 0;
  for (std::size_t at = log.find("\ton\t"); at != std::string::npos; at = log.find("\ton\t", at + 1)) ++count;
  return count;
}

struct FieldCase {
  const char* what;
  int max_chars;
  int digits_only;
  std::string keys;
  std::string stored;
  int error_beeps;
  std::string shown;  // the field's columns afterwards
};

// Lets the test framework print a case by its description when one fails.
std::ostream& operator<<(std::ostream& out, const FieldCase& c) { return out << c.what; }

class Field : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Field, KeysGiveTheBufferTheScreenAndTheBeeps) {
  const FieldCase& c = GetParam();
  quiet_machine_start();
  // The keys are queued before the field is read, so each case must end with the carriage return
  // that ends the entry.
  for (char key : c.keys) kbd_push(static_cast<std::uint8_t>(key));
  // The filler shows that an empty answer really writes an empty string.
  char buffer[16] = "untouched";
  reg_read_field(52, 12, c.max_chars, buffer, c.digits_only);
  EXPECT_EQ(std::string(buffer), c.stored);
  EXPECT_EQ(beeps(), c.error_beeps);
  EXPECT_EQ(con_row_text(12).substr(52, c.max_chars), c.shown);
}

// Cases are named by index because test names cannot hold the spaces and commas of the
// descriptions. The cursor codes and the B after them are separate literals, since \x1fB would be
// read as one hex escape.
INSTANTIATE_TEST_SUITE_P(
    Keystrokes, Field,
    ::testing::Values(FieldCase{"name typed", 10, 0, "TANAKA\r", "TANAKA", 0, "TANAKA____"},
                      FieldCase{"ten fill the field, an eleventh beeps", 10, 0, "ABCDEFGHIJK\r", "ABCDEFGHIJ", 1,
                                "ABCDEFGHIJ"},
                      FieldCase{"backspace in an empty field beeps", 2, 1, "\b\r", "", 1, "__"},
                      FieldCase{"backspace erases the last character", 2, 1, "12\b\r", "1", 0, "1_"},
                      FieldCase{"letters in a number field are dropped silently", 2, 1, "a2b\r", "2", 0, "2_"},
                      FieldCase{"any digit is a sex code", 1, 1, "7\r", "7", 0, "7"},
                      FieldCase{"enter alone gives an empty answer", 2, 1, "\r", "", 0, "__"},
                      FieldCase{"cursor key codes are ignored", 10, 0,
                                "A\x1c\x1d\x1e\x1f"
                                "B\r",
                                "AB", 0, "AB________"},
                      FieldCase{"a name may hold a comma", 10, 0, "A,B\r", "A,B", 0, "A,B_______"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ResultFileName, FirstThreeOfTheNameThenTheAttempt) {
  struct Case {
    const char* name;
    const char* attempt;
    const char* file;
  } cases[] = {{"TANAKA", "2", "TAN2.exp"},
               {"Li", "1", "Li1.exp"},
               {"", "3", "3.exp"},
               {"YAMADA", "", "YAM.exp"},
               {"ABCDEFGHIJ", "15", "ABC15.exp"}};
  for (const Case& c : cases) {
    reg_build_file_name(c.name, c.attempt);
    EXPECT_STREQ(result_file_name, c.file) << c.name << "/" << c.attempt;
  }
}

// The 24 characters need a 25th for the terminating zero. The day is padded with 0, where asctime
// would put a space.
TEST(DateText, TwentyFourCharactersWithALeadingZeroDay) {
  std::tm when = {};
  when.tm_year = 90;
  when.tm_mon = 0;
  when.tm_mday = 8;
  when.tm_wday = 1;
  when.tm_hour = 9;
  when.tm_min = 7;
  when.tm_sec = 3;
  char text[25];
  reg_date_text(when, text);
  EXPECT_STREQ(text, "Mon Jan 08 09:07:03 1990");
}

// Reading stops at the first character that is no digit, and the result wraps to 16 bits: 70000 -
// 65536 = 4464.
TEST(CommandLine, DecimalConversionInSixteenBits) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"3000", 3000},  {"150", 150},   {"abc", 0}, {"12abc", 12}, {"-500", -500},
               {"70000", 4464}, {" \t+42", 42}, {"", 0},    {"01", 1}};
  for (const Case& c : cases) EXPECT_EQ(test_number(c.text), c.value) << '"' << c.text << '"';
}
}  // namespace
