# The result file's folder and name: a folder that cannot be written is reported before the test
# begins, and no name typed, whatever its bytes, makes or replaces anything but the run's own file,
# whose earlier copy is kept as a numbered backup.
source "$(dirname "$0")/lib.sh"
export LC_ALL=C  # names are bytes

# A run that registers NAME_FILE's bytes as the name, attempt 1, and ends at the first page.
registered_run() {
  { echo "key y"; printf 'key '; sed 's/\\/\\\\/g' "$1"; printf '\\r\nkey 34\\r\nkey 0\\r\nkey 1\\r\n'
    echo "until 課題の説明"; }
}

# bytes SEED COUNT CODES...: COUNT bytes drawn from the byte values CODES, the same for a SEED.
bytes() {
  local seed=$1 count=$2 codes
  shift 2
  codes=$(printf '%s\n' "$@" |
          awk -v seed="$seed" -v n="$count" '{ c[NR] = $1 } END { srand(seed); for (i = 0; i < n; i++) print c[1 + int(rand() * NR)] }')
  printf "$(printf '\\%03o' $codes)"
}

# --- A folder that cannot be written. Root writes anywhere, so as root the run drops to nobody.
as_other_user() {
  if [ "$(id -u)" = 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi
}
chmod 755 .
install -m 755 "$DIGISUM" ./digisum       # reachable for nobody, wherever the build lies
mkdir locked
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" locked/
printf 'SUZUKI' > suzuki.name
registered_run suzuki.name > locked.script
chmod 644 locked.script
for earlier in none SUZ1.exp; do
  [ "$earlier" = none ] || echo "an earlier run" > "locked/$earlier"
  chmod 555 locked
  ls -la locked > before.txt
  status=0
  message=$(cd locked && as_other_user ../digisum --script ../locked.script 2>&1 >/dev/null) || status=$?
  # The session log cannot be made there either: it says so once, and the run goes on to its own fault.
  [ "$(grep -c 'digisum.log' <<< "$message")" = 1 ] && grep -qx "digisum: cannot write digisum.log: Permission denied" <<< "$message" ||
    fail "unwritable folder, earlier file $earlier: no one line for the log in '$message'"
  message=$(data_line_dropped <<< "$message" | grep -v 'digisum.log')
  ls -la locked > after.txt
  chmod 755 locked
  [ "$status" = 3 ] || fail "unwritable folder, earlier file $earlier: status $status, expected 3 ($message)"
  case "$earlier:$message" in
    none:"digisum: cannot create SUZ1.exp: Permission denied") ;;
    SUZ1.exp:"digisum: cannot keep the earlier SUZ1.exp as SUZ1.exp.~1~: Permission denied") ;;
    *) fail "unwritable folder, earlier file $earlier: message '$message'" ;;
  esac
  cmp -s before.txt after.txt || fail "unwritable folder, earlier file $earlier: the folder changed"
done

# --- Names. Each run is made in parent/run/, beside a file outside it, and with a symbolic link
# to that file standing where the result file will be made. Afterwards parent/ is unchanged but
# for run/, the link is the numbered backup (still a link, its target untouched), and the result
# file is new; a name refused makes nothing at all.
mkdir -p parent/run
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" parent/run/
echo "not to be touched" > parent/outside.txt
listing() { (cd "$1" && find . -path ./run -prune -o -printf '%p %y %s %l\n' | LC_ALL=C sort); }
listing parent > parent-before.txt

names=('a/b' '\\ab' 'ab:' 'x:/' '../x' '..' '.' '.hidden' '~x' '-rf' 'abc/../../x' '\001\002\003'
       '\033[2J' '\177\377\376' '\000ab' 'a\000/' '\034\035a/b' '\032xy')
for k in $(seq 40); do names+=("random:$k"); done
codes_but_editing=($(seq 0 255 | grep -vxE '8|10|13'))  # backspace, line feed, Enter edit the field
for name in "${names[@]}"; do
  case "$name" in
    random:*) bytes "${name#random:}" 10 "${codes_but_editing[@]}" > name.bin ;;
    *) printf -- "$name" > name.bin ;;
  esac
  label=$(od -An -c name.bin | tr -s ' ')
  # The stored name drops 1Ch to 1Fh and ends at a NUL byte; the file takes its first 3 bytes.
  stem=$(tr -d '\034-\037' < name.bin | tr '\000' '\n' | head -n 1 | head -c 3)
  result="${stem}1.exp"
  refused=no
  [[ "$stem" == *[/\\:]* ]] && refused=yes
  registered_run name.bin > name.script
  [ $refused = yes ] || ln -s ../outside.txt "parent/run/$result"
  status=0
  (cd parent/run && "$DIGISUM" --script ../../name.script 2>../../stderr.txt) || status=$?
  listing parent > parent-after.txt
  cmp -s parent-before.txt parent-after.txt || fail "name [$label]: something changed outside the run's folder"
  [ "$(cat parent/outside.txt)" = "not to be touched" ] || fail "name [$label]: the file outside was written"
  made=$(cd parent/run && ls -A | grep -vxE 'DIGISUM\.NUM|panels\.ptn|digisum\.log' || true)
  if [ $refused = yes ]; then
    [ "$status" = 3 ] || fail "name [$label]: status $status, expected 3"
    grep -q "cannot make a result file name" stderr.txt || fail "name [$label]: no message"
    ! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' stderr.txt || fail "name [$label]: a control byte reached the operator's terminal"
    [ -z "$made" ] || fail "name [$label]: refused, yet it made $made"
  else
    [ "$status" = 130 ] || { cat stderr.txt >&2; fail "name [$label]: status $status, expected 130"; }
    [ "$made" = "$(printf '%s\n%s' "$result" "$result.~1~")" ] || fail "name [$label]: made [$made]"
    [ -f "parent/run/$result" ] && [ ! -L "parent/run/$result" ] || fail "name [$label]: no new result file"
    [ "$(readlink "parent/run/$result.~1~")" = ../outside.txt ] || fail "name [$label]: the link was not kept"
    head -c 15 "parent/run/$result" | grep -q '^H:Digisum Test' || fail "name [$label]: no header record"
    rm -f "parent/run/$result" "parent/run/$result.~1~"
  fi
done

# Earlier copies of every kind are kept: a hard link to a file outside, numbered backups with a gap
# and with numbers no run reaches; a folder of that name is refused and left alone.
cd parent/run
printf 'TAN' > ../tan.name
registered_run ../tan.name > ../tan.script
ln ../outside.txt TAN1.exp
echo one > TAN1.exp.~1~
echo three > TAN1.exp.~3~
echo huge > TAN1.exp.~99999999999999999999~
run_digisum 130 --script ../tan.script
[ "$(cat TAN1.exp.~4~)" = "not to be touched" ] && [ "$(cat ../outside.txt)" = "not to be touched" ] ||
  fail "the hard-linked earlier file was not kept as TAN1.exp.~4~"
[ "$(cat TAN1.exp.~1~)$(cat TAN1.exp.~3~)$(cat TAN1.exp.~99999999999999999999~)" = onethreehuge ] ||
  fail "an earlier backup changed"
rm TAN1.exp
mkdir TAN1.exp
run_digisum 3 --script ../tan.script
grep -q "cannot create TAN1.exp: something that is not a file has that name" stderr.txt || fail "no message for a folder"
[ -d TAN1.exp ] && [ -z "$(ls -A TAN1.exp)" ] || fail "the folder named TAN1.exp changed"
