# A short test run on a small sheet: the row runner's records, timing and screens, the rest's
# countdown and the thanks, every answer placed at a chosen virtual time.
source "$(dirname "$0")/lib.sh"
cp "$DATA/panels.ptn" .
{
  printf '1 13\r\n7946386759865\r\n12 13\r\n'
  for _ in $(seq 11); do printf '3333333333333\r\n'; done
  printf '7946386759886\r\n1 3\r\n555\r\n'
} > DIGISUM.NUM

# A release W ms after the previous one gives the reading r + 20 + (W - 170) / 10: the click
# sound's three delays add 20 ticks and take 170 ms, and its last one starts a fresh period.
{
  echo "clock 1990-01-08 09:07:03"
  register TANAKA 21 1 2
  echo "until $(row_label 1)"
  echo "wait 2040"              # 1 + 2040 / 10 = 205: E: 1 166 205
  echo "move 330 292"
  echo "text preview.txt"
  echo "down"
  echo "up"
  echo "wait 10000"
  echo "click 272 288"          # at or past the 10-second limit: the row ends
  echo "until 10秒経過しました"
  echo "text time-up.txt"
  echo "until 練習はこれで終わりです"
  echo "click 575 370"
  for row in $(seq 11); do
    echo "until $(row_label "$row")"
    echo "wait 10000"
    echo "click 272 339"
  done
  echo "until $(row_label 12)"
  echo "wait 2040"
  echo "click 330 292"
  for _ in $(seq 10); do        # ten answers, 53 ticks apart: 735 at the eleventh
    echo "wait 500"
    echo "click 272 339"
  done
  echo "wait 7940"              # 735 + 20 + 777 = 1532: E:1212441532
  echo "click 272 288"
  echo "until 休憩時間は残り 5分 0秒です。"
  echo "wait 1000"
  echo "text rest-1s.txt"
  echo "until 残り 0分 0秒"
  echo "text rest-end.txt"
  echo "until 後半を始めます。"
  echo "click 575 370"
  echo "until $(row_label 1)"
  echo "wait 1000"
  echo "click 272 339"
  echo "wait 1000"
  echo "click 272 339"          # both pairs of the row answered: it ends before the limit
  echo "until ご協力ありがとうございました。"
  echo "text thanks.txt"
  echo "beeps beeps.tsv"
} > run.script

run_digisum 0 --script run.script 1000
same TAN2.exp rows.exp
for f in preview time-up rest-1s rest-end thanks; do same "$f.txt" "rows-$f.txt"; done
same beeps.tsv rows-beeps.tsv
