# What the run is started with and what happens to its folder: closed standard descriptors, a
# stderr that nobody reads, and the result file's folder removed during the run.
source "$(dirname "$0")/lib.sh"
cp "$DATA/panels.ptn" .
printf '1 2\r\n34\r\n1 2\r\n34\r\n1 2\r\n34\r\n' > DIGISUM.NUM  # a row of one pair a block
{ echo "clock 2026-12-20 10:00:00"; register TANAKA 21 1 2; echo "until $(row_label 1)"; } > practice.script
printf 'H:Digisum Test,Sun Dec 20 10:00:00 2026,TANAKA,21,1,TAN2.exp\r\nS: 1,  2\r\n' > records.exp

# Closed stdout and stderr (and stdin): the run's message that the script has ended goes nowhere,
# not into the result file, which holds its records only.
for closed in '>&- 2>&-' '<&- >&- 2>&-' '2>&-'; do
  rm -f TAN2.exp
  status=0
  eval "\"\$DIGISUM\" --script practice.script $closed" || status=$?
  [ "$status" = 130 ] || fail "descriptors closed ($closed): status $status, expected 130"
  cmp -s TAN2.exp records.exp || fail "descriptors closed ($closed): the result file holds $(od -c TAN2.exp)"
done

# A stderr pipe whose reader has gone: the message is lost, the run ends as it would (130), not
# by SIGPIPE.
rm -f TAN2.exp
mkfifo gone.fifo
( exec 3<gone.fifo ) &  # opens the pipe's reading end and closes it at once
exec 4>gone.fifo
wait
status=0
"$DIGISUM" --script practice.script 2>&4 || status=$?
exec 4>&-
[ "$status" = 130 ] || fail "stderr pipe without a reader: status $status, expected 130"
cmp -s TAN2.exp records.exp || fail "stderr pipe without a reader: the result file is not whole"

# The folder removed while the run is held on a FIFO after the practice's first row began: the
# run goes to its end and says that its records are lost (3), instead of a normal end.
mkdir sub
cp DIGISUM.NUM panels.ptn sub/
mkfifo hold.fifo
{ cat practice.script; echo "text $work/hold.fifo"; echo "click 330 292"
  echo "until 練習はこれで終わりです。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "click 330 292"
  echo "until 後半を始めます。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "click 330 292"
  echo "until ご協力ありがとうございました。"; } > whole.script
(cd sub && exec "$DIGISUM" --script ../whole.script 2>"$work/stderr.txt") &
run=$!
for _ in $(seq 100); do [ -e sub/TAN2.exp ] && break; sleep 0.05; done
rm -rf sub
cat hold.fifo > /dev/null
status=0
wait "$run" || status=$?
[ "$status" = 3 ] || fail "folder removed: status $status, expected 3"
grep -qx "digisum: TAN2.exp was removed during the run, or its folder was: the records are lost" stderr.txt ||
  fail "folder removed: message '$(cat stderr.txt)'"
