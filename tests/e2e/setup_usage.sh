#!/usr/bin/env bash
# scripts/setup.sh with an unknown command says its usage and ends with 64 before it installs or
# builds anything: stand-ins for the installer and the build tools note any call.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in dpkg-query apt-get sudo cmake ctest emcmake npm; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/called"\n' "$tool" "$stubs" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done
status=0
PATH="$stubs:$PATH" bash "$top/scripts/setup.sh" tset 2> "$stubs/stderr" || status=$?
[ "$status" = 64 ] || { echo "status $status, not 64" >&2; exit 1; }
grep -q '^usage: scripts/setup.sh ' "$stubs/stderr" || { echo "no usage line" >&2; cat "$stubs/stderr" >&2; exit 1; }
[ ! -e "$stubs/called" ] || { echo "called before the usage:" >&2; cat "$stubs/called" >&2; exit 1; }
echo "setup usage: ok"
