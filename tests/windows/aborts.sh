# Ctrl+C under wine (SIGINT to the process is Windows' console event there): the complete run is
# stopped at points spread over it while it polls; it ends with 130, no message, and its result
# file holds exactly the records written before: a prefix of the complete run's file.
source "$(dirname "$0")/../e2e/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .
source "$(dirname "$0")/../e2e/stops_lib.sh"
complete_reference_run

# After the point the pointer moves over the keys, a file written between moves (a FIFO, as
# aborts.sh has, would hold up the wine server itself): seconds of polling in which Ctrl+C lands.
yes $'move 280 350\nmove 305 325\ntext tail.txt' | head -n 30000 > moving.tail || true
last=${#points[@]}
for n in 1 2 4 10 60 95 $((last - 2)); do
  awk -v n="$n" '$1 == "point" { if (++seen == n) exit; next } /^sound / { next } { print }' full.script > stop.script
  { echo "text reached.txt"; cat moving.tail; } >> stop.script
  rm -f SUZ1.exp reached.txt digisum.log
  "$DIGISUM" --script stop.script 2>stderr.txt &
  run=$!
  until [ -e reached.txt ] || ! kill -0 "$run" 2>/dev/null; do :; done
  [ -e reached.txt ] || { cat stderr.txt >&2; fail "digisum ended before point $n"; }
  kill -INT "$run"
  status=0
  wait "$run" || status=$?
  [ "$status" = 130 ] || { cat stderr.txt >&2; fail "point $n: status $status after Ctrl+C"; }
  [ -z "$(data_line_dropped < stderr.txt)" ] || { cat stderr.txt >&2; fail "point $n: the run ended by itself, not by Ctrl+C"; }
  holds_records_of_point "$n"
  if [ "$n" = 1 ]; then  # at the start question, before the subject goes ahead: no log yet
    [ ! -e digisum.log ] || fail "point 1: a log before the start question's answer"
  else
    tail -n 1 digisum.log | grep -q '"event":"end".*"status":130,"abort":"Ctrl+C"' || fail "point $n: the log's end is not Ctrl+C's"
  fi
done
echo "7 Ctrl+C stops under wine: no record lost"
