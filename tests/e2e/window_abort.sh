# The real SDL window under Xvfb: "y" then Enter at the start question leaves the Enter out of the
# name field; the window closed 0.1 s after a button's release, inside that answer's click sound,
# ends the run with status 130 and the answer in the result file.
source "$(dirname "$0")/lib.sh"
cp "$DATA/panels.ptn" .
printf '1 4\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM

Xvfb -displayfd 5 -screen 0 1280x1024x24 -noreset 5>display.txt 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
export DISPLAY=":$(cat display.txt)" SDL_AUDIODRIVER=dummy

"$DIGISUM" 2>stderr.txt &
digisum=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^digisum$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no digisum window"
eval "$(xdotool getwindowgeometry --shell "$window")"
scale=$((WIDTH / 640))
left=$((X + (WIDTH - 640 * scale) / 2))
top=$((Y + (HEIGHT - 400 * scale) / 2))
xdotool mousemove $((left + 10)) $((top + 10))  # the keyboard follows the pointer without a window manager
sleep 0.3

wait_lines() {
  for _ in $(seq 200); do [ "$(wc -l < ABE2.exp 2>/dev/null || echo 0)" -ge "$1" ] && return; sleep 0.05; done
  fail "the result file did not reach $1 lines"
}
point_at() { xdotool mousemove $((left + $1 * scale + scale / 2)) $((top + $2 * scale + scale / 2)); sleep 0.15; }

# Attempt 2 goes straight to the practice: the header and the block record, then the row.
xdotool type y; xdotool key Return   # the Enter out of habit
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
status=0
wait "$digisum" || status=$?
[ "$status" = 130 ] || { cat stderr.txt >&2; fail "window closed in a click sound: status $status, expected 130"; }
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
