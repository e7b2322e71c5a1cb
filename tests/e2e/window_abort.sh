# The real SDL window under Xvfb: "y" then Enter at the start question leaves the Enter out of the
# name field; the window closed 0.1 s after a button's release, inside that answer's click sound,
# ends the run with status 130 and the answer in the result file; so does a close that comes with
# the release, in the same poll; a window destroyed by another X client ends as a closed one.
source "$(dirname "$0")/lib.sh"
cp "$DATA/panels.ptn" .
printf '1 4\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM

source "$(dirname "$0")/window_lib.sh"
point_at() { xdotool mousemove $(x_point "$1" "$2"); sleep 0.15; }

# Attempt 2 goes straight to the practice: the header and the block record, then the row.
start_digisum
eval "$(xdotool getwindowgeometry --shell "$window")"
scale=$((WIDTH / 640))
xdotool type y; xdotool key Return   # the Enter out of habit
wait_registration
xdotool type ABE; xdotool key Return; xdotool type 30; xdotool key Return
xdotool type 1; xdotool key Return; xdotool type 2; xdotool key Return
wait_lines 2
sleep 0.5
point_at 330 292
xdotool click 1           # 7 + 9: 6
wait_lines 3
sleep 0.5                 # its click sound is over
point_at 272 288
python3 "$(dirname "$0")/close_window.py" "$window" 0.1   # 9 + 4: 3, answered 4
finished 130
mapfile -t got < <(tr -d '\r' < ABE2.exp)
[ "${#got[@]}" = 4 ] || fail "window closed in the second answer's click sound: ${#got[@]} lines, expected 4"
[[ "${got[2]}" =~ ^"E: 1 166 "\ *[0-9]+$ && "${got[3]}" =~ ^"E: 1 234 "\ *[0-9]+$ ]] ||
  fail "the answers' records: '${got[2]}' '${got[3]}'"
# The session log: the window's size and scale at the start, and the close at the end.
python3 - "$WIDTH" "$HEIGHT" "$scale" <<'PY' || fail "the session log: $(cat digisum.log)"
import json, sys
width, height, scale = map(int, sys.argv[1:])
start, file, block, end = [json.loads(l) for l in open("digisum.log", encoding="utf-8")]
assert (start["event"], start["front"], start["window"]) == ("start", "window", {"width": width, "height": height, "scale": scale}), start
assert start["sound"] is None or isinstance(start["sound"], str), start
assert (file["event"], file["result_file"], block["event"]) == ("file", "ABE2.exp", "block"), (file, block)
assert (end["event"], end["status"], end["abort"], end["block"], end["row"]) == ("end", 130, "window closed", 1, 1), end
assert end["tick_late_ms_max"] >= 0 and end["delay_late_ms_max"] >= 0, end
print("window's timing health: tick late by %d ms at most, delay by %d ms" % (end["tick_late_ms_max"], end["delay_late_ms_max"]))
PY

# The close sent with the release, in one flush of one X client, so that one poll takes both: the
# answer is taken and written before the run stops.
rm -f ./*.exp digisum.log
start_digisum
type_registration ABE 30 1 2
wait_lines 2
sleep 0.5
point_at 330 292
python3 "$(dirname "$0")/close_window.py" "$window" 0   # 7 + 9: 6
finished 130
[ "$(wc -l < ABE2.exp)" = 3 ] && [[ "$(sed -n 3p ABE2.exp | tr -d '\r')" =~ ^"E: 1 166 " ]] ||
  fail "the close with the release lost the answer: $(tr -d '\r' < ABE2.exp | tr '\n' '|')"

# Destroyed by another X client (no close asked): status 130, one line of digisum's, the log's end.
rm -f ./*.exp digisum.log
start_digisum
type_registration ABE 30 1 2
wait_lines 2
xdotool windowclose "$window"
finished 130
[ "$(data_line_dropped < stderr.txt)" = "digisum: the window was destroyed by another program: the run is aborted" ] ||
  fail "the window destroyed: stderr '$(cat stderr.txt)'"
tail -n 1 digisum.log | grep -q '"event":"end".*"status":130,"abort":"window closed"' ||
  fail "the window destroyed: the log's end $(tail -n 1 digisum.log)"
[ "$(wc -l < ABE2.exp)" = 2 ] || fail "the window destroyed: $(cat ABE2.exp)"
