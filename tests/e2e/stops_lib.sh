# Shared by the scripts that stop a run before its end (aborts.sh, and tests/windows/aborts.sh under
# wine), sourced after lib.sh: the complete run with its points, and the check of what a stopped
# run's file holds.

# The complete run of complete_run.sh with a "point RECORDS ANSWERS" line wherever a stop can be
# placed: what the result file holds by then, counted here from the run's order, not read back.
records=0 answers=0
point() { echo "point $records $answers"; }
next_page() { echo "click 575 370"; }
# A "sound" line stands right after each answer's release, inside its click sound: the answer's
# record is already written there, before the sound's delays, in which an abort is taken.
answer() { echo "click $1 $2"; answers=$((answers + 1)) records=$((records + 1)); echo "sound $records $answers"; }
answer_row() {
  echo "until $(row_label "$1")"; point
  echo "wait 1500"; answer 330 292
  echo "wait 2000"; point; answer 272 339
  echo "wait 60000"; point; answer 272 339
}
full_run() {
  echo "clock 2026-12-20 10:00:00"
  echo "until それでもやりますか"; point
  printf 'key y\nkey SUZUKI\\r\nkey 34\\r\nkey 0\\r\n'
  echo "until 何回目ですか"; point
  echo "key 1\\r"; records=1                                        # the header record
  echo "until 課題の説明"; point; next_page
  echo "until クリックする度に"; point; next_page
  echo "until 練習は３行あります"; point; next_page; records=$((records + 1))  # the practice's block record
  for row in 1 2 3; do answer_row "$row"; done
  echo "until 練習はこれで終わりです。"; point; next_page; records=$((records + 1))
  for row in $(seq 15); do answer_row "$row"; done
  echo "until 休憩時間は残り"; point
  echo "wait 150000"; point                                        # in the middle of the rest
  echo "until 後半を始めます。"; point; next_page; records=$((records + 1))
  for row in $(seq 15); do answer_row "$row"; done
  echo "until ご協力ありがとうございました。"; point                     # the file is closed by now
}

# The complete run made without stops: its scripts (full.script with the point and sound lines,
# complete.script without), its file kept as reference.exp, and the points and sound lines listed.
complete_reference_run() {
  full_run > full.script
  grep -vE '^(point|sound) ' full.script > complete.script
  run_digisum 0 --script complete.script
  same SUZ1.exp complete.exp
  mv SUZ1.exp reference.exp
  mapfile -t points < <(grep '^point ' full.script)
  mapfile -t sounds < <(grep '^sound ' full.script)
}

# The file holds the records counted for point N (or sound line N), nothing more or less, as the
# reference's prefix.
holds_records_of_point() {
  local n=$1 records answers
  if [ "${2:-point}" = sound ]; then read -r _ records answers <<< "${sounds[n - 1]}"
  else read -r _ records answers <<< "${points[n - 1]}"; fi
  if [ "$records" = 0 ]; then
    [ ! -e SUZ1.exp ] || fail "point $n: a result file before the registration ended"
    return
  fi
  head -n "$records" reference.exp | cmp -s - SUZ1.exp ||
    fail "point $n: the file is not the first $records records of the complete run"
  [ "$(grep -c '^E:' SUZ1.exp)" = "$answers" ] || fail "point $n: not $answers answer records"
}
