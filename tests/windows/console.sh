# digisum.exe started with a console of its own (as a double click starts it), under a window
# manager: the console is minimised while the test's window is shown, and comes back, showing why,
# when the run fails (a name Windows cannot take), where it waits for Enter.
source "$(dirname "$0")/../e2e/lib.sh"
ZIP=$5
mkdir lab && (cd lab && cmake -E tar xf "$ZIP")
unset DIGISUM_FONT DIGISUM_DATA
source "$(dirname "$0")/../e2e/window_lib.sh"
command -v openbox >/dev/null || fail "no openbox"
openbox >/dev/null 2>&1 &
manager=$!
# A wine server of the test's own, on a copy of the prefix, so that wine's desktop comes on this Xvfb.
cp -al "$WINEPREFIX" "$work/prefix" 2>/dev/null || [ -f "$work/prefix/system.reg" ] || fail "no copy of the prefix"
export WINEPREFIX="$work/prefix"
trap 'wineserver -k 2>/dev/null || true; kill $manager 2>/dev/null; x_server_stop; rm -rf "$work"' EXIT
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done

# console_state: the window manager's state of digisum.exe's console window (Normal, Iconic).
console_state() { xprop -id "$console" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
# until_console STATE: waits for it (10 s at most).
until_console() {
  for _ in $(seq 200); do [ "$(console_state)" = "$1" ] && return; sleep 0.05; done
  fail "the console is $(console_state), not $1"
}

(cd lab && wine start /wait /unix "$work/lab/digisum.exe" 300) &
digisum=$!
x_window_find || fail "no digisum window"
console=$(xdotool search --name 'digisum\.exe$' | head -n 1)
[ -n "$console" ] || fail "no console window"
until_console Iconic
type_registration "<AB" 21 1 2     # "<" makes no file on Windows: status 3 before the test
until_console Normal
# Enter until it has gone: a key that reaches the console before its read is waiting is lost.
for _ in $(seq 50); do
  kill -0 "$digisum" 2>/dev/null || break
  xdotool windowactivate --sync "$console" key Return 2>/dev/null || true
  sleep 0.2
done
finished 3
[ -z "$(ls lab/*.exp 2>/dev/null)" ] || fail "a result file was made"
