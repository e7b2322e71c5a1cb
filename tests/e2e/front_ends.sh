# How the fronts end a run that is not finished: SIGHUP (the operator's terminal closed) aborts like
# SIGTERM, with status 130, the file whole and a line that says why; a folder given as the script is
# a usage error.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .

mkdir folder.script
run_digisum 64 --script folder.script
[ "$(data_line_dropped < stderr.txt)" = "digisum: cannot read the script folder.script: it is a folder" ] ||
  fail "a folder as the script: '$(cat stderr.txt)'"

# The run reaches the first page (the header written) and says so through ready.fifo; SIGHUP then
# lands while it waits to write reached.fifo (the write goes on), and it ends at its next poll.
{
  register HANGUP 30 1 1
  echo "until 課題の説明"
  echo "text ready.fifo"
  echo "text reached.fifo"
  printf 'move 280 350\nmove 305 325\n'
} > hangup.script
mkfifo ready.fifo reached.fifo
"$DIGISUM" --script hangup.script 2>stderr.txt &
run=$!
cat ready.fifo >/dev/null
kill -HUP "$run"
cat reached.fifo >/dev/null
status=0
wait "$run" || status=$?
[ "$status" = 130 ] || fail "SIGHUP: status $status, expected 130"
[ "$(data_line_dropped < stderr.txt)" = "digisum: the terminal hung up (SIGHUP): the run is aborted" ] ||
  fail "SIGHUP: stderr '$(cat stderr.txt)'"
grep -q $'^H:Digisum Test,.*,HANGUP,30,1,HAN1.exp\r$' HAN1.exp && [ "$(wc -l < HAN1.exp)" = 1 ] ||
  fail "SIGHUP: the file is not the header whole"
