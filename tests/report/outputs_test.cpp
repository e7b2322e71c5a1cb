// The picture and the two tables beside the report: the report unchanged by
// the options, the outputs agreeing with the report and with the file's E
// records, a bad file among good ones in the summary, the picture as XML with
// one point per row, and the failures of output files. Python's csv module
// and XML parser read the outputs where python3 is at hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "report/subject.h"
#include "tests/report/report_harness.h"

namespace {

namespace fs = std::filesystem;
// Reads an output as an analyst's tools do. svg FILE: parses it as XML and
// prints the number of row points, then the title. csv FILE: reads it with
// the csv module, strictly, as UTF-8, and prints each row's fields joined by
// U+001F, one row per line. A parse error ends it with a traceback.
const char read_outputs[] = R"(import csv
import sys
import xml.etree.ElementTree as ElementTree

sys.stdout.reconfigure(encoding="utf-8", newline="\n")
kind, path = sys.argv[1:3]
if kind == "svg":
    svg = "{http://www.w3.org/2000/svg}"
    root = ElementTree.parse(path).getroot()
    print(sum(1 for c in root.iter(svg + "circle") if c.get("class") == "row"))
    print(root.find(svg + "title").text)
else:
    with open(path, newline="", encoding="utf-8") as table:
        for row in csv.reader(table, strict=True):
            print("\x1f".join(row))
)";

// What read_outputs prints for an output file; nothing when there is no python3.
std::optional<std::string> python_read(const char* kind, const fs::path& file) {
  // An empty optional tells the callers that there is nothing to compare, which differs from a
  // script that ran and printed nothing.
  if (std::string(REPORT_PYTHON).empty()) return std::nullopt;
  const fs::path script = scratch_folder() / "read_outputs.py";
  // The script is written once and then shared by the later calls that use the same scratch
  // folder.
  if (!fs::exists(script)) write_file(script, read_outputs);
  // The quotes keep a path with spaces in one piece. Standard error is joined to the output, so a
  // traceback appears in the failure message below.
  const std::string command =
      std::string(REPORT_PYTHON) + " '" + script.string() + "' " + kind + " '" + file.string() + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  // Reads until the pipe is empty before closing it, so the child is not held up by a full pipe.
  // When the pipe could not be opened, the loop is skipped and the status becomes -1, which fails
  // the check below.
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pipe ? pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

// The rows of a csv table as read_outputs.py prints them.
std::string python_form(const table& rows) {
  std::string text;
  for (const std::vector<std::string>& row : rows) {
    // The separator goes before every field but the first: the fields a and b give a, U+001F, b. A
    // comma or a quote inside a field thus needs no escaping here.
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "\x1f" : "") + row[i];
    text += '\n';
  }
  return text;
}

// The figures that the printed report shows: A and E as the sums of its AMT
// and ER columns, per ruler line the rows under it and their sums, and the AV
// line's average.
struct printed_figures {
  long long answers = 0;
  long long wrong = 0;
  // The three vectors grow together, one entry for each ruler line, so one index means the same
  // block in all of them.
  std::vector<long long> block_rows;
  std::vector<long long> block_answers;
  std::vector<long long> block_wrong;
  // Stays -1 when the output has no line after the header, a value that no quotient of counts can
  // equal.
  long long average = -1;
};

// Starts behind the banner and the header and sorts the remaining lines by position and indent:
// the last is the average, three leading spaces mark a ruler line, and the others are rows.
// Columns are counted from the end of the line, so what stands before them does not matter. A row
// with too few words makes at() throw, and the test fails.
printed_figures figures_of_report(const std::string& out) {
  const std::vector<std::string> lines = report_lines(out);
  printed_figures figures;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    const std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
    if (i + 1 == lines.size()) {
      figures.average = std::stoll(tokens.at(tokens.size() - 2));
    } else if (lines[i].starts_with("   ")) {
      // A ruler line opens a block with zero sums. One has to come before the first row, because
      // the rows below add to the last entry.
      figures.block_rows.push_back(0);
      figures.block_answers.push_back(0);
      figures.block_wrong.push_back(0);
    } else {
      const long long amount = std::stoll(tokens.at(tokens.size() - 4));
      const long long wrong = std::stoll(tokens.at(tokens.size() - 3));
      figures.answers += amount;
      figures.wrong += wrong;
      ++figures.block_rows.back();
      figures.block_answers.back() += amount;
      figures.block_wrong.back() += wrong;
    }
  }
  return figures;
}

// The E records of a file as digisum writes them ("E:%2d%2d%1d%1d%4d"), each
// as the answer table's line: block, row, pair, correct, given, right, time,
// interval.
table answer_lines_of(const std::string& file) {
  // Indexed by the number of S lines read so far, not by the number written in them, so a file
  // given to this function may have records under at most three S lines. Records ahead of the
  // first S line belong to block0.
  const char* const names[] = {"block0", "practice", "first", "second"};
  table lines{{"block", "row", "pair", "correct", "given", "right", "time", "interval"}};
  int block = 0;
  int row = -1;
  int previous = 0;
  std::istringstream records(file);
  for (std::string line; std::getline(records, line);) {
    if (line.starts_with("S:")) {
      ++block;
      // Forgets the row, so that a new block starting with the same row number still begins its
      // intervals from zero.
      row = -1;
    }
    if (!line.starts_with("E:")) continue;
    // The fields are cut at fixed columns because they may touch. "E: 1 166 205" gives row 1, pair
    // 1, correct 6, given 6, right 1 and time 205; the conversion skips the padding spaces.
    const int this_row = std::stoi(line.substr(2, 2));
    const int time = std::stoi(line.substr(8));
    // Times run on within a row, so an interval is the difference from the record before it. Times
    // 205 and 330 in one row give intervals 205 and 125; the first record of the next row counts
    // from 0 again.
    if (this_row != row) previous = 0;
    row = this_row;
    lines.push_back({names[block], std::to_string(this_row), std::to_string(std::stoi(line.substr(4, 2))),
                     line.substr(6, 1), line.substr(7, 1), line[6] == line[7] ? "1" : "0", std::to_string(time),
                     std::to_string(time - previous)});
    previous = time;
  }
  return lines;
}

class ReportAgreement : public testing::TestWithParam<const char*> {};

// Ties the outputs together from two sides: the answer table is compared with the file's own
// records, and the summary with the figures read back from the printed report. Neither expectation
// is taken from the output under test.
TEST_P(ReportAgreement, PictureAndTablesComeFromTheReportsReading) {
  const std::string fixture = GetParam();
  // A folder for each fixture keeps the two runs apart, as both use the same file names.
  const fs::path folder = scratch_folder() / ("agree-" + fixture);
  fs::create_directories(folder);
  const std::string file = read_fixture(fixture + ".exp");
  write_file(folder / "TAN2.exp", file);
  const std::string name = (folder / "TAN2.exp").string();
  const fs::path plot = folder / "curve.svg", answers = folder / "answers.csv", summary = folder / "summary.csv";

  const report_run run = run_report({"--plot", plot.string(), "--csv", answers.string(), name});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, read_fixture(fixture + ".report"));
  const printed_figures printed = figures_of_report(run.out);

  const table answer_table = csv_rows(read_file(answers));
  EXPECT_EQ(answer_table, answer_lines_of(file));

  // Needs a run of its own, since --summary is refused together with --plot or --csv. It prints no
  // report, hence the empty output.
  const report_run summarised = run_report({"--summary", summary.string(), name});
  ASSERT_EQ(summarised.status, 0) << summarised.err;
  EXPECT_EQ(summarised.out, "");
  const table summary_table = csv_rows(read_file(summary));
  // The heading and the line for the single file; row 1 is read below.
  ASSERT_EQ(summary_table.size(), 2u);
  std::map<std::string, std::string> line = by_heading(summary_table, 1);
  EXPECT_EQ(line["total_answers"], std::to_string(printed.answers));
  EXPECT_EQ(line["total_wrong"], std::to_string(printed.wrong));
  // The average is a whole-number division that drops the remainder: 7 answers in 2 rows would
  // give 3. A fixture must therefore have at least one row.
  EXPECT_EQ(std::stoll(line["total_answers"]) / std::stoll(line["total_rows"]), printed.average);
  // In the order of the ruler lines in the report, because the index into this list also picks the
  // printed block.
  const char* const blocks[] = {"practice", "first", "second"};
  for (std::size_t block = 0; block < 3; ++block) {
    const std::string prefix = blocks[block];
    // Empty cells mean that the block is absent, and the printed report then has no entry to
    // compare; at() would throw for it.
    if (line[prefix + "_rows"].empty()) continue;  // not in the file
    EXPECT_EQ(line[prefix + "_rows"], std::to_string(printed.block_rows.at(block))) << prefix;
    EXPECT_EQ(line[prefix + "_answers"], std::to_string(printed.block_answers.at(block))) << prefix;
    EXPECT_EQ(line[prefix + "_wrong"], std::to_string(printed.block_wrong.at(block))) << prefix;
  }

  const std::string picture = read_file(plot);
  // Converting text that is already UTF-8 leaves it as it is, so any difference means that other
  // bytes got into the picture.
  EXPECT_EQ(report_utf8(picture), picture) << "the picture is not UTF-8 throughout";
  if (const std::optional<std::string> read = python_read("svg", plot)) {  // else skipped: no python3
    // The script prints the number of points on its first line and the title after it; the title
    // is left to the picture tests.
    EXPECT_EQ(read->substr(0, read->find('\n')), line["total_rows"]) << "one point per row";
    // Reading the same file with a second, strict parser guards against a mistake that the tests'
    // own csv reader shares with the program. The optional can be used directly, as an interpreter
    // was already found above.
    EXPECT_EQ(*python_read("csv", answers), python_form(answer_table));
    EXPECT_EQ(*python_read("csv", summary), python_form(summary_table));
  }
}

// The fixture name doubles as the test name, so it may hold letters, digits and underscores but no
// dot or dash.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReportAgreement, testing::Values("worked_example", "complete"),
                         [](const testing::TestParamInfo<const char*>& info) { return info.param; });

TEST(ReportOutputs, TheReportIsUnchangedByTheOptions) {
  const fs::path folder = scratch_folder() / "unchanged";
  fs::create_directories(folder);
  const std::string svg = (folder / "c.svg").string(), csv = (folder / "a.csv").string();
  // With two fixtures and the name before or after the options, these three sets make twelve runs.
  const std::vector<std::vector<std::string>> option_sets = {
      {"--plot", svg}, {"--csv", csv}, {"--csv", csv, "--plot", svg}};
  for (const char* fixture : {"worked_example", "complete"}) {
    const std::string name = (folder / (std::string(fixture) + ".exp")).string();
    write_file(name, read_fixture(std::string(fixture) + ".exp"));
    for (const std::vector<std::string>& options : option_sets) {
      for (bool name_first : {false, true}) {
        // A copy, because the name is inserted into it while the set is used again for the other
        // position and fixture.
        std::vector<std::string> arguments = options;
        arguments.insert(name_first ? arguments.begin() : arguments.end(), name);
        const report_run run = run_report(arguments);
        EXPECT_EQ(run.status, 0) << fixture << " " << testing::PrintToString(arguments);
        EXPECT_EQ(run.out, read_fixture(std::string(fixture) + ".report")) << fixture;
        EXPECT_EQ(run.err, "");
      }
    }
  }
}

TEST(ReportOutputs, ABadFileAmongGoodOnesGetsALineThatSaysWhy) {
  const fs::path folder = scratch_folder() / "summary";
  fs::create_directories(folder);
  write_file(folder / "TAN2.exp", read_fixture("worked_example.exp"));
  // Its extension is kept and the file opens, but it starts with an S line, so it fails on its
  // content and not on its name.
  write_file(folder / "notes.txt", "S: 3, 81\nE: 1 166 205\n");
  write_file(folder / "SUZ1.exp",
             "H:Digisum Test,Sun Dec 20 10:00:00 2026,SU,\"Z\",34,0,SU,1.exp\nS: 1, 12\nE: 1 133  45\n");
  // A comma, a line break and quotes in one name force the table to quote the cell and double the
  // quotes. The name appears twice in its line, as the file and inside the error.
  const std::string missing = (folder / "gone,\n\"away\"").string();
  const fs::path summary = folder / "summary.csv";

  const report_run run = run_report({"--summary", summary.string(), (folder / "TAN2").string(), missing,
                                     (folder / "notes.txt").string(), (folder / "SUZ1.exp").string()});
  // Two of the four files are bad, yet the run succeeds and standard error stays empty: the
  // reasons belong in the table.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const table rows = csv_rows(read_file(summary));
  ASSERT_EQ(rows.size(), 5u);
  for (const std::vector<std::string>& row : rows)
    EXPECT_EQ(row.size(), rows[0].size()) << "every line has every column";

  // An empty error_begins means that the line must have no error at all.
  struct expected_line {
    std::string file, error_begins, name, attempt, total_answers;
  };
  // Follows the order of the arguments. The name SU,"Z" shows that a comma inside the name in the
  // header does not cut it short.
  const std::vector<expected_line> expected = {
      {(folder / "TAN2.exp").string(), "", "TANAKA", "2", "6"},
      {missing + ".exp", "cannot open " + missing + ".exp: ", "", "", ""},
      {(folder / "notes.txt").string(), (folder / "notes.txt").string() + " is not a result file", "", "", ""},
      {(folder / "SUZ1.exp").string(), "", "SU,\"Z\"", "1", "1"},
  };
  // Row 0 is the heading, so expected entry i is compared with row i + 1.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::map<std::string, std::string> line = by_heading(rows, i + 1);
    EXPECT_EQ(line["file"], expected[i].file);
    EXPECT_EQ(line["error"].rfind(expected[i].error_begins, 0), 0u) << line["error"];
    // An empty prefix matches any text, so the check above proves nothing for the good files; this
    // one makes sure that their error cell is empty.
    EXPECT_EQ(line["error"].empty(), expected[i].error_begins.empty()) << line["error"];
    EXPECT_EQ(line["name"], expected[i].name);
    EXPECT_EQ(line["attempt"], expected[i].attempt);
    EXPECT_EQ(line["total_answers"], expected[i].total_answers);
  }
  if (const std::optional<std::string> read = python_read("csv", summary)) {
    EXPECT_EQ(*read, python_form(rows));
  }
}

// Spreadsheets take a cell that begins with an equals, plus or minus sign for a formula. The table
// puts an apostrophe in front of such text, while the count in total_answers stays a bare number.
TEST(ReportOutputs, TextCellsThatASpreadsheetWouldRunStayText) {
  const fs::path folder = scratch_folder() / "formulas";
  fs::create_directories(folder);
  write_file(folder / "SUM1.exp",
             "H:Digisum Test,Sun Dec 20 10:00:00 2026,=SUM(1+1),+1,-,@SU1.exp\nS: 1, 12\nE: 1 133  45\n");
  const fs::path summary = folder / "summary.csv";
  const report_run run = run_report({"--summary", summary.string(), (folder / "SUM1").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> line = by_heading(csv_rows(read_file(summary)), 1);
  EXPECT_EQ(line["name"], "'=SUM(1+1)");
  EXPECT_EQ(line["age"], "'+1");
  EXPECT_EQ(line["sex"], "'-");
  EXPECT_EQ(line["total_answers"], "1");
}

// The number of points is kept as text because it is compared directly with what the script
// prints.
struct picture_case {
  const char* name;
  std::string file;
  std::string points;  // the rows
  std::string title;   // the document's title as a parser reads it
};

void PrintTo(const picture_case& c, std::ostream* os) { *os << c.name; }

// In the first case the byte FF is not UTF-8 and 01 is not allowed in XML, so each becomes one
// replacement character. In the second, one row before any block and two in the next make three
// points, and the block without rows adds none. The titles end in a line break because the script
// prints one after them.
std::vector<picture_case> picture_cases() {
  const std::string header = "H:Digisum Test,Mon Jan 08 09:07:03 1990,";
  // The character U+FFFD in UTF-8.
  const std::string replacement = "\xEF\xBF\xBD";
  return {
      {"markup_and_bytes_that_are_not_utf8_in_the_name",
       header + "<A&\"'\xFF\x01>,21,1,<A&2.exp\nS: 1, 12\nE: 1 133  45\n", "1",
       "Work curve: <A&\"'" + replacement + replacement + ">, <A&2.exp\n"},
      {"rows_before_any_block_and_a_block_without_rows",
       header + "TANAKA,21,1,TAN2.exp\nE: 1 133  45\nS: 2, 12\nE: 1 133  45\nE: 2 133  45\nS: 1, 12\n", "3",
       "Work curve: TANAKA, TAN2.exp\n"},
      {"a_header_alone", "H:\n", "0", "Work curve: , \n"},
  };
}

class ReportPicture : public testing::TestWithParam<picture_case> {};

TEST_P(ReportPicture, IsWellFormedXmlWithOnePointPerRow) {
  const picture_case& c = GetParam();
  const fs::path folder = scratch_folder() / "pictures";
  fs::create_directories(folder);
  write_file(folder / "RUN1.exp", c.file);
  const fs::path plot = folder / (std::string(c.name) + ".svg");
  const report_run run = run_report({"--plot", plot.string(), (folder / "RUN1.exp").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string picture = read_file(plot);
  EXPECT_EQ(report_utf8(picture), picture);
  // Looks at the raw text, where the name's markup must be escaped; the parser below turns it back
  // into the original characters for the title.
  EXPECT_EQ(picture.find("<A&"), std::string::npos) << "markup from the file is escaped";
  const std::optional<std::string> read = python_read("svg", plot);
  // Skips after the checks that need no interpreter, so those count on every machine.
  if (!read) GTEST_SKIP() << "no python3 to parse the picture";
  EXPECT_EQ(*read, c.points + "\n" + c.title);
}

INSTANTIATE_TEST_SUITE_P(Files, ReportPicture, testing::ValuesIn(picture_cases()),
                         [](const testing::TestParamInfo<picture_case>& info) { return info.param.name; });

struct failure_case {
  const char* name;
  std::vector<std::string> arguments;  // "DIR/" stands for the test's folder
  std::string error;                   // how the one line on standard error begins
  // The value for files that cannot be opened, created or written. Usage errors override it with
  // 64 as a fourth entry.
  int status = 255;
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

// Covers options that lack a value, have a bad one or do not go together, and outputs that cannot
// be written or that name an input file. In csv_over_the_result_file the argument DIR/TAN2 is
// completed to TAN2.exp, which makes it the same file as the output.
std::vector<failure_case> failure_cases() {
  return {
      {"plot_without_a_file_name", {"DIR/TAN2", "--plot"}, "sumchart: --plot needs a file name after it", 64},
      {"csv_into_a_missing_folder",
       {"--csv", "DIR/none/a.csv", "DIR/TAN2"},
       "sumchart: cannot create DIR/none/a.csv: "},
      {"csv_that_cannot_be_written", {"--csv", "/dev/full", "DIR/TAN2"}, "sumchart: cannot write /dev/full: "},
      {"plot_that_cannot_be_written", {"--plot", "/dev/full", "DIR/TAN2"}, "sumchart: cannot write /dev/full: "},
      {"summary_that_cannot_be_written", {"--summary", "/dev/full", "DIR/TAN2"}, "sumchart: cannot write /dev/full: "},
      {"csv_over_the_result_file",
       {"--csv", "DIR/TAN2.exp", "DIR/TAN2"},
       "sumchart: --csv DIR/TAN2.exp would write over"},
      {"summary_over_a_result_file",
       {"--summary", "DIR/TAN2.exp", "DIR/other", "DIR/TAN2"},
       "sumchart: --summary DIR/TAN2.exp would write over"},
      {"summary_with_plot",
       {"--summary", "DIR/s.csv", "--plot", "DIR/p.svg", "DIR/TAN2"},
       "sumchart: --summary prints no report and takes no --plot or --csv",
       64},
      {"plot_of_a_missing_file_writes_no_picture",
       {"--plot", "DIR/p.svg", "DIR/missing"},
       "sumchart: cannot open DIR/missing.exp: "},
      {"style_without_plot", {"--style", "paper", "DIR/TAN2"}, "sumchart: --style, --size, --font-size, --y-max", 64},
      {"size_without_paper",
       {"--plot", "DIR/p.svg", "--size", "100x60", "DIR/TAN2"},
       "sumchart: --size and --font-size go with --style paper",
       64},
      {"size_out_of_bounds",
       {"--plot", "DIR/p.svg", "--style", "paper", "--size", "100x5", "DIR/TAN2"},
       "sumchart: --size takes WxH in mm",
       64},
      {"unknown_style", {"--plot", "DIR/p.svg", "--style", "poster", "DIR/TAN2"}, "sumchart: --style takes paper", 64},
      {"y_max_not_whole", {"--plot", "DIR/p.svg", "--y-max", "2.5", "DIR/TAN2"}, "sumchart: --y-max takes a whole", 64},
      {"band_without_group",
       {"--plot", "DIR/p.svg", "--band", "sd", "DIR/TAN2"},
       "sumchart: --band goes with --group",
       64},
      {"codebook_with_csv", {"--codebook", "DIR", "--csv", "DIR/s.csv", "DIR/TAN2"}, "sumchart: --codebook prints", 64},
  };
}

class ReportOutputFailure : public testing::TestWithParam<failure_case> {};

TEST_P(ReportOutputFailure, PrintsNothingAndOneLineOnStandardError) {
  const failure_case& c = GetParam();
  const fs::path folder = scratch_folder() / "failures";
  fs::create_directories(folder);
  const std::string file = read_fixture("complete.exp");
  write_file(folder / "TAN2.exp", file);
  const auto in_folder = [&](std::string text) {
    // Replaces one mark at a time until none is left, so the folder's own path must not contain
    // the mark, or the loop would not end. DIR without its slash stays as it is.
    for (std::size_t at; (at = text.find("DIR/")) != std::string::npos;) text.replace(at, 4, folder.string() + "/");
    return text;
  };
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) arguments.push_back(in_folder(argument));

  const report_run run = run_report(arguments);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, "");
  // The expected message goes through the same replacement as the arguments, because the messages
  // quote full paths.
  EXPECT_EQ(run.err.rfind(in_folder(c.error), 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  // Compared byte for byte, since a failure must come before the output is opened over its own
  // input.
  EXPECT_EQ(read_file(folder / "TAN2.exp"), file) << "the result file is untouched";
  // These are the output names used by the cases that must stop before writing. The folder is
  // shared by all the cases, so a file left by one would also fail the later ones.
  EXPECT_FALSE(fs::exists(folder / "p.svg"));
  EXPECT_FALSE(fs::exists(folder / "s.csv"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportOutputFailure, testing::ValuesIn(failure_cases()),
                         [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

}  // namespace

// --beside: each result file's report, less the printer's command, in NAME.txt and its picture in
// NAME.png beside it; with no name, every .exp file of the current folder, in any case; a file that
// cannot be read is said and the others still written (1); a result file is never written over.
TEST(ReportBeside, WritesEachReportAndPictureBesideItsFile) {
  const fs::path folder = scratch_folder() / "beside";
  fs::create_directories(folder);
  write_file(folder / "TAN2.exp", read_fixture("worked_example.exp"));
  // The extension in capitals tests the search of the current folder, which must find this file as
  // well.
  write_file(folder / "SUZ1.EXP", read_fixture("complete.exp"));
  // Drops the first two bytes of the expected report, the printer's command, and compares the rest
  // in full. The picture is checked by the eight-byte PNG signature alone.
  const auto written = [&](const char* stem, const char* fixture) {
    EXPECT_EQ(read_file(folder / (std::string(stem) + ".txt")), read_fixture(fixture).substr(2)) << stem;
    EXPECT_TRUE(read_file(folder / (std::string(stem) + ".png")).starts_with("\x89PNG\r\n\x1A\n")) << stem;
  };

  const std::string tan = (folder / "TAN2").string(), gone = (folder / "gone").string();
  report_run run = run_report({"--beside", tan, gone});
  // Status 1 says that some files were written and some were not: TAN2 is reported on standard
  // output and the missing file on standard error.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, tan + ".exp: " + tan + ".txt, " + tan + ".png\n");
  EXPECT_EQ(run.err.rfind("sumchart: cannot open " + gone + ".exp: ", 0), 0u) << run.err;
  written("TAN2", "worked_example.report");
  // With names given, the folder is not searched, so the other result file gets no report.
  EXPECT_FALSE(fs::exists(folder / "SUZ1.txt"));

  const fs::path was = fs::current_path();
  fs::current_path(folder);
  run = run_report({"--beside"});
  // Goes back at once, before the checks, as the current folder is shared by the whole process.
  fs::current_path(was);
  EXPECT_EQ(run.status, 0) << run.err;
  // The names are bare because the search ran in the current folder, and SUZ1 comes first although
  // TAN2 was created before it. The text and picture files from the first run are not taken for
  // result files.
  EXPECT_EQ(run.out, "SUZ1.EXP: SUZ1.txt, SUZ1.png\nTAN2.exp: TAN2.txt, TAN2.png\n");
  written("SUZ1", "complete.report");
  written("TAN2", "worked_example.report");

  const std::string result_file = read_fixture("worked_example.exp");
  // Puts a result file where the report would go. The run above wrote over TAN2.txt, an earlier
  // report, without complaint, so it is the content that decides whether the run is refused.
  write_file(folder / "SUZ1.txt", result_file);
  EXPECT_EQ(run_report({"--beside", (folder / "SUZ1.EXP").string()}).status, 255);
  EXPECT_EQ(read_file(folder / "SUZ1.txt"), result_file) << "a result file named NAME.txt stays";
  // A table cannot be asked for along with --beside; that is a usage error, not a failure of a
  // file.
  EXPECT_EQ(run_report({"--beside", "--csv", (folder / "a.csv").string(), tan}).status, 64);
}
