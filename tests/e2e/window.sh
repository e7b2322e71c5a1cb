# The real SDL window under Xvfb, driven by xdotool as a subject would drive it: typing the four
# answers, clicking through the pages, one short row per block, the five-minute rest and the thanks.
# Also: closing the window ends the run with status 130 and a complete file.
source "$(dirname "$0")/lib.sh"
cp "$DATA/panels.ptn" .
printf '1 4\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM

source "$(dirname "$0")/window_lib.sh"

# Closing the window aborts: status 130, the header record whole.
start_digisum
type_registration CLOSED 30 1 3
wait_lines 2
python3 "$(dirname "$0")/close_window.py" "$window"
finished 130
grep -q $'^H:Digisum Test,.*,CLOSED,30,1,CLO3.exp\r$' CLO3.exp || fail "the header of the closed run"

# A whole test with a row limit of 300 ticks.
start_digisum 300
type_registration TANAKA 21 1 1
wait_lines 1
for _ in 1 2 3; do sleep 0.5; click_at 575 370; done
answer_row() {
  wait_lines "$1"
  sleep 0.5
  click_at 330 292          # 7 + 9: 6, right
  sleep 3.2
  click_at 272 288          # 9 + 4 is 3: 4 is wrong; past the 3-second limit, the row ends
  wait_lines $(($1 + 2))
  sleep 1.2                 # the time-up beep
}
answer_row 2
click_at 575 370
answer_row 5
sleep 303                   # the rest: five minutes of countdown that nothing can shorten
click_at 575 370
answer_row 8
finished 0

want=(
  'H:Digisum Test,[A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] 20[0-9][0-9],TANAKA,21,1,TAN1.exp'
  'S: 1,  4' 'E: 1 166 *[0-9]+' 'E: 1 234 *[0-9]+'
  'S: 1,  4' 'E: 1 166 *[0-9]+' 'E: 1 234 *[0-9]+'
  'S: 1,  4' 'E: 1 166 *[0-9]+' 'E: 1 234 *[0-9]+')
mapfile -t got < <(tr -d '\r' < TAN1.exp)
[ "${#got[@]}" = "${#want[@]}" ] || fail "TAN1.exp has ${#got[@]} lines, expected ${#want[@]}"
for i in "${!want[@]}"; do
  [[ "${got[$i]}" =~ ^${want[$i]}$ ]] || fail "TAN1.exp line $((i + 1)): '${got[$i]}'"
done
# The second answer of each row came after the 3-second limit.
for line in 3 6 9; do [ "${got[$line]:8}" -ge 300 ] || fail "row ended before its limit: ${got[$line]}"; done
