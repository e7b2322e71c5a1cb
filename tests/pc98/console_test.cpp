// The text screen as the console leaves it: cells, widths, modes, wrapping and scrolling.
#include <gtest/gtest.h>

#include "pc98/console.h"
#include "tests/support/quiet_machine.h"

namespace {
// Drives the text screen through its print, locate, attribute and mode calls and reads the result
// back as cells, row text and cursor position. These calls share one screen, cursor, attribute and
// mode, so each test starts the machine afresh and then depends on the order of its own calls.
class Console : public ::testing::Test {
 protected:
  void SetUp() override { quiet_machine_start(); }
};

TEST_F(Console, WideCharactersTakeTwoColumnsAndOverwriteCleanly) {
  con_locate(36, 9);
  con_print("７　９");
  // The row text is UTF-8, so substr counts bytes: the blanks before column 36 are one byte each,
  // and the three wide characters are nine bytes in six columns.
  EXPECT_EQ(con_row_text(9).substr(36, 9), "７　９");
  EXPECT_EQ(con_cell_at(36, 9).half, 1);
  EXPECT_EQ(con_cell_at(37, 9).half, 2);
  con_locate(37, 9);  // the right half of "７": the character goes, its left half blanks
  con_print("ab");
  EXPECT_EQ(con_cell_at(36, 9).ch, 0u);
  // "a" took column 37 and "b" column 38, the left half of the wide blank, so column 39 was
  // blanked too; "９" at 40 is untouched.
  EXPECT_EQ(con_row_text(9).substr(36, 7), " ab ９") << "b wiped the blank it half covered";
  EXPECT_EQ(con_columns_of(U'ｱ'), 1);
  EXPECT_EQ(con_columns_of(U'行'), 2);
  EXPECT_EQ(con_columns_of(U'ä'), 1) << "a Latin letter is as narrow as ASCII";
  EXPECT_EQ(con_columns_of(U'ß'), 1);
}

TEST_F(Console, AttributeHoldsForLaterTextOnly) {
  con_attr(0x21);
  con_print("A");
  con_attr(0x41);
  con_print("B");
  EXPECT_EQ(con_cell_at(0, 0).attr, 0x21);
  EXPECT_EQ(con_cell_at(1, 0).attr, 0x41);
}

// A leading dollar prints nothing and leaves the cursor at column 0, so the second string starts
// there.
TEST_F(Console, PrintDollarStopsAtTheFirstDollar) {
  con_print_dollar("$abc$");
  EXPECT_EQ(con_cursor_column(), 0);
  con_print_dollar("ab$cd$");
  EXPECT_EQ(con_row_text(0).substr(0, 4), "ab  ");
}

// Twenty rows of 20 lines fill the 400 lines of the screen.
TEST_F(Console, ModesSwitchRowsCursorAndFunctionKeyLine) {
  con_test_mode();
  EXPECT_EQ(con_rows(), 20);
  EXPECT_EQ(con_cell_height(), 20);
  EXPECT_FALSE(con_cursor_shown());
  EXPECT_FALSE(con_function_keys_shown());
  con_normal_mode();
  EXPECT_EQ(con_rows(), 25);
  EXPECT_TRUE(con_cursor_shown());
  EXPECT_TRUE(con_function_keys_shown());
}

TEST_F(Console, OutputWrapsAtColumn80AndScrollsAtTheLastFreeRow) {
  con_test_mode();
  con_locate(78, 18);
  con_print("xyz");
  EXPECT_EQ(con_row_text(18).substr(78), "xy");
  EXPECT_EQ(con_row_text(19).substr(0, 1), "z");
  con_locate(0, 19);
  // "top" overwrites the "z", then the newline on the last row moves everything up by one: "xy"
  // from 18 to 17, "top" from 19 to 18.
  con_print("top\nnext");
  EXPECT_EQ(con_row_text(17).substr(78), "xy") << "one line scrolled away at the bottom";
  EXPECT_EQ(con_row_text(18).substr(0, 3), "top");
  EXPECT_EQ(con_row_text(19).substr(0, 4), "next");
  con_normal_mode();
  con_locate(0, 23);
  con_print("\n");
  EXPECT_EQ(con_cursor_row(), 23) << "row 24 is the function-key line";
}

// The cursor stands at column 14 of row 5 after the print, so the zeros below come from the clear.
TEST_F(Console, ClearEmptiesTheScreenAndHomesTheCursor) {
  con_locate(10, 5);
  con_print("text");
  con_clear();
  EXPECT_FALSE(con_screen_holds("text"));
  EXPECT_EQ(con_cursor_column(), 0);
  EXPECT_EQ(con_cursor_row(), 0);
}
}  // namespace
