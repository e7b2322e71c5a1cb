/*
 * Holds the words the test puts on its screens, with their cells and colours, and swaps the
 * built-in Japanese set for one read from a file. texts_choose loads the built-in set, finds the
 * file and hands its bytes to texts_read, which replaces the set once no fault is found. The text
 * functions then look a text up by its id and print it or work out its columns. They share the
 * set, its name, path and hash; an empty hash means nothing is loaded, and text_of then takes the
 * built-in set, so texts_choose belongs before the first text is shown.
 */
#include "admin/texts.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "admin/data_files.h"
#include "admin/layout.h"
#include "admin/sha256.h"
#include "formats/data_format.h"
#include "pc98/console.h"
#include "pc98/message.h"
#include "pc98/screen_image.h"

namespace {
// A placed text has a cell, a colour and words. A field has a cell and a colour, takes its width
// from the table and refuses words. The kind words has text alone, as text_row_label returns it
// for the caller to place. The kind decides how read_lines splits a line and which checks apply.
enum class kind { placed, field, words };
// The screens the texts stand on; texts of one screen may not share a cell.
enum class screen { start, reg, page1, page2, page3, rows, practice_end, rest, second, thanks, button };

// Apart from japanese, the built-in value, these are the things a text set cannot change: it may
// move, recolour and reword a text, but the screen, the placeholders and a field's width stay as
// the table has them.
struct key_info {
  const char* key;
  kind what;
  screen on;
  placed_text japanese;
  const char* values[2];  // the placeholders the words must hold, in the order the program gives them
  int field_width;        // a registration field's cells: the result file's width of the answer
};

constexpr int name_attribute = 0x81;  // kept: the subject's name stands out on the first page

// The order must be that of text_id, since info and text_of index by the id's number; the
// assertion behind the table compares counts and would not notice two entries swapped. The order
// also settles which of two clashing texts is reported, as place_fault compares a text with those
// before it.
const key_info keys[] = {
    {"start.duration", kind::placed, screen::start, {6, 10, 0xE1, "このテストは全部で約35分かかります。"}, {}, 0},
    {"start.question", kind::placed, screen::start, {10, 12, 0xE1, "それでもやりますか。(Y/N) "}, {}, 0},
    {"reg.name", kind::placed, screen::reg, {6, 12, 0x21, "お名前をローマ字でタイプしていただけますか。"}, {}, 0},
    {"reg.name.field", kind::field, screen::reg, {52, 12, 0x21, ""}, {}, 10},
    {"reg.age", kind::placed, screen::reg, {16, 14, 0x21, "お歳はおいくつですか。"}, {}, 0},
    {"reg.age.field", kind::field, screen::reg, {46, 14, 0x21, ""}, {}, 2},
    {"reg.sex", kind::placed, screen::reg, {12, 16, 0x21, "性別は？（0:女,1:男,2:その他）"}, {}, 0},
    {"reg.sex.field", kind::field, screen::reg, {46, 16, 0x21, ""}, {}, 1},
    {"reg.attempt", kind::placed, screen::reg, {12, 18, 0x21, "何回目ですか？"}, {}, 0},
    {"reg.attempt.field", kind::field, screen::reg, {46, 18, 0x21, ""}, {}, 2},
    {"page1.title", kind::placed, screen::page1, {34, 1, 0x21, "課題の説明"}, {}, 0},
    {"page1.1",
     kind::placed,
     screen::page1,
     {6, 3, 0x01, "  ここで {name} さんにやっていただくのは簡単な一桁の足し算です。"},
     {"name"},
     0},
    {"page1.2", kind::placed, screen::page1, {6, 4, 0x01, "別に難しいものではありません。"}, {}, 0},
    {"page1.3",
     kind::placed,
     screen::page1,
     {6, 5, 0x01, "　マウスを使いますが、これも簡単です。マウスを転がして画面上の矢"},
     {},
     0},
    {"page1.4",
     kind::placed,
     screen::page1,
     {6, 6, 0x01, "印を目標に位置づけて、左のボタンを押せばよいのです。このような動"},
     {},
     0},
    {"page1.5", kind::placed, screen::page1, {6, 7, 0x01, "作をクリックといいます。"}, {}, 0},
    {"page1.6",
     kind::placed,
     screen::page1,
     {6, 9, 0x01, "  では次の説明に移るので、画面右下の「次へ」をクリックして下さい。"},
     {},
     0},
    {"page2.title", kind::placed, screen::page2, {34, 0, 0x21, "課題の説明"}, {}, 0},
    {"page2.1",
     kind::placed,
     screen::page2,
     {6, 2, 0x01, "  画面の中央に数字が並んでいます。となりあった２つの数字を順ぐりに足し"},
     {},
     0},
    {"page2.2", kind::placed, screen::page2, {6, 3, 0x01, "てその答えの数字をクリックしていきます。"}, {}, 0},
    {"page2.3",
     kind::placed,
     screen::page2,
     {6, 4, 0x01, "　最初は７と９で、青丸で囲まれています。７たす９は１６ですが、タッチす"},
     {},
     0},
    {"page2.4",
     kind::placed,
     screen::page2,
     {6, 5, 0x01, "るのはその一の位だけ、すなわち６です。その数字をクリックすると赤丸の中"},
     {},
     0},
    {"page2.5",
     kind::placed,
     screen::page2,
     {6, 6, 0x01, "にその数字が入ります。次は９と４で１３ですから、３をクリックします。次"},
     {},
     0},
    {"page2.6",
     kind::placed,
     screen::page2,
     {6, 7, 0x01, "は４と６で１０ですから０を、その次は６と３で９をクリックします。"},
     {},
     0},
    {"page2.row",
     kind::placed,
     screen::page2,
     {26, 9, 0x01, "　１行目　７　９　４　６　３　８　６　７　５　９　８"},
     {},
     0},
    {"page2.7", kind::placed, screen::page2, {6, 12, 0x01, "クリックする度に、行は左にずれていきます。"}, {}, 0},
    {"page2.next", kind::placed, screen::page2, {8, 19, 0x01, "「次へ」をクリックして下さい。"}, {}, 0},
    {"page3.title", kind::placed, screen::page3, {34, 0, 0x21, "課題の説明"}, {}, 0},
    {"page3.1",
     kind::placed,
     screen::page3,
     {6, 2, 0x01, "　以上のように足し算を続けます。１行は81個の数字から成り、全部で15行"},
     {},
     0},
    {"page3.2",
     kind::placed,
     screen::page3,
     {6, 3, 0x01, "あります。しばらく足し算を続けていると、ピーという音と青色のような文"},
     {},
     0},
    {"page3.3",
     kind::placed,
     screen::page3,
     {6, 4, 0x01, "が表示されます。やがて次の行が表示されるので、再び計算を続けます。"},
     {},
     0},
    {"page3.notice", kind::placed, screen::page3, {20, 8, 0x21, "１分経過しました。次の行に移ります。"}, {}, 0},
    {"page3.row",
     kind::placed,
     screen::page3,
     {6, 9, 0x01, "　１行目　７　９　４　６　３　８　６　７　５　９　８　５　６　３　９　３"},
     {},
     0},
    {"page3.answers", kind::placed, screen::page3, {6, 10, 0x01, "　　　　　　６　３　０　９　１　４"}, {}, 0},
    {"page3.4",
     kind::placed,
     screen::page3,
     {6, 6, 0x01, "では実際に練習をしてみましょう。練習は３行あります。"},
     {},
     0},
    {"page3.next", kind::placed, screen::page3, {8, 19, 0x01, "「次へ」をクリックして下さい。"}, {}, 0},
    {"block.practice", kind::placed, screen::rows, {32, 2, 0x41, "これは練習です。"}, {}, 0},
    {"row.label", kind::words, screen::rows, {0, 0, 0, "{row_wide}行目"}, {}, 0},
    {"row.time_up",
     kind::placed,
     screen::rows,
     {20, 7, 0x01, "{seconds}秒経過しました。次の行に移ります。"},
     {"seconds"},
     0},
    {"practice_end.title", kind::placed, screen::practice_end, {8, 2, 0x41, "練習はこれで終わりです。"}, {}, 0},
    {"practice_end.1",
     kind::placed,
     screen::practice_end,
     {6, 5, 0x01, "それでは本課題に入ります。練習と同じ要領で熱心にやって下さい。"},
     {},
     0},
    {"practice_end.2",
     kind::placed,
     screen::practice_end,
     {6, 6, 0x01, "用意がよければ「次へ」をクリックして下さい。"},
     {},
     0},
    {"rest.title", kind::placed, screen::rest, {8, 2, 0x41, "前半はこれで終わりです。"}, {}, 0},
    {"rest.1", kind::placed, screen::rest, {18, 5, 0x01, "５分休憩した後で後半に入ります。"}, {}, 0},
    {"rest.countdown",
     kind::placed,
     screen::rest,
     {20, 7, 0x01, "休憩時間は残り{minutes}分{seconds}秒です。"},
     {"minutes", "seconds"},
     0},
    {"second.title", kind::placed, screen::second, {8, 2, 0x41, "後半を始めます。"}, {}, 0},
    {"second.1", kind::placed, screen::second, {6, 6, 0x01, "用意がよければ「次へ」をクリックして下さい。"}, {}, 0},
    {"thanks", kind::placed, screen::thanks, {18, 8, 0xE1, "ご協力ありがとうございました。"}, {}, 0},
    {"button", kind::placed, screen::button, {70, 18, 0x21, "次へ"}, {}, 0},
};
// sumchart's words for its picture, which it reads and checks itself (report/picture_words.cpp),
// and the page's own words around the program's screens (web/page/words.js): digisum passes over
// them, and writes them out so that ja.txt stays the built-in set.
const char words_beside_screens_japanese[] = R"(
# sumchart --texts: the words of its picture, KEY TEXT; {value} is what sumchart puts in.
plot.answers_axis 1行あたりの回答数
plot.rows_axis ブロック内の行
plot.wrong_axis 誤答
plot.before_first 最初のブロックの前
plot.practice 練習
plot.first_half 前半
plot.second_half 後半
plot.block ブロック{number}
plot.rest 休憩
plot.title 作業曲線：{name}、{file}
plot.no_name （名前なし）
plot.age 年齢 {age}
plot.sex 性別 {sex}
plot.female 女
plot.male 男
plot.other その他
plot.row_limit 1行の制限時間 {ticks} ティック（{seconds} 秒）
plot.work_curve 作業曲線：1行あたりの回答数
plot.incomplete 未完了
plot.block_mean 平均 {mean} · 誤答 {wrong}
plot.point {block}、{row}行目：回答 {answers}、誤答 {wrong}
plot.cut_off 、打ち切り
plot.no_answers このファイルには回答がありません
plot.legend_answers 1行あたりの回答数
plot.legend_wrong 1行あたりの誤答数（右の軸）
plot.legend_mean ブロックの平均
plot.group_title 結果ファイル{files}件の作業曲線
plot.study 研究：結果ファイル{files}件
plot.study_details 1行あたりの平均回答数、帯は{band}、各ファイルの曲線を背後に薄く表示、打ち切られた行は除く
plot.not_read {files}件は読めず
plot.band_sd ±1 SD（n − 1）
plot.band_ci 平均の95 %信頼区間
plot.band_ci_short 平均の95 % CI
plot.files_a_row 1行あたり n {files} ファイル
plot.group_point {block}、{row}行目：平均 {mean}、SD {spread}、n {files}
plot.spread {sd}、95 % CI {low}～{high}
plot.no_files 読める結果ファイルがありません
plot.legend_group_mean 1行あたりの平均
plot.legend_each 各結果ファイル

# The page's own words in the browser, KEY TEXT, around the program's screens (a study's link, its
# consent page's buttons, the end); digisum passes over them.
page.agree 同意して始める
page.decline 同意しない
page.declined 同意されなかったため、何も記録していません。このページを閉じてください。
page.unknown このリンクは無効です。
page.unreachable サーバーに接続できません。しばらくしてからもう一度リンクを開いてください。
page.bad_participant このリンクの参加者IDが正しくありません。
page.closed この研究の受付は終了しました。
page.used このリンクはすでに使われています。
page.begun このリンクのテストはすでに始められたため、もう一度始めることはできません。
page.sending 記録を送信しています…
page.redirect 移動しています…
page.code 完了コード：
page.sent すべての記録を送信しました。
page.over テストは終わりました。
page.ended 終了
)";

// A new text needs both an id and a table entry, at the same position in each.
constexpr int key_count = static_cast<int>(text_id::count);
static_assert(sizeof keys / sizeof keys[0] == key_count, "a key for every text");

// A screen's rows, and which of the test's drawings stand on it (text may not run into them).
struct screen_info {
  int rows;  // 25-row mode keeps its last row for the function-key line
  bool keypad, circles, button, row_lines;
};
// A screen without a case gets 20 rows with no drawing in the way, so one that gains a drawing
// needs a case here, or place_fault will let text run into it.
screen_info screen_of(screen s) {
  switch (s) {
    case screen::start:
    case screen::reg: return {24, false, false, false, false};
    case screen::page1: return {20, false, false, true, false};
    case screen::page2: return {20, true, true, true, false};
    case screen::page3: return {20, true, true, true, false};  // page 2's circles stay
    case screen::rows: return {20, true, true, false, true};
    case screen::practice_end: return {20, true, true, true, false};  // the rows' drawings stay
    case screen::second: return {20, false, false, true, false};
    default: return {20, false, false, false, false};
  }
}

// The drawings' cells in the test's 20-row mode: 8 pixels a column, 20 a row of which a glyph
// takes the upper 16 (so a circle's top pixel in the blank foot of row 8 leaves that row free).
struct area {
  int left, top, right, bottom;  // cells, inclusive
  const char* what;
};
// Takes the first and last pixels of a drawing, both inclusive. A top of 176 gives (176 + 4) / 20
// = 9 and leaves row 8 free, while 175 gives row 8, whose glyphs reach down to pixel 175. The
// bottom needs no such allowance: its first pixel in a row already meets a glyph there.
constexpr area cells_of(int left, int top, int right, int bottom, const char* what) {
  return {left / 8, (top + 4) / 20, right / 8, bottom / 20, what};
}
constexpr area keypad_area =
    cells_of(keypad_left, keypad_top, keypad_left + 2 * key_pitch + 25, keypad_top + 3 * key_pitch + 25, "the keypad");
constexpr area circles_area = cells_of(left_circle_x - circle_radius, pair_circle_y - circle_radius,
                                       right_circle_x + circle_radius, answer_circle_y + circle_radius, "the circles");
constexpr area button_area = cells_of(button_left, button_top, button_right, button_bottom, "the button");
// Stops the build when the layout's constants move these drawings to other cells. place_fault's
// message spells out the button's row and columns, so it has to be changed along with them.
static_assert(keypad_area.top == 13 && keypad_area.bottom == 18 && circles_area.top == 9 && button_area.left == 69);
constexpr area row_lines_area{2, 9, con_columns - 1, 10, "the row's digits"};

// The set in use.
std::array<placed_text, key_count> set;
// The name and path start as the built-in set's, so texts_name and texts_path answer rightly
// before anything is loaded. A hash has 64 digits, which lets the empty string mark the set as not
// filled yet.
std::string set_name = "ja", set_path, set_hash;

const key_info& info(text_id id) { return keys[static_cast<int>(id)]; }

// Next character of UTF-8 text, or -1 at a byte that does not begin valid UTF-8.
long next_char(const std::string& text, std::size_t& at) {
  // Reads 0 past the end, which is no continuation byte, so a sequence cut short at the end of the
  // text fails like any other broken one.
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  unsigned lead = byte(at);
  int extra = lead < 0x80                    ? 0
              : lead >= 0xC2 && lead <= 0xDF ? 1
              : lead >= 0xE0 && lead <= 0xEF ? 2
              : lead >= 0xF0 && lead <= 0xF4 ? 3
                                             : -1;
  if (extra < 0) return -1;
  // The mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes. E6 AC
  // A1 starts as 6, then takes in 0x2C and 0x21 six bits at a time and ends as U+6B21.
  long ch = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return -1;
    ch = ch << 6 | (byte(at + k) & 0x3F);
  }
  // The least value that needs each length, so that a character has one spelling: E0 80 AF would
  // come to 0x2F, below 0x800, and is refused. at moves on success alone, so a caller that goes on
  // after -1 would read the same byte again.
  static const long least[] = {0, 0x80, 0x800, 0x10000};
  if (ch < least[extra] || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return -1;
  at += extra + 1;
  return ch;
}

// The columns a placeholder's value may take: a name's ten bytes, a count of seconds up to 327.
int value_columns(const std::string& value) {
  // These are the widest values, not the usual ones, so that a text which passes the place check
  // still fits when a long value goes in. Names not listed count as 2, as {minutes} and {row} do.
  if (value == "name") return 10;
  if (value == "seconds") return 3;
  if (value == "row_wide") return 4;
  return 2;
}

// The words in pieces: literal text, and the names of the placeholders between them.
struct piece {
  bool value;
  std::string text;
};
// Braces cannot be escaped. An opening brace with no closing one after it makes the rest literal,
// and a lone closing brace is literal as well. The pieces keep the order of the words, on which
// say_with relies when it hands out values by position.
std::vector<piece> pieces_of(const std::string& words) {
  std::vector<piece> pieces;
  std::size_t at = 0;
  while (at < words.size()) {
    std::size_t open = words.find('{', at), close = open == std::string::npos ? open : words.find('}', open);
    if (close == std::string::npos) {
      pieces.push_back({false, words.substr(at)});
      break;
    }
    if (open > at) pieces.push_back({false, words.substr(at, open - at)});
    pieces.push_back({true, words.substr(open + 1, close - open - 1)});
    at = close + 1;
  }
  return pieces;
}

int columns_of(const std::string& text) {
  int columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    long ch = next_char(text, at);
    if (ch < 0) break;  // checked before: a set's words are UTF-8
    columns += con_columns_of(static_cast<char32_t>(ch));
  }
  return columns;
}

std::string format_number(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%2d", n);
  return text;
}

// Gives 4 columns for 1 to 99: 7 becomes a wide 7 and a wide blank, 12 two wide digits. The label
// so keeps its width from row to row. n must not be negative, since each character is used as an
// index into the digits.
std::string wide_digits(int n) {
  std::string digits = std::to_string(n), out;
  for (char d : digits) out += fullwidth_digits[d - '0'];
  if (digits.size() < 2) out += "　";
  return out;
}

// Two-column units as the row's line takes them: a wide character is one, ASCII goes in pairs
// (a blank evens out a lone one), and blanks fill the label out to 8 columns.
std::string row_label_of(const std::string& label, int row) {
  // The placeholder is filled in before the pairing, because a number's digits count as ASCII too
  // and decide whether a blank is needed.
  std::string words;
  for (const piece& p : pieces_of(label))
    words += !p.value ? p.text : p.text == "row_wide" ? wide_digits(row) : std::to_string(row);
  std::string units;
  int narrow = 0, columns = 0;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t from = at;
    long ch = next_char(words, at);
    if (ch < 0) break;
    // With "R{row}行" and row 12, three narrow characters stand before the wide one, so a blank
    // goes in and the label has 6 columns; the fill below brings it to 8. The blank counts as
    // narrow, which makes the count even again.
    if (con_columns_of(static_cast<char32_t>(ch)) == 2 && narrow % 2) units += ' ', ++narrow, ++columns;
    units.append(words, from, at - from);
    if (ch < 0x80) ++narrow;
    columns += con_columns_of(static_cast<char32_t>(ch));
  }
  while (columns < 8) units += ' ', ++columns;
  return units;
}

// --- Checking a set.
struct line_fault {
  int line;
  std::string key, what;
};

std::string quoted_char(long ch) {
  char text[24];
  std::snprintf(text, sizeof text, "U+%04lX", ch);
  return text;
}

// What is wrong with the words of one text, or "" when nothing is.
std::string words_fault(const key_info& k, const placed_text& t) {
  // Checks the characters before the placeholders, since columns_of and row_label_of stop at a bad
  // byte and would measure such words too short.
  for (std::size_t at = 0; at < t.words.size();) {
    long ch = next_char(t.words, at);
    if (ch < 0) return "not UTF-8";
    if (ch < 0x20 || ch == 0x7F) return "a control character (" + quoted_char(ch) + ")";
    if (ch != ' ' && !screen_font_draws(static_cast<char32_t>(ch)))
      return "the screen font cannot draw " + quoted_char(ch);
    // row_label_of pairs ASCII alone, so a one-column character outside ASCII would upset the
    // two-column units.
    if (k.what == kind::words && ch >= 0x80 && con_columns_of(static_cast<char32_t>(ch)) == 1)
      return "the row's label takes ASCII and two-column characters only, not " + quoted_char(ch);
  }
  std::vector<std::string> found;
  for (const piece& p : pieces_of(t.words))
    if (p.value) found.push_back(p.text);
  std::vector<std::string> wanted;
  for (const char* v : k.values)
    if (v) wanted.push_back(v);
  if (k.what == kind::words) {
    if (found.size() != 1 || (found[0] != "row" && found[0] != "row_wide")) return "needs one {row} or {row_wide}";
    // The label comes back filled out to at least 8 columns, so more than 8 means the words are
    // too long. A one-digit and a two-digit row are both tried.
    for (int row : {1, 88})
      if (columns_of(row_label_of(t.words, row)) > 8) return "wider than 8 columns for row " + std::to_string(row);
    return "";
  }
  // Number and order must both match: values are given by position, so a countdown with {seconds}
  // before {minutes} would show them swapped.
  if (found != wanted) {
    std::string need;
    for (const std::string& w : wanted) need += "{" + w + "}";
    return need.empty() ? "takes no {value}" : "needs " + need + ", each once, in this order";
  }
  return "";
}

// The width with the widest values in place. The built-in rest.countdown takes 14 + 2 + 2 + 3 + 8
// = 29 columns, so from column 20 it is held to reach column 48.
int width_of(const key_info& k, const placed_text& t) {
  if (k.what == kind::field) return k.field_width;
  int columns = 0;
  for (const piece& p : pieces_of(t.words)) columns += p.value ? value_columns(p.text) : columns_of(p.text);
  return columns;
}

// Both ends are inclusive: a text whose last column is 68 clears the button, which begins at 69,
// and one ending at 69 meets it.
bool meets(const area& a, int row, int left, int right) {
  return row >= a.top && row <= a.bottom && left <= a.right && right >= a.left;
}

// The place of every text on its screen: inside the screen, clear of the drawings and of each other.
std::string place_fault(int index, const std::array<int, key_count>& lines,
                        const std::array<placed_text, key_count>& s) {
  const key_info& k = keys[index];
  const placed_text& t = s[index];
  if (k.what == kind::words) return "";
  screen_info on = screen_of(k.on);
  // right is the last column taken, so a text of width 0 has its right end before its own start;
  // such a text is let off below, once its cell is known to be on the screen.
  int width = width_of(k, t), right = t.column + width - 1;
  if (t.row >= on.rows)
    return "row " + std::to_string(t.row) + " is past the screen's last (" + std::to_string(on.rows - 1) + ")";
  // The cell in the bottom right corner is refused as well, though it lies on the screen.
  if (right >= con_columns || (right == con_columns - 1 && t.row == on.rows - 1))
    return "runs past column " + std::to_string(con_columns) + " (" + std::to_string(t.column + width) + ")";
  if (width == 0) return "";
  // The button's text is held to the inside of its drawing, the reverse of the rule for the
  // others, and so is settled before the loop that keeps texts off the drawings.
  if (k.on == screen::button) {
    bool inside = t.row == button_area.top && t.column >= button_area.left && right <= button_area.right;
    return inside ? "" : "must lie inside the button (row 18, columns 69 to 74)";
  }
  // The pages' example rows stand in the circles, as a row does.
  const bool example_row = index == static_cast<int>(text_id::page2_row) ||
                           index == static_cast<int>(text_id::page3_row) ||
                           index == static_cast<int>(text_id::page3_answers);
  for (const area* a : {&keypad_area, &circles_area, &button_area, &row_lines_area}) {
    bool drawn = (a == &keypad_area && on.keypad) || (a == &circles_area && on.circles && !example_row) ||
                 (a == &button_area && on.button) || (a == &row_lines_area && on.row_lines);
    if (drawn && meets(*a, t.row, t.column, right)) return std::string("runs into ") + a->what;
  }
  // Looking back alone meets each pair once, and the later text in the table takes the blame. The
  // line named for the other one is known, as read_lines refuses a set with missing keys before it
  // checks places.
  for (int j = 0; j < index; ++j) {
    const key_info& o = keys[j];
    if (o.on != k.on || o.what == kind::words) continue;
    int other_width = width_of(o, s[j]);
    if (other_width > 0 &&
        meets({s[j].column, s[j].row, s[j].column + other_width - 1, s[j].row, ""}, t.row, t.column, right))
      return std::string("runs into ") + o.key + " (line " + std::to_string(lines[j]) + ")";
  }
  return "";
}

bool parse_number(const std::string& text, int base, int low, int high, int* value) {
  // Three characters at most keep strtol far from overflow. value is written on success alone.
  if (text.empty() || text.size() > 3) return false;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, base);
  if (*end || n < low || n > high) return false;
  *value = static_cast<int>(n);
  return true;
}

// Reads the lines into s; the first fault found.
bool read_lines(const std::string& bytes, std::array<placed_text, key_count>& s, std::array<int, key_count>& lines,
                line_fault* fault) {
  // 0 stands for a key not seen yet, which works because lines are counted from 1; the same array
  // finds repeats, finds gaps and supplies line numbers for the place faults.
  lines.fill(0);
  std::istringstream in(bytes);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A byte order mark or a carriage return left by an editor would otherwise become part of the
    // first key or of the words.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t key_end = line.find(' ');
    std::string key = line.substr(0, key_end);
    // Passed over before the table is searched, so that one file can hold the words of all three
    // readers; a misspelt key of this sort is not reported here.
    if (key.compare(0, 5, "plot.") == 0 || key.compare(0, 5, "page.") == 0) continue;  // sumchart's, the page's
    if (key.empty() || key[0] == '#') {
      if (key.empty() && line.find_first_not_of(' ') != std::string::npos)
        return *fault = {number, "", "a line begins with a key"}, false;
      continue;
    }
    int index = 0;
    while (index < key_count && key != keys[index].key) ++index;
    if (index == key_count) return *fault = {number, key, "no such key"}, false;
    if (lines[index])
      return *fault = {number, key, "given twice (first on line " + std::to_string(lines[index]) + ")"}, false;
    lines[index] = number;
    const key_info& k = keys[index];
    placed_text t{0, 0, 0, ""};
    std::string rest = key_end == std::string::npos ? "" : line.substr(key_end + 1);
    if (k.what == kind::words) {
      t.words = rest;
    } else {
      std::string fields[3];
      // One blank ends a field. Two in a row give an empty field, which is refused, but blanks
      // after the colour's own separator stay in the words, so a text can begin with an indent.
      for (std::string& f : fields) {
        std::size_t gap = rest.find(' ');
        f = rest.substr(0, gap);
        rest = gap == std::string::npos ? "" : rest.substr(gap + 1);
      }
      if (!parse_number(fields[0], 10, 0, con_columns - 1, &t.column))
        return *fault = {number, key, "the column must be a number from 0 to 79, not \"" + fields[0] + "\""}, false;
      if (!parse_number(fields[1], 10, 0, con_max_rows - 1, &t.row))
        return *fault = {number, key, "the row must be a number from 0 to 24, not \"" + fields[1] + "\""}, false;
      // The length is tested apart, as parse_number would take a single digit too.
      if (fields[2].size() != 2 || !parse_number(fields[2], 16, 0, 255, &t.attribute))
        return *fault = {number, key, "the colour must be two hex digits (01, 21, E1 ...), not \"" + fields[2] + "\""},
               false;
      if (!(t.attribute & 0x01))
        return *fault = {number, key, "the colour " + fields[2] + " hides the text (its lowest bit is 0)"}, false;
      if (k.what == kind::field && !rest.empty()) return *fault = {number, key, "a field takes no text"}, false;
      t.words = rest;
    }
    // s is the caller's working copy, so a fault on a later line leaves the set in use untouched.
    s[index] = t;
    std::string what = words_fault(k, t);
    if (!what.empty()) return *fault = {number, key, what}, false;
  }
  // Places are checked in a second pass, since a clash can be judged only when both texts are
  // known; a key missing from the file is thus reported before any clash. For an empty file the
  // line given is 0.
  for (int i = 0; i < key_count; ++i)
    if (!lines[i]) return *fault = {number, keys[i].key, "missing (the set ends at this line without it)"}, false;
  for (int i = 0; i < key_count; ++i) {
    std::string what = place_fault(i, lines, s);
    if (!what.empty()) return *fault = {lines[i], keys[i].key, what}, false;
  }
  return true;
}

// The words go in as an argument, so a percent sign in a set is printed and not taken for a
// format.
void print_piece(const std::string& text) { con_print("%s", text.c_str()); }

// Writes the words at their cell, the placeholders' values in order.
void say_with(text_id id, const std::vector<std::string>& values, int value_attribute) {
  const placed_text& t = text_of(id);
  con_locate(t.column, t.row);
  con_attr(t.attribute);
  // Counts placeholders, not pieces. One with no value left prints as nothing, and surplus values
  // are ignored.
  std::size_t next = 0;
  for (const piece& p : pieces_of(t.words)) {
    if (!p.value) {
      print_piece(p.text);
      continue;
    }
    const std::string& value = next < values.size() ? values[next] : std::string();
    ++next;
    // A negative value_attribute leaves the value in the text's own colour. The colour is put back
    // after the value so that the words behind it do not inherit the value's.
    if (value_attribute >= 0) con_attr(value_attribute);
    print_piece(value);
    con_attr(t.attribute);
  }
}
}  // namespace

// On a fault the set, path and hash stay as they were and fault gets "file:line: key: what". The
// name is left to the caller; texts_choose sets it afterwards.
bool texts_read(const std::string& bytes, const std::string& file, std::string* fault) {
  std::array<placed_text, key_count> s = set;
  std::array<int, key_count> lines{};
  line_fault f;
  if (!read_lines(bytes, s, lines, &f)) {
    *fault = file + ":" + std::to_string(f.line) + ": " + (f.key.empty() ? "" : f.key + ": ") + f.what;
    return false;
  }
  set = s;
  set_path = file;
  // Taken over the whole file, so a changed comment or a changed word for sumchart or the page
  // gives another hash, though the test's screens look the same.
  set_hash = sha256_hex(bytes);
  return true;
}

// Takes the table as it stands, without the checks a file goes through.
void texts_use_builtin() {
  for (int i = 0; i < key_count; ++i) set[i] = keys[i].japanese;
  set_name = "ja";
  set_path.clear();
  // Hashes the text that texts_builtin_file writes, so a saved, unaltered copy of it read back as
  // a file has the same hash as the built-in set. That function reads the table directly; going
  // through text_of would come back here while the hash is still empty.
  set_hash = sha256_hex(texts_builtin_file());
}

std::string texts_builtin_file() {
  std::string out =
      "# digisum text set: ja (built in)\n"
      "# KEY COLUMN ROW COLOUR TEXT; a field: KEY COLUMN ROW COLOUR; row.label: KEY TEXT\n";
  // Writes the form read_lines takes, for instance "start.duration 6 10 E1" and then the words. A
  // field ends after its colour, and the blank line where the other programs' words begin is
  // skipped on reading.
  for (const key_info& k : keys) {
    char head[64];
    if (k.what == kind::words) {
      out += std::string(k.key) + " " + k.japanese.words + "\n";
      continue;
    }
    std::snprintf(head, sizeof head, "%s %d %d %02X", k.key, k.japanese.column, k.japanese.row, k.japanese.attribute);
    out += head;
    if (k.what == kind::placed) out += " " + k.japanese.words;
    out += "\n";
  }
  return out + words_beside_screens_japanese;
}

// changed: the words come from a set, so that a subject who does not read Japanese can take the
// test; the built-in set is the original's words at the original's cells.
void texts_choose(const char* choice) {
  // Loaded first in every case, so null, an empty choice and "ja" need nothing more.
  texts_use_builtin();
  if (!choice || !*choice || std::strcmp(choice, "ja") == 0) return;
  std::string path = choice;
  // A choice with a slash, a backslash or a .txt ending is opened as it stands; anything else is a
  // set's name and is looked up in the texts folders.
  bool file = path.find('/') != std::string::npos || path.find('\\') != std::string::npos ||
              (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0);
  if (!file) {
    if (!text_set_name_valid(path))
      msg_fail(1, "no text set \"%s\": a NAME is letters, digits, - and _ (a file's name has a / or ends in .txt)",
               choice);
    // The current folder comes before the installed one, so a study's own texts/en.txt is taken
    // for "en" even where the program brings a set of that name.
    std::string here = "texts/" + path + ".txt", installed = data_installed_folder() + "/" + here;
    if (access(here.c_str(), F_OK) == 0)
      path = here;
    else if (access(installed.c_str(), F_OK) == 0)
      path = installed;
    else
      msg_fail(1, "no text set \"%s\": neither %s nor %s is there", choice, here.c_str(), installed.c_str());
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // An empty file passes here and is refused by texts_read for its first missing key.
  if (!in) msg_fail(1, "cannot read the text set %s", path.c_str());
  std::string fault;
  if (!texts_read(bytes.str(), path, &fault)) msg_fail(1, "text set %s", fault.c_str());
  // The name stays as it was typed, while the path tells which file was read: "en" may stand
  // beside texts/en.txt.
  set_name = choice;
}

const char* texts_name() { return set_name.c_str(); }
const char* texts_path() { return set_path.empty() ? nullptr : set_path.c_str(); }
std::string texts_sha256() {
  if (set_hash.empty()) texts_use_builtin();
  return set_hash;
}

// Takes the built-in set on first use, so a text can be asked for before texts_choose has run. The
// reference points into the shared set, and loading another set changes what it shows.
const placed_text& text_of(text_id id) {
  if (set_hash.empty()) texts_use_builtin();
  return set[static_cast<int>(id)];
}

// Comes from the table, whatever set is loaded; it is 0 for a text that is not a field.
int text_field_width(text_id id) { return info(id).field_width; }

void text_say(text_id id) { say_with(id, {}, -1); }
void text_say(text_id id, const char* name) { say_with(id, {name}, name_attribute); }
// Numbers are padded to two columns, so in a countdown " 9" written over "10" leaves no old digit
// behind.
void text_say(text_id id, int first, int second) { say_with(id, {format_number(first), format_number(second)}, -1); }

// Finds where a value stands, so that it can be redrawn without the words around it. In the
// built-in rest.countdown, {minutes} is at 20 + 14 = 34 and {seconds} at 34 + 2 + 2 = 38. A name
// the text does not hold gives the column behind its end.
int text_value_column(text_id id, const char* value) {
  const placed_text& t = text_of(id);
  int column = t.column;
  for (const piece& p : pieces_of(t.words)) {
    if (p.value && p.text == value) return column;
    column += p.value ? 2 : columns_of(p.text);
  }
  return column;
}

// row is the number as shown, so the first row is 1 here.
std::string text_row_label(int row) { return row_label_of(text_of(text_id::row_label).words, row); }
