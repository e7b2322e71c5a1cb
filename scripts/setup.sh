#!/usr/bin/env bash
# Installs what is missing, builds, then runs digisum in lab/ (with the shipped data) or the tests.
#   scripts/setup.sh run [digisum arguments...]
#   scripts/setup.sh test
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev unifont
          xvfb xdotool python3 clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

build="$top/build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

what=${1:-run}
shift || true
case "$what" in
  run)
    mkdir -p "$top/lab"
    cp -n "$top/data/DIGISUM.NUM" "$top/data/panels.ptn" "$top/lab/" 2>/dev/null || true
    cd "$top/lab"
    exec "$build/digisum" "$@"
    ;;
  test)
    exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: scripts/setup.sh run [limit] | test" >&2
    exit 64
    ;;
esac
