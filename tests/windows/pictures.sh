# sumchart.exe draws PNG and PDF as the Linux sumchart does (LINUX_SUMCHART, the sixth argument):
# the PDF's drawing operator for operator, the PNG of the same size and, halved and blurred past
# the two systems' different smoothing of the glyphs, within 1 % of it (one answer fewer in a row
# makes 1.3 %, the two systems 0.7 %).
source "$(dirname "$0")/../e2e/lib.sh"
LINUX_SUMCHART=$5
cp "$EXPECTED/complete.exp" TAN2.exp
"$SUMCHART" --plot windows.png TAN2 > /dev/null || fail "sumchart.exe --plot windows.png: status $?"
"$SUMCHART" --plot windows.pdf TAN2 > /dev/null || fail "sumchart.exe --plot windows.pdf: status $?"
"$LINUX_SUMCHART" --plot linux.png TAN2 > /dev/null && "$LINUX_SUMCHART" --plot linux.pdf TAN2 > /dev/null ||
  fail "the Linux sumchart's pictures"
head -c 8 windows.png | cmp -s - <(printf '\x89PNG\r\n\x1a\n') || fail "windows.png is no PNG"
head -c 5 windows.pdf | cmp -s - <(printf '%%PDF-') || fail "windows.pdf is no PDF"
python3 "$(dirname "$0")/same_drawing.py" linux.pdf windows.pdf || fail "the PDFs draw differently"
[ "$(identify -format '%wx%h' windows.png)" = "$(identify -format '%wx%h' linux.png)" ] || fail "the PNGs' sizes differ"
export MAGICK_THREAD_LIMIT=1  # one thread: ctest runs the others beside it
convert windows.png -scale 50% -blur 0x2 a.png && convert linux.png -scale 50% -blur 0x2 b.png
difference=$(compare -metric RMSE a.png b.png null: 2>&1 | sed 's/.*(\(.*\))/\1/') || true
awk -v d="$difference" 'BEGIN { exit !(d < 0.01) }' || fail "the PNGs differ by $difference (RMSE, blurred)"
