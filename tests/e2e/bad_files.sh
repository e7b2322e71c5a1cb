# Bad data files through the built program: every kind of bad number sheet is refused before the
# test begins, naming its line; panels.ptn is read by its rules however odd its lines, shown by
# pairs of files that the rules read alike and that must draw the same keypad, and garbage panels
# are drawn without a read or write out of bounds (the sanitizer build checks that).
source "$(dirname "$0")/lib.sh"
export LC_ALL=C  # the files are bytes

# --- Number sheets, each with the line it must be refused at; the run never makes its file.
register SUZUKI 34 0 1 > sheet.script
echo "until 課題の説明" >> sheet.script
cp "$DATA/panels.ptn" .
refused_at() {  # LINE, the sheet on stdin
  cat > DIGISUM.NUM
  run_digisum 1 --script sheet.script
  grep -q "^digisum: DIGISUM.NUM line $1: " stderr.txt || { cat stderr.txt >&2; fail "sheet not refused at line $1"; }
  [ -z "$(ls ./*.exp 2>/dev/null)" ] || fail "sheet refused at line $1: a result file was made"
}
printf '' | refused_at 1                                          # empty
printf 'x 81\n3\n' | refused_at 1                                 # a header that is not two numbers
printf '1 4\n3456\n40000 4\n' | refused_at 3                       # beyond 16 bits
printf '%130s1 4\n3456\n' '' | refused_at 1                        # a header longer than a line
printf '1 1\n3\n' | refused_at 1                                  # fewer than 2 digits a row
printf '1 101\n' | refused_at 1                                    # more than 100: pair numbers leave their columns
printf '100 4\n' | refused_at 1                                    # more than 99 rows: so would row numbers
printf '1 4\n3456\n-1 4\n' | refused_at 3                           # a negative row count: so would its block record
printf '1 4\n3456\n2 4\n3456\n789\n' | refused_at 5               # a row shorter than its header says
printf '1 4\n\n' | refused_at 2                                    # an empty row
printf '1 4\r\n34a6\r\n' | refused_at 2                            # a character that is not a digit
printf '1 4\n%s\n' "$(printf '3%.0s' $(seq 119))" | refused_at 2   # a row longer than 118 digits
printf '1 4\n3456\n' | refused_at 3                                # the end where a header belongs
printf '1 4\n3456\n2 4\n3456\n7890\n1 4\n' | refused_at 7           # the end before the last row
printf '1 4\n3456\n2 4\n34\03256\n7890\n1 4\n3456\n' | refused_at 4   # 1Ah ends the sheet early
sed '20s/7/O/' "$DATA/DIGISUM.NUM" | refused_at 20                # a letter in the shipped sheet
rm panels.ptn

# --- A panels.ptn that opens but cannot be read: status 2 and a message, before the questions.
mkdir panels.ptn
printf 'key y\n' > panels.script
run_digisum 2 --script panels.script
grep -qx "digisum: cannot read panels.ptn: Is a directory" stderr.txt || fail "no message for an unreadable panels.ptn"
rmdir panels.ptn

# --- Panels. The practice row's keypad, each key lit in turn under the pointer, one snap each.
keypad_snaps() {
  local x=(285 285 312 339 285 312 339 285 312 339) y=(355 328 328 328 301 301 301 274 274 274) d
  register ONO 20 1 2
  echo "until $(row_label 1)"
  echo "snap keypad.png"
  for d in 0 1 2 3 4 5 6 7 8 9; do echo "move ${x[$d]} ${y[$d]}"; echo "snap key$d.png"; done
}
keypad_snaps > keypad.script
# Draws the keypad from the panels file on stdin in folder NAME.
draw() {
  mkdir "$1"
  cat > "$1/panels.ptn"
  cp "$DATA/DIGISUM.NUM" "$1/"
  (cd "$1" && run_digisum 130 --script ../keypad.script) || fail "panels $1: the run failed"
}

mapfile -t L < <(tr -d '\r' < "$DATA/panels.ptn")
lines() { local k; for k in $(seq "$1" "$2"); do echo "${L[k - 1]}"; done; }
pairs() { sed -E "s/../& /g; s/$1 /$2 /g; s/ //g"; }  # replaces whole digit pairs
zeros6=000000 zeros8=00000000
draw crlf < "$DATA/panels.ptn";                               lines 1 11 | draw lf
lines 1 11 | pairs FF ff | draw lower;                        lines 1 11 | pairs FF 1F | draw upper
{ lines 1 5; printf '\032'; lines 1 6; } | draw end-byte;   lines 1 5 | draw cut
lines 1 10 | draw ten-lines;                                  { lines 1 10; echo; } | draw empty-eleventh
draw empty < /dev/null;                                       printf '\n%.0s' $(seq 11) | draw empty-lines
{ echo "${L[0]}$zeros8"; lines 2 11; } | draw exactly-640;    { echo "${L[0]}$zeros6"; echo; lines 2 10; } | draw line-end-left
{ echo "${L[0]}$zeros8${L[1]}"; lines 3 11; } | draw over-640; { echo "${L[0]}$zeros6"; lines 2 11; } | draw spilled
{ echo "${L[0]}E"; lines 2 11; } | draw odd;                  { echo "${L[0]}BA${L[1]}"; lines 3 11; } | draw paired
for pair in crlf:lf lower:upper end-byte:cut ten-lines:empty-eleventh empty:empty-lines \
            exactly-640:line-end-left over-640:spilled odd:paired; do
  a=${pair%:*} b=${pair#*:}
  for snap in keypad key{0..9}; do
    cmp -s "$a/$snap.png" "$b/$snap.png" || fail "panels $a and $b read differently: $snap.png"
  done
done
cmp -s lf/keypad.png lower/keypad.png && fail "the pairs do not tell panels apart"

# Garbage: hex lines of any length behind the largest image sizes, odd characters, odd line ends;
# and bytes of every value.
for seed in $(seq 5); do
  awk -v seed="$seed" 'BEGIN {
    srand(seed); digits = "0123456789ABCDEFabcdefG \032\t"
    for (l = 0; l < 12; l++) {
      if (rand() < 0.6) printf "%s%s", (rand() < 0.5 ? "FFFF" : "1A00"), (rand() < 0.5 ? "FFFF" : "0100")
      n = int(rand() * 900)
      for (i = 0; i < n; i++) printf "%s", substr(digits, 1 + int(rand() * (rand() < 0.9 ? 16 : 26)), 1)
      printf "%s", rand() < 0.3 ? "\r\n" : "\n"
    }
  }' | draw "garbage-$seed"
  awk -v seed="$seed" 'BEGIN { srand(seed); for (i = 0; i < 7000; i++) printf "%c", 1 + int(rand() * 255) }' |
    draw "bytes-$seed"
done
