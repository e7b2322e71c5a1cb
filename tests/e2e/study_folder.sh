# A study as sumchart's tables take it: the zone of every run kept in `datetime` and `utc_offset`,
# a folder read whole with the backups digisum kept, and two subjects under one file name told apart.
source "$(dirname "$0")/lib.sh"
printf '1 4\r\n3456\r\n1 4\r\n3456\r\n1 4\r\n3456\r\n' > DIGISUM.NUM  # one row of three pairs a block
# A whole run of NAME at attempt 2 (no pages) on a limit of 300 ticks.
whole_run() {
  echo "clock 2026-12-20 10:00:00"
  register "$1" 21 1 2
  echo "until $(row_label 1)"; echo "wait 3000"; echo "click 330 292"
  echo "until 練習はこれで終わりです。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "wait 3000"; echo "click 330 292"
  echo "until 後半を始めます。"; echo "click 575 370"
  echo "until $(row_label 1)"; echo "wait 3000"; echo "click 330 292"
  echo "until ご協力ありがとうございました。"
}

# The same local time in three zones: the offset that digisum.log gives goes with it.
for zone in Asia/Tokyo Europe/Berlin America/New_York; do
  mkdir -p "zones/$zone"
  cp DIGISUM.NUM "$DATA/panels.ptn" "zones/$zone/"
  whole_run TANAKA > "zones/$zone/run.script"
  (cd "zones/$zone" && TZ=$zone "$DIGISUM" --script run.script 300 2>/dev/null) || fail "the run in $zone"
done
"$SUMCHART" --summary zones.csv zones/Asia/Tokyo zones/Europe/Berlin zones/America/New_York || fail "sumchart over the zones"
/usr/bin/python3 - zones.csv <<'EOF' || fail "the zones: $(cat zones.csv)"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8")))
got = [(r["file"], r["datetime"], r["utc_offset"]) for r in rows]
assert got == [("zones/Asia/Tokyo/TAN2.exp", "2026-12-20T10:00:00+09:00", "+09:00"),
               ("zones/Europe/Berlin/TAN2.exp", "2026-12-20T10:00:00+01:00", "+01:00"),
               ("zones/America/New_York/TAN2.exp", "2026-12-20T10:00:00-05:00", "-05:00")], got
EOF
# Without the log the zone is not known: the local time alone.
rm zones/Asia/Tokyo/digisum.log
"$SUMCHART" --summary nolog.csv zones/Asia/Tokyo || fail "sumchart without the log"
/usr/bin/python3 -c 'import csv, sys; r = next(csv.DictReader(open(sys.argv[1], newline=""))); assert (r["datetime"], r["utc_offset"]) == ("2026-12-20T10:00:00", ""), r' nolog.csv ||
  fail "without the log: $(cat nolog.csv)"

# P011 and P012 at attempt 2 both make P012.exp: digisum keeps the earlier as a backup and says so.
mkdir study
cp DIGISUM.NUM "$DATA/panels.ptn" study/
cd study
for subject in P011 P012 P011; do
  whole_run "$subject" > run.script
  run_digisum 0 --script run.script 300
  cp stderr.txt "stderr-$subject.txt"
done
grep -qx 'digisum: an earlier P012.exp is kept as P012.exp.~2~' stderr.txt || fail "the backup is not said: $(cat stderr.txt)"
rm run.script stderr*.txt
# A backup of ten and more sorts by its number.
mv P012.exp.~2~ P012.exp.~10~
cd ..
"$SUMCHART" --summary s.csv --rows r.csv study 2> folder.err || fail "sumchart over the folder: $(cat folder.err)"
/usr/bin/python3 - s.csv r.csv <<'EOF' || fail "the folder's tables: $(cat s.csv r.csv)"
import csv, sys
summary, rows = (list(csv.DictReader(open(p, newline="", encoding="utf-8"))) for p in sys.argv[1:])
assert [(r["file"], r["name"]) for r in summary] == [
    ("study/P012.exp.~1~", "P011"), ("study/P012.exp.~10~", "P012"), ("study/P012.exp", "P011")], summary
assert all(r["row_limit"] == "300" for r in summary), summary
assert [r["file"] for r in rows] == [f for f in ["study/P012.exp.~1~", "study/P012.exp.~10~", "study/P012.exp"] for _ in range(3)], rows
EOF
grep -qxF 'sumchart: warning: study/P012.exp.~1~, study/P012.exp.~10~, study/P012.exp were all written as P012.exp, by different subjects (P011, P012); each is read' folder.err ||
  fail "no warning of the shared name: $(cat folder.err)"
# Named alone, the file's backups are named as left out; under --no-name no subject is named.
"$SUMCHART" --no-name --summary alone.csv study/P012.exp 2> alone.err || fail "sumchart over the file alone"
[ "$(cat alone.err)" = "sumchart: warning: study/P012.exp.~1~, an earlier file of P012.exp, is not read (name the folder to read it)
sumchart: warning: study/P012.exp.~10~, an earlier file of P012.exp, is not read (name the folder to read it)" ] ||
  fail "the backups left out are not said: $(cat alone.err)"
"$SUMCHART" --no-name --summary anonymous.csv study 2> anonymous.err || fail "sumchart --no-name over the folder"
grep -q 'by different subjects; each is read$' anonymous.err && ! grep -q P011 anonymous.err ||
  fail "--no-name names the subjects: $(cat anonymous.err)"
