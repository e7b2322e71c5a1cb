# The numbered backup where the file system refuses renameat2 (a preloaded shim makes it fail with
# EINVAL), and twenty runs racing for one name in one folder, with and without renameat2: every
# run ends normally, and its own file stands whole at the name or under a numbered backup.
source "$(dirname "$0")/lib.sh"
NO_RENAME2=$5
cp "$DATA/panels.ptn" .
printf '1 2\r\n34\r\n1 2\r\n34\r\n1 2\r\n34\r\n' > DIGISUM.NUM  # a row of one pair a block

# A whole run of attempt 2 (no pages) at the clock's date DAY (2026-12-DAY): one answer a row.
whole_run() {
  echo "clock 2026-12-$1 10:00:00"
  register TANAKA 21 1 2
  echo "until $(row_label 1)"; echo "click 330 292"
  echo "until 練習はこれで終わりです。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "click 330 292"
  echo "until 後半を始めます。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "click 330 292"
  echo "until ご協力ありがとうございました。"
}
for day in $(seq 10 29); do whole_run "$day" > "run$day.script"; done
run_digisum 0 --script run10.script
tail -n +2 TAN2.exp > records.txt  # what follows the header in every run's file
rm TAN2.exp

# The day of the run whose whole file FILE is; fails unless it is one.
day_of() {
  local head
  head=$(head -n 1 "$1")
  [[ "$head" =~ ^H:Digisum\ Test,[A-Z][a-z][a-z]\ Dec\ ([0-9][0-9])\ 10:00:0[0-9]\ 2026,TANAKA,21,1,TAN2\.exp$'\r'$ ]] ||
    fail "$1: not a whole result file of a run: '$head'"
  tail -n +2 "$1" | cmp -s - records.txt || fail "$1: its records are not whole"
  echo "${BASH_REMATCH[1]}"
}

# --- One run after another without renameat2: each earlier file is kept as the next backup.
export NO_RENAME2_LOG=$work/refused.log
for day in 10 11 12; do
  LD_PRELOAD=$NO_RENAME2 run_digisum 0 --script "run$day.script"
done
[ "$(wc -l < refused.log)" = 2 ] || fail "renameat2 was not refused twice: the shim is not in force"
for pair in TAN2.exp.~1~:10 TAN2.exp.~2~:11 TAN2.exp:12; do
  [ "$(day_of "${pair%:*}")" = "${pair#*:}" ] || fail "${pair%:*} is not the run of day ${pair#*:}"
done
# An earlier file that is a symbolic link is kept as the link itself; its target is not touched.
rm TAN2.exp*
echo "not to be touched" > outside.txt
ln -s outside.txt TAN2.exp
LD_PRELOAD=$NO_RENAME2 run_digisum 0 --script run10.script
[ "$(readlink TAN2.exp.~1~)" = outside.txt ] && [ "$(cat outside.txt)" = "not to be touched" ] ||
  fail "without renameat2, the earlier link was not kept as it was"
[ "$(day_of TAN2.exp)" = 10 ] || fail "without renameat2, TAN2.exp is not the new run's"
rm TAN2.exp* outside.txt refused.log

# --- Twenty runs started together, twice with renameat2 and twice without: each ends with 0 and
# the folder holds the twenty files whole, one for each run, and nothing else.
race() {
  local preload=$1 pids=() day status
  rm -f TAN2.exp*
  for day in $(seq 10 29); do
    LD_PRELOAD=$preload "$DIGISUM" --script "run$day.script" 2>"race$day.err" &
    pids+=($!)
  done
  for day in $(seq 10 29); do
    status=0
    wait "${pids[day - 10]}" || status=$?
    [ "$status" = 0 ] || { cat "race$day.err" >&2; fail "racing run of day $day (${preload:-renameat2}): status $status"; }
  done
  local days
  days=$(for f in TAN2.exp*; do day_of "$f"; done | sort | tr '\n' ' ')
  [ "$days" = "$(seq 10 29 | tr '\n' ' ')" ] || fail "racing runs (${preload:-renameat2}): the files are of the days $days"
  [ -z "$(ls -A | grep -vxE 'DIGISUM\.NUM|panels\.ptn|records\.txt|run[0-9]+\.script|race[0-9]+\.err|refused\.log|digisum\.log|stderr\.txt|TAN2\.exp(\.~[0-9]+~)?')" ] ||
    fail "racing runs (${preload:-renameat2}) left $(ls -A)"
}
for round in 1 2; do race ""; race "$NO_RENAME2"; done
echo "backups without renameat2 kept; 80 racing runs, each with its own file whole"
