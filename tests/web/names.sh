# The browser build's one mapping of name bytes to file names: bytes of valid UTF-8 stay those
# characters, every other byte becomes %XX; the H record keeps the bytes as typed.
# bash names.sh DIGISUM_NODE DATA
set -euo pipefail
digisum=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$data/DIGISUM.NUM" "$data/panels.ptn" .
fail() { echo "FAIL: $*" >&2; exit 1; }
# name bytes (octal escapes, three of them), the file name expected for attempt 2
cases=(
  '\202\240A'   '%82%A0A2.exp'    # a lone continuation byte and another
  '\303\251A'   'éA2.exp'         # é, valid
  '\343\201\202' 'あ2.exp'        # あ, valid
  '\355\240\200' '%ED%A0%802.exp' # a surrogate's encoding is not valid UTF-8
  '\360\237\230' '%F0%9F%982.exp' # a four-byte character cut short
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  name=$(printf "${cases[i]}")
  want=${cases[i + 1]}
  rm -f ./*.exp
  printf 'key y\nkey %s\\r\nkey 1\\r\nkey 1\\r\nkey 2\\r\nuntil 行目\n' "$name" > names.script
  status=0
  "$digisum" --script names.script 2>stderr.txt || status=$?
  [ "$status" = 130 ] || fail "name ${cases[i]}: status $status: $(cat stderr.txt)"
  [ -f "$want" ] || fail "name ${cases[i]}: made $(ls ./*.exp), not $want"
  head -n 1 "$want" | grep -qF ",$name,1,1,$name" || fail "name ${cases[i]}: the H record does not keep the bytes"
done
echo "name bytes: $((${#cases[@]} / 2)) names mapped as documented"
