#!/usr/bin/env bash
# A read error anywhere in a result file fails sumchart: nothing on standard
# output, one line on standard error, status 255; in the summary the file's
# line says why. The errors come from read_error_preload.c.
#   read_error.sh SUMCHART PRELOAD FIXTURES
set -u
sumchart=$1 preload=$2 fixtures=$3
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$fixtures/complete.exp" good.exp
cp "$fixtures/complete.exp" failing.exp
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The sanitizer runtime must come first in the list of libraries; the shim is only a test's.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
export SUMCHART_EIO_NAME=failing.exp

run() {  # AFTER ARGUMENTS...: sumchart with the file failing after AFTER bytes
  local after=$1; shift
  SUMCHART_EIO_AFTER=$after LD_PRELOAD=$preload "$sumchart" "$@" >out 2>err
}

# The shim passes the file through until its bytes are used up.
run 100000 failing.exp
status=$?
[ "$status" = 0 ] || fail "no error: status $status"
cmp -s out "$fixtures/complete.report" || fail "no error: the report differs"

size=$(stat -c %s good.exp)
# 0: at the header; 70: after the header; 2000: mid-record in the practice;
# size - 3: inside the last record.
for after in 0 70 2000 $((size - 3)); do
  run "$after" failing.exp
  status=$?
  [ "$status" = 255 ] || fail "error after $after bytes: status $status"
  [ -s out ] && fail "error after $after bytes: $(wc -c <out) bytes on standard output"
  [ "$(wc -l <err)" = 1 ] || fail "error after $after bytes: not one line on stderr: $(cat err)"
  grep -q '^sumchart: cannot read failing.exp: Input/output error$' err ||
    fail "error after $after bytes: the message: $(cat err)"
done

# Nor do the outputs of a failing file appear.
run 2000 --plot curve.svg --csv answers.csv failing.exp
[ $? = 255 ] || fail "with outputs: not status 255"
[ -e curve.svg ] || [ -e answers.csv ] && fail "with outputs: an output was written"

run 2000 --summary all.csv good.exp failing.exp
status=$?
[ "$status" = 0 ] || fail "summary: status $status: $(cat err)"
sed -n 2p all.csv | grep -q '^good.exp,,' || fail "summary: the good file's line: $(sed -n 2p all.csv)"
sed -n 3p all.csv | grep -q '^failing.exp,cannot read failing.exp: Input/output error,,' ||
  fail "summary: the failing file's line: $(sed -n 3p all.csv)"

[ "$failures" = 0 ] && echo "read errors: every case passed"
exit $((failures > 0))
