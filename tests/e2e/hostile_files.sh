# What a lab folder may hold in place of digisum's own files: links, FIFOs, devices, huge sparse
# files. No open or read waits on them, nothing is written through a link, each kind of file ends
# the run with its own status and one line; a stop at any moment of the start ends it with 130; a
# log left ending inside a line keeps the next run's lines whole.
source "$(dirname "$0")/lib.sh"
export TZ=JST-9
font=${DIGISUM_FONT:-/usr/share/unifont/unifont_jp.hex}
register TANAKA 21 1 2 > registered.script
printf 'TAN' > victim-notes.txt
not_regular="it is not a regular file (a FIFO, a device or a socket)"
too_large="it is larger than any such file"

# make_thing KIND NAME: puts a FIFO, a link to /dev/zero or a 3 GB sparse file at NAME.
make_thing() {
  case $1 in
    fifo) mkfifo "$2" ;;
    zero) ln -s /dev/zero "$2" ;;
    sparse) truncate -s 3G "$2" ;;
  esac
}

# One case a line: the file, the thing put there, the status, the message's end. The font and the
# script are named by their variable and option; the others lie in the run's folder.
while read -r file thing want message; do
  case_dir="case-$file-$thing"
  mkdir "$case_dir"
  cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" "$case_dir/"
  rm -f "$case_dir/$file"
  make_thing "$thing" "$case_dir/$file"
  script=../registered.script font_here=$font
  [ "$file" = script ] && script=script
  [ "$file" = font ] && font_here=font
  message=${message//NOT_REGULAR/$not_regular}
  message=${message//TOO_LARGE/$too_large}
  status=0
  (cd "$case_dir" && DIGISUM_FONT=$font_here timeout -k 5 30 "$DIGISUM" --script "$script" 2>stderr.txt) || status=$?
  label="$file as a $thing"
  [ "$status" = "$want" ] || fail "$label: status $status, expected $want: $(cat "$case_dir/stderr.txt")"
  grep -qxF "digisum: $message" "$case_dir/stderr.txt" || fail "$label: the message: $(cat "$case_dir/stderr.txt")"
done <<'EOF'
digisum.log fifo 130 cannot write digisum.log: NOT_REGULAR
DIGISUM.NUM fifo 1 cannot read DIGISUM.NUM: NOT_REGULAR
DIGISUM.NUM zero 1 cannot read DIGISUM.NUM: NOT_REGULAR
DIGISUM.NUM sparse 1 cannot read DIGISUM.NUM: TOO_LARGE
panels.ptn fifo 2 cannot read panels.ptn: NOT_REGULAR
panels.ptn zero 2 cannot read panels.ptn: NOT_REGULAR
panels.ptn sparse 2 cannot read panels.ptn: TOO_LARGE
font fifo 4 cannot read the screen font font: NOT_REGULAR
font zero 4 cannot read the screen font font: NOT_REGULAR
font sparse 4 cannot read the screen font font: TOO_LARGE
script fifo 64 cannot read the script script: NOT_REGULAR
script zero 64 cannot read the script script: NOT_REGULAR
script sparse 64 cannot read the script script: TOO_LARGE
EOF

# The log through a link: refused, the run as without it, and nothing written or made elsewhere.
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .
for link in victim-notes.txt made-by-the-run.txt /dev/null; do
  rm -f digisum.log
  ln -s "$link" digisum.log
  status=0
  timeout -k 5 30 "$DIGISUM" --script registered.script 2>stderr.txt || status=$?
  [ "$status" = 130 ] || fail "the log linked to $link: status $status: $(cat stderr.txt)"
  grep -qx "digisum: cannot write digisum.log: it is a symbolic link, which is never written through" stderr.txt ||
    fail "the log linked to $link: $(cat stderr.txt)"
done
[ "$(cat victim-notes.txt)" = TAN ] || fail "the file the log linked to was written: $(cat victim-notes.txt)"
[ -e made-by-the-run.txt ] && fail "a dangling link to the log made its target"
rm -f digisum.log TAN2.exp

# A log that a full disk left inside a line: the next run's lines begin on a line of their own and
# read back, row limit, version and sheet hash and all.
printf '{"event":"block","run":"1-1","time":"2026-01-01T00:00:00+09:00","blo' > digisum.log
timeout -k 5 30 "$DIGISUM" --script registered.script 4000 2>stderr.txt || true
python3 - <<'EOF' || fail "after a broken line: $(cat digisum.log)"
import json
lines = open("digisum.log", encoding="utf-8").read().split("\n")
assert lines[0].endswith('"blo'), lines[0]
start = json.loads(lines[1])
assert start["event"] == "start" and start["row_limit"] == 4000, start
assert all(json.loads(l) for l in lines[2:-1]) and lines[-1] == "", lines
EOF

# Stops at random moments of the first 100 ms, each signal held back by the parent until digisum
# catches it (a signal before the program's first instruction is no program's to take): every run
# ends with 130, and where it wrote its start line, with its end line naming the stop.
head -n 600000 < <(yes "wait 1") > long.script
python3 - "$DIGISUM" <<'EOF' || fail "stops in the first 100 ms"
import json, os, random, signal, subprocess, sys
random.seed(os.getpid())
for trial in range(24):
    sig = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP][trial % 3]
    folder = f"stop-{trial}"
    os.mkdir(folder)
    for name in ("DIGISUM.NUM", "panels.ptn"):
        os.link(name, os.path.join(folder, name))
    run = subprocess.Popen([sys.argv[1], "--script", "../long.script"], cwd=folder, stderr=subprocess.DEVNULL,
                           preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_BLOCK, {sig}))
    try:
        run.wait(random.uniform(0, 0.1))
    except subprocess.TimeoutExpired:
        pass
    run.send_signal(sig)
    status = run.wait(30)
    assert status == 130, (trial, sig, status)
    log = os.path.join(folder, "digisum.log")
    lines = [json.loads(l) for l in open(log, encoding="utf-8")] if os.path.exists(log) else []
    if lines:
        assert lines[0]["event"] == "start" and lines[-1]["event"] == "end", (trial, lines)
        assert lines[-1]["abort"] == signal.Signals(sig).name and lines[-1]["status"] == 130, (trial, lines[-1])
EOF
echo "hostile files: every case passed"
