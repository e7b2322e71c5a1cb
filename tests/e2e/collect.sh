# digisum --collect against the real digisum-server (SQLite, a free port): a run whose server is
# killed after its first write and is back only for the next run, which sends the earlier queue
# first; every record and log line reaches the server exactly once (the export equals the local
# files byte for byte). A server that refuses or never answers changes nothing of a run: its
# result file, log, beeps and screens are those of a run without --collect. Bad links refused.
#   collect.sh DIGISUM SUMCHART DATA EXPECTED SERVER HOLD_SYNC_LIBRARY
source "$(dirname "$0")/lib.sh"
SERVER=$5 HOLD=$6
short_sheet
export TZ=JST-9
# A whole run, its beeps and last screen kept.
collect_run() {
  whole_run "$1"
  echo "text end.txt"
  echo "beeps beeps.tsv"
}
collect_run TANAKA > tanaka.script
collect_run SATO > sato.script

study=$("$SERVER" study create Lab --db s.db)
id=$(jq -r .study <<< "$study")
export DIGISUM_COLLECT_TOKEN=$(jq -r .researcher_token <<< "$study")
server_pid=
trap '[ -z "$server_pid" ] || kill -9 $server_pid 2>/dev/null; rm -rf "$work"' EXIT
# start_server [PORT]: the server on a free port, or on PORT again; its port in $port.
start_server() {
  "$SERVER" serve --db s.db --port "${1:-0}" > serve.out 2> serve.err &
  server_pid=$!
  until grep -q 'serving on' serve.out; do
    kill -0 $server_pid 2> /dev/null || { cat serve.err >&2; fail "the server did not start"; }
    sleep 0.02
  done
  port=$(sed -n 's|.*:\([0-9]*\)/$|\1|p' serve.out)
}
# held_run RUN SCRIPT STDERR: a run in the background ($digisum_pid) held at its H record's sync
# (until `hold` is removed) once the server has acknowledged its first write.
held_run() {
  touch hold
  HOLD_SYNC=$PWD/hold LD_PRELOAD=$HOLD DIGISUM_RUN=$1 "$DIGISUM" --script "$2" --collect "$url" 300 2> "$3" &
  digisum_pid=$!
  until grep -qx 'sent 1' "digisum-$1.queue.sent" 2> /dev/null; do
    kill -0 $digisum_pid 2> /dev/null || { cat "$3" >&2; fail "the run ended before its first write was sent"; }
    sleep 0.02
  done
}

# 1. The server killed once the run's first write is acknowledged, while the H record waits to be
# made durable: the rest of the run is queued and left for later.
start_server
url="http://127.0.0.1:$port/s/$id"
held_run run-one tanaka.script one.err
kill -9 $server_pid
wait $server_pid || true
rm hold
status=0
wait $digisum_pid || status=$?
[ $status = 0 ] || { cat one.err >&2; fail "the run with its server gone ended with $status"; }
grep -q '^digisum: 13 of 14 records and log lines of the run are still waiting in digisum-run-one.queue (.*); the next digisum --collect in this folder sends them$' one.err ||
  fail "the operator was not told what is still waiting: $(cat one.err)"
[ -f digisum-run-one.queue ] || fail "the queue of the run is gone"

# 2. The server back on its port; the next run sends the earlier queue first, then its own.
start_server "$port"
DIGISUM_RUN=run-two run_digisum 0 --script sato.script --collect="$url" 300
grep -qx 'digisum: the server has every record and log line of the run (14)' stderr.txt ||
  fail "the second run was not all sent: $(cat stderr.txt)"
! grep -q 'earlier\|not sent' stderr.txt || fail "the earlier queue was not sent: $(cat stderr.txt)"
ls digisum-* 2> /dev/null && fail "queue files are left when everything was acknowledged"
# 3. With the server up: a token that is not the study's is refused, and the run is kept for the
# next run, whose token is right; a stop (SIGTERM) while the sender runs ends the run as ever
# (130), its end sent; a record whose sync fails is taken back from the result file, never sent.
collect_run ENDO > endo.script
DIGISUM_COLLECT_TOKEN=not-the-token DIGISUM_RUN=run-wrong run_digisum 0 --script endo.script --collect "$url" 300
grep -q '^digisum: 14 of 14 records and log lines of the run are still waiting in digisum-run-wrong.queue (the server refused the run (403' stderr.txt ||
  fail "a wrong token: $(cat stderr.txt)"
collect_run ITO > ito.script
collect_run KATO > kato.script
held_run run-stop ito.script stop.err
kill -TERM $digisum_pid
rm hold
status=0
wait $digisum_pid || status=$?
[ $status = 130 ] || { cat stop.err >&2; fail "SIGTERM with the sender running ended the run with $status"; }
grep -qx 'digisum: the server has every record and log line of the run ([0-9]*)' stop.err || fail "$(cat stop.err)"
HOLD_SYNC_FAIL=3 LD_PRELOAD=$HOLD DIGISUM_RUN=run-fail run_digisum 3 --script kato.script --collect "$url" 300
grep -q '^digisum: cannot write KAT2.exp' stderr.txt && grep -qx 'digisum: the server has every record and log line of the run ([0-9]*)' stderr.txt ||
  fail "a failed sync: $(cat stderr.txt)"

# Each run at the server once, its files byte for byte the local ones, its end's status with it.
column_of() {  # column_of NAME RUN: the column NAME of runs.tsv in RUN's line
  awk -F'\t' -v name="$1" -v run="$2" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == name) at = i } $1 == run { print $at }' \
    exported/runs.tsv
}
"$SERVER" export --db s.db exported
[ "$(ls exported | grep -vx runs.tsv | wc -l)" = 5 ] || fail "the server holds $(ls exported) (five runs expected)"
for run in exported/*/; do
  participant=$(column_of participant "$(basename "$run")")
  ended=$(column_of status "$(basename "$run")")
  case $participant in
    TANAKA) file=TAN2.exp log=run-one status=0 ;;
    SATO) file=SAT2.exp log=run-two status=0 ;;
    ENDO) file=END2.exp log=run-wrong status=0 ;;
    ITO) file=ITO2.exp log=run-stop status=130 ;;
    KATO) file=KAT2.exp log=run-fail status=3 ;;
    *) fail "a run of participant \"$participant\"" ;;
  esac
  [ "$(ls "$run")" = "$(printf '%s\n' "$file" digisum.log | sort)" ] || fail "$run holds $(ls "$run")"
  cmp "$run/$file" "$file" || fail "$run$file differs from the local $file"
  grep "\"run\":\"$log\"" digisum.log > local.log || true
  cmp "$run/digisum.log" local.log || fail "$run's digisum.log differs from the local lines of $log"
  [ "$ended" = $status ] || fail "$participant's run ended at the server with \"$ended\", not $status"
done
! grep -rlF "$DIGISUM_COLLECT_TOKEN" --exclude=s.db* . || fail "the researcher's token is written in a file"
kill -9 $server_pid
wait $server_pid || true
server_pid=

# 4. A server that refuses (nothing listens) or never answers (it takes the connection and reads
# nothing) changes nothing of the run: its files, beeps and last screen are those without --collect.
mkdir alone first
mv TAN2.exp SAT2.exp END2.exp ITO2.exp KAT2.exp digisum.log beeps.tsv end.txt first/
run_in_turn() {  # run_in_turn FOLDER ARGS...: the run, then its outputs moved into FOLDER
  local folder=$1
  shift
  DIGISUM_RUN=run-three run_digisum 0 --script tanaka.script "$@" 300
  mkdir -p "$folder"
  mv TAN2.exp digisum.log beeps.tsv end.txt stderr.txt "$folder"/
  mv digisum-* "$folder"/ 2> /dev/null || true
}
run_in_turn alone
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
run_in_turn refusing --collect "http://127.0.0.1:$(free_port)/s/$id"
python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(64)
print(s.getsockname()[1], flush=True)
held = []
while True: held.append(s.accept())' > silent.port &
silent_pid=$!
until [ -s silent.port ]; do sleep 0.02; done
run_in_turn silent --collect "http://127.0.0.1:$(cat silent.port)/p/$id"
kill $silent_pid
for folder in refusing silent; do
  for file in TAN2.exp digisum.log beeps.tsv end.txt; do
    cmp "$folder/$file" "alone/$file" || fail "$file with a $folder server differs from the run without --collect"
  done
  grep -q '^digisum: 14 of 14 records and log lines of the run are still waiting in digisum-run-three.queue' \
    "$folder/stderr.txt" || fail "$folder: $(cat "$folder/stderr.txt")"
  [ -f "$folder/digisum-run-three.queue" ] || fail "$folder: the queue is not kept"
done

# 5. Links that are no study link, and tokens that cannot be one, are refused before the start
# question (an empty script would end there with 130), with one line that never shows a token.
printf '' > empty.script
while read -r link; do
  DIGISUM_COLLECT_TOKEN=secret-token run_digisum 64 --script empty.script --collect "$link"
  [ "$(grep -c . stderr.txt)" = 2 ] && grep -q '^digisum: --collect takes a study link' stderr.txt ||
    fail "$link: $(cat stderr.txt)"
done << 'EOF'
ftp://127.0.0.1/s/abc
127.0.0.1:8080/s/abc
http://127.0.0.1:8080/study/abc
http://127.0.0.1:8080/s/
http://127.0.0.1:8080/s/abc/
http://127.0.0.1:8080/s/a.b
http:///s/abc
http://user:password@127.0.0.1/s/abc
http://127.0.0.1:8080/s/abc?PROLIFIC_PID=1
http://127.0.0.1 8080/s/abc
EOF
for token in '' 'two words' $'line\nbreak'; do
  DIGISUM_COLLECT_TOKEN=$token run_digisum 64 --script empty.script --collect "http://127.0.0.1:1/s/abc"
  grep -q "^digisum: --collect" stderr.txt || fail "the token \"$token\": $(cat stderr.txt)"
  [ -z "$token" ] || ! grep -qF "$token" stderr.txt || fail "the token is shown: $(cat stderr.txt)"
done
run_digisum 64 --script empty.script --token secret-token
grep -q '^digisum: --token goes with --collect' stderr.txt || fail "--token alone: $(cat stderr.txt)"
ls digisum* 2> /dev/null && fail "a refused start left $(ls digisum*)"
echo "collect: the run sent once through a server's kill, nothing changed by a refusing or silent server, bad links refused"
