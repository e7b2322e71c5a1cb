# The start question, the four fields and the result file they name, through the built program.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .

# "n" at the question ends the run at once: status 0, no file.
printf 'text question.txt\nkey n\n' > no.script
run_digisum 0 --script no.script
same question.txt registration-question.txt
[ -z "$(ls ./*.exp 2>/dev/null)" ] || fail "a result file was made after n"

# The four answers, one field edited: the header record to the byte, then the practice's block record.
{
  echo "clock 1990-01-08 09:07:03"
  echo "key y"
  echo "key TANAKA\\r"
  echo "key 2x\\b\\b21\\r"          # x is dropped, backspace erases 2, the second one beeps
  echo "key 1\\r"
  echo "key 2"
  echo "text fields.txt"
  echo "key \\r"
} > yes.script
run_digisum 130 --script yes.script
same TAN2.exp registration-TAN2.exp
same fields.txt registration-fields.txt

# "y" and Enter typed together at the start question: the Enter is dropped with the keyboard's
# flush when the registration begins, so the four answers go to their own fields.
{
  echo "clock 1990-01-08 09:07:03"
  echo "key y\\r"
  echo "key TANAKA\\r"
  echo "key 21\\r"
  echo "key 1\\r"
  echo "key 2\\r"
} > enter.script
rm TAN2.exp
run_digisum 130 --script enter.script
same TAN2.exp registration-TAN2.exp

# The same name and attempt again: the earlier file is kept as a numbered backup.
run_digisum 130 --script yes.script
cmp -s TAN2.exp.~1~ "$EXPECTED/registration-TAN2.exp" || fail "the earlier TAN2.exp was not kept as TAN2.exp.~1~"
same TAN2.exp registration-TAN2.exp

# A name that a file system would read as a folder makes no file: status 3 before the test begins.
printf 'key y\nkey a/b\\r\nkey 1\\r\nkey 1\\r\nkey 1\\r\n' > slash.script
run_digisum 3 --script slash.script
grep -q "cannot make a result file name" stderr.txt || fail "no message for a name with a slash"
[ ! -e a ] && [ -z "$(ls ./a* 2>/dev/null)" ] || fail "a name with a slash made something"

# A missing panels.ptn ends the run before the questions (2); a missing sheet after them (1).
mkdir missing && cd missing
cp "$DATA/DIGISUM.NUM" .
printf 'key y\n' > panels.script
run_digisum 2 --script panels.script
grep -q "^digisum: cannot open panels.ptn" stderr.txt || fail "no message for a missing panels.ptn"
rm DIGISUM.NUM && cp "$DATA/panels.ptn" .
printf 'key y\nkey A\\r\nkey 1\\r\nkey 1\\r\nkey 1\\r\n' > sheet.script
run_digisum 1 --script sheet.script
grep -q "^digisum: cannot open DIGISUM.NUM" stderr.txt || fail "no message for a missing DIGISUM.NUM"
[ -z "$(ls ./*.exp 2>/dev/null)" ] || fail "a result file without a sheet"
cd ..

# Without a display the window front refuses to run unseen: one line, status 1. Not under wine,
# where Windows' own driver needs no DISPLAY (the unit test of the check shows that side).
if [ -z "${DIGISUM_E2E_WINE:-}" ]; then
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$DIGISUM" 2>stderr.txt || status=$?
  [ "$status" = 1 ] && grep -q "^digisum: no display" stderr.txt || fail "no display: status $status, $(cat stderr.txt)"
fi
# A display named but not there is named in the one line, before SDL could print its own (the
# window's; the node build has no window).
if [ -z "${DIGISUM_E2E_WINE:-}" ] && [ -z "${DIGISUM_E2E_WEB:-}" ]; then
  for n in $(seq 139 199); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
  status=0
  env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY=:$n "$DIGISUM" 2>stderr.txt || status=$?
  [ "$status" = 1 ] && [ "$(data_line_dropped < stderr.txt)" = "digisum: cannot open display :$n" ] ||
    fail "a display not there: status $status, $(cat stderr.txt)"
fi
