#!/usr/bin/env bash
# Figure 2: latency from the hand, beside the peers and the limit, and the real binary's recorded
# times against the tick model. bench/run.sh runs it with DISPLAY on its own Xvfb and XVFB_PID the
# server's process (its processor counts into the moving-pointer figure).
#   bench/peers.sh BUILD
# The programs, each taking an answer's time at a release over a key and printing a CLOCK_MONOTONIC
# stamp: digisum's answer loop over the real pc98 layer (bench_answer_latency), a bare Xlib client
# (the limit), pygame with a clock.tick(60) loop and pyglet (Debian's python3-pygame and python3-pyglet).
# bench_hand presses and releases the button through XTEST and stamps each release just before it
# sends it. Three rounds, each in a shuffled order, of 100 releases a program with the hand still and
# 100 with the pointer moving at 1000 Hz; then, in another shuffled order, processor use over 10 s
# still and 10 s moving. A missed target prints MISS; only a measurement that cannot be made fails.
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
rounds=${BENCH_ROUNDS:-3} releases=${BENCH_RELEASES:-100}  # fewer only to try the script out

window_of() { case $1 in digisum) echo digisum ;; *) echo "peer-$1" ;; esac; }
command_of() {
  case $1 in
    digisum) echo "$build/bench_answer_latency" ;;
    xlib) echo "$build/bench_peer_xlib" ;;
    pygame) echo "$python $top/bench/peer_pygame.py" ;;
    pyglet) echo "$python $top/bench/peer_pyglet.py" ;;
  esac
}
# digisum's click sound holds its loop for 170 ms after an answer, so its presses come 200 ms apart;
# the peers play their tone without waiting and get 60 ms, which keeps the whole run short.
gap_of() { case $1 in digisum) echo 200 ;; *) echo 60 ;; esac; }
shuffled() { printf '%s\n' "${programs[@]}" | shuf; }

start_program() {
  local command
  read -ra command <<<"$(command_of "$1")"
  "${command[@]}" >"$1.stamps" 2>>"$1.err" &
  program_pid=$!
}
stop_program() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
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
  local p window gap command
  for p in $(shuffled); do
    window=$(window_of "$p") gap=$(gap_of "$p")
    read -ra command <<<"$(command_of "$p")"
    "$build/bench_first_frame" --once "$window" "${command[@]}" >>"$p.first" 2>>"$p.err" ||
      fail "$p: no first frame ($(tail -n 1 "$p.err"))"
    start_program "$p"
    for hand in still moving; do
      "$build/bench_hand" clicks "$window" "$releases" "$gap" "$hand" hand.stamps 2>>"$p.err" ||
        fail "$p: bench_hand: $(tail -n 1 "$p.err")"
      sleep 0.3  # the last answer's stamp
      pair hand.stamps "$p.stamps" "$p.$hand" "$p.lost"
      [ "$p" != digisum ] || pair hand.stamps "$p.stamps" "$p.$hand.sdl" /dev/null 2
    done
    high_water_kb "$program_pid" >>"$p.memory"
    stop_program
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
    stop_program
  done
}

# --- the real binary's recorded times against the tick model -----------------------------------
# digisum itself, attempt 2 (straight to the practice), a sheet of rows of 100 digits. bench_hand
# types the last Enter of the registration, watches for the row's first frame, then clicks 60
# answers at the schedule it stamps (see bench/README.md, "The recorded times against the model").
recorded_times() {
  mkdir records
  cp panels.ptn records/
  local digits
  digits=$(awk 'BEGIN { srand(18); for (i = 0; i < 100; i++) printf "%d", int(rand() * 10) }')
  printf '1 100\r\n%s\r\n1 100\r\n%s\r\n1 100\r\n%s\r\n' "$digits" "$digits" "$digits" >records/DIGISUM.NUM
  (cd records && exec "$build/digisum" 2>stderr.txt) &
  program_pid=$!
  "$build/bench_hand" move digisum 0 2>>records/stderr.txt || fail "no digisum window"
  local geometry
  geometry=$(xdotool search --onlyvisible --name '^digisum$' getwindowgeometry --shell | head -n 3)
  eval "$geometry"
  xdotool mousemove $((X + 20)) $((Y + 20))  # the keyboard follows the pointer without a window manager
  sleep 0.3
  xdotool type y
  xdotool type MODEL; xdotool key Return; xdotool type 30; xdotool key Return
  xdotool type 1; xdotool key Return; xdotool type 2
  sleep 0.5
  "$build/bench_hand" row digisum 60 row.stamps 2>>records/stderr.txt ||
    fail "bench_hand row: $(tail -n 1 records/stderr.txt)"
  sleep 0.5
  stop_program
  # The model. The first answer against the row's first frame, seen at S: the stopwatch started
  # before S and, the program drawing the row's text straight after it, less than 7.5 ms before,
  # so the first reading is 1 + floor((t - T0) / 10) for a T0 in (S - 7.5, S]. From there the model
  # follows the releases: the click sound's three delays raise three ticks and restart the ticks
  # 130 ms after the release, so each answer reads 16 + floor((gap - 130) / 10) more than the one before.
  tr -d '\r' <records/MOD2.exp | awk '/^E:/ { print substr($0, 9, 4) + 0 }' >row.records
  awk '
    function abs(x) { return x < 0 ? -x : x }
    function floor10(x) { return x >= 0 ? int(x / 10) : -int((-x + 9.999999) / 10) }
    NR == FNR { if (FNR == 1) seen = $1; else release[++n] = $1; next }
    { recorded[++m] = $1 }
    END {
      if (m != n) { printf "%d records for %d releases\n", m, n; exit }
      low = 1 + floor10(release[1] - seen); high = 1 + floor10(release[1] - seen + 7.5)
      model[1] = recorded[1] < low ? low : recorded[1] > high ? high : recorded[1]
      for (i = 2; i <= n; i++) model[i] = model[i - 1] + 16 + floor10(release[i] - release[i - 1] - 130)
      for (i = 1; i <= n; i++) d[i] = recorded[i] - model[i]
      # One late answer or late delay puts every later answer off by the same tick: the answers
      # where the difference changes are where it happened.
      off = 0; most = 0; which = ""
      for (i = 1; i <= n; i++) {
        if (d[i] != 0) off++
        if (d[i] != (i > 1 ? d[i - 1] : 0)) which = which sprintf(" %d (%+d)", i, d[i] - (i > 1 ? d[i - 1] : 0))
        if (abs(d[i]) > abs(most)) most = d[i]
      }
      printf "%d %d %+d%s\n", off, n, most, which
    }' row.stamps row.records >row.result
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
line() { printf '%-40s %-18s %-4s  %-9s %-9s %-9s %-9s %s\n' "$@"; }

latency_rows() {  # still|moving LETTERS
  local hand=$1 what letters=$2 i=0 label d l
  for what in median p90 p99 max; do
    label="2${letters:$i:1} latency, hand $hand: $what (ms)"
    d=$(stat_of "digisum.$hand" "$what") l=$(stat_of "xlib.$hand" "$what")
    case $what in
      median) line "$label" "<= 1.3 x limit" "$(verdict "$(ratio "$d" "$l")" 1.3001)" "$d" "$l" \
        "$(stat_of "pygame.$hand" "$what")" "$(stat_of "pyglet.$hand" "$what")" "$(ratio "$d" "$l")" ;;
      p99) line "$label" "<= 1.5 x limit" "$(verdict "$(ratio "$d" "$l")" 1.5001)" "$d" "$l" \
        "$(stat_of "pygame.$hand" "$what")" "$(stat_of "pyglet.$hand" "$what")" "$(ratio "$d" "$l")" ;;
      *) line "$label" "(no target)" "" "$d" "$l" \
        "$(stat_of "pygame.$hand" "$what")" "$(stat_of "pyglet.$hand" "$what")" "$(ratio "$d" "$l")" ;;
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

for _ in $(seq "$rounds"); do one_round; done
cpu_round
recorded_times

echo
echo "figure 2: from the hand, beside the peers, $((rounds * releases)) releases a program and hand (loaded: $(cut -d' ' -f1-3 /proc/loadavg))"
line "figure" "target" "" "digisum" "Xlib" "pygame" "pyglet" "digisum/limit"
latency_rows still abcd
latency_rows moving efgh
sdl_split() {  # still|moving: of digisum's latency, the part before SDL read the release
  printf '%-40s %-18s %-4s  %s\n' "   digisum, $1: until SDL read it" "(no target)" "" \
    "median $(stat_of "digisum.$1.sdl" median), p90 $(stat_of "digisum.$1.sdl" p90), p99 $(stat_of "digisum.$1.sdl" p99) ms: the rest is the front's and the answer loop's"
}
sdl_split still
sdl_split moving
figure_row "2i releases lost, of $((2 * rounds * releases))" "0" 1 lost_of
figure_row "2j CPU, hand still, 10 s (%)" "under 2 %" 2 cpu_of still
figure_row "2k CPU, pointer moving, 10 s (%)" "(no target)" - cpu_of moving
figure_row "2l CPU moving, with the X server (%)" "under 5 %" 5 cpu_with_x moving
figure_row "2m start to first drawn frame (ms)" "under 100 ms" 100 first_of
figure_row "2n peak memory, VmHWM (MiB)" "(no target)" - memory_of
read -r off answers most which <row.result || true
[[ "${most:-}" =~ ^[+-][0-9]+$ ]] || fail "recorded times: $(cat row.result)"
printf '%-40s %-18s %-4s  %s\n' "2o recorded times against the tick model" "0 ticks off" \
  "$( [ "$off" = 0 ] && echo pass || echo MISS)" \
  "$off of $answers answers off$( [ "$off" = 0 ] || echo ", the most by $most ticks; the difference changes at answers $which")"
