# The X server helpers of the real-window tests and the benchmarks: an Xvfb of its own, digisum's
# window found on it, and the program's screen pixels turned into the server's.
# Sourced; it sets xvfb (the server's pid) and DISPLAY, window and the picture's place.

# x_server_start [WxH]: an Xvfb on a display that is free (it picks one itself), 1280x1024 unless told.
x_server_start() {
  local screen=${1:-1280x1024} fd_file
  fd_file=$(mktemp)
  # -noreset: else the pointer jumps each time an xdotool disconnects.
  Xvfb -displayfd 5 -screen 0 "${screen}x24" -noreset 5>"$fd_file" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.05; done
  [ -s "$fd_file" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(cat "$fd_file")"
  rm -f "$fd_file"
}

# x_server_stop: ends the Xvfb that x_server_start started, if it still runs.
x_server_stop() {
  [ -z "${xvfb:-}" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  xvfb=""
}

# x_window_find: waits for digisum's window (10 s at most), measures it, and puts the pointer in it,
# since without a window manager the keyboard follows the pointer.
x_window_find() {
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^digisum$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no digisum window" >&2; return 1; }
  x_window_measure
  xdotool mousemove $((pic_left + 10)) $((pic_top + 10))
  sleep 0.3
}

# x_window_measure: where the 640x400 picture stands in the window now: at the largest whole scale
# that fits, or, in a window smaller than 640x400, scaled down to fit. Sets pic_left, pic_top, pic_w, pic_h.
x_window_measure() {
  local X Y WIDTH HEIGHT scale
  # xwininfo, not xdotool's geometry: under a window manager that one is off by the frame.
  read -r X Y WIDTH HEIGHT < <(xwininfo -id "$window" |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF }
         /Height:/ { h = $NF } END { print x, y, w, h }')
  scale=$((WIDTH / 640 < HEIGHT / 400 ? WIDTH / 640 : HEIGHT / 400))
  if [ "$scale" -ge 1 ]; then
    pic_w=$((640 * scale)) pic_h=$((400 * scale))
  elif [ $((WIDTH * 400)) -le $((HEIGHT * 640)) ]; then
    pic_w=$WIDTH pic_h=$((WIDTH * 400 / 640))
  else
    pic_w=$((HEIGHT * 640 / 400)) pic_h=$HEIGHT
  fi
  pic_left=$((X + (WIDTH - pic_w) / 2)) pic_top=$((Y + (HEIGHT - pic_h) / 2))
}

# x_point X Y: the server's pixel at the middle of the program's screen pixel (X, Y).
x_point() {
  echo "$((pic_left + (2 * $1 + 1) * pic_w / 1280)) $((pic_top + (2 * $2 + 1) * pic_h / 800))"
}
