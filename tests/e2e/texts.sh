# The subject's texts in English and German: a complete run in each gives the Japanese run's result
# file and sounds for the same clicks; a set is found by its name or its file; a broken one is
# refused before the start question.
source "$(dirname "$0")/lib.sh"
cp "$DATA/DIGISUM.NUM" "$DATA/panels.ptn" .

# complete_script SET: complete_run.sh's clicks, waiting on the set's own words.
complete_script() {
  local words
  case "$1" in
    en) words=("Explanation of the task" "With each click" "The practice has 3 rows" "end of the practice."
               "Rest time left" "The second half begins." "Thank you very much") ;;
    de) words=("Erklärung der Aufgabe" "Mit jedem Klick" "Die Übung hat 3 Zeilen" "Die Übung ist hiermit zu Ende."
               "Die Pause dauert noch" "Die zweite Hälfte beginnt." "Vielen Dank") ;;
  esac
  # The row's label as the row shows it, 8 columns ("Row 1   "): the pages' example rows differ.
  answer_row() {
    case "$1" in en) printf 'until Row %-4s\n' "$2" ;; de) printf 'until Zeile %-2s\n' "$2" ;; esac
    printf 'wait 1500\nclick 330 292\nwait 2000\nclick 272 339\nwait 60000\nclick 272 339\n'
  }
  echo "clock 2026-12-20 10:00:00"
  register SUZUKI 34 0 1
  echo "until ${words[0]}"
  echo "snap $1-page1.png"
  echo "click 575 370"
  echo "until ${words[1]}"
  echo "snap $1-page2.png"
  echo "click 575 370"
  echo "until ${words[2]}"
  echo "snap $1-page3.png"
  echo "click 575 370"
  for row in 1 2 3; do answer_row "$1" "$row"; done
  echo "until ${words[3]}"
  echo "click 575 370"
  for row in $(seq 15); do answer_row "$1" "$row"; done
  echo "until ${words[4]}"
  echo "wait 150000"
  echo "until ${words[5]}"
  echo "click 575 370"
  for row in $(seq 15); do answer_row "$1" "$row"; done
  echo "until ${words[6]}"
  echo "beeps beeps.tsv"
}

# English by its name from the installed data folder; German by its name from ./texts, through the
# variable, which --texts overrides.
complete_script en > en.script
DIGISUM_DATA="$DATA" run_digisum 0 --script en.script --texts=en
same SUZ1.exp complete.exp
same beeps.tsv complete-beeps.tsv
rm SUZ1.exp
mkdir texts && cp "$DATA/texts/de.txt" texts/
complete_script de > de.script
DIGISUM_TEXTS=de run_digisum 0 --script de.script
same SUZ1.exp complete.exp
same beeps.tsv complete-beeps.tsv
DIGISUM_TEXTS=nowhere run_digisum 0 --script de.script --texts de
same SUZ1.exp.~1~ complete.exp
[ "${KEEP_SCREENS:-}" ] && cp ./*.png "$KEEP_SCREENS"/

# Refused before the start question, with status 1: no window, no result file, no log.
refused() {  # MESSAGE ARGS...: the one line said besides the data files'
  local want=$1
  shift
  rm -rf digisum.log ./*.exp*
  run_digisum 1 --script de.script "$@"
  [ "$(data_line_dropped < stderr.txt)" = "digisum: $want" ] || fail "digisum $*: $(cat stderr.txt)"
  [ ! -e SUZ1.exp ] && [ ! -e digisum.log ] || fail "digisum $*: a run began"
}
{ head -n 20 "$DATA/texts/en.txt"; echo "page9.1 6 2 01 Hello"; } > bad.txt
refused "text set bad.txt:21: page9.1: no such key" --texts bad.txt
refused "no text set \"xx\": neither texts/xx.txt nor $work/no-installed-data/texts/xx.txt is there" --texts xx
DIGISUM_TEXTS=./bad.txt refused "text set ./bad.txt:21: page9.1: no such key"
