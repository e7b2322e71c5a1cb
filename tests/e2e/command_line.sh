# digisum's command line: options as getopt_long takes them, and a row limit that is refused
# before anything opens unless it is a whole number from 1 to 32767.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .
register SUZUKI 34 0 1 > page1.script
echo "until 課題の説明" >> page1.script

# refused MESSAGE ARGS...: status 64, MESSAGE and the hint on stderr, and nothing begun.
refused() {
  local message=$1
  shift
  run_digisum 64 "$@"
  grep -qF "digisum: $message" stderr.txt || { cat stderr.txt >&2; fail "digisum $*: no message '$message'"; }
  grep -q "^Try 'digisum --help'" stderr.txt || fail "digisum $*: no hint"
  ! grep -q "number sheet" stderr.txt || fail "digisum $*: went on after the usage error"
}
for limit in abc 0 00 +5 32768 70000 99999999999999999999 12abc 1e3 "" " 3000" "3000 " 6OOO; do
  refused "the limit must be a whole number of ticks from 1 to 32767, not \"$limit\"" --script=page1.script "$limit"
done
refused 'the limit must be a whole number of ticks from 1 to 32767, not "-5"' --script=page1.script -- -5
refused "unknown option -5" --script=page1.script -5
refused 'the limit must be a whole number of ticks from 1 to 32767, not "abc"' --script=page1.script abc 6000
refused "--script needs a file after it" --script
refused "unknown option --bogus" --bogus
refused "unknown option -x" -x
refused "--fullscreen=yes takes no value" --fullscreen=yes
refused "--help=1 takes no value" --help=1

# Help and version on standard output with LF line ends, status 0, whatever follows them.
for option in -h --help "--help abc" "-qh"; do
  run_digisum 0 $option > help.txt
  head -n 1 help.txt | grep -q '^usage: digisum ' || fail "$option: no usage line"
  ! grep -q $'\r' help.txt || fail "$option: CR in the help"
  grep -q -- '--script=FILE' help.txt || fail "$option: --script not in the help"
done
for option in -V --version; do
  run_digisum 0 "$option" > version.txt
  grep -qxE 'digisum [0-9]+\.[0-9]+\.[0-9]+' version.txt || fail "$option: '$(cat version.txt)'"
done

# Accepted forms reach the first page: --opt=value, --opt value, options after the limit, "--"
# before a limit, and the limits at both ends.
for args in "--script=page1.script" "--script page1.script 6000" "1 --script=page1.script" \
            "--quiet --script=page1.script -- 32767" "-q --fullscreen --script page1.script 06000"; do
  rm -f SUZ1.exp
  run_digisum 130 $args
  [ -s SUZ1.exp ] || fail "digisum $args: no result file"
done

# The limit in force: 150 ticks end the row at the first answer after 1.5 s, and say 1 s. Further
# arguments are ignored, with one line that names them: the first is the limit.
{ register ONO 20 1 2; echo "until $(row_label 1)"; echo "wait 1600"; echo "click 330 292"
  echo "until 経過しました"; echo "text notice.txt"; } > limit.script
run_digisum 130 --script=limit.script 150 x 6000
grep -q ' 1秒経過しました。' notice.txt || fail "limit 150: $(cat notice.txt)"
[ "$(grep -c '^E:' ONO2.exp)" = 1 ] || fail "limit 150: the row did not end at its first answer"
[ "$(grep -c 'ignored' stderr.txt)" = 1 ] && grep -qx 'digisum: further arguments are ignored: x 6000' stderr.txt ||
  fail "limit 150 x 6000: stderr '$(cat stderr.txt)'"
