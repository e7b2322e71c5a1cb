#!/usr/bin/env bash
# serve --cert/--key speaks HTTPS only: a run begun and written over TLS, checked against the
# certificate; a client that opens a connection and never says hello holds up no one; plain HTTP
# on the port gets no answer.
#   tls.sh SERVER
set -euo pipefail
server=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 2>/dev/null
"$server" study create Tls --db t.db > study.json
"$server" serve --db t.db --port 0 --cert cert.pem --key key.pem --read-timeout 2 > out.txt &
pid=$!
for _ in $(seq 100); do grep -q serving out.txt && break; sleep 0.05; done
port=$(grep -o '[0-9]*/$' out.txt | tr -d /)
grep -q "https://127.0.0.1:$port/" out.txt || fail "not said as https: $(cat out.txt)"
exec 3<>"/dev/tcp/127.0.0.1/$port"  # connected, no hello
study=$(sed -n 's/.*"study":"\([^"]*\)".*/\1/p' study.json)
https() { curl -sS --cacert cert.pem --max-time 10 "$@"; }
run=$(https -X POST -d "{\"study\":\"$study\"}" "https://127.0.0.1:$port/api/runs")
id=$(sed -n 's/.*"run":"\([^"]*\)".*/\1/p' <<<"$run")
token=$(sed -n 's/.*"token":"\([^"]*\)".*/\1/p' <<<"$run")
[ -n "$id" ] && [ -n "$token" ] || fail "no run begun over TLS: $run"
for body in one one; do
  code=$(https -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" --data-binary "$body" \
    "https://127.0.0.1:$port/api/runs/$id/writes?seq=1&file=A.exp")
  [ "$code" = 204 ] || fail "a write over TLS answered $code"
done
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$port/api/runs" || true)
[ "$code" = 000 ] || fail "plain HTTP was answered $code"
exec 3>&-
kill "$pid"
wait "$pid" || true
"$server" export --db t.db exported
[ "$(cat "exported/$id/A.exp")" = one ] || fail "stored: $(cat "exported/$id/A.exp")"
echo "TLS: a run begun and written over HTTPS, its repeat acknowledged once, plain HTTP unanswered"
