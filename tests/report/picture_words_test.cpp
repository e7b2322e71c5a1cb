// --texts: the picture's words from a text set, the report and the default picture as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/report/report_harness.h"

namespace {

// Checks what --texts does to the drawn picture while the printed report stays as it was. The
// tests run sumchart in-process from a scratch folder that holds the worked example as TAN2.exp,
// so relative names such as TAN2, a.svg and texts/de.txt resolve there. The helper picture()
// checks status and report and hands back the SVG, which the tests compare whole or search for
// words. The last test covers refusal: an error message, no report and no picture.
const std::filesystem::path shipped = std::filesystem::path(DIGISUM_DATA_DIR) / "texts";

struct words_case {
  const char* name;
  std::vector<std::string> arguments;  // before the result file
};

class PictureWords : public testing::Test {
 protected:
  // The current folder belongs to the whole process, so the old one is noted before the change and
  // TearDown puts it back for the tests that follow.
  void SetUp() override {
    folder_ = scratch_folder() / "picture_words";
    std::filesystem::create_directories(folder_);
    write_file(folder_ / "TAN2.exp", read_fixture("worked_example.exp"));
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // The picture drawn with the arguments, after the report printed as without them.
  std::string picture(std::vector<std::string> arguments, const char* svg = "a.svg") {
    // With the old picture gone, a run that draws nothing fails in read_file instead of passing on
    // the file of the call before.
    std::filesystem::remove(svg);
    // For the arguments --texts and de the command line becomes --plot=a.svg --texts de TAN2.
    arguments.insert(arguments.begin(), std::string("--plot=") + svg);
    arguments.push_back("TAN2");
    const report_run run = run_report(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_fixture("worked_example.report"));
    return read_file(svg);
  }
  std::filesystem::path folder_, previous_;
};

TEST_F(PictureWords, TheEnglishSetDrawsTheDefaultPictureByteForByte) {
  const std::string english = picture({});
  EXPECT_EQ(picture({"--texts", (shipped / "en.txt").string()}), english);
  EXPECT_EQ(picture({"--style=paper", "--texts", (shipped / "en.txt").string()}), picture({"--style=paper"}));
}

TEST_F(PictureWords, TheGermanSetLabelsThePictureInGerman) {
  std::filesystem::create_directories("texts");
  std::filesystem::copy_file(shipped / "de.txt", "texts/de.txt", std::filesystem::copy_options::overwrite_existing);
  const std::string svg = picture({"--texts", "de"});  // a NAME: texts/NAME.txt in the current folder
  // One literal is broken after \x9C because the b that follows is a hex digit and would be read
  // into the escape.
  for (const char* words :
       {"Antworten je Zeile", "Zeile im Block",
        "\xC3\x9C"
        "bung",
        "Geschlecht 1 (m\xC3\xA4nnlich)", "bung, Zeile 1: 3 Antworten, 1 falsch",
        "falsche Antworten je Zeile (rechte Achse)", "Mittelwert des Blocks", "Alter ", "Arbeitskurve: "})
    EXPECT_NE(svg.find(words), std::string::npos) << words;
  // A label still taken from the default words would go unnoticed beside the German ones, so the
  // English words must be absent too.
  for (const char* words : {"answers per row", "row within its block", "practice", "mean of the block"})
    EXPECT_EQ(svg.find(words), std::string::npos) << words;
  const report_run group = run_report({"--plot=g.svg", "--group", "--texts=de", "TAN2"});
  EXPECT_EQ(group.status, 0) << group.err;
  for (const char* words :
       {"Studie: 1 Ergebnisdateien", "Mittelwert je Zeile", "jede Ergebnisdatei", "n 1 Dateien je Zeile"})
    EXPECT_NE(read_file("g.svg").find(words), std::string::npos) << words;
  // The tests share one folder, so the set goes away before another test looks up a name there.
  std::filesystem::remove_all("texts");
}

#ifndef _WIN32
TEST_F(PictureWords, ANameIsFoundInTheDataFolderToo) {
  setenv("DIGISUM_DATA", DIGISUM_DATA_DIR, 1);
  const std::string svg = picture({"--texts=ja"});
  unsetenv("DIGISUM_DATA");
  EXPECT_NE(svg.find("\xE7\xB7\xB4\xE7\xBF\x92"), std::string::npos) << "練習, the practice";
}
#endif

// A set that cannot be used is refused before anything is written, naming why.
TEST_F(PictureWords, ABadSetIsRefused) {
  const std::string german = read_file(shipped / "de.txt");
  // Cuts the first occurrence only. If the text were not in the German set, find would give npos
  // and erase would throw out_of_range, so a reworded set cannot quietly leave the file intact.
  const auto without = [&](const std::string& line) {
    std::string bytes = german;
    bytes.erase(bytes.find(line), line.size());
    return bytes;
  };
  write_file("lacks.txt", without("plot.rows_axis Zeile im Block\n"));
  // The first {number} in the German set has to be the one of plot.block, the key that the
  // expected error names.
  write_file("value.txt", without("{number}"));
  write_file("unknown.txt", german + "plot.colour rot\n");
  write_file("twice.txt", german + "plot.rest Erholung\n");
  // A set that cannot be found, read or used ends with 255, a wrong use of the option itself with
  // 64.
  struct {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  } const cases[] = {
      {{"--plot=b.svg", "--texts=fr", "TAN2"}, 255, "sumchart: no text set \"fr\": neither texts/fr.txt nor "},
      {{"--plot=b.svg", "--texts=../x", "TAN2"}, 255, "sumchart: cannot read the text set ../x"},
      {{"--plot=b.svg", "--texts=a b", "TAN2"}, 255, "sumchart: no text set \"a b\": a NAME is letters"},
      {{"--plot=b.svg", "--texts=lacks.txt", "TAN2"}, 255, "sumchart: text set lacks.txt:"},
      {{"--plot=b.svg", "--texts=value.txt", "TAN2"}, 255, "sumchart: text set value.txt:"},
      {{"--plot=b.svg", "--texts=unknown.txt", "TAN2"}, 255, "sumchart: text set unknown.txt:"},
      {{"--plot=b.svg", "--texts=twice.txt", "TAN2"}, 255, "sumchart: text set twice.txt:"},
      {{"--texts=de", "TAN2"}, 64, "sumchart: --texts goes with --plot"},
      {{"--plot=b.svg", "--texts=", "TAN2"}, 64, "sumchart: --texts needs a NAME or a FILE"},
  };
  // Paired with cases by position: seven entries for nine cases, so the last two are checked by
  // the start of their message alone.
  const std::vector<std::string> names = {"",
                                          "",
                                          "",
                                          "plot.rows_axis: missing",
                                          "plot.block: needs {number}",
                                          "plot.colour: no such key",
                                          "plot.rest: given twice"};
  std::size_t i = 0;
  for (const auto& c : cases) {
    const report_run run = run_report(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments[1];
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
    if (i < names.size()) {
      EXPECT_NE(run.err.find(names[i]), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.out, "");
    // No other test in this fixture draws b.svg, so a leftover cannot be mistaken for a picture
    // written here.
    EXPECT_FALSE(std::filesystem::exists("b.svg")) << c.arguments[1];
    ++i;
  }
}

}  // namespace
