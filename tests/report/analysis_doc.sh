#!/usr/bin/env bash
# Runs the code blocks of docs/analysis.md in order, in a folder holding the
# study fixture (the codebook's types and labels applied, the SPSS file written): the sh blocks with the built sumchart first on PATH, then the
# python blocks as one script, then the R blocks as one script where Rscript
# is installed (skipped, and said so, where it is not).
#   analysis_doc.sh SUMCHART DOC STUDY-FIXTURES
set -euo pipefail
sumchart=$1 doc=$2 study=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$study"/* "$work"/
mkdir "$work/bin"
ln -s "$sumchart" "$work/bin/sumchart"

# Each block of that language, in order, into one file.
blocks() { awk -v language="$1" '
  /^```/ { if (inside) { inside = 0; next } if ($0 == "```" language) { inside = 1; found = 1; next } }
  inside { print }
  END { if (!found) exit 1 }' "$doc"; }

cd "$work"
blocks sh > doc.sh || { echo "no sh block in $doc"; exit 1; }
blocks python > doc.py || { echo "no python block in $doc"; exit 1; }
blocks r > doc.R || { echo "no R block in $doc"; exit 1; }

PATH="$work/bin:$PATH" bash -euo pipefail doc.sh
for output in summary.csv answers.csv rows.csv codebook.csv codebook.json study.png SAT1.pdf SAT1.report ; do
  [ -s "$output" ] || { echo "the sh blocks made no $output"; exit 1; }
done
# Debian's python3 has pandas (python3-pandas); a python3 of one's own first on
# PATH may not.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import pandas' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "no python3 with pandas (Debian: python3-pandas)"; exit 1; }
"$python" doc.py > python.out || { cat python.out; echo "the python blocks failed"; exit 1; }
if command -v Rscript >/dev/null; then
  Rscript doc.R > r.out 2>&1 || { cat r.out; echo "the R blocks failed"; exit 1; }
  [ -s summary.sav ] || { echo "the R blocks wrote no summary.sav"; exit 1; }
  echo "python and R blocks ran"
else
  echo "python blocks ran; R blocks skipped: no Rscript"
fi
