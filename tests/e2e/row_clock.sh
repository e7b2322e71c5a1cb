# The row's clock and limit through whole answers, with the default limit of 6000 ticks: a click
# outside the keypad's range, delays begun off the 10 ms grid, the limit's boundary, and a
# reading past 32767 ticks.
source "$(dirname "$0")/lib.sh"
cp "$DATA/panels.ptn" .
printf '2 4\r\n7946\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM
records() { grep '^E:' TAN2.exp | tr -d '\r' | tr '\n' '|'; }

# The pointer is kept inside the keypad's range: a click at (360, 370) lands at its corner
# (349, 365), which is no key (unclamped, the grid would give it key 0). Then a release 1234 ms
# into the row reads 1 + 123 = 124 ticks, and its click sound restarts the 10 ms period there:
# tones of 90 and 40 ms with 40 between (delays of 10, 5, 5 ticks last n - 1 of them), 20 ticks
# added by 1404 ms. A release 547 ms after the first (377 ms after the sound) reads 144 + 37 = 181.
{
  register TANAKA 21 1 2
  echo "until $(row_label 1)"
  echo "click 360 370"
  echo "wait 1234"
  echo "click 330 292"
  echo "wait 547"
  echo "click 272 288"
  echo "wait 1000"
  echo "beeps beeps.tsv"
} > grid.script
run_digisum 130 --script grid.script
[ "$(records)" = "E: 1 166 124|E: 1 234 181|" ] || fail "off the grid: the records $(records)"
mapfile -t switches < <(cut -f1,2 beeps.tsv)
first=${switches[0]%$'\t'*}
got=""
for s in "${switches[@]}"; do got+="$((${s%$'\t'*} - first)) ${s#*$'\t'}|"; done
[ "$got" = "0 on|90 off|130 on|170 off|547 on|637 off|677 on|717 off|" ] || fail "off the grid: the beeper switched at $got"
rm TAN2.exp

# The limit at its boundary, and a long reading: 5999 ticks goes on, the next answer (after
# 33000 ticks more, past the 16-bit sign: written unsigned, 6019 + 32983 = 39002) ends the row;
# the next row's answer at exactly 6000 ticks ends that row at once.
{
  register TANAKA 21 1 2
  echo "until $(row_label 1)"
  echo "wait 59980"
  echo "click 330 292"
  echo "wait 330000"
  echo "click 272 288"
  echo "until $(row_label 2)"
  echo "wait 59990"
  echo "click 330 292"
  echo "until 練習はこれで終わりです。"
} > limit.script
run_digisum 130 --script limit.script
[ "$(records)" = "E: 1 1665999|E: 1 23439002|E: 2 1666000|" ] || fail "at the limit: the records $(records)"
