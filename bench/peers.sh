#!/usr/bin/env bash
# Figure 2: latency from the hand, beside the peers and the limit, and the real binary's recorded
# times against the tick model. bench/run.sh runs it with DISPLAY on its own Xvfb and XVFB_PID the
# server's process (its processor counts into the moving-pointer figure).
#   bench/peers.sh BUILD
# The programs, each taking an answer's time at a release over a key: digisum itself, the binary a
# subject meets, in its window in a practice row, its times from its timing trace (DIGISUM_TRACE:
# the moment its stopwatch was read for each answer); a bare Xlib client (the limit), pygame with a
# clock.tick(60) loop and pyglet (Debian's python3-pygame and python3-pyglet), which print a
# CLOCK_MONOTONIC stamp as they take it. bench_hand presses and releases the button through XTEST and
# stamps each release just before it sends it, on one schedule for every program. Three rounds,
# each in a shuffled order, of 90 releases a program with the hand still and 90 with the pointer
# moving at 1000 Hz (a row of digisum takes 99 answers); then, in another shuffled order, processor
# use over 10 s still and 10 s moving. A missed target prints MISS; only a measurement that cannot
# be made fails.
set -euo pipefail
build=$(cd "${1:?usage: bench/peers.sh BUILD}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3  # Debian's, which has the two packages
export PYGAME_HIDE_SUPPORT_PROMPT=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cp "$top/data/panels.ptn" .

fail() { echo "bench: $*" >&2; exit 1; }
programs=(digisum xlib pygame pyglet)
rounds=${BENCH_ROUNDS:-3} releases=${BENCH_RELEASES:-90}  # fewer only to try the script out
# Every program's hand: the button down 20 ms, released 200 ms after the one before. digisum's click
# sound holds its answer loop 170 ms after each answer, and its record is synced after it; the peers
# play their tones without waiting, but get the same hand, so that each ratio compares one hand.
gap_ms=200

window_of() { case $1 in digisum) echo digisum ;; *) echo "peer-$1" ;; esac; }
command_of() {
  case $1 in
    digisum) echo "$build/digisum" ;;
    xlib) echo "$build/bench_peer_xlib" ;;
    pygame) echo "$python $top/bench/peer_pygame.py" ;;
    pyglet) echo "$python $top/bench/peer_pyglet.py" ;;
  esac
}
shuffled() { printf '%s\n' "${programs[@]}" | shuf; }

# A practice row of 100 digits (99 answers), in each block, for digisum's sessions.
digisum_sheet() {
  local digits
  digits=$(awk 'BEGIN { srand(18); for (i = 0; i < 100; i++) printf "%d", int(rand() * 10) }')
  printf '1 100\r\n%s\r\n1 100\r\n%s\r\n1 100\r\n%s\r\n' "$digits" "$digits" "$digits"
}
# digisum, started in the folder FOLDER (made new) with its trace, registered through the keyboard as a
# subject is (attempt 2 goes straight to the practice); with ENTER "no" the last Enter is left to the
# caller, else it returns once the row waits for its first answer.
start_digisum() {  # FOLDER [no]
  rm -rf "$1"
  mkdir "$1"
  cp panels.ptn "$1/"
  digisum_sheet >"$1/DIGISUM.NUM"
  (cd "$1" && exec env DIGISUM_TRACE="$work/$1/trace.tsv" "$build/digisum" 2>stderr.txt) &
  program_pid=$!
  "$build/bench_hand" move digisum 0 2>>"$1/stderr.txt" || fail "no digisum window: $(cat "$1/stderr.txt")"
  local X Y
  eval "$(xdotool search --onlyvisible --name '^digisum$' getwindowgeometry --shell | head -n 3)"
  xdotool mousemove $((X + 20)) $((Y + 20))  # the keyboard follows the pointer without a window manager
  sleep 0.3
  xdotool type y
  xdotool type BENCH; xdotool key Return; xdotool type 30; xdotool key Return
  xdotool type 1; xdotool key Return; xdotool type 2
  [ "${2:-}" = no ] && return
  xdotool key Return
  for _ in $(seq 200); do [ "$(cat "$1"/*.exp 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.05; done
  [ "$(cat "$1"/*.exp 2>/dev/null | wc -l)" -ge 2 ] || fail "digisum's practice row did not begin"
  sleep 1
}
start_program() {
  if [ "$1" = digisum ]; then
    start_digisum session
    return
  fi
  local command
  read -ra command <<<"$(command_of "$1")"
  "${command[@]}" >"$1.stamps" 2>>"$1.err" &
  program_pid=$!
}
# digisum's stamps, from the trace that it writes at its end: each answer's reading of the
# stopwatch, and when the window took the release from the display.
stop_program() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  [ "${1:-}" != digisum ] || awk -F'\t' '$1 == "answer" { print $2, $8 }' session/trace.tsv >digisum.stamps
}
high_water_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# Each release of HAND with the program's first stamp after it and before the next release: the
# latency in ms, a line each, onto OUT; a release that no stamp follows counts as lost. FIELD: which
# stamp of the program's lines (digisum's second is SDL's reading of the release).
pair() {  # HAND PROGRAM_STAMPS OUT LOST_FILE [FIELD]
  awk -v out="$3" -v lost_file="$4" -v field="${5:-1}" '
    NR == FNR { hand[++n] = $1; next }
    $1 ~ /^[0-9.]+$/ { taken[++m] = $field }
    END {
      j = 1; lost = 0
      for (i = 1; i <= n; i++) {
        next_release = i < n ? hand[i + 1] : hand[i] + 1e9
        while (j <= m && taken[j] < hand[i]) j++
        if (j <= m && taken[j] < next_release) { printf "%.4f\n", taken[j] - hand[i] >> out; j++ }
        else lost++
      }
      printf "%d\n", lost >> lost_file
    }' "$1" "$2"
}

one_round() {
  local p window command
  for p in $(shuffled); do
    window=$(window_of "$p")
    read -ra command <<<"$(command_of "$p")"
    (cd session 2>/dev/null || true; "$build/bench_first_frame" --once "$window" "${command[@]}") >>"$p.first" 2>>"$p.err" ||
      fail "$p: no first frame ($(tail -n 1 "$p.err"))"
    [ "$p" = digisum ] || start_program "$p"
    for hand in still moving; do
      [ "$p" != digisum ] || start_program digisum  # a row a hand: it takes 99 answers
      "$build/bench_hand" clicks "$window" "$releases" "$gap_ms" "$hand" hand.stamps 2>>"$p.err" ||
        fail "$p: bench_hand: $(tail -n 1 "$p.err")"
      sleep 0.3  # the last answer's stamp
      [ "$p" != digisum ] || { high_water_kb "$program_pid" >>"$p.memory"; stop_program digisum; }
      pair hand.stamps "$p.stamps" "$p.$hand" "$p.lost"
      pair hand.stamps "$p.stamps" "$p.$hand.round$round" /dev/null
      [ "$p" != digisum ] || pair hand.stamps "$p.stamps" "$p.$hand.seen" /dev/null 2
    done
    [ "$p" = digisum ] || { high_water_kb "$program_pid" >>"$p.memory"; stop_program "$p"; }
  done
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The share of a core that PID used, and the X server, over SECONDS: "program x_server" in per cent.
cpu_shares() {  # PID SECONDS
  local before x_before start after x_after end
  before=$(cpu_ticks "$1") x_before=$(cpu_ticks "${XVFB_PID:-$1}") start=$(date +%s%N)
  sleep "$2"
  after=$(cpu_ticks "$1") x_after=$(cpu_ticks "${XVFB_PID:-$1}") end=$(date +%s%N)
  awk -v t=$((after - before)) -v x=$((x_after - x_before)) -v hz="$(getconf CLK_TCK)" -v ns=$((end - start)) \
    'BEGIN { printf "%.2f %.2f\n", t / hz * 1e11 / ns, x / hz * 1e11 / ns }'
}

cpu_round() {
  local p window
  for p in $(shuffled); do
    window=$(window_of "$p")
    start_program "$p"
    "$build/bench_hand" move "$window" 0 2>>"$p.err" || fail "$p: no window"  # finds it, moves nothing
    sleep 1
    cpu_shares "$program_pid" 10 >"$p.cpu_still"
    "$build/bench_hand" move "$window" 10.5 2>>"$p.err" &
    local mover=$!
    sleep 0.25
    cpu_shares "$program_pid" 10 >"$p.cpu_moving"
    wait "$mover" || fail "$p: bench_hand move failed"
    stop_program "$p"
  done
}

# --- the real binary's recorded times against the tick model -----------------------------------
# digisum itself, attempt 2 (straight to the practice), a sheet of rows of 100 digits. bench_hand
# types the last Enter of the registration, watches for the row's first frame, then clicks 60
# answers at the schedule it stamps (see bench/README.md, "The recorded times against the model").
# Each answer is judged on its own against the tick model, from the hand's release and the moments
# that digisum's trace gives (the row's stopwatch start, the click sound's last delay, which restarts
# the ticks): ok, the recorded ticks are the release's; late, they are those of the moment the
# stopwatch was read, a tick past the release's (the release reached the program late); whole ms,
# they are what the program's own clock, which counts whole ms, gives for that moment; off, none of
# these: a fault of the recording. One line a run: ok late whole off, then the answers not ok.
recorded_run() {  # RUN
  start_digisum records no
  "$build/bench_hand" row digisum 60 row.stamps 2>>records/stderr.txt ||
    fail "bench_hand row: $(tail -n 1 records/stderr.txt)"
  sleep 0.3
  stop_program
  tr -d '\r' <records/BEN2.exp | awk '/^E:/ { print substr($0, 9, 4) + 0 }' >row.records
  [ "$(wc -l <row.records)" = 60 ] || fail "recorded times: $(wc -l <row.records) records for 60 releases"
  awk -F'\t' -v run="$1" '
    FILENAME ~ /row.stamps$/ { if (FNR > 1) release[FNR - 1] = $1; next }
    FILENAME ~ /row.records$/ { recorded[FNR] = $1; next }
    $1 == "row" && !origin[1] { origin[1] = $2; origin_ms[1] = $3 }
    $1 == "answer" { n++; read_at[n] = $2; read_ms[n] = $3; ons = 0 }
    # The click sound: on, off, on, off; its third switch starts its last delay.
    $1 == "tone" && $4 == "on" && n && ++ons == 2 { origin[n + 1] = $2; origin_ms[n + 1] = $3 }
    END {
      ok = late = whole = off = 0; which = ""
      for (i = 1; i <= n; i++) {
        base = i == 1 ? 1 : recorded[i - 1] + 16
        from_release = base + int((release[i] - origin[i]) / 10)
        from_read = base + int((read_at[i] - origin[i]) / 10)
        from_ms = base + int((read_ms[i] - origin_ms[i]) / 10)
        if (recorded[i] == from_release) { ok++; continue }
        if (recorded[i] == from_read) { late++; what = "late" }
        else if (recorded[i] == from_ms) { whole++; what = "whole ms" }
        else { off++; what = "off" }
        which = which sprintf(" %d (%s, %+d, read %.1f ms after the release)", i, what, recorded[i] - from_release, read_at[i] - release[i])
      }
      printf "%d %d %d %d %d%s\n", run, ok, late, whole, off, which
    }' row.stamps row.records records/trace.tsv >>row.result
}
recorded_times() {
  local run
  for run in 1 2 3 4 5; do recorded_run "$run"; done
}

# --- the table -----------------------------------------------------------------------------------
stat_of() {  # FILE WHAT: median, p90, p99 or max of the numbers in FILE (nearest rank)
  sort -g "$1" | awk -v what="$2" '
    { v[NR] = $1 }
    END {
      p = what == "median" ? 0.5 : what == "p90" ? 0.9 : what == "p99" ? 0.99 : 1
      r = int(p * NR + 0.999999); if (r < 1) r = 1; if (r > NR) r = NR
      printf "%.3f", v[r]
    }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b ? "pass" : "MISS") }'; }
line() { printf '%-40s %-18s %-4s  %-9s %-9s %-9s %-9s %-14s %s\n' "$@"; }
# The spread over the rounds: each round's figure for digisum, then for the limit.
by_round() {  # HAND WHAT
  local p r out=""
  for p in digisum xlib; do
    for r in $(seq "$rounds"); do out+="$(stat_of "$p.$1.round$r" "$2") "; done
    out+="| "
  done
  echo "${out% | }"
}

latency_rows() {  # still|moving LETTERS
  local hand=$1 what letters=$2 i=0 label d l
  for what in median p90 p99 max; do
    label="2${letters:$i:1} latency, hand $hand: $what (ms)"
    d=$(stat_of "digisum.$hand" "$what") l=$(stat_of "xlib.$hand" "$what")
    case $what in
      median) line "$label" "<= 1.3 x limit" "$(verdict "$(ratio "$d" "$l")" 1.3001)" "$d" "$l" \
        "$(stat_of "pygame.$hand" "$what")" "$(stat_of "pyglet.$hand" "$what")" "$(ratio "$d" "$l")" "$(by_round "$hand" "$what")" ;;
      p99) line "$label" "<= 1.5 x limit" "$(verdict "$(ratio "$d" "$l")" 1.5001)" "$d" "$l" \
        "$(stat_of "pygame.$hand" "$what")" "$(stat_of "pyglet.$hand" "$what")" "$(ratio "$d" "$l")" "$(by_round "$hand" "$what")" ;;
      *) line "$label" "(no target)" "" "$d" "$l" \
        "$(stat_of "pygame.$hand" "$what")" "$(stat_of "pyglet.$hand" "$what")" "$(ratio "$d" "$l")" "$(by_round "$hand" "$what")" ;;
    esac
    i=$((i + 1))
  done
}

each() {  # COMMAND ARGS...: COMMAND P ARGS for every program, in the table's order
  local p out=()
  for p in "${programs[@]}"; do out+=("$("$@" "$p")"); done
  printf '%s\n' "${out[@]}"
}
cpu_of() { cut -d' ' -f1 "$2.cpu_$1"; }
cpu_with_x() { awk '{ printf "%.2f", $1 + $2 }' "$2.cpu_$1"; }
first_of() { stat_of "$1.first" median; }
memory_of() { awk '$1 > m { m = $1 } END { printf "%.1f", m / 1024 }' "$1.memory"; }
lost_of() { awk '{ s += $1 } END { print s + 0 }' "$1.lost"; }

figure_row() {  # LABEL TARGET LIMIT VALUES_COMMAND...: a row of one value per program
  local label=$1 target=$2 limit=$3
  shift 3
  mapfile -t v < <(each "$@")
  local mark=""
  [ "$limit" = "-" ] || mark=$(verdict "${v[0]}" "$limit")
  line "$label" "$target" "$mark" "${v[0]}" "${v[1]}" "${v[2]}" "${v[3]}" "$(ratio "${v[0]}" "${v[1]}")"
}

for round in $(seq "$rounds"); do one_round; done
cpu_round
recorded_times

echo
echo "figure 2: from the hand, beside the peers, $((rounds * releases)) releases a program and hand (loaded: $(cut -d' ' -f1-3 /proc/loadavg))"
line "figure" "target" "" "digisum" "Xlib" "pygame" "pyglet" "digisum/limit" "by round: digisum | Xlib"
latency_rows still abcd
latency_rows moving efgh
seen_split() {  # still|moving: of digisum's latency, the part before its window took the release
  printf '%-40s %-18s %-4s  %s\n' "   digisum, $1: until the window took it" "(no target)" "" \
    "median $(stat_of "digisum.$1.seen" median), p90 $(stat_of "digisum.$1.seen" p90), p99 $(stat_of "digisum.$1.seen" p99) ms: the rest is the front's and the answer loop's"
}
seen_split still
seen_split moving
figure_row "2i releases lost, of $((2 * rounds * releases))" "0" 1 lost_of
figure_row "2j CPU, hand still, 10 s (%)" "under 2 %" 2 cpu_of still
figure_row "2k CPU, pointer moving, 10 s (%)" "(no target)" - cpu_of moving
figure_row "2l CPU moving, with the X server (%)" "under 5 %" 5 cpu_with_x moving
figure_row "2m start to first drawn frame (ms)" "under 100 ms" 100 first_of
figure_row "2n peak memory, VmHWM (MiB)" "(no target)" - memory_of
# Figure 2o over five runs: each answer against the model (see recorded_run).
awk '{ ok += $2; late += $3; whole += $4; off += $5; runs = runs sprintf(" %d/%d/%d/%d", $2, $3, $4, $5) }
  END { printf "%d %d %d %d%s\n", ok, late, whole, off, runs }' row.result >row.totals
read -r ok late whole off runs <row.totals
printf '%-40s %-18s %-4s  %s\n' "2o recorded times against the tick model" "0 off" \
  "$( [ "$off" = 0 ] && echo pass || echo MISS)" \
  "of $((ok + late + whole + off)) answers in 5 runs: $ok as the release gives, $late read a tick late, $whole by the whole ms, $off off (runs ok/late/ms/off:$runs)"
awk '$3 + $4 + $5 > 0 { sub(/^[0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ /, ""); print "   run " NR ", answer " $0 }' row.result
