# The timing trace (DIGISUM_TRACE): one answer line for each E record with its row, place, key and
# ticks, one tone line for each switch of the beeper with its time, block lines for the S records,
# and the monotonic clock never going back; written at the end of an aborted run too. A trace file
# that cannot be written stops the run before it starts.
source "$(dirname "$0")/lib.sh"
cp "$DATA/panels.ptn" .
printf '2 4\r\n7946\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM

# The first row of the practice whole (three answers), then one answer of the second, in which the
# run is aborted (the script's end): that answer must be in the trace all the same.
{
  register TRACE 21 1 2
  echo "until $(row_label 1)"
  echo "wait 1234"
  echo "click 330 292"
  echo "wait 547"
  echo "click 272 339"
  echo "wait 300"
  echo "click 330 266"
  echo "until $(row_label 2)"
  echo "wait 800"
  echo "click 330 266"
  echo "wait 400"
  echo "beeps beeps.tsv"
} > trace.script
DIGISUM_TRACE=trace.tsv run_digisum 130 --script trace.script
records=$(grep '^E:' TRA2.exp | tr -d '\r' | awk '{ print substr($0, 3, 2) + 0, substr($0, 5, 2) + 0, substr($0, 8, 1), substr($0, 9) + 0 }')
answers=$(awk -F'\t' '$1 == "answer" { print $4, $5, $6, $7 }' trace.tsv)
[ "$(echo "$records" | wc -l)" = 4 ] || fail "the run made $(echo "$records" | wc -l) answers, not 4"
[ "$answers" = "$records" ] || fail "the trace's answers are $(echo $answers), the records $(echo $records)"
blocks=$(grep '^S:' TRA2.exp | tr -d '\r' | awk '{ print substr($0, 3, 2) + 0, substr($0, 6) + 0 }')
[ "$(awk -F'\t' '$1 == "block" { print $4, $5 }' trace.tsv)" = "$blocks" ] || fail "the trace's blocks are not the S records"
[ "$(awk -F'\t' '$1 == "row" { print $4 }' trace.tsv | tr '\n' ' ')" = "1 2 " ] || fail "the trace's rows: $(grep '^row' trace.tsv)"
[ "$(awk -F'\t' '$1 == "tone" { print $3, $4 }' trace.tsv)" = "$(cut -f1,2 beeps.tsv | tr '\t' ' ')" ] ||
  fail "the trace's tones are not the beeper's switches"
# The first line says what the columns are; the clock, read once an event, never goes back.
head -n 1 trace.tsv | grep -q '^# digisum timing trace' || fail "the trace's first line: $(head -n 1 trace.tsv)"
awk -F'\t' 'NR > 1 { if ($2 + 0 < last || $2 !~ /^[0-9]+\.[0-9][0-9][0-9]$/) exit 1; last = $2 + 0 }' trace.tsv ||
  fail "the trace's monotonic times go back or are not ms with three decimals"

# A trace that cannot be written: status 1 before the start question, nothing else made.
rm -f TRA2.exp* digisum.log
DIGISUM_TRACE=no-folder/trace.tsv run_digisum 1 --script trace.script
grep -q 'cannot write the timing trace no-folder/trace.tsv' stderr.txt || fail "stderr: $(cat stderr.txt)"
[ ! -e TRA2.exp ] && [ ! -e digisum.log ] || fail "a run without its trace made files"
