#!/usr/bin/env bash
# sumchart as the shell runs it, against what the disk and memory allow:
# outputs onto a full disk and onto an existing result file leave every file
# as it was; the summary of many files, one of 10,000 S records, stays within
# a memory limit; a file larger than any test writes is refused; running out
# of memory ends with 255 and one line.
#   limits.sh SUMCHART FIXTURES MEMORY-LIMITS(yes|no: no under the sanitizers)
set -u
sumchart=$1 fixtures=$2 memory_limits=$3
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cp "$fixtures/complete.exp" SUZ1.exp

# A failure: status 255, nothing on standard output, one line on stderr that begins so.
expect_failure() {  # CASE MESSAGE-PREFIX
  [ "$status" = 255 ] || fail "$1: status $status"
  [ -s out ] && fail "$1: $(wc -c <out) bytes on standard output"
  [ "$(wc -l <err)" = 1 ] || fail "$1: not one line on stderr: $(cat err)"
  grep -q "^$2" err || fail "$1: the message: $(cat err)"
}

# Only the files a case made stay in the folder: no temporary is left behind.
expect_folder() {  # CASE FILES...
  local listed; listed=$(ls -A | grep -v -x -e out -e err | sort | tr '\n' ' ')
  local wanted; wanted=$(printf '%s\n' "${@:2}" | sort | tr '\n' ' ')
  [ "$listed" = "$wanted" ] || fail "$1: the folder holds $listed, expected $wanted"
}

# --- outputs onto a full disk: the earlier files stay as they were ---------------------------
echo "an earlier picture" > prev.svg
echo "an earlier table" > prev.csv
echo "an earlier summary" > prev-all.csv
cp prev.svg prev.svg.orig; cp prev.csv prev.csv.orig; cp prev-all.csv prev-all.csv.orig
# 4 KiB: the picture of a complete file is about 20 KiB, the summary of 30 copies about 6 KiB.
full_disk() { (ulimit -f 4; trap '' XFSZ; exec "$sumchart" "$@") >out 2>err; }
for option in --plot --csv; do
  target=prev.svg; [ "$option" = --csv ] && target=prev.csv
  full_disk $option $target SUZ1; status=$?
  expect_failure "$option onto a full disk" "sumchart: cannot write $target: File too large"
  cmp -s $target $target.orig || fail "$option onto a full disk: the earlier $target changed"
done
full_disk --plot prev.svg --csv prev.csv SUZ1; status=$?
expect_failure "--plot and --csv onto a full disk" "sumchart: cannot write prev.svg: File too large"
full_disk --summary prev-all.csv $(for i in $(seq 30); do echo SUZ1; done); status=$?
expect_failure "--summary onto a full disk" "sumchart: cannot write prev-all.csv: File too large"
cmp -s prev-all.csv prev-all.csv.orig || fail "--summary onto a full disk: the earlier summary changed"
expect_folder "a full disk" SUZ1.exp prev.svg prev.csv prev-all.csv prev.svg.orig prev.csv.orig prev-all.csv.orig

# The same, with room: the earlier files are replaced whole, keeping their mode.
chmod 640 prev.svg
"$sumchart" --plot prev.svg --csv prev.csv SUZ1 >out 2>err || fail "with room: status $?: $(cat err)"
cmp -s out "$fixtures/complete.report" || fail "with room: the report differs"
head -c 5 prev.svg | grep -q '<?xml' || fail "with room: prev.svg is not the picture"
head -1 prev.csv | grep -q '^block,row,' || fail "with room: prev.csv is not the answer table"
[ "$(stat -c %a prev.svg)" = 640 ] || fail "with room: prev.svg's mode is $(stat -c %a prev.svg)"
rm -f prev.svg.orig prev.csv.orig prev-all.csv.orig
expect_folder "with room" SUZ1.exp prev.svg prev.csv prev-all.csv

# --- outputs onto another subject's result file (a typo) -------------------------------------
cp "$fixtures/worked_example.exp" OTHER1.exp
ln -s OTHER1.exp link.csv
for option in --csv --plot --summary; do
  for target in OTHER1.exp link.csv; do
    "$sumchart" $option $target SUZ1 >out 2>err; status=$?
    expect_failure "$option onto $target" "sumchart: $option $target would write over a result file"
    cmp -s OTHER1.exp "$fixtures/worked_example.exp" || fail "$option onto $target: OTHER1.exp changed"
  done
done
# One refused output writes none of the others.
"$sumchart" --plot new.svg --csv OTHER1.exp SUZ1 >out 2>err; status=$?
expect_failure "--plot beside a refused --csv" "sumchart: --csv OTHER1.exp would write over"
[ -e new.svg ] && fail "--plot beside a refused --csv: new.svg was written"
[ -L link.csv ] || fail "the link was replaced"
rm link.csv OTHER1.exp

# --- a file larger than any test writes ------------------------------------------------------
{ head -1 SUZ1.exp; } > HUGE1.exp
truncate -s 17M HUGE1.exp
"$sumchart" HUGE1 >out 2>err; status=$?
expect_failure "a 17 MB file" "sumchart: HUGE1.exp is larger than any result file (16 MB)"
"$sumchart" --summary huge.csv HUGE1 SUZ1 >out 2>err || fail "summary with a 17 MB file: status $?"
sed -n 2p huge.csv | grep -q '^HUGE1.exp,HUGE1.exp is larger than any result file' ||
  fail "summary with a 17 MB file: its line: $(sed -n 2p huge.csv | cut -c1-200)"
rm HUGE1.exp huge.csv

if [ "$memory_limits" = yes ]; then
  # --- the summary in bounded memory ---------------------------------------------------------
  { head -1 SUZ1.exp; for i in $(seq 10000); do printf 'S:15, 81\r\n'; done; } > MANY1.exp
  names=(MANY1); for i in $(seq 1000); do names+=(SUZ1); done
  (ulimit -v 65536; exec "$sumchart" --summary all.csv "${names[@]}") >out 2>err; status=$?
  [ "$status" = 0 ] || fail "summary under 64 MB: status $status: $(cat err)"
  [ "$(wc -l <all.csv)" = 1002 ] || fail "summary under 64 MB: $(wc -l <all.csv) lines"
  columns=$(awk -F, '{ print NF }' all.csv | sort -u | tr '\n' ' ')
  [ "$columns" = "55 " ] || fail "summary under 64 MB: lines of $columns columns, not 55"
  # further_blocks keeps column 32: later columns follow it.
  [ "$(sed -n 2p all.csv | cut -d, -f32)" = 9997 ] || fail "summary under 64 MB: further blocks: $(sed -n 2p all.csv | cut -c1-200)"
  (ulimit -v 65536; exec "$sumchart" MANY1) >out 2>err || fail "the report of MANY1 under 64 MB: status $?"

  # --- out of memory -------------------------------------------------------------------------
  # 15 MB of S records: 1.7 million ruler lines need far more than 64 MB.
  { head -1 SUZ1.exp; yes 'S: 1, 81' | head -n 1700000; } > BIG1.exp
  (ulimit -v 65536; exec "$sumchart" --plot big.svg BIG1) >out 2>err; status=$?
  expect_failure "out of memory" "sumchart: out of memory$"
  [ -e big.svg ] && fail "out of memory: a picture was written"
fi

[ "$failures" = 0 ] && echo "limits: every case passed"
exit $((failures > 0))
