// Every text of the dialogue in its colour, at its cells, and the row limit of 0, through the
// program's own operations driven by a script. Each case runs in a child process with a script of
// its own: a run ends (the script runs out, or a stop was asked for) by leaving the process, and
// the child hands the text screen's cells to the test as it leaves.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "admin/driver.h"
#include "admin/explain.h"
#include "admin/halves.h"
#include "admin/registration.h"
#include "admin/rows.h"
#include "admin/sheet.h"
#include "admin/texts.h"
#include "pc98/console.h"
#include "pc98/fronts.h"
#include "pc98/graphics.h"
#include "pc98/host.h"
#include "pc98/machine.h"

namespace {
// Runs parts of the program in a forked child and compares the text screen it leaves with expected
// texts. The child works from a script file and, on exit, writes its cells into a pipe; the parent
// reads them to the end, collects the exit status and rebuilds them as a Screen. A child that dies
// without handing over leaves rows empty. The same runs serve the built-in Japanese texts and the
// translations, whose expected texts are read from their own files.
struct Screen {
  int status = -1;
  std::vector<std::vector<con_cell>> rows;
};

// The pipe's write end, set only in the child. It is a global because an exit handler takes no
// arguments.
int cells_pipe = -1;

// Sends the row count as an int, then the cells row by row as raw bytes. run reads exactly this
// layout, so the two must change together; raw structs will do because both ends are the same
// program.
void hand_over_cells() {
  int rows = con_rows();
  if (write(cells_pipe, &rows, sizeof rows) != sizeof rows) return;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < con_columns; ++c) {
      const con_cell& cell = con_cell_at(c, r);
      if (write(cells_pipe, &cell, sizeof cell) != sizeof cell) return;
    }
  }
}

// Runs body in a child on a fresh machine driven by script; the screen as the child left it.
Screen run(const std::string& script, const std::function<void()>& body) {
  // mkstemp writes the unique name over the X's, so the path must be a writable array.
  char path[] = "/tmp/digisum-colours-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(fd);
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  // Output still buffered at the fork would be copied into the child and written a second time
  // when it exits.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    cells_pipe = ends[1];
    // Registered before body runs, so the cells are handed over even when the program itself calls
    // exit deep inside body.
    std::atexit(hand_over_cells);
    machine_power_on();
    host_use_front(script_front_open(path));
    body();
    // A body that returns must end through exit as well, because _exit would skip the handler.
    std::exit(0);
  }
  // While the parent holds its own copy of the write end, the read loop would never see the end of
  // the data.
  close(ends[1]);
  std::string bytes;
  char buffer[4096];
  // Reads everything before waiting: a child blocked on a full pipe could not exit, and waiting
  // first would hang both.
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  unlink(path);
  Screen screen;
  // A child killed by a signal has no exit code and counts as -1.
  screen.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  int rows = 0;
  // Without even a row count there is no screen; rows stays empty, which expect_texts reports.
  if (bytes.size() < sizeof rows) return screen;
  std::memcpy(&rows, bytes.data(), sizeof rows);
  const char* at = bytes.data() + sizeof rows;
  for (int r = 0; r < rows; ++r) {
    screen.rows.emplace_back(con_columns);
    std::memcpy(screen.rows.back().data(), at, sizeof(con_cell) * con_columns);
    at += sizeof(con_cell) * con_columns;
  }
  return screen;
}

// Column and row are text cells counted from 0, and the attribute is compared as the raw cell
// value.
struct Text {
  int column, row, attribute;
  std::u32string text;
};

// Each character of each text at its cells, in its attribute.
void expect_texts(const Screen& screen, const std::vector<Text>& texts, const char* what) {
  ASSERT_FALSE(screen.rows.empty()) << what << ": no screen";
  for (const Text& t : texts) {
    int column = t.column;
    for (char32_t ch : t.text) {
      ASSERT_LT(column, con_columns) << what;
      // A wide character is looked up at its first cell only, then the column moves on by its
      // width: of 次へ at column 70, 次 is expected at 70 and へ at 72.
      const con_cell& cell = screen.rows.at(t.row)[column];
      EXPECT_EQ(cell.ch, ch) << what << ": (" << column << ", " << t.row << ")";
      EXPECT_EQ(cell.attr, t.attribute) << what << ": (" << column << ", " << t.row << ") U+" << std::hex
                                        << static_cast<unsigned>(ch);
      column += con_columns_of(ch);
    }
  }
}

// The test screen as the driver leaves it for the pages and the rows.
void test_screen() {
  // Each child has a fresh machine, so every body that shows pages or rows has to call this first.
  test_screen_setup();
  gr_color1(gr_white, gr_black, gr_black, 0);
  con_test_mode();
  con_clear();
  gr_cls();
}

const Text next_button{70, 18, 0x21, U"次へ"};
// Moves on by one page. A run shows the page at which its script runs out: no click leaves page 1
// up, one click page 2, two clicks page 3.
const std::string to_next = "click 575 370\n";

TEST(Colours, TheStartQuestionAndTheRegistrationPrompts) {
  // With an empty script the run ends as soon as the question waits for a key, so the question is
  // still on the screen.
  expect_texts(run("", [] { test_confirm_start(); }),
               {{6, 10, 0xE1, U"このテストは全部で約35分かかります。"}, {10, 12, 0xE1, U"それでもやりますか。(Y/N) "}},
               "start question");
  static char name[11], attempt[3], age[3], sex[2];
  // The script answers name, age and sex and then runs out, so the field for the attempt still
  // shows its two empty places. The name field shows A and nine underscores for its ten places.
  expect_texts(run("key A\\r\nkey 1\\r\nkey 1\\r\n", [] { reg_ask_subject(name, attempt, age, sex); }),
               {{6, 12, 0x21, U"お名前をローマ字でタイプしていただけますか。"},
                {52, 12, 0x21, U"A_________"},
                {16, 14, 0x21, U"お歳はおいくつですか。"},
                {12, 16, 0x21, U"性別は？（0:女,1:男,2:その他）"},
                {12, 18, 0x21, U"何回目ですか？"},
                {46, 18, 0x21, U"__"}},
               "registration");
}

TEST(Colours, TheThreeExplanationPages) {
  auto pages = [] {
    test_screen();
    explain_pages("TANAKA");
  };
  // The name has an attribute of its own, so its line is checked in three parts: the opening words
  // take 2 + 6 + 1 = 9 columns from column 6, the name starts at 15 and the rest at 15 + 6 = 21.
  expect_texts(run("", pages),
               {{34, 1, 0x21, U"課題の説明"},
                {6, 3, 0x01, U"  ここで "},
                {15, 3, 0x81, U"TANAKA"},
                {21, 3, 0x01, U" さんにやっていただくのは簡単な一桁の足し算です。"},
                {6, 4, 0x01, U"別に難しいものではありません。"},
                {6, 5, 0x01, U"　マウスを使いますが、これも簡単です。マウスを転がして画面上の矢"},
                {6, 6, 0x01, U"印を目標に位置づけて、左のボタンを押せばよいのです。このような動"},
                {6, 7, 0x01, U"作をクリックといいます。"},
                {6, 9, 0x01, U"  では次の説明に移るので、画面右下の「次へ」をクリックして下さい。"},
                next_button},
               "page 1");
  expect_texts(run(to_next, pages),
               {{34, 0, 0x21, U"課題の説明"},
                {6, 2, 0x01, U"  画面の中央に数字が並んでいます。となりあった２つの数字を順ぐりに足し"},
                {6, 3, 0x01, U"てその答えの数字をクリックしていきます。"},
                {6, 4, 0x01, U"　最初は７と９で、青丸で囲まれています。７たす９は１６ですが、タッチす"},
                {6, 5, 0x01, U"るのはその一の位だけ、すなわち６です。その数字をクリックすると赤丸の中"},
                {6, 6, 0x01, U"にその数字が入ります。次は９と４で１３ですから、３をクリックします。次"},
                {6, 7, 0x01, U"は４と６で１０ですから０を、その次は６と３で９をクリックします。"},
                {26, 9, 0x01, U"　１行目　７　９　４　６　３　８　６　７　５　９　８"},
                {6, 12, 0x01, U"クリックする度に、行は左にずれていきます。"},
                {8, 19, 0x01, U"「次へ」をクリックして下さい。"},
                next_button},
               "page 2");
  expect_texts(run(to_next + to_next, pages),
               {{34, 0, 0x21, U"課題の説明"},
                {6, 2, 0x01, U"　以上のように足し算を続けます。１行は81個の数字から成り、全部で15行"},
                {6, 3, 0x01, U"あります。しばらく足し算を続けていると、ピーという音と青色のような文"},
                {6, 4, 0x01, U"が表示されます。やがて次の行が表示されるので、再び計算を続けます。"},
                {6, 6, 0x01, U"では実際に練習をしてみましょう。練習は３行あります。"},
                {20, 8, 0x21, U"１分経過しました。次の行に移ります。"},
                {6, 9, 0x01, U"　１行目　７　９　４　６　３　８　６　７　５　９　８　５　６　３　９　３"},
                {6, 10, 0x01, U"　　　　　　６　３　０　９　１　４"},
                {8, 19, 0x01, U"「次へ」をクリックして下さい。"},
                next_button},
               "page 3");
}

// A practice block of one row of one pair, read from a sheet in memory, recorded into a scratch file.
void one_pair_block() {
  // One row of two digits, 3 and 4, so a single click answers the whole row. The array is static
  // because fmemopen works on the caller's memory, which must outlast this function; the - 1 keeps
  // the closing zero out of the sheet.
  static char sheet[] = "1 2\n34\n";
  number_file = fmemopen(sheet, sizeof sheet - 1, "r");
  result_file = std::tmpfile();
  std::snprintf(result_file_name, sizeof result_file_name, "TMP.exp");
}

TEST(Colours, TheBlockTitleTheTimeUpNoticeAndThePracticesEnd) {
  // Leaves right after the block's start, before a row is run.
  expect_texts(run("",
                   [] {
                     test_screen();
                     one_pair_block();
                     block_start(true);
                     std::exit(0);
                   }),
               {{32, 2, 0x41, U"これは練習です。"}}, "block title");
  // The click falls on the keypad's 6, (330 - 272) / 26 = 2 across and (292 - 261) / 26 = 1 down.
  // The sum asks for 7, but the notice follows a wrong answer too. The 60 is the limit in force,
  // as the body sets none.
  expect_texts(run("click 330 292\n",
                   [] {
                     test_screen();
                     one_pair_block();
                     block_start(false);
                     row_run(0);
                   }),
               {{20, 7, 0x01, U"60秒経過しました。次の行に移ります。"}}, "time-up notice");
  // practice_block goes through the whole block by itself, so block_start is not called here. The
  // one click answers the block's only pair, and the script runs out at the closing page's button.
  expect_texts(run("click 330 292\n",
                   [] {
                     test_screen();
                     one_pair_block();
                     practice_block();
                   }),
               {{8, 2, 0x41, U"練習はこれで終わりです。"},
                {6, 5, 0x01, U"それでは本課題に入ります。練習と同じ要領で熱心にやって下さい。"},
                {6, 6, 0x01, U"用意がよければ「次へ」をクリックして下さい。"},
                next_button},
               "practice's end");
}

TEST(Colours, TheRestTheSecondHalfAndTheThanks) {
  // A stop asked for before the rest ends the run at its first delay, with the rest's page shown.
  expect_texts(run("",
                   [] {
                     test_screen();
                     // The signal must already be caught as a request to stop: by default it would
                     // kill the child, no exit handler would run and no cells would arrive.
                     std::raise(SIGTERM);
                     test_rest_break();
                   }),
               {{8, 2, 0x41, U"前半はこれで終わりです。"},
                {18, 5, 0x01, U"５分休憩した後で後半に入ります。"},
                {20, 7, 0x01, U"休憩時間は残り 5分 0秒です。"}},
               "rest");
  // The same call without the stop. The countdown needs no input, so the run goes through the rest
  // and ends at the next page, which waits for its button.
  expect_texts(
      run("",
          [] {
            test_screen();
            test_rest_break();
          }),
      {{8, 2, 0x41, U"後半を始めます。"}, {6, 6, 0x01, U"用意がよければ「次へ」をクリックして下さい。"}, next_button},
      "second half");
  expect_texts(run("",
                   [] {
                     test_screen();
                     // No block has opened a sheet in this child, so an empty file stands open as
                     // number_file.
                     number_file = std::tmpfile();
                     std::raise(SIGTERM);
                     test_finish();
                   }),
               {{18, 8, 0xE1, U"ご協力ありがとうございました。"}}, "thanks");
}

TEST(RowLimit, ZeroEndsEveryRowAtItsFirstAnswer) {
  // Static so that the lambda can use it without a capture; the process number keeps runs at the
  // same time apart.
  static const std::string file = "/tmp/digisum-limit0-" + std::to_string(getpid()) + ".exp";
  // Both rows start with 7 and 9, whose sum 16 asks for 6. The first click hits 6 and the second
  // hits 4, so a second click taken by row 1 would change the records. The limits are set in the
  // child and leave the other tests alone.
  Screen screen = run("click 330 292\nclick 272 288\n", [] {
    test_screen();
    static char sheet[] = "2 4\n7946\n7946\n";
    number_file = fmemopen(sheet, sizeof sheet - 1, "r");
    result_file = std::fopen(file.c_str(), "wb");
    row_limit = 0;
    row_limit_sec = 0;
    block_start(false);
    row_run(0);
    row_run(1);
    // Closes the records before the child leaves; the parent opens the file only after run has
    // waited for the child.
    result_close();
  });
  EXPECT_EQ(screen.status, 0);
  std::ifstream in(file, std::ios::binary);
  std::stringstream records;
  records << in.rdbuf();
  std::filesystem::remove(file);
  // Compared as bytes, with the carriage returns: the block line with 2 rows and 4 digits, then
  // one answer for each row, although a row has three pairs.
  EXPECT_EQ(records.str(), "S: 2,  4\r\nE: 1 166   1\r\nE: 2 164   1\r\n")
      << "each row ends with its first answer; the second click answers row 2's first pair";
  expect_texts(screen, {{20, 7, 0x01, U" 0秒経過しました。次の行に移ります。"}}, "time-up notice of a limit of 0");
}

// --- The shipped translations: each screen shows every text of the set at its cell, in its colour.

std::u32string utf32(const std::string& bytes) {
  // Expects well-formed UTF-8 and checks no continuation byte. The lead byte tells how many bytes
  // follow, and the shifted mask keeps its payload bits: for C3 BC one byte follows, C3 & 1F = 3,
  // and 3 << 6 | 3C gives FC, ü.
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t ch = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) ch = ch << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    out += ch;
    i += extra + 1;
  }
  return out;
}

// Replaces the first occurrence only and returns the text unchanged when there is none.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The width on the screen, where a wide character counts as two, not the number of characters.
int columns(const std::u32string& text) {
  int n = 0;
  for (char32_t ch : text) n += con_columns_of(ch);
  return n;
}

// The set's file read here on its own (KEY COLUMN ROW COLOUR TEXT), with the values the runs below
// give: the name TANAKA (in its own colour), the limit's 60 seconds, the rest's 5 minutes 0 seconds.
std::map<std::string, std::vector<Text>> set_file(const std::string& name) {
  std::ifstream in(std::string(DIGISUM_DATA_DIR) + "/texts/" + name + ".txt");
  std::map<std::string, std::vector<Text>> texts;
  for (std::string line; std::getline(in, line);) {
    // The row label is left out here, as TheRowsLabel checks it.
    if (line.empty() || line[0] == '#' || line.rfind("row.label ", 0) == 0) continue;
    std::istringstream fields(line);
    std::string key;
    Text t{};
    fields >> key >> t.column >> t.row >> std::hex >> t.attribute;
    std::string words;
    // Takes exactly one separating space, so that further spaces stay part of the text; >> would
    // swallow them.
    if (fields.get() == ' ') std::getline(fields, words);
    // Numbers are padded to two places, as the program shows them. The seconds are the rest's 0 in
    // the countdown and the limit's 60 in every other text.
    words = replaced(replaced(words, "{minutes}", " 5"), "{seconds}", key == "rest.countdown" ? " 0" : "60");
    std::size_t name_at = words.find("{name}");
    if (name_at == std::string::npos) {
      t.text = utf32(words);
      texts[key] = {t};
      continue;
    }
    // A line with the name becomes three texts, because the name has its own attribute. With five
    // columns of words from column 6, the name stands at 11 and the remainder at 11 + 6 = 17.
    Text before = t, in_name{0, t.row, 0x81, U"TANAKA"}, after = t;
    before.text = utf32(words.substr(0, name_at));
    in_name.column = t.column + columns(before.text);
    after.column = in_name.column + 6;
    after.text = utf32(words.substr(name_at + 6));
    texts[key] = {before, in_name, after};
  }
  return texts;
}

// Loads one set into the program and reads the same file a second time with set_file, so that a
// mistake in the program's reader shows as a difference. The set is loaded in the parent, and each
// forked child inherits it.
class Translation : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(DIGISUM_DATA_DIR) + "/texts/" + GetParam() + ".txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string fault;
    ASSERT_TRUE(texts_read(bytes.str(), GetParam(), &fault)) << fault;
    file = set_file(GetParam());
  }
  // The texts are global to the process, so the built-in ones are put back for the tests that
  // follow.
  void TearDown() override { texts_use_builtin(); }
  // Every text of the file whose key begins with one of the prefixes, at its cell in its colour.
  void expect_keys(const Screen& screen, std::initializer_list<const char*> prefixes, const char* what,
                   std::vector<Text> more = {}) {
    // Keys with ".field" give only the place of an input, not words to be shown; the caller passes
    // the expected contents of those in more.
    for (const auto& [key, texts] : file)
      for (const char* prefix : prefixes)
        if (key.rfind(prefix, 0) == 0 && key.find(".field") == std::string::npos)
          more.insert(more.end(), texts.begin(), texts.end());
    expect_texts(screen, more, what);
  }
  // Takes place and colour from the set's file and the contents from the caller. A key missing
  // from the file throws.
  Text field(const char* key, const char32_t* shown) {
    const Text& at = file.at(key).front();
    return {at.column, at.row, at.attribute, shown};
  }
  std::map<std::string, std::vector<Text>> file;
};

// Uses the scripts of the Japanese cases, clicks included, so a translation must keep the button
// where those clicks can reach it.
TEST_P(Translation, EveryTextAtItsCellInItsColour) {
  expect_keys(run("", [] { test_confirm_start(); }), {"start."}, "start question");
  static char name[11], attempt[3], age[3], sex[2];
  expect_keys(run("key A\\r\nkey 1\\r\nkey 1\\r\n", [] { reg_ask_subject(name, attempt, age, sex); }), {"reg."},
              "registration",
              {field("reg.name.field", U"A_________"), field("reg.age.field", U"1_"), field("reg.sex.field", U"1"),
               field("reg.attempt.field", U"__")});
  auto pages = [] {
    test_screen();
    explain_pages("TANAKA");
  };
  expect_keys(run("", pages), {"page1.", "button"}, "page 1");
  expect_keys(run(to_next, pages), {"page2.", "button"}, "page 2");
  expect_keys(run(to_next + to_next, pages), {"page3.", "button"}, "page 3");
  expect_keys(run("",
                  [] {
                    test_screen();
                    one_pair_block();
                    block_start(true);
                    std::exit(0);
                  }),
              {"block."}, "block title");
  expect_keys(run("click 330 292\n",
                  [] {
                    test_screen();
                    one_pair_block();
                    block_start(false);
                    row_run(0);
                  }),
              {"row."}, "time-up notice");
  expect_keys(run("click 330 292\n",
                  [] {
                    test_screen();
                    one_pair_block();
                    practice_block();
                  }),
              {"practice_end.", "button"}, "practice's end");
  expect_keys(run("",
                  [] {
                    test_screen();
                    std::raise(SIGTERM);
                    test_rest_break();
                  }),
              {"rest."}, "rest");
  expect_keys(run("",
                  [] {
                    test_screen();
                    test_rest_break();
                  }),
              {"second.", "button"}, "second half");
  expect_keys(run("",
                  [] {
                    test_screen();
                    number_file = std::tmpfile();
                    std::raise(SIGTERM);
                    test_finish();
                  }),
              {"thanks"}, "thanks");
}

// The row's label in the set's own words, 8 columns ahead of the digits as in Japanese.
TEST_P(Translation, TheRowsLabel) {
  // With no click in the script, the run ends at the row's first question, with the whole row
  // still on the screen.
  Screen screen = run("", [] {
    test_screen();
    one_pair_block();
    block_start(false);
    row_run(0);
  });
  ASSERT_FALSE(screen.rows.empty());
  std::u32string label;
  // A cell that was never written holds 0 and counts as a space.
  for (int c = 26; c < 34; ++c) label += screen.rows[9][c].ch ? screen.rows[9][c].ch : U' ';
  EXPECT_EQ(label, std::string(GetParam()) == "en" ? U"Row 1   " : U"Zeile 1 ");
  // In Japanese the blank, １, 行, 目 and another blank fill columns 26 to 35, two each, so the first
  // digit stands at 36.
  EXPECT_EQ(screen.rows[9][36].ch, U'３') << "the first digit where the Japanese row puts it";
}

INSTANTIATE_TEST_SUITE_P(Shipped, Translation, testing::Values("en", "de"));
}  // namespace
