#!/usr/bin/env python3
"""Every `kept:` or `changed:` line of docs/behaviour.md that names files ends in a list of them, and
each file named there carries a tag of that kind, so the list and the code cannot drift apart."""
import os
import re
import sys

top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')
faults = []
with open(os.path.join(top, 'docs', 'behaviour.md'), encoding='utf-8') as doc:
    for number, line in enumerate(doc, 1):
        tagged = re.match(r'- (kept|changed): .*\(([^()]*)\)\s*$', line)
        if not tagged:
            continue
        kind, names = tagged.groups()
        for name in re.split(r',|;| and ', names):
            name = name.strip('` ')
            if not re.fullmatch(r'[\w./-]+\.\w+', name):
                continue  # words in brackets, not a file
            path = os.path.join(top, name)
            if not os.path.isfile(path):
                faults.append(f'behaviour.md:{number}: {name} does not exist')
            elif kind + ':' not in open(path, encoding='utf-8', errors='replace').read():
                faults.append(f'behaviour.md:{number}: {name} has no "{kind}:" line')
for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
