# A press counts only in the wait where it began: a button held over from one page does not pass the
# next, nor does its release answer the first row; held outside the button and moved onto it, a
# press that began in the wait still counts.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .
{
  register HELD 30 1 1
  echo "until 課題の説明"
  echo "move 575 370"
  echo "down"                    # page 1 passes at the press ...
  echo "move 576 371"            # ... page 2's first poll finds the button still down on its box ...
  echo "wait 600"
  echo "up"                      # ... and waits for a press of its own
  echo "wait 500"
  echo "text held.txt"
  echo "move 500 300"
  echo "down"                    # outside the button, then onto it: page 2 passes
  echo "wait 100"
  echo "move 575 370"
  echo "until 練習は３行あります"
  echo "up"
  echo "move 575 370"
  echo "down"                    # page 3 passes; the button is still down when row 1 begins
  echo "until $(row_label 1)"
  echo "move 330 292"
  echo "up"                      # no answer: the press began on page 3
  echo "wait 1000"
  echo "click 330 292"           # the one answer
} > held.script
run_digisum 130 --script held.script
grep -q 'クリックする度に' held.txt && ! grep -q '練習は３行あります' held.txt ||
  fail "a press held 0.6 s on page 1 did not leave page 2 on the screen: $(cat held.txt)"
mapfile -t got < <(tr -d '\r' < HEL1.exp)
[ "${#got[@]}" = 3 ] && [[ "${got[2]}" =~ ^'E: 1 166 '\ *[0-9]+$ ]] || fail "HEL1.exp: ${got[*]}"
# The answer's time: the row began when the label showed, and the click came 1000 ms after the release.
[ "${got[2]:8}" -ge 100 ] || fail "the answer was taken at the release of page 3's press: ${got[2]}"
