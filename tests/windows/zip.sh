# digisum-windows.zip as a lab technician gets it: unpacked into a folder, it holds the programs,
# the data, the font, the README and the licences, and the programs need no DLL but Windows' own.
# digisum.exe run there finds the font beside itself and writes the result file there; sumchart.exe
# beside it reads the file back. Started as a double click starts it, it works in the folder it was
# started in, or beside itself when that is the system's own.
source "$(dirname "$0")/../e2e/lib.sh"
ZIP=$5
mkdir lab && (cd lab && cmake -E tar xf "$ZIP")
for f in digisum.exe sumchart.exe DIGISUM.NUM panels.ptn unifont_jp.hex texts/en.txt texts/de.txt texts/ja.txt \
         README-windows.txt README.txt LICENSE.txt CHANGELOG.txt fonts/DejaVuSans.ttf licences/SDL2.txt \
         licences/libpng.txt licences/pixman.txt licences/cairo.txt licences/zlib.txt licences/mingw-w64.txt \
         licences/unifont.txt licences/DejaVu.txt; do
  [ -s "lab/$f" ] || fail "the zip lacks $f"
done
cmp -s lab/DIGISUM.NUM "$DATA/DIGISUM.NUM" && cmp -s lab/panels.ptn "$DATA/panels.ptn" || fail "the zip's data differ"
for f in README.txt README-windows.txt; do head -n 1 "lab/$f" | grep -q $'\r$' || fail "$f has no CR LF"; done
# The DLLs each program imports: Windows' own alone.
for exe in digisum sumchart; do
  dlls=$(x86_64-w64-mingw32-objdump -p "lab/$exe.exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
  others=$(grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|winmm.dll|imm32.dll|ole32.dll|oleaut32.dll|version.dll|advapi32.dll|setupapi.dll|shell32.dll|msvcrt.dll|cfgmgr32.dll|api-ms-win-.*' <<< "$dlls" || true)
  [ -z "$others" ] || fail "$exe.exe needs DLLs of its own: $others"
done
# A run from the folder, with nothing from the environment to find its files.
unset DIGISUM_FONT DIGISUM_DATA
{ register TANAKA 21 1 2; echo "until $(row_label 1)"; } > run.script
status=0
(cd lab && wine digisum.exe --script ../run.script 2>../stderr.txt) || status=$?
[ "$status" = 130 ] || { cat stderr.txt >&2; fail "digisum.exe in the folder: status $status"; }
grep -qx "digisum: number sheet DIGISUM.NUM, key images panels.ptn" stderr.txt || fail "the data: $(cat stderr.txt)"
grep -q '"font":"[A-Z]:\\\\.*\\\\lab\\\\unifont_jp.hex"' lab/digisum.log || fail "the font beside the program was not used"
[ -s lab/TAN2.exp ] || fail "no result file beside the program"
# A text set by its name, from the texts folder beside the program (the log begins once the start
# question is answered).
printf 'key y\n' > answered.script
(cd lab && wine digisum.exe --texts de --script ../answered.script 2>../stderr.txt) || status=$?
grep -q '"texts":{"name":"de","path":"[A-Z]:[^"]*lab[^"]*texts[^"]*de.txt"' lab/digisum.log || fail "the set beside the program was not used"
# Run from another folder, the programs find their data beside themselves and write where they run.
mkdir elsewhere
(cd elsewhere && wine ../lab/digisum.exe --script ../run.script 2>../stderr.txt) || status=$?
[ -s elsewhere/TAN2.exp ] || { cat stderr.txt >&2; fail "no result file in the folder run in"; }
grep -q "DIGISUM.NUM, key images .*lab.panels.ptn" stderr.txt || fail "the data beside the program: $(cat stderr.txt)"
# Started as a double click starts it, with a console of its own (wine's start gives one), from
# another folder (a shortcut's "Start in"): it works there. Started in the system's own folder (as
# "Run as administrator" starts it), it works beside itself instead.
rm elsewhere/TAN2.exp
status=0
wine start /wait /d "$(winepath -w "$work/elsewhere")" /unix "$work/lab/digisum.exe" --script "$(winepath -w "$work/run.script")" ||
  status=$?
[ "$status" = 130 ] || fail "digisum.exe with a console of its own: status $status"
[ -s elsewhere/TAN2.exp ] && [ ! -e lab/TAN2.exp.~1~ ] ||
  fail "with a console of its own, the result file is not in the folder it was started in"
rm lab/TAN2.exp
system=$(winepath -u 'C:\windows\system32')
status=0
wine start /wait /d 'C:\windows\system32' "$(winepath -w "$work/lab/digisum.exe")" --script "$(winepath -w "$work/run.script")" ||
  status=$?
[ "$status" = 130 ] || fail "digisum.exe started in the system's folder: status $status"
[ -s lab/TAN2.exp ] && [ ! -e "$system/TAN2.exp" ] || fail "started in the system's folder, the result file is not beside the program"
(cd lab && wine sumchart.exe TAN2 > ../report.txt) || fail "sumchart.exe on the run's file"
grep -q $'^  (Digisum Test,.*,TANAKA,21,1,TAN2.exp)\r$' report.txt || fail "sumchart.exe's report: $(head -c 300 report.txt)"
