# Runs that end early lose nothing: the complete run is stopped at points spread over all of it,
# killed outright or asked to stop by SIGTERM or SIGINT, or cut short by a result file that cannot
# grow; its result file must then hold exactly the records written before the end: a prefix of the
# complete run's file, in whole records.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .

# The complete run of complete_run.sh with a "point RECORDS ANSWERS" line wherever a stop can be
# placed: what the result file holds by then, counted here from the run's order, not read back.
records=0 answers=0
point() { echo "point $records $answers"; }
next_page() { echo "click 575 370"; }
# A "sound" line stands right after each answer's release, inside its click sound: the answer's
# record is already written there, before the sound's delays, in which an abort is taken.
answer() { echo "click $1 $2"; answers=$((answers + 1)) records=$((records + 1)); echo "sound $records $answers"; }
answer_row() {
  echo "until $(row_label "$1")"; point
  echo "wait 1500"; answer 330 292
  echo "wait 2000"; point; answer 272 339
  echo "wait 60000"; point; answer 272 339
}
full_run() {
  echo "clock 2026-12-20 10:00:00"
  echo "until それでもやりますか"; point
  printf 'key y\nkey SUZUKI\\r\nkey 34\\r\nkey 0\\r\n'
  echo "until 何回目ですか"; point
  echo "key 1\\r"; records=1                                        # the header record
  echo "until 課題の説明"; point; next_page
  echo "until クリックする度に"; point; next_page
  echo "until 練習は３行あります"; point; next_page; records=$((records + 1))  # the practice's block record
  for row in 1 2 3; do answer_row "$row"; done
  echo "until 練習はこれで終わりです。"; point; next_page; records=$((records + 1))
  for row in $(seq 15); do answer_row "$row"; done
  echo "until 休憩時間は残り"; point
  echo "wait 150000"; point                                        # in the middle of the rest
  echo "until 後半を始めます。"; point; next_page; records=$((records + 1))
  for row in $(seq 15); do answer_row "$row"; done
  echo "until ご協力ありがとうございました。"; point                     # the file is closed by now
}
full_run > full.script
grep -vE '^(point|sound) ' full.script > complete.script
run_digisum 0 --script complete.script
same SUZ1.exp complete.exp
mv SUZ1.exp reference.exp
mapfile -t points < <(grep '^point ' full.script)
mapfile -t sounds < <(grep '^sound ' full.script)

# The script up to point N (or to the Nth "sound" line with MARK sound), then "text reached.fifo"
# and TAIL. Once the reader of reached.fifo has it all, the run is at the point; TAIL decides what
# it does next. Sets `status`.
stop_at() {
  local n=$1 tail=$2 signal=$3 mark=${4:-point} run reader first
  awk -v n="$n" -v mark="$mark" '$1 == mark { if (++seen == n) exit; next } /^(point|sound) / { next } { print }' \
    full.script > stop.script
  { echo "text reached.fifo"; cat "$tail"; } >> stop.script
  rm -f SUZ1.exp reached.fifo blocked.fifo
  mkfifo reached.fifo blocked.fifo
  "$DIGISUM" --script stop.script 2>stderr.txt &
  run=$!
  cat reached.fifo >/dev/null &
  reader=$!
  wait -n -p first "$run" "$reader" || true
  [ "$first" = "$reader" ] || { kill "$reader"; cat stderr.txt >&2; fail "digisum ended before point $n"; }
  kill "-$signal" "$run"
  # A signal that asks the run to stop does not break its blocked write (system calls restart), so
  # the write is let through: the stop must then be taken at the next delay or poll.
  local release=""
  if [ "$signal" != KILL ] && grep -q blocked.fifo "$tail"; then
    cat blocked.fifo >/dev/null &
    release=$!
  fi
  status=0
  { wait "$run" || status=$?; } 2>/dev/null  # not the shell's notice of the killed job
  [ -z "$release" ] || kill "$release" 2>/dev/null || true
}

# The file holds the records counted for point N (or sound line N), nothing more or less, as the
# reference's prefix.
holds_records_of_point() {
  local n=$1 records answers
  if [ "${2:-point}" = sound ]; then read -r _ records answers <<< "${sounds[n - 1]}"
  else read -r _ records answers <<< "${points[n - 1]}"; fi
  if [ "$records" = 0 ]; then
    [ ! -e SUZ1.exp ] || fail "point $n: a result file before the registration ended"
    return
  fi
  head -n "$records" reference.exp | cmp -s - SUZ1.exp ||
    fail "point $n: the file is not the first $records records of the complete run"
  [ "$(grep -c '^E:' SUZ1.exp)" = "$answers" ] || fail "point $n: not $answers answer records"
}

# SIGKILL at every point: the run stays blocked on a FIFO nobody opens, so nothing more is
# written before the kill lands.
echo "text blocked.fifo" > blocked.tail
for n in $(seq ${#points[@]}); do
  stop_at "$n" blocked.tail KILL
  [ "$status" = 137 ] || fail "point $n: status $status after SIGKILL"
  holds_records_of_point "$n"
done

# SIGTERM and SIGINT in the middle of a row: the pointer moves over the keys for a long while,
# so the signal lands while the run polls; it ends with 130, no message, the file closed whole.
yes $'move 280 350\nmove 305 325' | head -n 100000 > moving.tail || true
for stop in TERM:10 INT:10 TERM:60 INT:95; do
  n=${stop#*:}
  stop_at "$n" moving.tail "${stop%:*}"
  [ "$status" = 130 ] || fail "point $n: status $status after SIG${stop%:*}"
  [ -z "$(data_line_dropped < stderr.txt)" ] || { cat stderr.txt >&2; fail "point $n: the run ended by itself, not by SIG${stop%:*}"; }
  holds_records_of_point "$n"
done

# Inside the click sound of answer K (the first of all, a row's first, one that ends a row, one that
# ends a block, the last of the run): SIGKILL, and SIGTERM, which the run takes in the sound's
# delay, both leave the file with K answers.
last=${#sounds[@]}
for k in 1 4 9 10 45 $((last - 1)) "$last"; do
  stop_at "$k" blocked.tail KILL sound
  [ "$status" = 137 ] || fail "click sound of answer $k: status $status after SIGKILL"
  holds_records_of_point "$k" sound
  stop_at "$k" blocked.tail TERM sound
  [ "$status" = 130 ] || fail "click sound of answer $k: status $status after SIGTERM"
  [ -z "$(data_line_dropped < stderr.txt)" ] || { cat stderr.txt >&2; fail "click sound of answer $k: the run ended by itself, not by SIGTERM"; }
  holds_records_of_point "$k" sound
done

# A file size limit (in KiB) that leaves no room for the header, or runs out in the first half:
# the failed write ends the run with status 3 and a message, and the file keeps the whole records
# that fit, never a part of the one that did not.
for limit in 0 1; do
  rm -f SUZ1.exp
  status=0
  message=$( (ulimit -f "$limit"; exec "$DIGISUM" --script complete.script 2>&1 >/dev/null) ) || status=$?
  # The session log cannot grow either; its one line is left aside here (session_log.sh tests it).
  message=$(data_line_dropped <<< "$message" | grep -v '^digisum: cannot write digisum.log: ' || true)
  [ "$status" = 3 ] || fail "limit ${limit} KiB: status $status, expected 3"
  [[ "$message" == "digisum: cannot write SUZ1.exp: File too large" ]] || fail "limit ${limit} KiB: message '$message'"
  fits=$(head -c $((limit * 1024)) reference.exp | tr -cd '\n' | wc -c)
  head -n "$fits" reference.exp | cmp -s - SUZ1.exp || fail "limit ${limit} KiB: not the $fits records that fit"
done
echo "${#points[@]} kills, 4 signals, 14 stops in click sounds, 2 size limits: no record lost"
