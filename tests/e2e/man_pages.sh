# The man pages against the programs: every option of each program's --help is in its man page's
# OPTIONS and every option there is in --help; the exit statuses that sumchart's --help names are
# in its EXIT STATUS; every variable the sources read with getenv is in the page's ENVIRONMENT.
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/lib.sh"

# section PAGE NAME: the lines of one .SH section, roff's "\-" as "-".
section() { awk -v name="$2" '/^\.SH / { inside = ($2 == name) ; next } inside' "$1" | sed 's/\\-/-/g'; }
# options: the -x and --long options named in the text on standard input, one a line, sorted.
options() { grep -oE '(^|[^a-zA-Z0-9-])(--[a-z][a-z-]*|-[a-zA-Z])\b' | sed 's/^[^-]*//' | sort -u; }

check() {  # check PROGRAM PAGE SOURCE-FOLDER...
  local program=$1 page=$2 help man missing
  shift 2
  help=$("$program" --help | options)
  man=$(section "$page" OPTIONS | grep -A1 '^\.TP' | grep -v '^\.TP\|^--$' | options)
  missing=$(comm -23 <(echo "$help") <(echo "$man"))
  [ -z "$missing" ] || fail "$page lacks the options of --help: $missing"
  missing=$(comm -13 <(echo "$help") <(echo "$man"))
  [ -z "$missing" ] || fail "--help of $program lacks the options of $page: $missing"
  local variable
  for variable in $(grep -rhoE 'getenv\("[A-Z_]+"\)' "$@" | sed 's/getenv("\(.*\)")/\1/' | sort -u); do
    section "$page" ENVIRONMENT | grep -qx "\.B $variable" || fail "$page's ENVIRONMENT lacks $variable"
  done
}
check "$DIGISUM" "$top/docs/man/digisum.1" "$top/admin" "$top/pc98" "$top/platform"
check "$SUMCHART" "$top/docs/man/sumchart.1" "$top/report"
# The statuses as --help lists them: "Exit status: 0 done; 1 ...; 64 ...".
statuses=$("$SUMCHART" --help | sed -n '/Exit status:/,$p' | tr '\n' ' ' | sed 's/.*Exit status://' | grep -oE '(^|;) *[0-9]+' | grep -oE '[0-9]+')
[ "$(echo $statuses)" = "0 1 64 255" ] || fail "sumchart --help lists the statuses $(echo $statuses)"
for status in $statuses; do
  section "$top/docs/man/sumchart.1" EXIT | grep -qx "\.B $status" || fail "sumchart.1 lacks the exit status $status"
done
