# Shared by the end-to-end scripts: a fresh folder, the built programs, and checks that say what failed.
# Sourced with the arguments: DIGISUM SUMCHART DATA EXPECTED
set -euo pipefail
DIGISUM=$1 SUMCHART=$2 DATA=$3 EXPECTED=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# No installed copy of the data stands in for a file that a test leaves out.
export DIGISUM_DATA="$work/no-installed-data"

fail() { echo "FAIL: $*" >&2; exit 1; }

# run_digisum STATUS ARGS...: runs digisum and insists on the exit status.
run_digisum() {
  local want=$1 got=0
  shift
  "$DIGISUM" "$@" 2>stderr.txt || got=$?
  [ "$got" = "$want" ] || { cat stderr.txt >&2; fail "digisum $*: status $got, expected $want"; }
}

# Standard error less the line that names the data files used.
data_line_dropped() { grep -v '^digisum: number sheet .*, key images ' || true; }

# same FILE EXPECTED_NAME: FILE holds exactly the bytes of expected/EXPECTED_NAME.
same() { cmp -s "$1" "$EXPECTED/$2" || { diff -u "$EXPECTED/$2" "$1" >&2 || true; fail "$1 differs from expected/$2"; }; }

# The full-width label of row N as the row runner shows it: "１　行目", "１２行目".
row_label() {
  local fw=(０ １ ２ ３ ４ ５ ６ ７ ８ ９) n=$1
  if [ "$n" -lt 10 ]; then echo "${fw[$n]}　行目"; else echo "${fw[${n:0:1}]}${fw[${n:1:1}]}行目"; fi
}

# Registration answers typed after "y" at the start question: NAME AGE SEX ATTEMPT.
register() {
  printf 'key y\nkey %s\\r\nkey %s\\r\nkey %s\\r\nkey %s\\r\n' "$1" "$2" "$3" "$4"
}

# The key images and a short sheet, one row of three pairs a block.
short_sheet() {
  cp "$DATA/panels.ptn" .
  printf '1 4\r\n3456\r\n1 4\r\n3456\r\n1 4\r\n3456\r\n' > DIGISUM.NUM
}

# A whole run on a limit of 300 ticks (attempt 2: no pages): one row a block, each ended by an
# answer after the limit.
whole_run() {
  echo "clock 2026-12-20 10:00:00"
  register "$1" 21 1 2
  echo "until $(row_label 1)"; echo "click 330 292"; echo "wait 3000"; echo "click 272 339"
  echo "until 練習はこれで終わりです。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "wait 3000"; echo "click 330 292"
  echo "until 後半を始めます。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "wait 3000"; echo "click 330 292"
  echo "until ご協力ありがとうございました。"
}
