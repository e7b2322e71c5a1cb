# digisum-windows-setup.exe as a lab technician uses it, silently (/S) for the user alone, in a wine
# prefix of the test's own: the programs, data, font and licences in the program folder, the
# Start-menu entries, the results folder in Documents; the installed digisum.exe run there gives
# the predicted result file, and the Report entry writes its report and picture beside it; the
# uninstaller takes the program and its entries and leaves the results.
source "$(dirname "$0")/../e2e/lib.sh"
INSTALLER=$5
# A prefix of the test's own (hard links: wine writes it by renaming), with a server of its own, and
# Documents, which wine links to the Linux home, a folder of the prefix's.
cp -al "$WINEPREFIX" "$work/prefix" 2>/dev/null || [ -f "$work/prefix/system.reg" ] || fail "no copy of the prefix"
export WINEPREFIX="$work/prefix"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
user_folder=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData | grep -v /Public/ | head -n 1)
user_folder=${user_folder%/AppData}
for link in "$user_folder"/*; do
  [ ! -L "$link" ] || { rm "$link" && mkdir "$link"; }
done

wine "$INSTALLER" /S /CurrentUser || fail "the installer: status $?"
program="$user_folder/AppData/Local/Programs/digisum"
for f in digisum.exe sumchart.exe DIGISUM.NUM panels.ptn unifont_jp.hex README-windows.txt README.txt LICENSE.txt \
         licences/SDL2.txt licences/cairo.txt licences/pixman.txt licences/DejaVu.txt fonts/DejaVuSans.ttf texts/en.txt \
         uninstall.exe; do
  [ -s "$program/$f" ] || fail "the program folder lacks $f: $(cd "$program" 2>/dev/null && find . | tr '\n' ' ')"
done
cmp -s "$program/DIGISUM.NUM" "$DATA/DIGISUM.NUM" || fail "the installed number sheet differs"
menu="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/digisum"
for entry in digisum Report Results Guide "Uninstall digisum"; do
  [ -s "$menu/$entry.lnk" ] || fail "no Start-menu entry $entry: $(ls "$menu" 2>&1 | tr '\n' ' ')"
done
results="$user_folder/Documents/digisum"
[ -d "$results" ] || fail "no results folder in Documents"

# The installed program in the results folder (the shortcut's working folder) with a scripted
# subject: the result file as predicted, beside the session log; the data from the program folder.
unset DIGISUM_FONT DIGISUM_DATA
{
  echo "clock 1990-01-08 09:07:03"
  register TANAKA 21 1 2
  echo "key \\r"
} > "$work/run.script"
status=0
(cd "$results" && wine "$program/digisum.exe" --script "$work/run.script" 2>"$work/stderr.txt") || status=$?
[ "$status" = 130 ] || { cat "$work/stderr.txt" >&2; fail "the installed digisum.exe: status $status"; }
same "$results/TAN2.exp" registration-TAN2.exp
[ -s "$results/digisum.log" ] || fail "no session log in the results folder"

# The Report entry, as the Start menu starts it (start does not wait for a shortcut's program): its
# report and picture beside the result file, then Explorer on the results folder.
wine start /unix "$menu/Report.lnk" || fail "the Report entry: status $?"
for _ in $(seq 200); do [ -s "$results/TAN2.txt" ] && [ -s "$results/TAN2.png" ] && break; sleep 0.1; done
[ -s "$results/TAN2.txt" ] && [ -s "$results/TAN2.png" ] || fail "the Report entry wrote $(ls "$results" | tr '\n' ' ')"
shown="explorer.exe $(winepath -w "$results")"
for _ in $(seq 100); do ps -eo args | grep -qF "$shown" && break; sleep 0.1; done
ps -eo args | grep -qF "$shown" || fail "the results folder was not opened"
"$SUMCHART" "$results/TAN2.exp" | tail -c +3 | cmp -s - "$results/TAN2.txt" ||
  fail "TAN2.txt is not the printed report less the printer's command"
head -c 8 "$results/TAN2.png" | cmp -s - <(printf '\x89PNG\r\n\x1a\n') || fail "TAN2.png is no PNG"

# The uninstaller copies itself aside and ends at once: what it removes is waited for.
wine "$program/uninstall.exe" /S || fail "the uninstaller: status $?"
for _ in $(seq 300); do [ ! -e "$program" ] && [ ! -e "$menu" ] && break; sleep 0.1; done
[ ! -e "$program" ] || fail "the program folder stays: $(cd "$program" && find . | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "the Start-menu entries stay"
for f in TAN2.exp digisum.log TAN2.txt TAN2.png; do [ -s "$results/$f" ] || fail "the uninstaller took $f"; done
same "$results/TAN2.exp" registration-TAN2.exp
