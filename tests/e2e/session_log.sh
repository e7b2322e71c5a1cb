# The session log digisum.log: what a whole run writes into it and what sumchart reads back, the
# end of runs broken off, a log that cannot be written, and runs that share one folder.
source "$(dirname "$0")/lib.sh"
short_sheet
# The zone is fixed, so that the script's clock reads with a known offset.
export TZ=JST-9

whole_run TANAKA > whole.script

# check_log LOG PYTHON_CHECKS: the log's lines as JSON (every line must parse) in `lines`, the run's
# in `runs`; the checks assert on them.
check_log() {
  python3 - "$1" <<EOF || fail "$1: $(cat "$1")"
import json, re, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8").read().split("\n")[:-1]]
runs = {}
for l in lines:
    assert re.fullmatch(r"[0-9]{13}-[0-9]+", l["run"]), l
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+09:00", l["time"]), l
    runs.setdefault(l["run"], []).append(l)
$2
EOF
}

run_digisum 0 --script whole.script 300
cp TAN2.exp first-run.exp
version=$("$DIGISUM" --version | cut -d' ' -f2)
sheet_sha=$(sha256sum DIGISUM.NUM | cut -d' ' -f1) panels_sha=$(sha256sum panels.ptn | cut -d' ' -f1)
header=$(head -n1 TAN2.exp | tr -d '\r' | cut -c3-)
here=$(pwd -P)
ja_sha=$(sha256sum "$DATA/texts/ja.txt" | cut -d' ' -f1)  # the built-in set as its shipped file
check_log digisum.log "
assert [l['event'] for l in lines] == ['start', 'file', 'block', 'block', 'block', 'end'], lines
assert len(runs) == 1
start, file, b1, b2, b3, end = lines
assert start == {'event': 'start', 'run': start['run'], 'time': '2026-12-20T10:00:00+09:00', 'version': '$version',
                 'row_limit': 300, 'front': 'script',
                 'sheet': {'path': '$here/DIGISUM.NUM', 'sha256': '$sheet_sha'},
                 'panels': {'path': '$here/panels.ptn', 'sha256': '$panels_sha'},
                 'font': start['font'], 'texts': {'name': 'ja', 'path': None, 'sha256': '$ja_sha'},
                 'window': None, 'sound': None}, start
assert start['font'].startswith('/') and start['font'].endswith('.hex'), start
assert file == {'event': 'file', 'run': start['run'], 'time': '2026-12-20T10:00:00+09:00', 'result_file': 'TAN2.exp',
                'backup': None, 'header': '$header'}, file
for n, b in enumerate([b1, b2, b3], 1):
    assert (b['block'], b['rows'], b['digits']) == (n, 1, 4), b
assert b1['time'] == '2026-12-20T10:00:00+09:00' and b1['time'] < b2['time'] < b3['time'] <= end['time'], lines
# the rest's five minutes stand between the second block and the third
assert b3['time'] >= '2026-12-20T10:05:', b3
assert {k: v for k, v in end.items() if k not in ('run', 'time')} == {
    'event': 'end', 'status': 0, 'abort': None, 'message': None, 'block': 3, 'row': 1, 'tick_late_ms_max': 0,
    'delay_late_ms_max': 0}, end
"
# A second run of the same name keeps the first file as a backup, and the log says so.
run_digisum 0 --script whole.script 300
cmp -s TAN2.exp.~1~ first-run.exp || fail "the first run's file is not the backup"
check_log digisum.log "
assert len(runs) == 2 and [l['event'] for l in lines[6:]] == ['start', 'file', 'block', 'block', 'block', 'end']
assert lines[7]['result_file'] == 'TAN2.exp' and lines[7]['backup'] == 'TAN2.exp.~1~', lines[7]
"
# Another set is named by what was given, with the file read and the SHA-256 of its bytes.
cp "$DATA/texts/de.txt" de.txt
printf 'key y\n' > go_ahead.script
run_digisum 130 --script go_ahead.script --texts ./de.txt 300
check_log digisum.log "
assert lines[12]['texts'] == {'name': './de.txt', 'path': '$here/de.txt', 'sha256': '$(sha256sum de.txt | cut -d' ' -f1)'}, lines[12]
"
# A run begun from a study link: the page's DIGISUM_STUDY, DIGISUM_PARTICIPANT and DIGISUM_CLIENT
# in the start line, after its other members; the client only as one JSON object (its blanks
# dropped, on one line, at most 1 KB), else left out. Unset, the start line is as above.
mkdir study_link
cp DIGISUM.NUM panels.ptn study_link/
long=$(head -c 1100 /dev/zero | tr '\0' x)
while IFS='|' read -r given want; do
  given=$(printf '%b' "$given")  # \n and \t in the table are the bytes
  (cd study_link && rm -f digisum.log &&
    DIGISUM_STUDY=/p/Qx7_Link DIGISUM_PARTICIPANT=$'5f\xff 6c' DIGISUM_CLIENT=${given//LONG/$long} \
      "$DIGISUM" --script ../go_ahead.script 300 2>/dev/null) || [ $? = 130 ] || fail "the study run: status $?"
  [ "$(wc -l < study_link/digisum.log)" = 2 ] || fail "the client '$given' broke the line: $(cat study_link/digisum.log)"
  check_log study_link/digisum.log "
start = lines[0]
assert (start['study'], start['participant'], bytes.fromhex(start['participant_hex'])) == ('/p/Qx7_Link', '5f\ufffd 6c', b'5f\xff 6c'), start
assert start.get('client') == ($want), start
assert list(start)[12:] == ['study', 'participant', 'participant_hex'] + (['client'] if $want else []), start
"
done <<'TABLE'
{"user_agent": "Mozilla/5.0 (X11) \\u00e9\\"",\n "screen": "1920x1080", "dpr": 1.25, "e": [-0.5e+3, true, null, {}]}|{'user_agent': 'Mozilla/5.0 (X11) é"', 'screen': '1920x1080', 'dpr': 1.25, 'e': [-500.0, True, None, {}]}
 {"a":[[[[[[[1]]]]]]]} |{'a': [[[[[[[1]]]]]]]}
[1]|None
"text"|None
{"a":1}x|None
{"a":01}|None
{"a":1.}|None
{"a":"\\q"}|None
{"a":"\t"}|None
{"a":"\\u12"}|None
{"a" 1}|None
{"a":1,}|None
{"a":tru}|None
{"a":[[[[[[[[[[1]]]]]]]]]]}|None
{"a":|None
|None
{"a":"LONG"}|None
TABLE
(cd study_link && rm -f digisum.log && DIGISUM_STUDY= DIGISUM_PARTICIPANT= DIGISUM_CLIENT= \
  "$DIGISUM" --script ../go_ahead.script 300 2>/dev/null) || [ $? = 130 ] || fail "the run without a study: status $?"
check_log study_link/digisum.log "
assert list(lines[0])[-1] == 'sound', lines[0]
"
# The reading side: sumchart finds the run of this file and gives its limit and version.
"$SUMCHART" --summary summary.csv TAN2.exp || fail "sumchart --summary"
python3 - <<EOF || fail "summary: $(cat summary.csv)"
import csv
row, = csv.DictReader(open("summary.csv", newline="", encoding="utf-8"))
assert (row["row_limit"], row["version"], row["sheet_sha256"], row["run_end"]) == ("300", "$version", "$sheet_sha", "normal"), row
EOF

# A name and a folder of UTF-8 are UTF-8 text in the log, read as such by Python's json and R's
# jsonlite; a name whose bytes are not UTF-8 (Latin-1's "ü") has U+FFFD for them and its bytes in
# "header_hex". sumchart matches either to its result file by the bytes.
study="研究 データ"
mkdir "$study" latin1
cp DIGISUM.NUM panels.ptn "$study"/
cp DIGISUM.NUM panels.ptn latin1/
whole_run Müller > "$study/run.script"
whole_run $'M\xfcller' > latin1/run.script
(cd "$study" && "$DIGISUM" --script run.script 300 2>/dev/null) || fail "the run of a UTF-8 name"
(cd latin1 && "$DIGISUM" --script run.script 300 2>/dev/null) || fail "the run of a Latin-1 name"
LC_ALL=C /usr/bin/python3 - "$study/digisum.log" latin1/digisum.log <<'EOF' || fail "the logs as JSON: $(cat "$study/digisum.log" latin1/digisum.log)"
import json, sys
def lines(path):
    return [json.loads(line) for line in open(path, encoding="utf-8")]
utf8, latin1 = lines(sys.argv[1]), lines(sys.argv[2])
start, file = utf8[0], utf8[1]
assert file["header"] == "Digisum Test,Sun Dec 20 10:00:00 2026,Müller,21,1,Mü2.exp", file
assert file["result_file"] == "Mü2.exp" and not any(k.endswith("_hex") for k in file), file
assert start["sheet"]["path"].endswith("/研究 データ/DIGISUM.NUM"), start
file = latin1[1]
assert file["header"] == "Digisum Test,Sun Dec 20 10:00:00 2026,M\ufffdller,21,1,M\ufffdl2.exp", file
assert bytes.fromhex(file["header_hex"]) == b"Digisum Test,Sun Dec 20 10:00:00 2026,M\xfcller,21,1,M\xfcl2.exp", file
assert bytes.fromhex(file["result_file_hex"]) == b"M\xfcl2.exp", file
EOF
if command -v Rscript > /dev/null; then
  LC_ALL=C Rscript - "$study/digisum.log" > r.out 2>&1 <<'EOF' || fail "the log in R's jsonlite: $(cat r.out)"
args <- commandArgs(trailingOnly = TRUE)
lines <- lapply(readLines(args[1], encoding = "UTF-8"), jsonlite::fromJSON)
stopifnot(identical(lines[[2]]$header, "Digisum Test,Sun Dec 20 10:00:00 2026,M\u00fcller,21,1,M\u00fc2.exp"),
          endsWith(lines[[1]]$sheet$path, "/\u7814\u7a76 \u30c7\u30fc\u30bf/DIGISUM.NUM"))
EOF
fi
"$SUMCHART" --summary names.csv "$study" latin1 || fail "sumchart --summary of the two folders"
/usr/bin/python3 - names.csv <<'EOF' || fail "sumchart did not find the names' runs: $(cat names.csv)"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8")))
assert [(r["file"], r["name"], r["row_limit"]) for r in rows] == [
    ("研究 データ/Mü2.exp", "Müller", "300"), ("latin1/M\ufffdl2.exp", "M\ufffdller", "300")], rows
EOF

# Runs broken off: by the script's end in the practice's second row (a sheet of two practice
# rows), and by SIGTERM while the run is held in the first half's row.
printf '2 4\r\n3456\r\n3456\r\n1 4\r\n3456\r\n1 4\r\n3456\r\n' > DIGISUM.NUM
{ echo "clock 2026-12-20 10:00:00"; register ONO 30 0 2
  echo "until $(row_label 1)"; echo "wait 3000"; echo "click 330 292"
  echo "until $(row_label 2)"; echo "click 330 292"; } > cut.script
rm -f digisum.log
run_digisum 130 --script cut.script 300
check_log digisum.log "
end = lines[-1]
assert [l['event'] for l in lines] == ['start', 'file', 'block', 'end'], lines
assert (end['status'], end['abort'], end['block'], end['row']) == (130, 'script ended', 1, 2), end
"
# N at the start question: a normal end before any file work: no log, no other file, no line but
# the one that names the data.
printf 'clock 2026-12-20 10:00:00\nkey n\n' > no.script
mkdir answered_no
cp DIGISUM.NUM panels.ptn answered_no/
(cd answered_no && "$DIGISUM" --script ../no.script 2>../stderr.txt) || fail "N at the question: status $?"
[ "$(ls answered_no)" = "$(printf 'DIGISUM.NUM\npanels.ptn')" ] || fail "N at the question left files: $(ls answered_no)"
[ -z "$(data_line_dropped < stderr.txt)" ] || fail "N at the question: stderr '$(cat stderr.txt)'"
# A refused sheet: the end line says why, as stderr does; the run named by whoever started it.
mkdir refused
cp panels.ptn refused/
printf '1 4\r\n34x6\r\n' > refused/DIGISUM.NUM
{ echo "clock 2026-12-20 10:00:00"; register ONO 30 0 2; } > refused/run.script
status=0
(cd refused && DIGISUM_RUN=study-7 "$DIGISUM" --script run.script 2>stderr.txt) || status=$?
[ "$status" = 1 ] || fail "a refused sheet: status $status"
python3 - refused/digisum.log <<'EOF' || fail "a refused sheet's log: $(cat refused/digisum.log)"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
assert {l["run"] for l in lines} == {"study-7"}, lines
assert lines[-1]["message"] == "DIGISUM.NUM line 2: character 3 of the row is not a digit", lines[-1]
EOF
{ echo "clock 2026-12-20 10:00:00"; register ONO 30 0 3
  echo "until $(row_label 1)"; echo "wait 3000"; echo "click 330 292"
  echo "until $(row_label 2)"; echo "wait 3000"; echo "click 330 292"
  echo "until 練習はこれで終わりです。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "click 330 292"; echo "text held.fifo"
  yes $'move 280 350\nmove 305 325' | head -n 100000 || true; } > held.script
rm -f digisum.log held.fifo
mkfifo held.fifo
"$DIGISUM" --script held.script 300 2>stderr.txt &
run=$!
cat held.fifo > /dev/null &
reader=$!
wait -n -p first "$run" "$reader" || true
[ "$first" = "$reader" ] || { kill "$reader"; cat stderr.txt >&2; fail "digisum ended before it was held"; }
kill -TERM "$run"
status=0
wait "$run" || status=$?
[ "$status" = 130 ] || fail "SIGTERM: status $status"
check_log digisum.log "
end = lines[-1]
assert [l['event'] for l in lines] == ['start', 'file', 'block', 'block', 'end'], lines
assert (end['status'], end['abort'], end['block'], end['row']) == (130, 'SIGTERM', 2, 1), end
"

# A log that cannot be written (a folder of that name; a disk that is full, here a file size limit
# that the log reaches inside its first line): one line on stderr, and the run, its file and its
# status as without the log.
printf '1 4\r\n3456\r\n1 4\r\n3456\r\n1 4\r\n3456\r\n' > DIGISUM.NUM
mkdir plain folder full
cp DIGISUM.NUM panels.ptn plain/
cp DIGISUM.NUM panels.ptn folder/
cp DIGISUM.NUM panels.ptn full/
mkdir folder/digisum.log
{ head -c $((65536 - 11)) /dev/zero | tr '\0' x; echo; } > full/digisum.log  # 10 bytes short of the limit
(cd plain && "$DIGISUM" --script ../whole.script 300 2>stderr.txt) || fail "the run without the log's fault"
for case in "folder:Is a directory" "full:No space left on device"; do
  dir=${case%%:*}
  status=0
  (cd "$dir" && { [ "$dir" != full ] || ulimit -f 64; } && "$DIGISUM" --script ../whole.script 300 2>stderr.txt) ||
    status=$?
  [ "$status" = 0 ] || fail "$dir: status $status"
  cmp -s "$dir/TAN2.exp" plain/TAN2.exp || fail "$dir: the result file differs from the run's without the log"
  [ "$(grep -c 'digisum.log' "$dir/stderr.txt")" = 1 ] || fail "$dir: stderr: $(cat "$dir/stderr.txt")"
  grep -qx "digisum: cannot write digisum.log: ${case#*:}" "$dir/stderr.txt" || fail "$dir: $(cat "$dir/stderr.txt")"
  grep -v 'digisum.log' "$dir/stderr.txt" | cmp -s - plain/stderr.txt || fail "$dir: other messages than without the log"
done
[ -d folder/digisum.log ] && [ -z "$(ls folder/digisum.log)" ] || fail "the folder named digisum.log was written into"

# Runs racing in one folder: every line of the log whole, each run's lines in their order.
mkdir race
cp DIGISUM.NUM panels.ptn race/
names=(AAA BBB CCC DDD EEE FFF)
for name in "${names[@]}"; do whole_run "$name" > "race/$name.script"; done
pids=()
for name in "${names[@]}"; do (cd race && exec "$DIGISUM" --script "$name.script" 300 2>/dev/null) & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid" || fail "a racing run failed"; done
check_log race/digisum.log "
assert len(lines) == 36 and len(runs) == 6, len(lines)
for run in runs.values():
    assert [l['event'] for l in run] == ['start', 'file', 'block', 'block', 'block', 'end'], run
assert sorted(r[1]['result_file'] for r in runs.values()) == ['AAA2.exp', 'BBB2.exp', 'CCC2.exp', 'DDD2.exp', 'EEE2.exp', 'FFF2.exp']
"
echo "session log: a whole run, a backup, N at the question, a refused sheet, two aborts, two unwritable logs, six runs racing"
