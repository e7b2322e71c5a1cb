# The real window under Xvfb, as a subject's hand gives input: a button held over from one page does
# not pass the next, a click inside the click sound or the time-up beep is gone, a press begun in a
# click sound and held past it is the next answer but one held from the time-up beep is not, full
# screen and back keep every click where it lands, a display smaller than the screen shows it scaled
# down, a click at the end of a burst of motion lands where it is, and the display going away aborts
# the run. Each run ends before the rest.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/window_lib.sh"
cp "$DATA/panels.ptn" .
printf '2 4\r\n7946\r\n7946\r\n1 4\r\n7946\r\n1 4\r\n7946\r\n' > DIGISUM.NUM
close_window() { python3 "$(dirname "$0")/close_window.py" "$window"; }
button() { xdotool mousemove $(x_point 575 370); sleep 0.15; }

# A first attempt on a bare X server: three pages, then the practice's two rows of 3 s.
start_digisum 300
type_registration HELD 30 1 1
wait_lines 1
sleep 0.5
button
xdotool mousedown 1; sleep 0.6; xdotool mouseup 1   # held on page 1's button: page 2 comes, and stays
still_lines 1 1
xdotool key alt+Return; sleep 0.5; x_window_measure  # full screen: page 2's button where it shows
[ "$pic_w" = 1280 ] && [ "$pic_top" = 112 ] || fail "full screen shows the picture at $pic_w wide, top $pic_top"
click_at 575 370
still_lines 1 0.3
xdotool key alt+Return; sleep 0.5; x_window_measure  # and back: page 3's
[ "$pic_w" = 1280 ] && [ "$pic_top" = 112 ] || fail "back from full screen: the picture at $pic_w wide, top $pic_top"
click_at 575 370
wait_lines 2                                          # the practice's block record: page 3 was passed
sleep 0.5
xdotool mousemove $(x_point 330 292); sleep 0.15
xdotool click --repeat 2 --delay 80 1                 # a double click: the second is inside the click sound
wait_lines 3
still_lines 3 1
sleep 2                                               # past the row's 3 s
xdotool mousemove $(x_point 272 288); sleep 0.15
xdotool click 1                                       # this answer ends row 1 ...
sleep 0.5
xdotool click 1                                       # ... and this click falls inside its time-up beep
wait_lines 4
still_lines 4 1.5                                     # row 2 is on the screen with no answer yet
close_window
finished 130
mapfile -t got < <(tr -d '\r' < HEL1.exp)
[[ "${got[1]}" = 'S: 2,  4' && "${got[2]}" =~ ^'E: 1 166 '\ *[0-9]+$ && "${got[3]}" =~ ^'E: 1 234 '\ *[0-9]+$ ]] ||
  fail "HEL1.exp: ${got[*]}"

# --fullscreen: the window starts covering the display, the picture whole in it.
start_digisum --fullscreen 300
[ "$pic_w" = 1280 ] && [ "$pic_top" = 112 ] || fail "--fullscreen shows the picture at $pic_w wide, top $pic_top"
close_window
finished 130

# Within a row, a press begun 50 ms into the click sound and held 0.3 s is the next answer, as on the
# machine; a press begun in the time-up beep and held into the next row gives none there.
rm -f ./*.exp
start_digisum 300
type_registration SOUND 30 1 2                       # attempt 2: straight to the practice
wait_lines 2
sleep 0.5
xdotool mousemove $(x_point 330 292); sleep 0.15
xdotool click 1 sleep 0.05 mousedown 1 sleep 0.3 mouseup 1
wait_lines 4
sleep 0.5
xdotool click 1 sleep 0.4 mousedown 1 sleep 1.2 mouseup 1   # the row's last pair, then the beep's press
wait_lines 5
still_lines 5 1
close_window
finished 130
mapfile -t got < <(tr -d '\r' < SOU2.exp)
[[ "${got[2]}" =~ ^'E: 1 166 ' && "${got[3]}" =~ ^'E: 1 236 ' && "${got[4]}" =~ ^'E: 1 306 ' ]] ||
  fail "the press in the click sound, then the one in the time-up beep: ${got[*]}"

# A display smaller than 640x400: the whole picture, scaled down, one line on stderr, clicks in place;
# then the display goes away.
rm -f ./*.exp
x_server_stop
x_server_start 600x360
start_digisum 300
[ "$(grep -c 'smaller than' stderr.txt)" = 1 ] || fail "no line about the small display: $(cat stderr.txt)"
[ "$pic_w" -le 600 ] && [ "$pic_h" -le 360 ] && [ "$pic_w" -ge 570 ] || fail "the picture is ${pic_w}x$pic_h"
type_registration SMALL 30 1 2                       # attempt 2: straight to the practice
wait_lines 2
sleep 0.5
click_at 330 292
wait_lines 3
# A burst of motion across the keys and a click at once at its end, before the pointer is read again:
# the answer is key 3, where the click is, not a key that the burst crossed.
xdotool mousemove $(x_point 285 274) mousemove $(x_point 311 300) mousemove $(x_point 285 326) \
  mousemove $(x_point 337 326) click 1
wait_lines 4
# The X server goes away mid-row: an abort, with digisum's own line, not Xlib's.
x_server_stop
finished 130
[ "$(grep -v 'smaller than' stderr.txt | data_line_dropped)" = "digisum: the display went away: the run is aborted" ] ||
  fail "the display gone: stderr '$(cat stderr.txt)'"
[[ "$(sed -n 3p SMA2.exp | tr -d '\r')" =~ ^'E: 1 166 ' && "$(sed -n 4p SMA2.exp | tr -d '\r')" =~ ^'E: 1 233 ' ]] &&
  [ "$(wc -l < SMA2.exp)" = 4 ] || fail "the click on key 6, the one on key 3, and nothing more: $(cat SMA2.exp)"

# Under a window manager: full screen and back, with a click on the button in each.
command -v openbox >/dev/null || { echo "no openbox: the window manager's case is not run"; exit 0; }
rm -f ./*.exp
x_server_start
openbox >/dev/null 2>&1 &
manager=$!
trap 'kill $manager 2>/dev/null; x_server_stop; rm -rf "$work"' EXIT
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
start_digisum 300
type_registration MANAGED 30 1 1
wait_lines 1
sleep 0.5
click_at 575 370
xdotool key alt+Return; sleep 0.5; x_window_measure
[ "$pic_w" = 1280 ] && [ "$pic_top" = 112 ] || fail "full screen under a window manager: $pic_w wide, top $pic_top"
click_at 575 370
xdotool key alt+Return; sleep 0.5; x_window_measure
click_at 575 370
wait_lines 2
close_window
finished 130
