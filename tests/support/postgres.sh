#!/usr/bin/env bash
# A PostgreSQL 15 of the tests' own, in a folder of its own, on a free port of 127.0.0.1 (no system
# service). The server refuses to run as root, so as root it runs as the unprivileged user nobody
# (runuser), in a folder of /tmp that it owns: the build's own folder may lie below one that nobody
# cannot enter (a clone in a mktemp folder). FOLDER keeps the url and where the cluster is.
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
    cluster=$folder
    if [ "$(id -u)" -eq 0 ]; then
      cluster=$(mktemp -d /tmp/digisum-postgres.XXXXXX)
      chown nobody: "$cluster"
    fi
    echo "$cluster" > "$folder/cluster"
    as_owner "$bin/initdb" -D "$cluster/data" -U digisum --auth=trust --no-sync -E UTF8 --locale=C >/dev/null
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # fsync stays on: the fault tests rely on what PostgreSQL says it committed.
    as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/log" -w -t 60 \
      -o "-p $port -k $cluster -c listen_addresses=127.0.0.1 -c max_connections=200" start >/dev/null
    echo "postgresql://digisum@127.0.0.1:$port/postgres" | tee "$folder/url"
    ;;
  stop)
    cluster=$(cat "$folder/cluster" 2>/dev/null || echo "$folder")
    [ ! -d "$cluster/data" ] || as_owner "$bin/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null || true
    rm -rf "$cluster" "$folder"
    ;;
esac
