# Where digisum finds its files: DIGISUM.NUM and panels.ptn in the current folder, else in the
# installed data folder (DIGISUM_DATA stands in for it here), named on one stderr line; the
# result file always in the current folder; a screen font that cannot be read ends the run with
# status 4 before the start question.
source "$(dirname "$0")/lib.sh"
{ echo "text question.txt"; register SUZUKI 34 0 1; echo "until 課題の説明"; } > page1.script

# uses SHEET PANELS: the run reached the first page with those files named, its file made here.
uses() {
  grep -qxF "digisum: number sheet $1, key images $2" stderr.txt || { cat stderr.txt >&2; fail "not the files $1, $2"; }
  [ -s SUZ1.exp ] || fail "no result file in the current folder"
  rm SUZ1.exp
}
installed=$work/installed
mkdir "$installed" run
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" "$installed/"
cd run
DIGISUM_DATA=$installed run_digisum 130 --script ../page1.script
uses "$installed/DIGISUM.NUM" "$installed/panels.ptn"
cp "$DATA/panels.ptn" .
DIGISUM_DATA=$installed run_digisum 130 --script ../page1.script
uses "$installed/DIGISUM.NUM" panels.ptn
cp "$DATA/DIGISUM.NUM" .
DIGISUM_DATA=$installed run_digisum 130 --script ../page1.script
uses DIGISUM.NUM panels.ptn
# Found nowhere: the failure names the file as the current folder would hold it.
rm DIGISUM.NUM
run_digisum 1 --script ../page1.script
grep -q "^digisum: cannot open DIGISUM.NUM: No such file or directory" stderr.txt || fail "no message for a sheet found nowhere"
cp "$DATA/DIGISUM.NUM" .

# The screen font: DIGISUM_FONT when set; one that cannot be read is status 4 before the question.
mkdir folder
: > empty.hex
printf 'not a font\n' > garbage.hex
for font in /nonexistent/font.hex folder empty.hex garbage.hex; do
  rm -f question.txt
  DIGISUM_FONT=$font run_digisum 4 --script ../page1.script
  [ "$(wc -l < stderr.txt)" = 1 ] || { cat stderr.txt >&2; fail "font $font: not one line"; }
  grep -q "^digisum: cannot read the screen font $font: " stderr.txt || fail "font $font: $(cat stderr.txt)"
  [ ! -e question.txt ] && [ -z "$(ls ./*.exp 2>/dev/null)" ] || fail "font $font: the run began"
done
# A font of its own is used for the screen: a one-glyph font draws only "課" of the title's text.
grep '^8AB2:' /usr/share/unifont/unifont_jp.hex > one.hex || fail "no 課 in the system's font"
{ cat ../page1.script; echo "snap own.png"; } > snap.script
DIGISUM_FONT=one.hex run_digisum 130 --script snap.script
mv own.png one.png
run_digisum 130 --script snap.script
cmp -s one.png own.png && fail "DIGISUM_FONT made no difference to the screen"
[ -s SUZ1.exp ] || fail "no result file with the font of DIGISUM_FONT"
