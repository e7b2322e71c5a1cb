// The outputs for a study: the work-curve indices of a hand-made file whose
// figures are worked out here, how rows ended with and without the session
// log, the batch tables over good and bad files, the session log's reading,
// --csv and --plot refusing a second file, --no-name, and the picture in its
// three forms and as a study's curve.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "report/picture.h"
#include "report/session_log.h"
#include "tests/report/report_harness.h"

namespace {

namespace fs = std::filesystem;

const std::string header = "H:Digisum Test,Mon Jan 08 09:07:03 1990,TANAKA,21,1,TAN2.exp\n";
const std::string header_text = "Digisum Test,Mon Jan 08 09:07:03 1990,TANAKA,21,1,TAN2.exp";

// One row's E records as digisum writes them: its answers at the given
// ticks, the answers listed as wrong given 0 for a correct 1.
std::string row_records(int row, const std::vector<int>& times, const std::vector<int>& wrong = {}) {
  std::string records;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const bool is_wrong = std::find(wrong.begin(), wrong.end(), static_cast<int>(i + 1)) != wrong.end();
    char line[32];
    std::snprintf(line, sizeof line, "E:%2d%2d1%c%4d\n", row, static_cast<int>(i + 1), is_wrong ? '0' : '1', times[i]);
    records += line;
  }
  return records;
}

// n answers, one every 100 ticks.
std::vector<int> paced(int n) {
  std::vector<int> times;
  for (int i = 1; i <= n; ++i) times.push_back(100 * i);
  return times;
}

fs::path folder_for(const std::string& name) {
  const fs::path folder = scratch_folder() / name;
  fs::create_directories(folder);
  return folder;
}

// Practice 2 rows of 2; the first half 5, 3, 4, 6 answers with 1 wrong in
// row 1 and 2 in row 3; the second half 7, 6, 8 with 1 wrong in row 2.
const std::string indices_file = header + "S: 2, 12\n" + row_records(1, paced(2)) + row_records(2, paced(2)) +
                                 "S: 4, 12\n" + row_records(1, paced(5), {2}) + row_records(2, paced(3)) +
                                 row_records(3, paced(4), {1, 4}) + row_records(4, paced(6)) + "S: 3, 12\n" +
                                 row_records(1, paced(7)) + row_records(2, paced(6), {3}) + row_records(3, paced(8));

TEST(ReportIndices, AreWorkedOutForAHandMadeFile) {
  const fs::path folder = folder_for("indices");
  write_file(folder / "TAN2.exp", indices_file);
  const report_run run = run_report({"--summary", (folder / "s.csv").string(), (folder / "TAN2.exp").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> line = by_heading(csv_rows(read_file(folder / "s.csv")), 1);
  // First half: 18 answers in 4 rows, mean 4.5; deviations 0.5, -1.5, -0.5,
  // 1.5 give squares of 5 in all, SD sqrt(5 / 3) = 1.29. Initial effort
  // 5 - (3 + 4 + 6) / 3 = 0.67; end spurt 6 - (5 + 3 + 4) / 3 = 2; 3 wrong
  // in 18 answers, 16.67 %, in 2 rows.
  // Second half: 21 answers in 3 rows, mean 7; deviations 0, -1, 1, SD
  // sqrt(2 / 2) = 1. Initial effort 7 - (6 + 8) / 2 = 0; end spurt
  // 8 - (7 + 6) / 2 = 1.5; 1 wrong in 21, 4.76 %.
  // Rest effect 7 - 4.5 = 2.5, ratio 7 / 4.5 = 1.556; both halves 4 wrong in
  // 39 answers, 10.26 %, in 3 rows.
  const std::vector<std::pair<std::string, std::string>> expected = {{"first_mean", "4.50"},
                                                                     {"first_sd", "1.29"},
                                                                     {"first_max", "6"},
                                                                     {"first_min", "3"},
                                                                     {"first_range", "3"},
                                                                     {"first_initial_effort", "0.67"},
                                                                     {"first_end_spurt", "2.00"},
                                                                     {"first_error_pct", "16.67"},
                                                                     {"first_rows_with_wrong", "2"},
                                                                     {"second_mean", "7.00"},
                                                                     {"second_sd", "1.00"},
                                                                     {"second_max", "8"},
                                                                     {"second_min", "6"},
                                                                     {"second_range", "2"},
                                                                     {"second_initial_effort", "0.00"},
                                                                     {"second_end_spurt", "1.50"},
                                                                     {"second_error_pct", "4.76"},
                                                                     {"second_rows_with_wrong", "1"},
                                                                     {"rest_effect", "2.50"},
                                                                     {"rest_ratio", "1.556"},
                                                                     {"halves_error_pct", "10.26"},
                                                                     {"halves_rows_with_wrong", "3"},
                                                                     {"datetime", "1990-01-08T09:07:03"},
                                                                     {"complete", "1"},
                                                                     {"row_limit", ""},
                                                                     {"version", ""},
                                                                     {"run_end", ""},
                                                                     {"further_blocks", "0"}};
  for (const auto& [column, value] : expected) EXPECT_EQ(line[column], value) << column;
}

TEST(ReportIndices, AreEmptyWhereTheyAreNotDefined) {
  // One row in the first half and no second half: no SD, no initial effort
  // or end spurt, no rest effect.
  const fs::path folder = folder_for("undefined");
  write_file(folder / "TAN2.exp",
             header + "S: 1, 12\n" + row_records(1, paced(2)) + "S: 2, 12\n" + row_records(1, paced(4)));
  ASSERT_EQ(run_report({"--summary", (folder / "s.csv").string(), (folder / "TAN2.exp").string()}).status, 0);
  std::map<std::string, std::string> line = by_heading(csv_rows(read_file(folder / "s.csv")), 1);
  for (const char* column : {"first_sd", "first_initial_effort", "first_end_spurt", "second_mean", "second_max",
                             "rest_effect", "rest_ratio"})
    EXPECT_EQ(line[column], "") << column;
  EXPECT_EQ(line["first_range"], "0");
  EXPECT_EQ(line["complete"], "0") << "the first half holds 1 row of the 2 its S record says";
}

std::string log_line(const std::string& event, const std::string& rest) {
  return R"({"event":")" + event + R"(","run":"1766224800123-4242","time":"2026-12-20T10:00:00+09:00")" + rest + "}\n";
}

const std::string matching_log =
    log_line(
        "start",
        R"(,"version":"1.2.0","row_limit":500,"front":"script","sheet":{"path":"/lab/DIGISUM.NUM","sha256":"0a1b"},"panels":{"path":"/lab/panels.ptn","sha256":"2c3d"},"font":"/f.hex","window":null,"sound":null)") +
    "{\"event\":\"start\",\"run\":\"broken\n" +
    R"({"event":"file","run":"other-run","time":"x","header":"Digisum Test,Sun Dec 20 10:00:00 2026,SUZUKI,34,0,SUZ1.exp"})"
    "\n" +
    log_line("file", R"(,"result_file":"TAN2.exp","backup":null,"header":")" + header_text + "\"") +
    log_line("block", R"(,"block":1,"rows":2,"digits":4)") +
    log_line("end",
             R"(,"status":130,"abort":"SIGINT","block":2,"row":1,"tick_late_ms_max":1.2,"delay_late_ms_max":0.8)");

// Block 1: 2 rows of 4 digits (3 pairs): row 1 answers every pair early, row
// 2 ends by an answer after the limit. Block 2 (3 rows promised): one answer
// before the limit, and the file ends.
const std::string endings_file = header + "S: 2,  4\n" + row_records(1, {100, 200, 300}) + row_records(2, {100, 510}) +
                                 "S: 3,  4\n" + row_records(1, {50});

TEST(ReportRows, EndByTheLimitAllPairsOrTheFilesEnd) {
  struct ending_case {
    const char* name;
    bool with_log;
    std::vector<std::string> endings;
    std::string row_limit;
  };
  const std::vector<ending_case> cases = {
      {"with_the_log", true, {"all_pairs", "limit", "cut_off"}, "500"},
      {"without_the_log", false, {"all_pairs", "limit", "cut_off"}, ""},
  };
  for (const ending_case& c : cases) {
    const fs::path folder = folder_for(std::string("endings-") + c.name);
    write_file(folder / "TAN2.exp", endings_file);
    if (c.with_log) write_file(folder / "digisum.log", matching_log);
    const std::string name = (folder / "TAN2.exp").string();
    const report_run run =
        run_report({"--rows", (folder / "r.csv").string(), "--summary", (folder / "s.csv").string(), name});
    ASSERT_EQ(run.status, 0) << c.name << run.err;
    const table rows = csv_rows(read_file(folder / "r.csv"));
    ASSERT_EQ(rows.size(), 4u) << c.name;
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"file", "name", "attempt", "block", "row", "answers", "wrong", "ended"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{name, "TANAKA", "2", "practice", "1", "3", "0", "all_pairs"}));
    for (std::size_t i = 0; i < c.endings.size(); ++i) EXPECT_EQ(rows[i + 1][7], c.endings[i]) << c.name << i;
    std::map<std::string, std::string> summary = by_heading(csv_rows(read_file(folder / "s.csv")), 1);
    EXPECT_EQ(summary["complete"], "0") << c.name;
    EXPECT_EQ(summary["row_limit"], c.row_limit) << c.name;
    EXPECT_EQ(summary["version"], c.with_log ? "1.2.0" : "") << c.name;
    EXPECT_EQ(summary["sheet_sha256"], c.with_log ? "0a1b" : "") << c.name;
    EXPECT_EQ(summary["run_end"], c.with_log ? "SIGINT" : "") << c.name;
  }
}

TEST(ReportSessionLog, FindsTheRunOfTheFilesHeaderAndSkipsWhatDoesNotParse) {
  const fs::path folder = folder_for("log");
  write_file(folder / "digisum.log", matching_log);
  const report_session session = report_session_of((folder / "TAN2.exp").string(), header_text);
  EXPECT_TRUE(session.found);
  EXPECT_EQ(session.run, "1766224800123-4242");
  EXPECT_EQ(session.row_limit, 500);
  EXPECT_EQ(session.version, "1.2.0");
  EXPECT_TRUE(session.ended);
  EXPECT_EQ(session.abort, "SIGINT");
  EXPECT_EQ(session.utc_offset, "+09:00");
  EXPECT_FALSE(report_session_of((folder / "TAN2.exp").string(), header_text + "x").found);
  EXPECT_FALSE(report_session_of((folder_for("nolog") / "TAN2.exp").string(), header_text).found);

  // Escapes give UTF-8; an older log's \u00XX escapes give a name's bytes under "#bytes".
  const struct {
    std::string line, key;
    std::optional<std::string> value;
  } members[] = {
      {R"({"header":"Digisum Test,x,\u00b2\u0083A\"\\\/,21"})", "header#bytes",
       "Digisum Test,x,\xB2\x83"
       "A\"\\/,21"},
      {R"({"header":"Digisum Test,x,\u00b2\u0083A\"\\\/,21"})", "header",
       "Digisum Test,x,\xC2\xB2\xC2\x83"
       "A\"\\/,21"},
      {R"({"x":"M\u00fcller \ud83d\ude00"})", "x", "M\xC3\xBCller \xF0\x9F\x98\x80"},
      {R"({"x":"\ud83d"})", "x", std::nullopt},
      {R"({"a":{"b":{"c":"deep"}},"n":-12})", "a.b.c", "deep"},
      {R"({"a":{"b":{"c":"deep"}},"n":-12})", "n", "-12"},
      {R"({"x":"\u3042"})", "x", "\xE3\x81\x82"},
      {R"({"x":null})", "x", std::nullopt},
      {R"({"x":"open)", "x", std::nullopt},
      {R"({"x":"a"} trailing)", "x", std::nullopt},
      {R"({"x":"\u00zz"})", "x", std::nullopt},
      {std::string(40, '[') + std::string(40, ']'), "x", std::nullopt},
  };
  for (const auto& m : members) EXPECT_EQ(report_json_member(m.line, m.key), m.value) << m.line;
}

TEST(ReportBatch, TablesHoldEveryReadableFileAndNameTheOthers) {
  const fs::path folder = folder_for("batch");
  write_file(folder / "TAN2.exp", read_fixture("worked_example.exp"));
  write_file(folder / "SUZ1.exp",
             "H:Digisum Test,Sun Dec 20 10:00:00 2026,SUZUKI,34,0,SUZ1.exp\nS: 1, 12\nE: 1 166 205\n");
  const std::string tan = (folder / "TAN2.exp").string(), suz = (folder / "SUZ1").string();
  const std::string missing = (folder / "LI1").string();
  const report_run run =
      run_report({"--answers", (folder / "a.csv").string(), "--rows", (folder / "r.csv").string(), tan, missing, suz});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sumchart: cannot open " + missing + ".exp: No such file or directory: left out\n")
      << "one line for the file, whatever the outputs";
  const table answers = csv_rows(read_file(folder / "a.csv"));
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_EQ(answers[0], (std::vector<std::string>{"file", "name", "attempt", "block", "row", "pair", "correct", "given",
                                                  "right", "time_ticks", "time_ms", "interval_ms"}));
  // E: 1 257 102 after E: 1 133  45: correct 5, given 7, 1020 ms, 570 after.
  EXPECT_EQ(answers[2],
            (std::vector<std::string>{tan, "TANAKA", "2", "practice", "1", "2", "5", "7", "0", "102", "1020", "570"}));
  EXPECT_EQ(answers[7], (std::vector<std::string>{suz + ".exp", "SUZUKI", "1", "practice", "1", "1", "6", "6", "1",
                                                  "205", "2050", "2050"}));
  EXPECT_EQ(csv_rows(read_file(folder / "r.csv")).size(), 4u);
}

TEST(ReportBatch, NoNameLeavesNameAndSexOutOfEveryOutput) {
  const fs::path folder = folder_for("no-name");
  write_file(folder / "TAN2.exp", read_fixture("worked_example.exp"));
  const std::string tan = (folder / "TAN2.exp").string();
  const report_run batch =
      run_report({"--no-name", "--answers", (folder / "a.csv").string(), "--rows", (folder / "r.csv").string(),
                  "--summary", (folder / "s.csv").string(), "--plot", (folder / "g.svg").string(), "--group", tan});
  ASSERT_EQ(batch.status, 0) << batch.err;
  const report_run single =
      run_report({"--no-name", "--plot", (folder / "p.svg").string(), "--csv", (folder / "c.csv").string(), tan});
  ASSERT_EQ(single.status, 0) << single.err;
  for (const char* output : {"a.csv", "r.csv", "s.csv", "g.svg", "p.svg"}) {
    const std::string text = read_file(folder / output);
    EXPECT_EQ(text.find("TANAKA"), std::string::npos) << output;
    EXPECT_EQ(text.find("male"), std::string::npos) << output;
  }
  EXPECT_NE(single.out.find("(Digisum Test,Mon Jan 08 09:07:03 1990,,21,,TAN2.exp)"), std::string::npos) << single.out;
  std::map<std::string, std::string> line = by_heading(csv_rows(read_file(folder / "s.csv")), 1);
  EXPECT_EQ(line["name"], "");
  EXPECT_EQ(line["sex"], "");
  EXPECT_EQ(line["age"], "21");
  EXPECT_EQ(line["attempt"], "2") << "the attempt still comes from the name's prefix";
}

TEST(ReportCommandLine, OneFileOutputsRefuseASecondFile) {
  const fs::path folder = folder_for("second");
  write_file(folder / "TAN2.exp", read_fixture("worked_example.exp"));
  write_file(folder / "SUZ1.exp", read_fixture("worked_example.exp"));
  const std::string tan = (folder / "TAN2").string(), suz = (folder / "SUZ1").string();
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--csv", (folder / "all.csv").string(), tan, suz},
       "sumchart: --csv takes one result file, and " + suz + " would be left out (for many: --answers)\n"},
      {{"--plot", (folder / "p.svg").string(), tan, suz},
       "sumchart: --plot takes one result file, and " + suz + " would be left out (for many: --group)\n"},
  };
  for (const auto& c : cases) {
    const report_run run = run_report(c.arguments);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.error);
  }
  EXPECT_FALSE(fs::exists(folder / "all.csv"));
  EXPECT_FALSE(fs::exists(folder / "p.svg"));
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } usage[] = {
      {{"--group", tan}, "sumchart: --group draws the study's curve into the file of --plot and takes no --csv\n"},
      {{"--rows", "r.csv", "--csv", "c.csv", tan},
       "sumchart: --answers and --rows print no report and take no --csv, nor --plot without --group\n"},
      {{"--answers", "a.csv", "--plot", "p.svg", tan},
       "sumchart: --answers and --rows print no report and take no --csv, nor --plot without --group\n"},
  };
  for (const auto& c : usage) {
    const report_run run = run_report(c.arguments);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err, c.error);
  }
}

TEST(ReportPictureForms, FollowTheFilesEndingAndShowWhatTheFileSays) {
  const fs::path folder = folder_for("forms");
  write_file(folder / "TAN2.exp", endings_file);
  write_file(folder / "digisum.log", matching_log);
  const std::string tan = (folder / "TAN2.exp").string();
  const struct {
    const char* file;
    std::string starts;
  } forms[] = {{"p.svg", "<?xml"}, {"p.PNG", "\x89PNG\r\n\x1A\n"}, {"p.pdf", "%PDF-"}, {"p.picture", "<?xml"}};
  for (const auto& form : forms) {
    const report_run run = run_report({"--plot", (folder / form.file).string(), tan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, run_report({tan}).out) << "the report is the same whatever the picture";
    EXPECT_TRUE(read_file(folder / form.file).starts_with(form.starts)) << form.file;
  }
  const std::string svg = read_file(folder / "p.svg");
  for (const char* shown : {">incomplete</text>", "row limit 500 ticks (5.00 s)",
                            "<g><title>practice, row 2: 2 answers, 0 wrong</title><circle class=\"row\"",
                            "<title>first half, row 1: 1 answers, 0 wrong, cut off</title>"})
    EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  write_file(folder / "TAN2.exp", read_fixture("complete.exp"));
  ASSERT_EQ(run_report({"--plot", (folder / "p.svg").string(), tan}).status, 0);
  EXPECT_EQ(read_file(folder / "p.svg").find("incomplete"), std::string::npos);
}

TEST(ReportPictureForms, StudysCurveHasTheMeanAndSdOfEveryRow) {
  // Two files: practice rows of 2 and 4 answers (mean 3, SD 1.41; the 95 %
  // interval 3 +- 12.706 x 1.41 / sqrt 2), then of
  // 2 and no second row (mean 2, n 1). A third file's one row is cut off by
  // its end (its S record promised 2) and stays out of the figures.
  const fs::path folder = folder_for("group");
  write_file(folder / "TAN2.exp", header + "S: 2, 12\n" + row_records(1, paced(2)) + row_records(2, paced(2)));
  write_file(folder / "SUZ1.exp",
             "H:Digisum Test,Sun Dec 20 10:00:00 2026,SUZUKI,34,0,SUZ1.exp\nS: 1, 12\n" + row_records(1, paced(4)));
  write_file(folder / "ITO1.exp",
             "H:Digisum Test,Sun Dec 20 11:00:00 2026,ITO,30,1,ITO1.exp\nS: 2, 12\n" + row_records(1, paced(9)));
  const std::string plot = (folder / "study.svg").string();
  const report_run run = run_report({"--plot", plot, "--group", (folder / "TAN2").string(), (folder / "SUZ1").string(),
                                     (folder / "ITO1").string(), "nothere"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const std::string svg = read_file(plot);
  for (const char* shown : {"practice, row 1: mean 3.00, SD 1.41, 95 % CI -9.71 to 15.71, n 2",
                            "practice, row 2: mean 2.00, SD \xE2\x80\x93, n 1", "Study: 3 result files", "1 not read",
                            "<polygon ", ">95 % confidence interval of the mean</text>"})
    EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  EXPECT_EQ(run_report({"--plot", (folder / "study.png").string(), "--group", (folder / "TAN2").string()}).status, 0);
  EXPECT_TRUE(read_file(folder / "study.png").starts_with("\x89PNG"));
}

// The y values of the answers' axis: the numbers anchored at their end, left of the plot.
std::vector<std::string> axis_values(const std::string& svg) {
  std::vector<std::string> values;
  for (std::size_t at = 0; (at = svg.find("text-anchor=\"end\"", at)) != std::string::npos; ++at) {
    const std::size_t open = svg.find('>', at) + 1;
    const std::string value = svg.substr(open, svg.find('<', open) - open);
    if (value.find_first_not_of("0123456789") == std::string::npos) values.push_back(value);
  }
  return values;
}

TEST(ReportPictureForms, PicturesOfOneSheetShareTheirAxisAndPaperIsGreyWithoutTitle) {
  // Rows of 12 digits (11 pairs) whatever each file holds: 2 or 9 answers a
  // row give the same axis, up to 12 in steps of 2.
  const fs::path folder = folder_for("axes");
  write_file(folder / "TAN2.exp", header + "S: 2, 12\n" + row_records(1, paced(2)) + row_records(2, paced(2)));
  write_file(folder / "ITO1.exp",
             "H:Digisum Test,Sun Dec 20 11:00:00 2026,ITO,30,1,ITO1.exp\nS: 2, 12\n" + row_records(1, paced(9)));
  const auto plot = [&](const std::string& name, std::vector<std::string> options) {
    const std::string svg = (folder / (name + ".svg")).string();
    options.insert(options.begin(), {"--plot", svg});
    options.push_back((folder / name).string());
    const report_run run = run_report(options);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(svg);
  };
  const std::vector<std::string> twelve = {"0", "2", "4", "6", "8", "10", "12"};
  EXPECT_EQ(axis_values(plot("TAN2", {})), twelve);
  EXPECT_EQ(axis_values(plot("ITO1", {})), twelve);
  EXPECT_EQ(axis_values(plot("ITO1", {"--y-max", "20"})).back(), "20");

  const std::string paper = plot("TAN2", {"--style", "paper", "--size", "120x80", "--font-size", "8"});
  EXPECT_NE(paper.find("width=\"120mm\" height=\"80mm\" viewBox=\"0 0 340 227\""), std::string::npos);
  EXPECT_EQ(paper.find(">TANAKA"), std::string::npos) << "no title on a page";
  EXPECT_EQ(paper.find("incomplete"), std::string::npos);
  for (std::size_t at = 0; (at = paper.find("=\"#", at)) != std::string::npos; ++at) {
    const std::string colour = paper.substr(at + 3, 6);
    EXPECT_TRUE(colour.substr(0, 2) == colour.substr(2, 2) && colour.substr(2, 2) == colour.substr(4, 2)) << colour;
  }
  const report_run sd = run_report({"--plot", (folder / "sd.svg").string(), "--group", "--band", "sd",
                                    (folder / "TAN2").string(), (folder / "ITO1").string()});
  ASSERT_EQ(sd.status, 0) << sd.err;
  EXPECT_NE(read_file(folder / "sd.svg")
                .find(">\xC2\xB1"
                      "1 SD (n \xE2\x88\x92 1)</text>"),
            std::string::npos);
}

}  // namespace
