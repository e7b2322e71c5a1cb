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

# type_registration NAME AGE SEX ATTEMPT: "y" at the start question, then the four answers.
type_registration() {
  xdotool type y
  xdotool type "$1"; xdotool key Return; xdotool type "$2"; xdotool key Return
  xdotool type "$3"; xdotool key Return; xdotool type "$4"; xdotool key Return
}
