// What the report prints: whole reports byte for byte (the two-row example
// with its unfilled slots, and a complete result file of the shipped sheet,
// 3 + 15 + 15 rows), then small result files for the reading of the file in
// DOS text mode, the fixed columns, and the table's rulers, rows and figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/report/report_harness.h"

namespace {

// Pins the printed report down to its bytes and columns. The fixture tests compare whole reports;
// the parameterised test feeds small result files, built as strings, through run_report_on and
// compares the lines each case is about. The expected lines are put together from the rulers,
// heading() and blanks(), so that the column layout is stated once. In the input, H carries the
// header text, S opens a block with its number of rows and its width, and E is one answer.
const std::string ruler12 = "0----+----1-";
const std::string ruler20 = "0----+----1----+----";
const std::string ruler81 = "0----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8";
// The last column shows 0 because a ruler prints a single digit for each ten. A wider block gets
// this same ruler, and only its rows grow: at width 150 a row still has 151 columns for marks.
const std::string ruler101 =
    "0----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8----+----9----+----0";

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// A row is a label of two columns, a blank, the width plus one column for the marks, then the
// figures. The blank before AMT stands over that extra column, so AMT ends where the three-wide
// count ends.
std::string heading(const std::string& ruler) { return "   " + ruler + " AMT ER ACC AC%"; }

TEST(ReportFixture, TwoRowExampleIsReproducedByteForByte) {
  // Its AV line shows 3, the 6 answers over the 2 answer lines, and 50,
  // the 2 wrong answers plus one per hundred answers.
  const report_run run = run_report_on(read_fixture("worked_example.exp"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, read_fixture("worked_example.report"));
  EXPECT_EQ(run.err, "");
}

TEST(ReportFixture, CompleteFileIsReproducedByteForByte) {
  const report_run run = run_report_on(read_fixture("complete.exp"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, read_fixture("complete.report"));
  EXPECT_EQ(run.err, "");
}

TEST(ReportFixture, CompleteFileShowsEveryRowUnderItsRulerAndTheFinalRulerOnTheAverageLine) {
  const std::vector<std::string> lines = report_lines(run_report_on(read_fixture("complete.exp")).out);
  // Three headings and 33 rows make the 36 table lines between banner, header and AV line. The
  // final ruler finds no line of its own here and is printed inside the AV line. ASSERT stops the
  // test before the lines are indexed.
  ASSERT_EQ(lines.size(), 2u + 36u + 1u);

  std::vector<std::string> labels;  // "R" for a heading, else the row label
  // Begins after banner and header and leaves out the AV line, which is checked on its own below.
  for (std::size_t i = 2; i + 1 < lines.size(); ++i)
    labels.push_back(lines[i] == heading(ruler81) ? "R" : lines[i].substr(0, 2));
  const std::vector<std::string> expected = {"R",  " 1", " 2", " 3", "R",  " 1", " 2", " 3", " 4", " 5", " 6", " 7",
                                             " 8", " 9", "10", "11", "12", "13", "14", "15", "R",  " 1", " 2", " 3",
                                             " 4", " 5", " 6", " 7", " 8", " 9", "10", "11", "12", "13", "14", "15"};
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(lines.back(), "AV " + ruler81 + "  38  6");
}

// One E record of row `row` per mark: a blank is a right answer, "E" a wrong one.
std::string answers(int row, const std::string& marks) {
  std::string records;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    char line[32];
    // The two digits after the running number make the mark: 33 is right, 34 wrong. i % 99 + 1
    // keeps the running number within its two columns, so the 100th mark starts again at 1. The
    // last field has four columns, and the longest row used here, 150 marks, ends at 100 + 50 *
    // 149 = 7550, which still fits.
    std::snprintf(line, sizeof line, "E:%2d%2zu%c%c%4zu\n", row, i % 99 + 1, '3', marks[i] == 'E' ? '4' : '3',
                  100 + 50 * i);
    records += line;
  }
  return records;
}

// The first rows of the example file: row 1 right, wrong, right; row 2 right.
const std::string two_rows = "E: 1 133  45\nE: 1 257 102\nE: 1 388 160\nE: 2 144  52\n";
// A ruler closes the two rows, and the slot below it is printed without answers while ACC and AC%
// stay at the totals reached, 1 and 50. Constants at namespace scope are initialised in the order
// they are defined, so ruler12 has to stand above this one.
const std::vector<std::string> two_rows_report = {
    "  (T)",
    heading(ruler12),
    " 1  E .           3  1   1  50",
    " 2  .             1  0   1  50",
    heading(ruler12),
    " 1               0  0   1  50",
};

struct edge_case {
  const char* name;
  std::string file;
  std::vector<std::string> lines;  // the report's lines from the header text on
  std::string average;             // the AV line
};

// Test names say what a case is; its bytes stay out of them.
void PrintTo(const edge_case& c, std::ostream* os) { *os << c.name; }

// The two percentages add their one in different places, and both round down. AC% is 100 * ACC /
// (all wrong answers + 1): with nine wrong in the file, 5 gives 500 / 10 = 50 and 9 gives 90. The
// last figure of the AV line is 100 * (wrong answers + 1) / answers: 3 answers with 1 wrong give
// 200 / 3 = 66, and a single right answer gives 100. A file without answers shows 0 for both AV
// figures.
std::vector<edge_case> edge_cases() {
  // Four such rows make 400 wrong answers. From 328 on, 100 times the count is more than 32767,
  // the most a signed 16-bit integer holds; the true figure for the first row is 10000 / 401 = 24.
  const std::string e100(100, 'E');
  std::string long_row(150, ' ');
  long_row[9] = long_row[49] = long_row[119] = 'E';

  // In the case of missing columns the first record sets 6 against 7, wrong; the second has blanks
  // in both places, which agree; the third sets 6 against a blank, wrong: marks E, blank, E. In
  // the case of the long line, H: and 88 letters are 90 characters: the first 79 give a header of
  // 77 letters, and the other 11 come out as a row without answers above the first heading. The
  // literal with \x1A is split there because the E that follows is a hex digit.
  return {
      {"line_feeds_alone", "H:T\nS: 2, 12\n" + two_rows, two_rows_report, "AV    2 50"},
      {"carriage_returns_anywhere_are_dropped",
       "H:T\r\nS: 2, 12\r\nE: 1 133  45\r\nE: 1 2\r57 102\r\n\rE: 1 388 160\r\nE: 2 144  52\r\r\n", two_rows_report,
       "AV    2 50"},
      {"byte_1A_ends_the_file_where_it_stands",
       "H:T\nS: 2, 12\nE: 1 133  45\nE: 1 257 102\nE: 1 388 160\n\x1A"
       "E: 2 144  52\n",
       {"  (T)", heading(ruler12), " 1  E .           3  1   1  50", heading(ruler12)},
       "AV    3 66"},
      {"an_empty_line_ends_the_data",
       "H:T\nS: 1, 12\nE: 1 133  45\nS: 2, 12\n\nE: 1 144  52\nE: 2 155  60\n",
       {"  (T)", heading(ruler12), " 1  .             1  0   0   0", heading(ruler12), heading(ruler12),
        " 1               0  0   0   0"},
       "AV    1 100"},
      {"file_ending_right_after_an_S_record",
       "H:T\nS: 2, 12\n",
       {"  (T)", heading(ruler12), heading(ruler12), " 1               0  0   0   0"},
       "AV    0  0"},
      {"two_S_records_in_a_row",
       "H:T\nS: 1, 12\nS: 1, 12\nE: 1 144  52\nE: 2 144  52\n",
       {"  (T)", heading(ruler12), heading(ruler12), " 1  .             1  0   0   0", " 2  .             1  0   0   0",
        heading(ruler12)},
       "AV    1 50"},
      {"width_above_101_keeps_the_whole_ruler_and_pads_to_the_width",
       "H:T\nS: 1,150\nE: 1 144  52\n",
       {"  (T)", heading(ruler101), " 1  ." + blanks(149) + "  1  0   0   0", heading(ruler101),
        " 1 " + blanks(150) + "  0  0   0   0"},
       "AV    1 100"},
      {"blocks_of_different_widths_pad_every_row_to_the_last_width",
       "H:T\nS: 1, 12\nE: 1 144  52\nS: 1, 20\nE: 1 144  52\n",
       {"  (T)", heading(ruler12), " 1  ." + blanks(19) + "  1  0   0   0", heading(ruler20),
        " 1  ." + blanks(19) + "  1  0   0   0", heading(ruler20), " 1 " + blanks(20) + "  0  0   0   0"},
       "AV    1 50"},
      {"width_0_gives_empty_rulers_that_still_head_their_block",
       "H:T\nS: 1,  0\nE: 1 144  52\n",
       {"  (T)", heading(""), " 1  .  1  0   0   0", heading(""), " 1   0  0   0   0"},
       "AV    1 100"},
      {"digits_of_a_field_end_at_its_first_other_character",
       "H:T\nS: 1,12a\nE: 1 144  52\n",
       {"  (T)", heading(ruler12), " 1  .             1  0   0   0", heading(ruler12)},
       "AV    1 100"},
      {"nine_wrong_answers_give_90_never_100",
       "H:T\nS: 3, 12\n" + answers(1, "EEEEE") + answers(2, "EEEE") + answers(3, " "),
       {"  (T)", heading(ruler12), " 1 EEEEE.         5  5   5  50", " 2 EEEE.          4  4   9  90",
        " 3  .             1  0   9  90", heading(ruler12), " 1               0  0   9  90"},
       "AV    3 100"},
      {"no_wrong_answer",
       "H:T\nS: 2, 81\n" + answers(1, blanks(60)) + answers(2, blanks(60)),
       {"  (T)", heading(ruler81), " 1 " + blanks(60) + "." + blanks(21) + " 60  0   0   0",
        " 2 " + blanks(60) + "." + blanks(21) + " 60  0   0   0", heading(ruler81)},
       "AV   60  0"},
      {"a_row_of_more_than_100_answers_is_shown_whole",
       "H:T\nS: 1, 81\n" + answers(1, long_row),
       {"  (T)", heading(ruler81), " 1 " + long_row + ".150  3   3  75", heading(ruler81)},
       "AV  150  2"},
      {"more_than_327_wrong_answers_keep_true_percentages",
       "H:T\nS: 4, 81\n" + answers(1, e100) + answers(2, e100) + answers(3, e100) + answers(4, e100),
       {"  (T)", heading(ruler81), " 1 " + e100 + ".100 100 100  24", " 2 " + e100 + ".100 100 200  49",
        " 3 " + e100 + ".100 100 300  74", " 4 " + e100 + ".100 100 400  99", heading(ruler81)},
       "AV  100 100"},
      {"missing_columns_count_as_blanks_not_as_the_earlier_line",
       "H:T\nS: 1, 12\nE: 1 167 205\nE: 1\nE: 1 16\n",
       {"  (T)", heading(ruler12), " 1 E E.           3  2   2  66", heading(ruler12)},
       "AV    3 100"},
      {"row_number_minus_1_is_a_row_like_any_other",
       "H:T\nS: 1, 12\nE:-1 144  52\nE:-1 257 102\n",
       {"  (T)", heading(ruler12), " 1  E.            2  1   1  50", heading(ruler12)},
       "AV    2 100"},
      {"header_of_only_H_and_a_colon", "H:\nS: 1, 12\n", {"  ()", heading(ruler12), heading(ruler12)}, "AV    0  0"},
      {"a_line_longer_than_79_characters_is_read_in_parts",
       "H:" + std::string(88, 'x') + "\nS: 1, 12\n",
       {"  (" + std::string(77, 'x') + ")", " 1 ." + blanks(12) + "  0  0   0   0", heading(ruler12), heading(ruler12)},
       "AV    0  0"},
      {"a_line_of_exactly_79_characters_is_whole",
       "H:" + std::string(77, 'x') + "\nS: 1, 12\nE: 1 144  52\n",
       {"  (" + std::string(77, 'x') + ")", heading(ruler12), " 1  .             1  0   0   0", heading(ruler12)},
       "AV    1 100"},
  };
}

class ReportEdgeCase : public testing::TestWithParam<edge_case> {};

TEST_P(ReportEdgeCase, PrintsTheExpectedTable) {
  const edge_case& c = GetParam();
  const report_run run = run_report_on(c.file);
  // Without a successful run there is no table to compare, so the test stops here and shows the
  // error text.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = report_lines(run.out);
  ASSERT_EQ(lines.size(), 38u);  // banner, header, 35 table lines, AV line
  EXPECT_EQ(lines[0], "\x1b\x0f          *** SUMMARY REPORT *** sumchart");
  for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[1 + i], c.lines[i]) << "line " << 1 + i;
  EXPECT_EQ(lines.back(), c.average);
}

// The case name becomes part of the test name, so names must be distinct and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReportEdgeCase, testing::ValuesIn(edge_cases()),
                         [](const testing::TestParamInfo<edge_case>& info) { return info.param.name; });

}  // namespace
