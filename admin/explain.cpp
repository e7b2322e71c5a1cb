#include "admin/explain.h"

#include <initializer_list>

#include "admin/operator_line.h"
#include "admin/pad.h"
#include "admin/rows.h"
#include "admin/sheet.h"
#include "pc98/console.h"

namespace {
void say(int column, int row, int attribute, const char* text) {
  con_locate(column, row);
  con_attr(attribute);
  con_print("%s", text);
}

struct text_at {
  int column, row, attribute;
  const char* text;
};

void say_all(std::initializer_list<text_at> texts) {
  for (const text_at& t : texts) say(t.column, t.row, t.attribute, t.text);
}

void title(int row) { say(34, row, 0x21, "課題の説明"); }

void draw_keypad() {
  for (int d = 0; d <= 9; ++d) pad_draw_key(d);
}
}  // namespace

int explain_pages(const char* name) {
  operator_stage("page 1");
  title(1);
  say(6, 3, 0x01, "  ここで ");
  con_attr(0x81);
  con_print("%s", name);
  con_attr(0x01);
  con_print(" さんにやっていただくのは簡単な一桁の足し算です。");
  say_all({
      {6, 4, 0x01, "別に難しいものではありません。"},
      {6, 5, 0x01, "　マウスを使いますが、これも簡単です。マウスを転がして画面上の矢"},
      {6, 6, 0x01, "印を目標に位置づけて、左のボタンを押せばよいのです。このような動"},
      {6, 7, 0x01, "作をクリックといいます。"},
      {6, 9, 0x01, "  では次の説明に移るので、画面右下の「次へ」をクリックして下さい。"},
  });
  next_button_wait(500, 300);

  operator_stage("page 2");
  con_clear();
  title(0);
  say_all({
      {6, 2, 0x01, "  画面の中央に数字が並んでいます。となりあった２つの数字を順ぐりに足し"},
      {6, 3, 0x01, "てその答えの数字をクリックしていきます。"},
      {6, 4, 0x01, "　最初は７と９で、青丸で囲まれています。７たす９は１６ですが、タッチす"},
      {6, 5, 0x01, "るのはその一の位だけ、すなわち６です。その数字をクリックすると赤丸の中"},
      {6, 6, 0x01, "にその数字が入ります。次は９と４で１３ですから、３をクリックします。次"},
      {6, 7, 0x01, "は４と６で１０ですから０を、その次は６と３で９をクリックします。"},
      {26, 9, 0x01, "　１行目　７　９　４　６　３　８　６　７　５　９　８"},
  });
  pad_draw_circles();
  draw_keypad();
  say_all({
      {6, 12, 0x01, "クリックする度に、行は左にずれていきます。"},
      {8, 19, 0x01, "「次へ」をクリックして下さい。"},
  });
  next_button_wait(575, 370);

  operator_stage("page 3");
  con_clear();
  title(0);
  say_all({
      {6, 2, 0x01, "　以上のように足し算を続けます。１行は81個の数字から成り、全部で15行"},
      {6, 3, 0x01, "あります。しばらく足し算を続けていると、ピーという音と青色のような文"},
      {6, 4, 0x01, "が表示されます。やがて次の行が表示されるので、再び計算を続けます。"},
      {20, 8, 0x21, "１分経過しました。次の行に移ります。"},
      {6, 9, 0x01, "　１行目　７　９　４　６　３　８　６　７　５　９　８　５　６　３　９　３"},
      {6, 10, 0x01, "　　　　　　６　３　０　９　１　４"},
  });
  draw_keypad();
  pad_light_key(4);
  say_all({
      {6, 6, 0x01, "では実際に練習をしてみましょう。練習は３行あります。"},
      {8, 19, 0x01, "「次へ」をクリックして下さい。"},
  });
  next_button_wait(575, 370);
  return 0;
}

int practice_block() {
  block_start("これは練習です。");
  for (int i = 0; i < block_rows; ++i) row_run(i);
  operator_stage("end of practice");
  con_clear();
  say_all({
      {8, 2, 0x41, "練習はこれで終わりです。"},
      {6, 5, 0x01, "それでは本課題に入ります。練習と同じ要領で熱心にやって下さい。"},
      {6, 6, 0x01, "用意がよければ「次へ」をクリックして下さい。"},
  });
  next_button_wait(575, 370);
  return 0;
}
