// Many generated and mutated result files, each run through the whole report.
// Nothing may crash or read out of bounds (the sanitizer build checks that),
// every run ends with 0 or 255 as it should, and the text-mode rules hold:
// carriage returns anywhere, or a 1Ah byte and anything after the end, change
// nothing in the report; nor do the picture and the tables written beside it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/report/report_harness.h"

namespace {

const std::string banner = "\x1b\x0f          *** SUMMARY REPORT *** sumchart\r\n";

class file_maker {
 public:
  explicit file_maker(unsigned seed) : random_(seed) {}

  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return number(1, 100) <= percent; }

  // Records close to what digisum writes, with widths, row numbers and
  // digits of every kind, a few foreign and overlong lines, rare empty ones.
  std::string records() {
    std::string file = chance(95) ? "H:Digisum Test,Mon Jan 08 09:07:03 1990,TANAKA,21,1,TAN2.exp\n"
                                  : bytes(number(0, 120), true) + "\n";
    int row = 1;
    const int lines = number(0, 400);
    for (int i = 0; i < lines; ++i) {
      char line[64];
      const int kind = number(1, 100);
      if (kind <= 6) {
        static const int widths[] = {-99, -1, 0, 1, 12, 81, 100, 101, 102, 999};
        std::snprintf(line, sizeof line, "S:%2d,%3d", number(-9, 99), widths[number(0, 9)]);
        row = 1;
      } else if (kind <= 90) {
        if (chance(8)) row = chance(80) ? row + 1 : number(-9, 99);
        std::snprintf(line, sizeof line, "E:%2d%2d%1d%1d%4d", row, number(1, 99), number(0, 9), number(0, 9),
                      number(1, 12000));
        if (chance(3)) line[number(2, 11)] = '\0';  // a short record
      } else if (kind <= 97) {
        file += bytes(number(1, 200), true) + "\n";
        continue;
      } else {
        line[0] = '\0';  // an empty line: the end of the data
      }
      file += line;
      file += '\n';
    }
    return file;
  }

  // Any bytes; printable ones only when asked, so that no line end or
  // end-of-file byte is among them.
  std::string bytes(int size, bool printable) {
    std::string text;
    for (int i = 0; i < size; ++i) text += static_cast<char>(printable ? number(' ', '~') : number(0, 255));
    return text;
  }

  std::string mutated(std::string file) {
    static const char interesting[] = "\r\n\x1a\0 -+09ESH:.";
    const int mutations = number(1, 12);
    for (int i = 0; i < mutations && !file.empty(); ++i) {
      const std::size_t at = number(0, static_cast<int>(file.size()) - 1);
      switch (number(0, 4)) {
        case 0: file[at] = static_cast<char>(number(0, 255)); break;
        case 1: file[at] = interesting[number(0, sizeof interesting - 2)]; break;
        case 2: file.erase(at, number(1, 40)); break;
        case 3: file.insert(at, file.substr(number(0, static_cast<int>(at)), number(1, 200))); break;
        case 4: file.insert(at, bytes(number(1, 100), false)); break;
      }
    }
    return file;
  }

  std::string with_carriage_returns(const std::string& file) {
    std::string text;
    for (char c : file) {
      if (c == '\n' || chance(2)) text += '\r';
      text += c;
    }
    return text;
  }

 private:
  std::mt19937 random_;
};

// What every run must give, whatever the file held.
void expect_a_clean_run(const report_run& run, const std::string& file) {
  ASSERT_TRUE(run.status == 0 || run.status == 255) << run.status;
  if (run.status == 255) {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("sumchart: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    return;
  }
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out.rfind(banner, 0), 0u) << testing::PrintToString(file);
  const std::vector<std::string> lines = report_lines(run.out);
  ASSERT_GE(lines.size(), 38u);  // banner, header, at least 35 table lines, AV line
  EXPECT_EQ(lines.back().rfind("AV ", 0), 0u);
}

TEST(ReportFuzz, GeneratedRecordsNeverCrashAndFollowTheTextModeRules) {
  file_maker maker(20240601);
  for (int i = 0; i < 1500; ++i) {
    std::string file = maker.records();
    if (maker.chance(30)) file = maker.mutated(file);
    const report_run run = run_report_on(file);
    expect_a_clean_run(run, file);
    if (HasFailure()) return;

    const report_run with_returns = run_report_on(maker.with_carriage_returns(file));
    EXPECT_EQ(with_returns.out, run.out) << testing::PrintToString(file);
    const report_run with_tail = run_report_on(file + "\x1a" + maker.bytes(maker.number(0, 300), false));
    EXPECT_EQ(with_tail.out, run.out) << testing::PrintToString(file);
    if (HasFailure()) return;
  }
}

TEST(ReportFuzz, PictureAndTablesNeverCrashNorChangeTheReport) {
  file_maker maker(20261220);
  const std::string folder = scratch_folder().string();
  const std::string name = folder + "/FUZZ.exp";
  for (int i = 0; i < 300; ++i) {
    std::string file = maker.records();
    if (maker.chance(30)) file = maker.mutated(file);
    write_file(name, file);
    const report_run plain = run_report({name});
    const report_run beside = run_report({"--plot", folder + "/fuzz.svg", "--csv", folder + "/fuzz.csv", name});
    EXPECT_EQ(beside.status, plain.status);
    EXPECT_EQ(beside.out, plain.out) << testing::PrintToString(file);
    const report_run summary = run_report({"--summary", folder + "/fuzz-summary.csv", name, name});
    EXPECT_EQ(summary.status, 0) << summary.err;
    if (HasFailure()) return;
  }
}

TEST(ReportFuzz, MutatedFixturesAndRawBytesNeverCrash) {
  file_maker maker(19900108);
  const std::vector<std::string> seeds = {read_fixture("worked_example.exp"), read_fixture("complete.exp")};
  for (int i = 0; i < 1500; ++i) {
    const std::string file = i % 3 == 2 ? maker.bytes(maker.number(0, 2000), false) : maker.mutated(seeds[i % 2]);
    expect_a_clean_run(run_report_on(file), file);
    if (HasFailure()) return;
  }
}

}  // namespace
