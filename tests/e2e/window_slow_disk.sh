# The real window under Xvfb on a slow disk (a preloaded shim makes each sync of a file take 300 ms):
# a quick second click, made while the first answer's record is being synced, still counts; and the
# window closed inside an answer's click sound, before that answer's sync, leaves it synced; an
# answer whose sync fails after its click sound is taken back and the run ends with 3.
source "$(dirname "$0")/lib.sh"
SLOW_SYNC=$5
source "$(dirname "$0")/window_lib.sh"
cp "$DATA/panels.ptn" .
printf '1 4\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM
export SLOW_SYNC_LOG="$work/syncs.txt"

# synced NAME: the size of NAME at its last sync, or -1.
synced() { awk -v name="/$1" 'substr($1, length($1) - length(name) + 1) == name { size = $2 } END { print size + 0 == size && size != "" ? size : -1 }' "$SLOW_SYNC_LOG" 2>/dev/null || echo -1; }
# wait_synced NAME N: until NAME has N lines and its last sync took in the whole file.
wait_synced() {
  for _ in $(seq 200); do
    [ "$(wc -l < "$1")" -ge "$2" ] && [ "$(synced "$1")" = "$(stat -c %s "$1")" ] && return
    sleep 0.05
  done
  fail "$1 was not synced whole at $2 lines: $(synced "$1") of $(stat -c %s "$1") bytes"
}

LD_PRELOAD=$SLOW_SYNC start_digisum 1000
type_registration SLOW 30 1 2                          # attempt 2: straight to the practice
wait_lines 2
wait_synced digisum.log 3                              # the block's line: the row comes next
sleep 0.5
xdotool mousemove $(x_point 330 292); sleep 0.15
xdotool click 1                                        # 7 + 9: 6
sleep 0.35                                             # after its click sound, inside its sync
xdotool click 1                                        # 9 + 4: 3, answered 6
wait_lines 4
wait_synced SLO2.exp 4
python3 "$(dirname "$0")/close_window.py" "$window" 0.1  # 4 + 6: 0, answered 6; closed in its click sound
finished 130
mapfile -t got < <(tr -d '\r' < SLO2.exp)
[[ "${#got[@]}" = 5 && "${got[2]}" =~ ^'E: 1 166 '\ *[0-9]+$ && "${got[3]}" =~ ^'E: 1 236 '\ *[0-9]+$ &&
  "${got[4]}" =~ ^'E: 1 306 '\ *[0-9]+$ ]] || fail "SLO2.exp: ${got[*]}"
[ "$(synced SLO2.exp)" = "$(stat -c %s SLO2.exp)" ] ||
  fail "the answer taken in the closed window's click sound was not synced: $(synced SLO2.exp) of $(stat -c %s SLO2.exp) bytes"

# The first answer's sync fails: status 3, its line, and the file back to its whole records before it.
rm -f ./*.exp
SLOW_SYNC_FAIL=3 LD_PRELOAD=$SLOW_SYNC start_digisum 1000  # the H record's, the S record's, the answer's
type_registration SLOW 30 1 2
wait_lines 2
wait_synced digisum.log 7                              # this run's block line
sleep 0.5
xdotool mousemove $(x_point 330 292); sleep 0.15
xdotool click 1
finished 3
[ "$(data_line_dropped < stderr.txt)" = "digisum: cannot write SLO2.exp: Input/output error" ] ||
  fail "a failed sync: stderr '$(cat stderr.txt)'"
mapfile -t got < <(tr -d '\r' < SLO2.exp)
[[ "${#got[@]}" = 2 && "${got[1]}" = 'S: 1,  4' && "$(tail -c 2 SLO2.exp | od -An -c | tr -d ' ')" = '\r\n' ]] ||
  fail "SLO2.exp after a failed sync: ${got[*]}"
