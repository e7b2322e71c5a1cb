#!/usr/bin/env bash
# Figures 3c to 3e: what a moving pointer costs. The pointer travels over the keypad at 1000 Hz
# (a fast mouse's report rate) through XTEST while digisum's practice row waits for a click: the
# processor that digisum and the X server use, then the time from a release to the stopwatch
# reading with the hand still and with it moving.
#   bench/moving_pointer.sh BUILD        (run by bench/run.sh; on an X server of its own)
set -euo pipefail
build=$(cd "${1:?usage: bench/moving_pointer.sh BUILD}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
releases=${MOVING_POINTER_RELEASES:-300}

source "$top/bench/lib.sh"

row() { printf '%-46s %-30s %-4s  %s\n' "$@"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
share() {  # TICKS NANOSECONDS: the share of one core, in per cent
  awk -v t="$1" -v hz="$(getconf CLK_TCK)" -v ns="$2" 'BEGIN { printf "%.2f", t / hz * 1e11 / ns }'
}
# COMMAND...: runs it while the processor of digisum and of the X server is counted; sets
# digisum_share and server_share.
count_cpu() {
  local d0 x0 start
  d0=$(cpu_ticks "$digisum_pid") x0=$(cpu_ticks "$xvfb") start=$(date +%s%N)
  "$@"
  local ns=$(($(date +%s%N) - start))
  digisum_share=$(share $(($(cpu_ticks "$digisum_pid") - d0)) "$ns")
  server_share=$(share $(($(cpu_ticks "$xvfb") - x0)) "$ns")
}

x_server_start || fail "Xvfb did not start"
export SDL_AUDIODRIVER=dummy
# A sheet of one row of 4 digits a block; attempt 2 goes straight to the practice.
cp "$top/data/panels.ptn" .
printf '1 4\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM
"$build/digisum" 300 2>stderr.txt &
digisum_pid=$!
x_window_find || fail "no digisum window: $(cat stderr.txt)"
xdotool type y
xdotool type MOVE; xdotool key Return; xdotool type 30; xdotool key Return
xdotool type 1; xdotool key Return; xdotool type 2; xdotool key Return
for _ in $(seq 400); do [ "$(cat ./*.exp 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.05; done
[ "$(cat ./*.exp 2>/dev/null | wc -l)" -ge 2 ] || fail "the practice row did not begin"
sleep 1

count_cpu sleep 10
still_digisum=$digisum_share still_server=$server_share
# The keypad's box on the root window: keys 7 to 0, from the top-left corner of 7 to the bottom-right of 3.
read -r left top_y < <(x_point 273 262)
read -r right bottom < <(x_point 348 339)
count_cpu "$build/bench_moving_pointer" hand "$left" "$top_y" "$right" "$bottom" 10 > hand.txt
read -r moves rate < hand.txt
total=$(awk -v a="$digisum_share" -v b="$server_share" 'BEGIN { printf "%.2f", a + b }')
verdict=$(awk -v t="$total" 'BEGIN { print (t < 5 ? "pass" : "MISS") }')
row "3c CPU, pointer at 1000 Hz over the keypad" "under 5 % of a core, both" "$verdict" \
  "$total %: digisum $digisum_share %, X server $server_share % ($moves moves, $rate a second)"
row "   the same 10 s with the hand still" "(no target)" "" "digisum $still_digisum %, X server $still_server %"
# What the X server spends on the hand's 1000 motions a second by itself: the same 10 s with digisum
# stopped (its window stays under the pointer), the part of 3c that no program can save.
kill -STOP "$digisum_pid"
count_cpu "$build/bench_moving_pointer" hand "$left" "$top_y" "$right" "$bottom" 10 > /dev/null
kill -CONT "$digisum_pid"
row "   the same hand with digisum stopped" "(no target)" "" "X server $server_share %"
kill "$digisum_pid"
wait "$digisum_pid" 2>/dev/null || true
digisum_pid=""

"$build/bench_moving_pointer" latency "$releases" 2>latency.err || fail "bench_moving_pointer: $(cat latency.err)"
