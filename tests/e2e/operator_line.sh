# The operator's status line, seen through a pseudo-terminal (script(1)): each update rewrites
# one line in place (carriage return, the text, erase to the end of the line) at most four times
# a second of the program's clock, a summary line ends it, and nothing of it reaches the result
# file; with --quiet or without a terminal there is none.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .
export LC_ALL=C.UTF-8

# A whole run with rows of 1 s (limit 100): two answers in each practice row, one in the others.
{
  echo "clock 2026-12-20 10:00:00"
  register SUZUKI 34 0 1
  for page in 課題の説明 クリックする度に 練習は３行あります; do echo "until $page"; echo "wait 700"; echo "click 575 370"; done
  for row in 1 2 3; do
    echo "until $(row_label "$row")"; echo "wait 500"; echo "click 330 292"; echo "wait 700"; echo "click 272 339"
  done
  echo "until 練習はこれで終わりです。"; echo "click 575 370"
  for row in $(seq 15); do echo "until $(row_label "$row")"; echo "wait 1200"; echo "click 330 292"; done
  echo "until 後半を始めます。"; echo "click 575 370"
  for row in $(seq 15); do echo "until $(row_label "$row")"; echo "wait 1200"; echo "click 330 292"; done
  echo "until ご協力ありがとうございました。"
} > run.script

# on_terminal OUT COMMAND...: runs COMMAND with its standard streams on a pseudo-terminal 200
# columns wide, its output in OUT; sets `status`.
on_terminal() {
  local out=$1 command
  shift
  command=$(printf '%q ' "$@")
  status=0
  script -qfec "stty cols ${COLUMNS_WIDE:-200}; $command" /dev/null > "$out" || status=$?
}
# updates OUT: each rewrite of the status line as a line of its own.
updates() { tr -d '\n' < "$1" | sed 's/\x1b\[K/\n/g' | tr -d '\r' | grep '^digisum: ' || true; }

on_terminal tty.out "$DIGISUM" --script run.script 100
[ "$status" = 0 ] || { cat tty.out >&2; fail "run on a terminal: status $status"; }
mv SUZ1.exp tty.exp
updates tty.out > updates.txt
# Every rewrite is carriage return, text, erase: taken out, the data line and the summary are left.
[ "$(sed 's/\r[^\r\x1b]*\x1b\[K//g' tty.out | tr -d '\r')" = "digisum: number sheet DIGISUM.NUM, key images panels.ptn
digisum: 33 rows, 36 answers, 35 wrong, SUZ1.exp, status 0" ] || fail "not one line rewritten in place, then the summary"
# The stages in order, and the row's figures as they stood.
for stage in "question" "page 1 | SUZ1.exp" "page 2" "page 3" \
             "practice row 1 of 3 | answers 0, wrong 0 | 0:01 left | SUZ1.exp" \
             "practice row 1 of 3 | answers 1, wrong 0 | 0:00 left" "practice row 2 of 3 | answers 1, wrong 1 | 0:01 left" \
             "practice row 3 of 3" "end of practice" "first half row 1 of 15" "first half row 15 of 15" \
             "rest 5:00 | SUZ1.exp" "rest 4:59" "rest 0:00" "start of the second half" "second half row 1 of 15" \
             "second half row 15 of 15" "thanks | SUZ1.exp"; do
  line=$(grep -nF -m 1 "digisum: $stage" updates.txt | cut -d: -f1) || fail "no update '$stage' in order"
  [ -n "$line" ] || fail "no update '$stage'"
  sed -i "1,${line}d" updates.txt
done
updates tty.out | grep -c '^digisum: rest ' | grep -qx 301 || fail "the rest is not one update a second"

# The same run without a terminal: the same result file, and on stderr only the data line.
run_digisum 0 --script run.script 100
cmp -s SUZ1.exp tty.exp || fail "the result file differs with a terminal"
[ "$(wc -l < stderr.txt)" = 1 ] && ! grep -q $'\r' stderr.txt || fail "status line without a terminal: $(cat stderr.txt)"
rm SUZ1.exp
# --quiet on a terminal: the data line alone.
on_terminal quiet.out "$DIGISUM" --quiet --script run.script 100
[ "$status" = 0 ] && [ "$(tr -d '\r' < quiet.out)" = "digisum: number sheet DIGISUM.NUM, key images panels.ptn" ] ||
  fail "--quiet: $(cat quiet.out)"
rm SUZ1.exp

# Quick answers, one every 50 ms (with the click sounds, about 5 a second): the line is not rewritten
# for each, at most four times a second of the row's time, and the last count is shown.
{ register ONO 20 1 2; echo "until $(row_label 1)"
  for i in $(seq 40); do echo "click 330 292"; echo "wait 50"; done; echo "wait 500"; echo "move 300 300"; } > quick.script
on_terminal quick.out "$DIGISUM" --script quick.script
[ "$status" = 130 ] || fail "quick answers: status $status"
n=$(updates quick.out | grep -c 'practice row 1 of 3')
left=$(updates quick.out | grep 'practice row 1 of 3' | tail -n 1 | sed -E 's/.* 0:([0-9]+) left.*/\1/')
[ "$n" -lt 40 ] && [ "$n" -le $(( 4 * (60 - 10#$left + 1) )) ] || fail "quick answers: $n updates in $((60 - 10#$left)) s"
updates quick.out | grep 'practice row 1 of 3' | tail -n 1 | grep -q 'answers 40, wrong ' || fail "quick answers: last count not shown"
tr -d '\r' < quick.out | tail -n 1 | grep -q "digisum: 1 row, 40 answers, .* wrong, ONO2.exp, status 130" ||
  fail "abort summary: $(tail -c 200 quick.out)"

# A failure's message stands on a line of its own: the status line is wiped before it.
printf 'key y\nkey a/b\\r\nkey 1\\r\nkey 1\\r\nkey 1\\r\n' > slash.script
on_terminal slash.out "$DIGISUM" --script slash.script
[ "$status" = 3 ] || fail "slash: status $status"
grep -q $'\r\x1b\\[Kdigisum: the name "a/b" cannot make a result file name' slash.out || fail "failure not on its own line"
tr -d '\r' < slash.out | tail -n 1 | grep -qx "digisum: 0 rows, 0 answers, 0 wrong, no result file, status 3" ||
  fail "failure summary: $(tail -c 200 slash.out)"

# A narrow terminal: the line is cut to one column less than its width, so it never wraps.
COLUMNS_WIDE=40 on_terminal narrow.out "$DIGISUM" --script run.script 100
# (The data line before it and the summary after it are lines of their own, which may wrap.)
updates narrow.out | tail -n +2 | grep -v ', status [0-9]*$' | awk 'length > 39 { bad = 1 } END { exit bad }' ||
  fail "a status line wider than the terminal"

# A name that begins with an escape (ESC c resets a terminal): the terminal gets "?" for the
# escape byte, never the escape.
printf 'key y\nkey \033cA\\r\nkey 1\\r\nkey 1\\r\nkey 1\\r\nuntil 課題の説明\nmove 1 1\n' > escape.script
on_terminal escape.out "$DIGISUM" --script escape.script
[ "$status" = 130 ] || fail "escape name: status $status"
grep -aq ' ?cA1.exp, status 130' escape.out || fail "escape name: the file name not shown as ?cA1.exp"
! grep -aq $'\033c' escape.out || fail "escape name: an escape reached the terminal"

# An earlier file of the name kept as a backup: said in its own line and in the status line.
printf 'H:Digisum Test,Sun Dec 20 09:00:00 2026,KEEP,20,0,KEE1.exp\n' > KEE1.exp
printf 'key y\nkey KEEP\\r\nkey 1\\r\nkey 1\\r\nkey 1\\r\nuntil 課題の説明\nwait 700\nmove 1 1\n' > keep.script
on_terminal keep.out "$DIGISUM" --script keep.script
[ "$status" = 130 ] || fail "kept backup: status $status"
grep -aq $'\x1b\\[Kdigisum: an earlier KEE1.exp is kept as KEE1.exp.~1~\r' keep.out || fail "the backup not said: $(cat -v keep.out)"
updates keep.out | grep -q 'digisum: page 1 | KEE1.exp (earlier one kept as KEE1.exp.~1~)$' ||
  fail "the status line does not name the backup: $(updates keep.out)"
