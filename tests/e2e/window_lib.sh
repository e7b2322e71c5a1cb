# Shared by the real-window tests, sourced after lib.sh: an Xvfb of the test's own, digisum started
# in its window, clicks at the program's screen pixels, and waits on the result file's lines.
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_server.sh"
x_server_start "${WINDOW_SCREEN:-1280x1024}"
trap 'x_server_stop; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy

# start_digisum ARGS...: starts digisum in the background and finds its window.
start_digisum() {
  "$DIGISUM" "$@" 2>stderr.txt &
  digisum=$!
  x_window_find || { cat stderr.txt >&2; fail "no digisum window"; }
}

# click_at X Y: a click at screen pixel (X, Y) of the program's 640x400 screen.
click_at() {
  xdotool mousemove $(x_point "$1" "$2")
  sleep 0.15
  xdotool click 1
  sleep 0.6  # the click sound
}

# lines: the result file's lines now.
lines() { cat ./*.exp 2>/dev/null | wc -l; }

# wait_lines N: until the result file has N lines.
wait_lines() {
  for _ in $(seq 200); do [ "$(lines)" -ge "$1" ] && return; sleep 0.05; done
  fail "the result file did not reach $1 lines"
}

# still_lines N SECONDS: the result file keeps exactly N lines for SECONDS.
still_lines() {
  sleep "$2"
  [ "$(lines)" = "$1" ] || fail "the result file has $(lines) lines, expected $1: $(tr -d '\r' < ./*.exp | tr '\n' '|')"
}

finished() {
  local status=0
  wait "$digisum" || status=$?
  [ "$status" = "$1" ] || { cat stderr.txt >&2; fail "digisum: status $status, expected $1"; }
}

# shows_blue_text ROW: whether row ROW of the 25-row text screen holds blue text now (the
# registration's prompts are blue; the start question is white), read from the X server's picture.
shows_blue_text() {
  local x y
  read -r x y < <(x_point 0 $((16 * $1)))
  import -window root -crop "${pic_w}x$((pic_h / 25))+$x+$y" txt:- 2>/dev/null | grep -E '#0000(0000)?FF(FF)? ' >/dev/null  # not -q: import must not die of SIGPIPE
}

# wait_registration: until the name's prompt stands on the screen (10 s at most): keys typed before
# it would go with the keys that the registration drops as it begins.
wait_registration() {
  for _ in $(seq 100); do shows_blue_text 12 && return; sleep 0.1; done
  fail "the registration's first prompt did not come"
}

# type_registration NAME AGE SEX ATTEMPT: "y" at the start question, then the four answers once
# the registration has begun.
type_registration() {
  xdotool type y
  wait_registration
  xdotool type "$1"; xdotool key Return; xdotool type "$2"; xdotool key Return
  xdotool type "$3"; xdotool key Return; xdotool type "$4"; xdotool key Return
}
