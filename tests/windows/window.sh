# digisum.exe's real window under wine on Xvfb, driven by xdotool as a subject would: the start
# question, the four answers, the practice's first row (a right and a wrong answer, past the row's
# limit), then the window closed: status 130 and a result file of whole records. The sound goes to
# SDL's disk writer, which gives wine's audio path nothing to need.
source "$(dirname "$0")/../e2e/lib.sh"
cp "$DATA/panels.ptn" .
printf '1 4\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM
source "$(dirname "$0")/../e2e/window_lib.sh"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw
# A wine server of the test's own, on a copy of the prefix (hard links: wine writes it by renaming):
# wine's desktop belongs to a server's first window, which must come on this Xvfb.
# The other tests' temporary files may come and go under it meanwhile: those are not needed.
cp -al "$WINEPREFIX" "$work/prefix" 2>/dev/null || [ -f "$work/prefix/system.reg" ] || fail "no copy of the prefix"
export WINEPREFIX="$work/prefix"
trap 'wineserver -k 2>/dev/null || true; x_server_stop; rm -rf "$work"' EXIT

start_digisum 300
type_registration TANAKA 21 1 2     # attempt 2: straight to the practice
wait_lines 2
sleep 0.5
click_at 330 292                    # 7 + 9: 6, right
sleep 3.2
click_at 272 288                    # 9 + 4 is 3: 4 is wrong; past the 3-second limit, the row ends
wait_lines 4
python3 "$(dirname "$0")/../e2e/close_window.py" "$window"
finished 130

want=('H:Digisum Test,[A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] 20[0-9][0-9],TANAKA,21,1,TAN2.exp'
      'S: 1,  4' 'E: 1 166 *[0-9]+' 'E: 1 234 *[0-9]+')
mapfile -t got < <(tr -d '\r' < TAN2.exp)
[ "${#got[@]}" = "${#want[@]}" ] || fail "TAN2.exp has ${#got[@]} lines, expected ${#want[@]}"
for i in "${!want[@]}"; do
  [[ "${got[$i]}" =~ ^${want[$i]}$ ]] || fail "TAN2.exp line $((i + 1)): '${got[$i]}'"
done
[ "${got[3]:8}" -ge 300 ] || fail "the row ended before its limit: ${got[3]}"
[ "$(tr -cd '\r' < TAN2.exp | wc -c)" = 4 ] || fail "TAN2.exp's line ends are not CR LF alone"
tail -n 1 digisum.log | grep -q '"event":"end".*"status":130,"abort":"window closed"' || fail "the log's end: $(tail -n 1 digisum.log)"
[ -s sound.raw ] || fail "no sound reached SDL's disk writer"
