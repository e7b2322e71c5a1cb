# The Debian package as a lab installs it: apt installs it with its dependencies, and the
# installed programs, run from an empty folder, give a complete scripted test with the installed
# data whose result file and report are those of the build; the man pages and the desktop entry
# pass their checkers.
#   bash tests/package/installed.sh build-package/digisum_VERSION_ARCH.deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "$1")
sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "$deb" >/dev/null

source "$here/../e2e/lib.sh" /usr/bin/digisum /usr/bin/sumchart /usr/share/digisum "$here/../e2e/expected"
unset DIGISUM_DATA  # the installed folder itself
version=$(dpkg-deb -f "$deb" Version)
[ "$(digisum --version)" = "digisum $version" ] || fail "digisum --version: $(digisum --version)"
[ "$(sumchart --version | tr -d '\r')" = "sumchart $version" ] || fail "sumchart --version: $(sumchart --version)"

# The complete run of tests/e2e/complete_run.sh: the pages, 33 rows of a right, a wrong and a
# third answer a minute in, and the rest.
answer_row() {
  echo "until $(row_label "$1")"
  echo "wait 1500"; echo "click 330 292"
  echo "wait 2000"; echo "click 272 339"
  echo "wait 60000"; echo "click 272 339"
}
{
  echo "clock 2026-12-20 10:00:00"
  register SUZUKI 34 0 1
  for page in 課題の説明 クリックする度に 練習は３行あります; do echo "until $page"; echo "click 575 370"; done
  for row in 1 2 3; do answer_row "$row"; done
  echo "until 練習はこれで終わりです。"; echo "click 575 370"
  for row in $(seq 15); do answer_row "$row"; done
  echo "until 後半を始めます。"; echo "click 575 370"
  for row in $(seq 15); do answer_row "$row"; done
  echo "until ご協力ありがとうございました。"
} > run.script
mkdir session && cd session
run_digisum 0 --script ../run.script
grep -qxF "digisum: number sheet /usr/share/digisum/DIGISUM.NUM, key images /usr/share/digisum/panels.ptn" stderr.txt ||
  fail "not the installed data: $(cat stderr.txt)"
same SUZ1.exp complete.exp
sumchart SUZ1 > report.txt || fail "sumchart on the installed run's file"
same report.txt complete-report.txt
grep -q '"event":"start".*"path":"/usr/share/digisum/DIGISUM.NUM"' digisum.log ||
  fail "the session log does not name the installed data: $(head -c 300 digisum.log)"
# The shipped text sets by their names, from the installed data folder.
# (Past the start question: the log opens only once the subject goes on.)
printf 'key y\n' > go_ahead.script
run_digisum 130 --texts en --script go_ahead.script
grep -q '"texts":{"name":"en","path":"/usr/share/digisum/texts/en.txt"' digisum.log ||
  fail "the installed English set was not used: $(tail -c 600 digisum.log)"
rm SUZ1.exp report.txt stderr.txt digisum.log go_ahead.script
[ -z "$(ls -A)" ] || fail "the run left more than its result file and its log: $(ls -A)"
cd ..

for page in digisum sumchart digisum-server; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >"$page.txt") ||
    fail "man -l $page"
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  grep -q "EXIT STATUS" "$page.txt" || fail "man -l $page: no EXIT STATUS"
done
# The study server: a study made, its (empty) export written.
[ "$(digisum-server --version)" = "digisum-server $version" ] || fail "digisum-server --version: $(digisum-server --version)"
digisum-server study create Installed --db study.db | grep -q '"open_link":"/s/' || fail "digisum-server study create"
digisum-server export --db study.db exported && [ -s exported/runs.tsv ] || fail "digisum-server export"
# The researcher's dashboard is in the installed program: served with no site beside it.
digisum-server serve --db study.db --port 0 > serving.txt 2>/dev/null &
serving=$!
for _ in $(seq 100); do grep -q serving serving.txt && break; sleep 0.05; done
port=$(grep -o '[0-9]*/$' serving.txt | tr -d /)
curl -sS --max-time 10 "http://127.0.0.1:$port/studies/x" | grep -q 'id="login"' || fail "no dashboard at /studies/ID"
kill "$serving"
wait "$serving" || true
rm serving.txt
rm -r study.db* exported
grep -q "/usr/share/digisum" digisum.txt || fail "digisum(1) does not name the installed data folder"
desktop-file-validate /usr/share/applications/digisum.desktop || fail "desktop-file-validate"
icon=$(sed -n 's/^Icon=//p' /usr/share/applications/digisum.desktop)
[ -s "/usr/share/icons/hicolor/128x128/apps/$icon.png" ] || fail "no icon $icon"
for doc in README.md LICENSE CHANGELOG.md copyright changelog.gz; do
  [ -s "/usr/share/doc/digisum/$doc" ] || fail "no /usr/share/doc/digisum/$doc"
done
echo "installed $(basename "$deb"): a complete run, its report, the study server, the three man pages and the desktop entry"
