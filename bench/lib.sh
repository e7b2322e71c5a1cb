# Shared by bench/run.sh and bench/moving_pointer.sh, sourced once `top` is set: the X server
# helpers, a temporary folder that becomes the current one, digisum ($digisum_pid) and the X server
# ended at exit, and fail.
source "$top/tests/support/x_server.sh"
work=$(mktemp -d)
xvfb=""
digisum_pid=""
cleanup() {
  [ -z "$digisum_pid" ] || kill "$digisum_pid" 2>/dev/null || true
  x_server_stop
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() { echo "bench: $*" >&2; exit 1; }
