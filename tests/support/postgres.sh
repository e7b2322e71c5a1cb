#!/usr/bin/env bash
# A PostgreSQL 15 of the tests' own, in a folder of its own, on a free port of 127.0.0.1 (no system
# service). The server refuses to run as root, so as root it runs as the unprivileged user nobody
# (runuser), which owns the folder.
#   postgres.sh start FOLDER    prints postgresql://digisum@127.0.0.1:PORT/postgres, also into FOLDER/url
#   postgres.sh stop FOLDER     stops it (immediate) and removes the folder
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
what=$1 folder=$2
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
case "$what" in
  start)
    rm -rf "$folder"
    mkdir -p "$folder"
    [ "$(id -u)" -ne 0 ] || chown nobody: "$folder"
    as_owner "$bin/initdb" -D "$folder/data" -U digisum --auth=trust --no-sync -E UTF8 --locale=C >/dev/null
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # fsync stays on: the fault tests rely on what PostgreSQL says it committed.
    as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/log" -w -t 60 \
      -o "-p $port -k $folder -c listen_addresses=127.0.0.1 -c max_connections=200" start >/dev/null
    echo "postgresql://digisum@127.0.0.1:$port/postgres" | tee "$folder/url"
    ;;
  stop)
    [ ! -d "$folder/data" ] || as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null || true
    rm -rf "$folder"
    ;;
esac
