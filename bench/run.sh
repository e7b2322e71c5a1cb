#!/usr/bin/env bash
# The benchmark suite: every figure with its target, measured on this machine in one run.
#   bench/run.sh BUILD        (scripts/setup.sh bench builds BUILD's bench_programs, then runs this)
# The SDL front runs under its own Xvfb (on a display that it finds free), with SDL's dummy audio
# driver except for the sound figures. Nothing here is a test: a missed target is printed as
# MISS and the run goes on; the exit status is 0 unless a measurement could not be made.
set -euo pipefail
build=$(cd "${1:?usage: bench/run.sh BUILD}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
digisum=$build/digisum sumchart=$build/sumchart

source "$top/bench/lib.sh"
cp "$top/data/DIGISUM.NUM" "$top/data/panels.ptn" .

row() { printf '%-46s %-30s %-4s  %s\n' "$@"; }
# The value of the shell's "a < b" for two decimals.
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
verdict() { if below "$1" "$2"; then echo pass; else echo MISS; fi; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# --- 6: the script front, a complete test in virtual time -------------------------------------
# The shape of the complete end-to-end run: registration, the three pages, the practice, two halves
# of 15 rows of the shipped sheet (three answers a row, the last a minute in), the five-minute rest.
row_label() {
  local fw=(０ １ ２ ３ ４ ５ ６ ７ ８ ９) n=$1
  if [ "$n" -lt 10 ]; then echo "${fw[$n]}　行目"; else echo "${fw[${n:0:1}]}${fw[${n:1:1}]}行目"; fi
}
script_row() {
  printf 'until %s\nwait 1500\nclick 330 292\nwait 2000\nclick 272 339\nwait 60000\nclick 272 339\n' "$(row_label "$1")"
}
complete_script() {
  printf 'clock 2026-12-20 10:00:00\nkey y\nkey SUZUKI\\r\nkey 34\\r\nkey 0\\r\nkey 1\\r\n'
  printf 'until 課題の説明\nclick 575 370\nuntil クリックする度に\nclick 575 370\n'
  printf 'until 練習は３行あります\nclick 575 370\n'
  for r in 1 2 3; do script_row "$r"; done
  printf 'until 練習はこれで終わりです。\nclick 575 370\n'
  for r in $(seq 15); do script_row "$r"; done
  printf 'until 休憩時間は残り\nuntil 後半を始めます。\nclick 575 370\n'
  for r in $(seq 15); do script_row "$r"; done
  printf 'until ご協力ありがとうございました。\nbeeps beeps.tsv\n'
}

script_front() {
  complete_script > complete.script
  local real=()
  for _ in 1 2 3 4 5; do
    rm -f SUZ1.exp* beeps.tsv
    local start end
    start=$(date +%s%N)
    "$digisum" --script complete.script 2>script.err || fail "the scripted run failed: $(cat script.err)"
    end=$(date +%s%N)
    real+=("$(((end - start) / 1000))")
  done
  # The last beeper switch ends the last row's time-up beep; the closing pause, tick_delay(120),
  # follows at once and lasts 1190 ms.
  local virtual_ms=$(($(tail -n 1 beeps.tsv | cut -f1) + 1190))
  local real_us ratio
  real_us=$(printf '%s\n' "${real[@]}" | median)
  ratio=$(awk -v v="$virtual_ms" -v u="$real_us" 'BEGIN { printf "%.0f", v * 1000 / u }')
  row "6  script front: a complete run" "under 1 s real" "$(verdict "$real_us" 1000000)" \
    "$(awk -v v="$virtual_ms" -v u="$real_us" -v r="$ratio" \
      'BEGIN { printf "median %.0f ms of 5 for %.1f virtual min: %s x real time", u / 1000, v / 60000, r }')"
}

# --- 7: sumchart against cat on 1,000 complete result files ----------------------------------
# Variants of the complete run's file: each its own name, and answers and times moved a little.
sumchart_against_cat() {
  mkdir results
  awk -v files=1000 '
    { line[NR] = $0 }
    END {
      for (f = 1; f <= files; f++) {
        name = sprintf("results/R%04d.exp", f)
        for (i = 1; i <= NR; i++) {
          text = line[i]
          if (i == 1) sub(/SUZ1\.exp/, sprintf("R%04d.exp", f), text)
          if (text ~ /^E:/) {
            answer = (substr(text, 8, 1) + ((f + i) % 3 == 0)) % 10
            time = substr(text, 9, 4) + f % 7
            text = substr(text, 1, 7) answer sprintf("%4d", time) substr(text, 13)
          }
          print text > name
        }
        close(name)
      }
    }' "$top/tests/e2e/expected/complete.exp"
  "$sumchart" results/R0001.exp >/dev/null || fail "sumchart cannot read the generated files"
  local cat_times=() sumchart_times=()
  for _ in 1 2 3; do
    local start
    start=$(date +%s%N)
    for f in results/*.exp; do cat "$f"; done >/dev/null
    cat_times+=("$((($(date +%s%N) - start) / 1000))")
    start=$(date +%s%N)
    for f in results/*.exp; do "$sumchart" "$f"; done >/dev/null
    sumchart_times+=("$((($(date +%s%N) - start) / 1000))")
  done
  local cat_us sumchart_us ratio
  cat_us=$(printf '%s\n' "${cat_times[@]}" | median)
  sumchart_us=$(printf '%s\n' "${sumchart_times[@]}" | median)
  ratio=$(awk -v s="$sumchart_us" -v c="$cat_us" 'BEGIN { printf "%.2f", s / c }')
  row "7  sumchart / cat, 1000 files, one run each" "under 5" "$(verdict "$ratio" 5)" \
    "$(awk -v s="$sumchart_us" -v c="$cat_us" -v r="$ratio" \
      'BEGIN { printf "%s: sumchart %.0f ms, cat %.0f ms (medians of 3)", r, s / 1000, c / 1000 }')"
}

# --- 3: CPU while the subject thinks, the SDL front under Xvfb -------------------------------
# A sheet of one row of 4 digits a block and a row limit of 3 s bring the rest in seconds.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
cpu_share() {  # PID SECONDS: the share of one core used over SECONDS, in per cent
  local before after start end
  before=$(cpu_ticks "$1")
  start=$(date +%s%N)
  sleep "$2"
  after=$(cpu_ticks "$1")
  end=$(date +%s%N)
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v ns=$((end - start)) \
    'BEGIN { printf "%.2f", t / hz * 1e11 / ns }'
}
wait_lines() {  # until the result file has N lines
  for _ in $(seq 400); do [ "$(cat cpu/*.exp 2>/dev/null | wc -l)" -ge "$1" ] && return; sleep 0.05; done
  fail "the result file did not reach $1 lines"
}
click_at() {  # a click at pixel (X, Y) of the program's screen
  xdotool mousemove $(x_point "$1" "$2")
  sleep 0.15
  xdotool click 1
  sleep 0.6
}

cpu_while_thinking() {
  mkdir cpu
  cp panels.ptn cpu/
  printf '1 4\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > cpu/DIGISUM.NUM
  (cd cpu && exec env SDL_AUDIODRIVER=dummy "$digisum" 300 2>stderr.txt) &
  digisum_pid=$!
  x_window_find || fail "no digisum window"
  # Attempt 2 goes straight to the practice.
  xdotool type y
  xdotool type THINK; xdotool key Return; xdotool type 30; xdotool key Return
  xdotool type 1; xdotool key Return; xdotool type 2; xdotool key Return
  wait_lines 2
  sleep 1
  local row_share rest_share
  row_share=$(cpu_share "$digisum_pid" 10)
  click_at 330 292  # past the row's limit: this answer ends the practice
  wait_lines 3
  sleep 1.2
  click_at 575 370
  wait_lines 4
  sleep 3.2
  click_at 330 292  # and this one the first half
  wait_lines 5
  sleep 2
  rest_share=$(cpu_share "$digisum_pid" 10)
  high_water_after_rest=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$digisum_pid/status")
  kill "$digisum_pid"
  wait "$digisum_pid" 2>/dev/null || true
  digisum_pid=""
  row "3a CPU while a row waits for a click (10 s)" "under 2 % of a core" "$(verdict "$row_share" 2)" "$row_share %"
  row "3b CPU during the rest countdown (10 s)" "under 2 % of a core" "$(verdict "$rest_share" 2)" "$rest_share %"
}

# --- 5d: start-up on two loaded cores ---------------------------------------------------------
# A lab's slower machine: digisum and nothing else of the run on two of this run's processors, each
# kept busy by a spinning process; the watching X client on the others (one is the same if only two).
loaded_start() {
  local cores watcher spin=() times=() t
  cores=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(",".join(map(str, c[:2])))')
  watcher=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(",".join(map(str, c[2:] or c)))')
  for core in ${cores//,/ }; do
    taskset -c "$core" sh -c 'while :; do :; done' &
    spin+=($!)
  done
  for _ in 1 2 3 4 5 6 7; do
    t=$(cd cpu && taskset -c "$watcher" "$build/bench_first_frame" --once digisum taskset -c "$cores" "$digisum" 2>>../first_frame.err) ||
      { kill "${spin[@]}"; fail "bench_first_frame on loaded cores: $(tail -n 1 first_frame.err)"; }
    times+=("$t")
  done
  kill "${spin[@]}"
  wait "${spin[@]}" 2>/dev/null || true
  local median fastest slowest
  median=$(printf '%s\n' "${times[@]}" | median)
  fastest=$(printf '%s\n' "${times[@]}" | sort -n | head -n 1)
  slowest=$(printf '%s\n' "${times[@]}" | sort -n | tail -n 1)
  row "5d the same on 2 cores, each loaded" "under 100 ms" "$(verdict "$median" 100)" \
    "median $median ms of 7 ($fastest to $slowest), on processors $cores beside a spinning process each"
}

# --- the run -----------------------------------------------------------------------------------
echo "digisum benchmarks: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
row "figure" "target" "" "measured"
x_server_start || fail "Xvfb did not start"
export SDL_AUDIODRIVER=dummy
"$build/bench_stopwatch" 2>stopwatch.err || fail "bench_stopwatch: $(cat stopwatch.err)"
"$build/bench_record_write" 2>record.err || fail "bench_record_write: $(cat record.err)"
cpu_while_thinking
bash "$top/bench/moving_pointer.sh" "$build" || fail "bench/moving_pointer.sh failed"
"$build/bench_sound" "$work/sound.raw" 2>sound.err || fail "bench_sound: $(cat sound.err)"
(cd cpu && "$build/bench_first_frame" "$digisum") 2>first_frame.err || fail "bench_first_frame: $(cat first_frame.err)"
loaded_start
row "5c memory high-water mark after the rest" "(no target)" "" "VmHWM $high_water_after_rest MiB"
script_front
sumchart_against_cat
# Figure 2, its own table: latency from the hand beside the peers, and the recorded times.
XVFB_PID=$xvfb bash "$top/bench/peers.sh" "$build"
# The study server's table: a thousand subjects and slow clients, beside the retired receive.py.
python3 "$top/bench/server_figures.py" "$build/digisum-server"
