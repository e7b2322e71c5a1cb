#!/usr/bin/env bash
# sumchart's outputs and inputs among the things a shell and a shared folder hand it: standard
# output in a pipe or appended to, FIFOs, read-only files, a session log or a number sheet where a
# table should go, FIFOs and devices among the inputs, backups past ~9~, and stops while it writes.
#   hostile_outputs.sh SUMCHART FIXTURES
set -u
sumchart=$1 fixtures=$2
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cp "$fixtures/complete.exp" SUZ1.exp
"$sumchart" SUZ1 > report.txt
"$sumchart" --csv answers.csv SUZ1 > /dev/null
"$sumchart" --summary summary.csv SUZ1
# Every case ends by itself: a hang is a failure, not a stuck test.
bounded() { timeout -k 5 20 "$sumchart" "$@"; }

# --- Standard output and descriptors: written straight into, in their own mode --------------------
# The output check never reads its own stdout pipe, so the pipe's reader sees the end.
bytes=$(bounded --summary /dev/stdout SUZ1 | wc -c)
[ "$bytes" = "$(wc -c < summary.csv)" ] || fail "--summary /dev/stdout into a pipe: $bytes bytes"
bounded --summary - SUZ1 | cmp -s - summary.csv || fail "--summary - into a pipe"
bounded --summary /dev/fd/3 SUZ1 3> fd3.csv && cmp -s fd3.csv summary.csv || fail "--summary /dev/fd/3"
# An append stays an append.
echo "earlier lines" > all.csv
bounded --summary /dev/stdout SUZ1 >> all.csv
{ echo "earlier lines"; cat summary.csv; } | cmp -s - all.csv || fail "--summary /dev/stdout >> all.csv: $(head -2 all.csv)"
# The table, then the report, both in the file the shell made.
bounded --csv /dev/stdout SUZ1 > both.txt
cat answers.csv report.txt | cmp -s - both.txt || fail "--csv /dev/stdout > both.txt: $(wc -c < both.txt) bytes"
# A FIFO with its reader: written into, never read first.
mkfifo out.fifo
timeout -k 5 20 cat out.fifo > from-fifo.csv &
reader=$!
bounded --csv out.fifo SUZ1 > /dev/null || fail "--csv into a FIFO: status $?"
wait "$reader"
cmp -s from-fifo.csv answers.csv || fail "--csv into a FIFO: the reader got $(wc -c < from-fifo.csv) bytes"
bounded --csv /dev/null SUZ1 | cmp -s - report.txt || fail "--csv /dev/null"

# --- Regular files: replaced only when empty or of the same kind -----------------------------------
printf '<?xml version="1.0"?>\n<svg/>\n' > old.svg
printf '\x89PNG\r\n\x1a\nold' > old.png
printf '<?xml version="1.0"?>\n<svg/>\n' > svg-named.png
: > empty.csv
{ cat summary.csv; echo "an earlier line"; } > old-summary.csv
echo '{"event":"start"}' > digisum.log
cp "$fixtures/complete.exp" result-copy.exp
printf '1 4\r\n3456\r\n' > DIGISUM.NUM
echo "notes of the study" > notes.csv
cp answers.csv read-only.csv && chmod 444 read-only.csv
# OPTION FILE STATUS: what sumchart does with FILE there.
while read -r option file want; do
  before=$(md5sum < "$file")
  status=0
  if [ "$file" = read-only.csv ] && [ "$(id -u)" = 0 ]; then  # root writes anything, as the shell's > does
    chmod 777 . && chmod 644 SUZ1.exp && install -m 755 "$sumchart" ./sumchart-copy
    setpriv --reuid=65534 --regid=65534 --clear-groups timeout -k 5 20 ./sumchart-copy "$option" "$file" SUZ1 >out 2>err ||
      status=$?
    rm -f sumchart-copy
  else
    bounded "$option" "$file" SUZ1 >out 2>err || status=$?
  fi
  [ "$status" = "$want" ] || fail "$option $file: status $status, expected $want: $(cat err)"
  if [ "$want" = 255 ]; then
    [ "$(md5sum < "$file")" = "$before" ] || fail "$option $file: the file changed"
    [ -s out ] && fail "$option $file: something on standard output"
    [ "$(wc -l < err)" = 1 ] || fail "$option $file: not one line: $(cat err)"
  else
    [ "$(md5sum < "$file")" = "$before" ] && fail "$option $file: not replaced"
  fi
done <<'EOF'
--plot old.svg 0
--plot old.png 0
--plot svg-named.png 255
--csv empty.csv 0
--summary old-summary.csv 0
--summary digisum.log 255
--rows DIGISUM.NUM 255
--summary result-copy.exp 255
--csv notes.csv 255
--summary answers.csv 255
--csv read-only.csv 255
EOF
ls -A | grep -q '^\.' && fail "a temporary is left: $(ls -A | grep '^\.')"

# --- Inputs of a batch that are no regular files: their line says so, the others go on -------------
# (A folder among the names is a study's folder, read for its result files.)
mkfifo fifo.exp
ln -s /dev/zero zero.exp
status=0
bounded --summary batch.csv SUZ1 fifo.exp zero.exp SUZ1 2>err || status=$?
[ "$status" = 0 ] || fail "--summary over a FIFO and a device: status $status: $(cat err)"
[ "$(grep -c '^SUZ1.exp,,' batch.csv)" = 2 ] || fail "--summary over special files: $(cat batch.csv)"
grep -q '^fifo.exp,fifo.exp is not a regular file' batch.csv || fail "--summary: the FIFO's line: $(cat batch.csv)"
grep -q '^zero.exp,zero.exp is not a regular file' batch.csv || fail "--summary: the device's line: $(cat batch.csv)"
status=0
bounded --rows rows.csv SUZ1 fifo.exp 2>err || status=$?
[ "$status" = 1 ] && [ "$(wc -l < err)" = 1 ] && grep -q 'fifo.exp is not a regular file' err ||
  fail "--rows over a FIFO: status $status: $(cat err)"
# A FIFO as the session log beside the file: the report is printed as without a log.
mkdir fifo-log && cp SUZ1.exp fifo-log/ && mkfifo fifo-log/digisum.log
bounded fifo-log/SUZ1 | cmp -s - report.txt || fail "the report beside a FIFO digisum.log"
bounded --summary - fifo-log/SUZ1 > /dev/null || fail "--summary beside a FIFO digisum.log"
# The plain report of a pipe stays allowed.
cat SUZ1.exp | bounded /dev/stdin | cmp -s - report.txt || fail "the report of a pipe"

# --- Names: a file that is there is read as named; backups of every number -------------------------
for name in SUZ1.exp.~1~ SUZ1.exp.~10~ SUZ1.exp.~123~ TAN notes; do
  cp SUZ1.exp "$name"
  bounded "$name" | cmp -s - report.txt || fail "the report of $name"
done
bounded SUZ1.exp.~77~ 2>err >/dev/null
grep -qx 'sumchart: cannot open SUZ1.exp.~77~: No such file or directory' err || fail "a missing backup: $(cat err)"

# --- Stops while the outputs are written: the temporaries go, and the status is 130 ---------------
python3 - "$sumchart" <<'EOF' || fail "stops while writing"
import glob, signal, subprocess, sys, time
for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    # The answers of many files into a pipe that nobody reads: the table waits on it, complete.
    run = subprocess.Popen([sys.argv[1], "--rows", "stopped.csv", "--answers", "-"] + ["SUZ1.exp"] * 40,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while not glob.glob(".stopped.csv.*") and time.monotonic() < deadline:
        time.sleep(0.005)
    assert glob.glob(".stopped.csv.*"), "no temporary came"
    run.send_signal(sig)
    status = run.wait(20)
    run.stdout.close()
    assert status == 130, (sig, status)
    assert not glob.glob(".stopped.csv.*") and not glob.glob("stopped.csv"), (sig, glob.glob("*stopped*"))
EOF

[ "$failures" = 0 ] && echo "hostile outputs: every case passed"
exit $((failures > 0))
