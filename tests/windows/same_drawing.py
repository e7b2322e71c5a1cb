# same_drawing.py A.pdf B.pdf: the two PDFs draw the same, operator for operator, their numbers
# equal within 0.002 (msvcrt and glibc round a printed 0.0625 differently), the font files left
# aside (the glyphs drawn are named in the drawing). Says the first difference.
import re
import sys
import zlib


def drawing(path):
    data = open(path, "rb").read()
    tokens = []
    for stream in re.finditer(rb"<<((?:(?!<<).)*?)>>\s*stream\r?\n(.*?)endstream", data, re.S):
        if b"/Length1" in stream.group(1):
            continue  # a font file
        tokens += zlib.decompress(stream.group(2)).split()
    return tokens


def number(token):
    try:
        return float(token)
    except ValueError:
        return None


a, b = drawing(sys.argv[1]), drawing(sys.argv[2])
if not a:
    sys.exit(f"{sys.argv[1]} draws nothing")
for i, (x, y) in enumerate(zip(a, b)):
    nx, ny = number(x), number(y)
    if x != y and (nx is None or ny is None or abs(nx - ny) > 0.002):
        sys.exit(f"token {i}: {x!r} against {y!r}, after {b' '.join(a[max(0, i - 8):i])!r}")
if len(a) != len(b):
    sys.exit(f"{len(a)} tokens against {len(b)}")
