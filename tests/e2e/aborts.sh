# Runs that end early lose nothing: the complete run is stopped at points spread over all of it,
# killed outright or asked to stop by SIGTERM or SIGINT, or cut short by a result file that cannot
# grow; its result file must then hold exactly the records written before the end: a prefix of the
# complete run's file, in whole records.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .

source "$(dirname "$0")/stops_lib.sh"
complete_reference_run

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
