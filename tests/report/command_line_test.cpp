// The command line: the name rule, the options, and the exit statuses with
// their messages. Failures print nothing on standard output.
#include "report/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/report/report_harness.h"

namespace {

// Runs the report program with prepared arguments and checks its exit status, standard output and
// standard error. A table of cases feeds one parameterised test, whose fixture fills a folder with
// small result files and makes it the current folder, so the cases can use bare names. The letter
// in a file's header comes back in the report's second line and so tells which file was opened.
// Separate tests cover the options that end the run early, the joined form of option and file, and
// a report that cannot be written.
struct command_case {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string header;  // the report's header text line; empty: nothing on standard output
  std::string error;   // how standard error begins; empty: nothing on standard error
};

const std::string long_name = "a_result_file_with_a_name_far_longer_than_twenty_characters";

// Test names say what a case is; its bytes stay out of them.
void PrintTo(const command_case& c, std::ostream* os) { *os << c.name; }

// The expected letters trace the name rule through the files that SetUp writes. TAN2.txt has its
// dot fourth from the end and is opened as it stands, giving B; TAN2.e has its dot second from the
// end, so TAN2.e.exp is opened and gives C. Status 64 marks a usage error, 255 a file that could
// not be used.
std::vector<command_case> command_cases() {
  return {
      {"name_without_extension_gets_exp", {"TAN2"}, 0, "  (A)", ""},
      {"name_with_exp_is_kept", {"TAN2.exp"}, 0, "  (A)", ""},
      {"name_with_other_extension_is_kept", {"TAN2.txt"}, 0, "  (B)", ""},
      {"dot_not_fourth_from_the_end_gets_exp", {"TAN2.e"}, 0, "  (C)", ""},
      {"name_of_fewer_than_four_characters_gets_exp", {"ab"}, 0, "  (D)", ""},
      {"long_name_is_taken_whole", {long_name}, 0, "  (E)", ""},
      {"arguments_after_the_name_are_ignored", {"TAN2", "TAN2.txt"}, 0, "  (A)", ""},
      {"no_argument_prints_usage_on_stderr_only", {}, 0, "", "usage: sumchart "},
      {"missing_file", {"missing"}, 255, "", "sumchart: cannot open missing.exp: "},
      {"first_line_not_H", {"sfirst"}, 255, "", "sumchart: sfirst.exp is not a result file"},
      {"empty_file", {"empty"}, 255, "", "sumchart: empty.exp is not a result file"},
      {"empty_first_line", {"blankfirst"}, 255, "", "sumchart: blankfirst.exp is not a result file"},
  // A folder opens as a file on POSIX, and its read fails; Windows refuses to open it.
#ifdef _WIN32
      {"folder_instead_of_a_file", {"folder"}, 255, "", "sumchart: cannot open folder.exp: "},
#else
      {"folder_instead_of_a_file", {"folder"}, 255, "", "sumchart: cannot read folder.exp: "},
#endif
      {"unknown_option_is_a_usage_error", {"--bogus", "TAN2"}, 64, "", "sumchart: unknown option --bogus (try --help)"},
      {"unknown_short_option", {"TAN2", "-x"}, 64, "", "sumchart: unknown option -x"},
      {"a_value_for_an_option_that_takes_none", {"--help=yes", "TAN2"}, 64, "", "sumchart: unknown option --help=yes"},
      {"double_dash_ends_the_options", {"--", "-x"}, 0, "  (G)", ""},
      {"options_after_a_double_dash_are_names", {"--", "--help"}, 0, "  (H)", ""},
  };
}

class ReportCommandLine : public testing::TestWithParam<command_case> {
 protected:
  // Runs again for each case: existing folders are no error to create_directories, and the files
  // are simply written anew.
  void SetUp() override {
    const std::filesystem::path folder = scratch_folder() / "names";
    std::filesystem::create_directories(folder / "folder.exp");
    write_file(folder / "TAN2.exp", "H:A\n");
    write_file(folder / "TAN2.txt", "H:B\n");
    write_file(folder / "TAN2.e.exp", "H:C\n");
    write_file(folder / "ab.exp", "H:D\n");
    write_file(folder / (long_name + ".exp"), "H:E\n");
    write_file(folder / "sfirst.exp", "S: 3, 81\nE: 1 166 205\n");
    write_file(folder / "empty.exp", "");
    // The first line holds nothing but its line end, and a good header follows it. The case
    // expects a refusal, so the header must not be looked for further down.
    write_file(folder / "blankfirst.exp", "\r\nH:F\r\n");
    // This name and the next look like options; the cases reach them by putting a double dash
    // first.
    write_file(folder / "-x.exp", "H:G\n");
    write_file(folder / "--help.exp", "H:H\n");
    // Taken before the change of folder, since TearDown needs the old one. The current folder
    // belongs to the whole process, and later tests would otherwise start in this one.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder);
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST_P(ReportCommandLine, GivesItsStatusAndOutput) {
  const command_case& c = GetParam();
  const report_run run = run_report(c.arguments);
  EXPECT_EQ(run.status, c.status);
  if (c.header.empty()) {
    EXPECT_EQ(run.out, "");
  } else {
    const std::vector<std::string> lines = report_lines(run.out);
    // Stops the test when the header line is absent, so that the index below stays in range.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.header);
  }
  if (c.error.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test. The cases can therefore leave out the system's own wording after the last colon.
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
    // The first line end must also be the last character, so a second line of output fails here.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

// The case names become part of the test names, so they must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReportCommandLine, testing::ValuesIn(command_cases()),
                         [](const testing::TestParamInfo<command_case>& info) { return info.param.name; });

TEST(ReportOptions, HelpAndVersionGoToStandardOutputInPlainLinesAndEndTheRun) {
  const std::vector<std::pair<std::string, std::string>> options = {{"--help", "usage: sumchart "},
                                                                    {"-h", "usage: sumchart "},
                                                                    {"--version", "sumchart " DIGISUM_VERSION "\n"},
                                                                    {"-V", "sumchart " DIGISUM_VERSION "\n"}};
  for (const auto& [option, begins] : options) {
    // The missing file comes first on purpose: status 0 and an empty standard error show that the
    // option wins before the name is used.
    const report_run run = run_report({"no_such_file", option});
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.out.rfind(begins, 0), 0u) << option << ": " << run.out;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << option << ": LF line ends";
    EXPECT_EQ(run.out.back(), '\n') << option;
    EXPECT_EQ(run.err, "") << option;
  }
}

// The joined form must act like the option with its file as the next argument, and the name TAN2
// must still be completed to TAN2.exp.
TEST(ReportOptions, TakeTheirFileAfterAnEqualsSign) {
  const std::filesystem::path folder = scratch_folder() / "equals";
  std::filesystem::create_directories(folder);
  write_file(folder / "TAN2.exp", read_fixture("worked_example.exp"));
  const std::string svg = (folder / "a.svg").string(), csv = (folder / "a.csv").string();
  const report_run run = run_report({"--plot=" + svg, "--csv=" + csv, (folder / "TAN2").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, read_fixture("worked_example.report"));
  EXPECT_TRUE(std::filesystem::exists(svg));
  EXPECT_TRUE(std::filesystem::exists(csv));
}

TEST(ReportOutput, AFailedWriteIsReported) {
  // Opening this device succeeds and writing to it fails for lack of space. The stream is
  // buffered, so the error may not show before a flush.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  const std::filesystem::path path = scratch_folder() / "WRITE.exp";
  write_file(path, read_fixture("worked_example.exp"));
  std::string name = path.string();
  // The argument vector takes pointers to writable characters, hence an array here and a non-const
  // string for the name, which must outlive the call.
  char program[] = "sumchart";
  char* argv[] = {program, name.data(), nullptr};
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(report_main(2, argv, full, err), 255);
  // Goes back to the start, as the position is behind the message just written; the stream also
  // needs this step between writing and reading.
  std::rewind(err);
  char message[200] = {};
  ASSERT_NE(std::fgets(message, sizeof message, err), nullptr);
  EXPECT_EQ(std::string(message).rfind("sumchart: cannot write the report", 0), 0u) << message;
  std::fclose(err);
  std::fclose(full);
}

}  // namespace
