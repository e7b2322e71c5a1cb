# A complete test with the shipped data and the default limit: the three pages, the practice, both
# halves of 15 rows and the rest, 35 minutes of virtual time; then which attempts see the pages.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .

# Each row: a right and a wrong answer (7 + 9 is not always the pair, so the keys are fixed: 6
# then 0), then a third answer a minute into the row, which ends it.
answer_row() {
  echo "until $(row_label "$1")"
  echo "wait 1500"
  echo "click 330 292"
  echo "wait 2000"
  echo "click 272 339"
  echo "wait 60000"
  echo "click 272 339"
}
{
  echo "clock 2026-12-20 10:00:00"
  register SUZUKI 34 0 1
  echo "until 課題の説明"
  echo "text page1.txt"
  echo "click 575 370"
  echo "until クリックする度に"
  echo "text page2.txt"
  echo "click 575 370"
  echo "until 練習は３行あります"
  echo "text page3.txt"
  echo "snap page3.png"
  echo "click 575 370"
  for row in 1 2 3; do answer_row "$row"; done
  echo "until 練習はこれで終わりです。"
  echo "text practice-end.txt"
  echo "click 575 370"
  for row in $(seq 15); do answer_row "$row"; done
  echo "until 休憩時間は残り"
  echo "wait 150000"
  echo "text rest-half.txt"
  echo "until 後半を始めます。"
  echo "text second-half.txt"
  echo "click 575 370"
  for row in $(seq 15); do answer_row "$row"; done
  echo "until ご協力ありがとうございました。"
  echo "beeps beeps.tsv"
} > run.script

run_digisum 0 --script run.script
same SUZ1.exp complete.exp
for f in page1 page2 page3 practice-end rest-half second-half; do same "$f.txt" "complete-$f.txt"; done
same beeps.tsv complete-beeps.tsv
[ "$(grep -c '^S:' SUZ1.exp)" = 3 ] || fail "three block records expected"
[ "$(grep '^S:' SUZ1.exp | tr -d '\r' | tr '\n' '|')" = "S: 3, 81|S:15, 81|S:15, 81|" ] || fail "block records"
"$SUMCHART" SUZ1 > report.txt || fail "sumchart on the complete file"
same report.txt complete-report.txt

# The pages come on a first attempt only (empty, 0, 1, 01); every attempt gets the practice.
for attempt in "" 0 1 01 2 15; do
  { register ONO 20 1 "$attempt"; echo "text first.txt"; } > attempt.script
  run_digisum 130 --script attempt.script
  case "$attempt" in
    2|15) grep -q "$(row_label 1)" first.txt || fail "attempt '$attempt' should go straight to the practice" ;;
    *) grep -q "課題の説明" first.txt || fail "attempt '$attempt' should see the pages" ;;
  esac
done
