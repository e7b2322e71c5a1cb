#!/usr/bin/env bash
# Figures 3c to 3e: what a moving pointer costs. The pointer travels over the keypad at 1000 Hz
# (a fast mouse's report rate) through XTEST while digisum's practice row waits for a click: the
# processor that digisum and the X server use, then the time from a release to the stopwatch
# reading with the hand still and with it moving.
#   bench/moving_pointer.sh BUILD        (run by bench/run.sh; on an X server of its own)
set -euo pipefail
build=$(cd "${1:?usage: bench/moving_pointer.sh BUILD}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)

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
cp "$top/data/panels.ptn" .
# digisum started afresh in FOLDER with the sheet SHEET, the row limit LIMIT and its timing trace,
# registered (attempt 2 goes straight to the practice); back once the practice row waits for a click.
start_in_practice() {  # FOLDER SHEET LIMIT
  rm -rf "$1" && mkdir "$1" && cp panels.ptn "$1/"
  printf '%s' "$2" >"$1/DIGISUM.NUM"
  (cd "$1" && exec env DIGISUM_TRACE="$work/$1/trace.tsv" "$build/digisum" "$3" 2>stderr.txt) &
  digisum_pid=$!
  x_window_find || fail "no digisum window: $(cat "$1/stderr.txt")"
  xdotool type y
  xdotool type MOVE; xdotool key Return; xdotool type 30; xdotool key Return
  xdotool type 1; xdotool key Return; xdotool type 2; xdotool key Return
  for _ in $(seq 400); do [ "$(cat "$1"/*.exp 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.05; done
  [ "$(cat "$1"/*.exp 2>/dev/null | wc -l)" -ge 2 ] || fail "the practice row did not begin"
  sleep 1
}
# A sheet of one row of 4 digits a block.
printf -v sheet '1 4\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n'
start_in_practice cpu "$sheet" 300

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

# 3d and 3e: the hand's releases to the real digisum's readings of its stopwatch (its timing trace),
# in a practice row of 100 digits: the hand resting on key 5, then travelling from key to key at
# 1000 Hz without a stop, pressed and released on the way; 300 ms a click (the button down 20 ms),
# three runs of 90 releases each (a row takes 99 answers), alternated.
digits=$(awk 'BEGIN { srand(18); for (i = 0; i < 100; i++) printf "%d", int(rand() * 10) }')
printf -v sheet '1 100\r\n%s\r\n1 100\r\n%s\r\n1 100\r\n%s\r\n' "$digits" "$digits" "$digits"
latency_run() {  # still|travel
  start_in_practice run "$sheet" 6000  # 60 s: the row outlasts the hand's 27
  "$build/bench_hand" clicks digisum 90 300 "$1" hand.stamps 2>>run/stderr.txt || fail "bench_hand: $(cat run/stderr.txt)"
  kill "$digisum_pid"
  wait "$digisum_pid" 2>/dev/null || true
  digisum_pid=""
  # Each release with the first reading after it and before the next; a release without one is lost.
  awk -F'\t' 'NR == FNR { hand[++n] = $1; next } $1 == "answer" { taken[++m] = $2 }
    END {
      j = 1
      for (i = 1; i <= n; i++) {
        while (j <= m && taken[j] < hand[i]) j++
        if (j <= m && (i == n || taken[j] < hand[i + 1])) printf "%.4f\n", taken[j++] - hand[i]; else print "lost"
      }
    }' hand.stamps run/trace.tsv >>"latency.$1"
}
for _ in 1 2 3; do latency_run still; latency_run travel; done
figures() {  # FILE: median, p90, p99, max (nearest rank), and the releases lost
  grep -v lost "$1" | sort -g | awk -v lost="$(grep -c lost "$1" || true)" '{ v[NR] = $1 }
    function at(p) { r = int(p * NR + 0.999999); return v[r < 1 ? 1 : r > NR ? NR : r] }
    END { printf "%.3f %.3f %.3f %.3f %d %d\n", at(0.5), at(0.9), at(0.99), at(1), NR, lost }'
}
read -r s_median s_p90 s_p99 s_max s_n s_lost < <(figures latency.still)
read -r m_median m_p90 m_p99 m_max m_n m_lost < <(figures latency.travel)
row "3d release to stopwatch, hand still (XTEST)" "(the reference of 3e)" "pass" \
  "median $s_median, p90 $s_p90, p99 $s_p99, max $s_max ms ($s_n, $s_lost lost)"
row "3e release to stopwatch, pointer at 1000 Hz" "p99 under 1.5 x 3d's" \
  "$(awk -v a="$m_p99" -v b="$s_p99" 'BEGIN { print (a < 1.5 * b ? "pass" : "MISS") }')" \
  "median $m_median, p90 $m_p90, p99 $m_p99, max $m_max ms: p99 $(awk -v a="$m_p99" -v b="$s_p99" 'BEGIN { printf "%.2f", a / b }') x 3d's ($m_n, $m_lost lost)"
