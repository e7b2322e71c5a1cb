# The result file's faults that apply on Windows, under wine: a folder that cannot be written is
# reported before the test begins and left as it was; a name with a character Windows refuses in a
# file name, or one whose file name is a device's (COM1, NUL), makes nothing and ends with status 3.
source "$(dirname "$0")/../e2e/lib.sh"

# A run that registers NAME with ATTEMPT and ends at the first page.
registered_run() {
  printf 'key y\nkey %s\\r\nkey 34\\r\nkey 0\\r\nkey %s\\r\nuntil 課題の説明\n' "$1" "$2"
}

# --- A folder that cannot be written. Root writes anywhere; wine's server opens the files, so as
# root the run gets a server of its own without the capabilities that pass over permissions, on a
# copy of the prefix (hard links: it is written by renaming).
without_override=()
if [ "$(id -u)" = 0 ]; then
  cp -al "$WINEPREFIX" "$work/prefix" 2>/dev/null || [ -f "$work/prefix/system.reg" ] || fail "no copy of the prefix"
  trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
  without_override=(env WINEPREFIX="$work/prefix" setpriv --bounding-set=-dac_override,-dac_read_search
                    --inh-caps=-dac_override,-dac_read_search)
fi
mkdir locked
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" locked/
registered_run SUZUKI 1 > locked.script
for earlier in none SUZ1.exp; do
  [ "$earlier" = none ] || echo "an earlier run" > "locked/$earlier"
  chmod 555 locked
  ls -la locked | grep -v " \.\.$" > before.txt  # not "..": the test's own files change its time
  status=0
  message=$(cd locked && "${without_override[@]}" "$DIGISUM" --script ../locked.script 2>&1 >/dev/null) || status=$?
  ls -la locked | grep -v " \.\.$" > after.txt
  chmod 755 locked
  grep -qx "digisum: cannot write digisum.log: Permission denied" <<< "$message" ||
    fail "unwritable folder, earlier file $earlier: no line for the log in '$message'"
  message=$(data_line_dropped <<< "$message" | grep -v 'digisum.log')
  [ "$status" = 3 ] || fail "unwritable folder, earlier file $earlier: status $status, expected 3 ($message)"
  case "$earlier:$message" in
    none:"digisum: cannot create SUZ1.exp: Permission denied") ;;
    SUZ1.exp:"digisum: cannot keep the earlier SUZ1.exp as SUZ1.exp.~1~: Permission denied") ;;
    *) fail "unwritable folder, earlier file $earlier: message '$message'" ;;
  esac
  cmp -s before.txt after.txt || fail "unwritable folder, earlier file $earlier: the folder changed"
done

# --- Names, each run in a folder of its own that must hold nothing new afterwards but for the
# ordinary names' result files.
# NAME ATTEMPT WHAT: what is made (the file name), or why nothing is (name: a character refused;
# device: the name is a device's).
cases=(
  'a/b 1 name' 'ab: 1 name' '\\ab 1 name' 'a*b 1 name' 'a?b 1 name' 'a<b 1 name' 'a>b 1 name' 'a|b 1 name'
  'a"b 1 name' 'COM 1 device' 'LPT 1 device' 'NUL - device' 'CON - device' 'AUX - device' 'PRN - device'
  # COMA makes COM1.exp, the serial port's name, as COM and 1 do.
  'TANAKA 1 TAN1.exp' '.hidden 2 .hi2.exp' '~x 1 ~x1.exp' 'a.b 1 a.b1.exp' 'CONRAD 1 CON1.exp' 'COMA 1 device'
)
for line in "${cases[@]}"; do
  read -r name attempt what <<< "$line"
  [ "$attempt" != - ] || attempt=""
  rm -rf run && mkdir run && cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" run/
  registered_run "$name" "$attempt" > run/name.script
  status=0
  (cd run && "$DIGISUM" --script name.script 2>stderr.txt) || status=$?
  made=$(cd run && ls -A | grep -vxE 'DIGISUM\.NUM|panels\.ptn|digisum\.log|name\.script|stderr\.txt' || true)
  case "$what" in
    name|device)
      [ "$status" = 3 ] || { cat run/stderr.txt >&2; fail "name [$name]: status $status, expected 3"; }
      [ "$what" = device ] && reason="something that is not a file has that name" || reason="cannot make a result file name"
      grep -q "$reason" run/stderr.txt || { cat run/stderr.txt >&2; fail "name [$name]: no message that says '$reason'"; }
      [ -z "$made" ] || fail "name [$name]: refused, yet it made $made"
      ;;
    *)
      [ "$status" = 130 ] || { cat run/stderr.txt >&2; fail "name [$name]: status $status, expected 130"; }
      [ "$made" = "$what" ] || fail "name [$name]: made [$made], expected $what"
      head -c 15 "run/$what" | grep -q '^H:Digisum Test' || fail "name [$name]: no header record"
      ;;
  esac
done
echo "an unwritable folder twice, ${#cases[@]} names"
