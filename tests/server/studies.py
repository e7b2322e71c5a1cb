#!/usr/bin/env python3
# Studies as a researcher makes them and the page runs them, as tables: `study create` refusing
# what cannot serve (one line, 64 for usage, 1 for a bad file) and storing nothing then; the page's
# setup and files of a study or link; runs begun by open and single-use links, by a lab's seat, in
# a closed study; the completion told only at the end of a run that finished.
#   studies.py SERVER DB DATA_FOLDER
import json, os, shutil, subprocess, sys, tempfile
import server_support
from server_support import query

program, db, data = sys.argv[1:4]
failures = []
db = server_support.fresh(db, 'studies')
work = tempfile.mkdtemp(prefix='digisum-studies-')


def fail(what):
    failures.append(what)
    print('FAIL:', what, flush=True)


def write(name, content):
    path = os.path.join(work, name)
    with open(path, 'wb') as f: f.write(content)
    return path


def command(*args):
    r = subprocess.run([program, *args], capture_output=True)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


sheet, panels = os.path.join(data, 'DIGISUM.NUM'), os.path.join(data, 'panels.ptn')
consent = write('consent.html', '<h1>同意</h1><p>Do you agree?</p><script>alert(1)</script>\n'.encode())
bad_sheet = write('bad.NUM', b'3 5\r\n12345\r\n1234x\r\n')
latin1 = write('latin1.html', b'<p>caf\xe9</p>\n')
completion = 'https://app.example.org/submissions/complete?cc=C0DE'

# args after `study create NAME --db DB`, the status, a piece of the one line said
refusals = [
    (['--sheet', bad_sheet], 1, f'{bad_sheet} line 3: character 5 of the row is not a digit'),
    (['--sheet', work], 1, f'cannot read {work}: '),
    (['--sheet', '/dev/null'], 1, 'cannot read /dev/null: '),
    (['--panels', os.path.join(work, 'none.ptn')], 1, 'cannot open '),
    (['--panels', work], 1, f'cannot read {work}'),
    (['--consent', os.path.join(work, 'none.html')], 1, 'cannot open '),
    (['--consent', latin1], 1, 'not UTF-8 text'),
    (['--completion-url', 'javascript:alert(1)'], 64, 'an http:// or https:// address'),
    (['--completion-url', 'ftp://example.org/'], 64, 'an http:// or https:// address'),
    (['--completion-url', 'https://'], 64, 'an http:// or https:// address'),
    (['--completion-url', 'https:///path'], 64, 'an http:// or https:// address'),
    (['--completion-url', 'https://x.org/a b'], 64, 'an http:// or https:// address'),
    (['--completion-url', completion, '--completion-code', 'C0DE'], 64, 'exclude each other'),
    (['--completion-code', ''], 64, '--completion-code takes'),
    (['--texts', '../en'], 64, 'no text set "../en"'),
    (['--texts', 'en.txt'], 64, 'no text set "en.txt"'),
    (['--row-limit', '0'], 64, 'from 1 to 32767'),
    (['--row-limit', '32768'], 64, 'from 1 to 32767'),
    (['--row-limit', '+5'], 64, 'from 1 to 32767'),
    (['--participant-param', 'a b'], 64, '--participant-param takes'),
    (['--links', '0'], 64, '--links takes'),
    (['--links'], 64, '--links needs one value'),
    (['--colour', 'red'], 64, 'unknown option --colour'),
]
for args, status, said in refusals:
    got, out, err = command('study', 'create', 'Refused', '--db', db, *args)
    first = err.splitlines()[0] if err else ''
    if got != status or said not in first or out:
        fail(f'study create {args}: {got}, {err!r}, not {status} saying {said!r}')
    if status == 1 and len(err.splitlines()) != 1: fail(f'study create {args}: more than one line: {err!r}')
for args, status, said in [(['study', 'close', 'nosuch', '--db', db], 1, 'no study nosuch'),
                           (['study', 'list'], 64, 'study list needs --db DB'),
                           (['study', 'open', '--db', db], 64, 'study takes create, list or close')]:
    got, _, err = command(*args)
    if got != status or said not in err: fail(f'{args}: {got} {err!r}, not {status} saying {said!r}')


def create(name, *args):
    got, out, err = command('study', 'create', name, '--db', db, *args)
    if got != 0: sys.exit(f'study create {name} {args}: {got} {err}')
    made = json.loads(out)
    if list(made) != ['study', 'open_link', 'links', 'researcher_token']: fail(f'study create printed {made}')
    return made


a = create('Online A', '--sheet', sheet, '--panels', panels, '--consent', consent, '--row-limit', '300', '--texts', 'en',
           '--participant-param', 'PROLIFIC_PID', '--completion-url', completion)
b = create('Panel B', '--links', '2', '--completion-code', 'B-DONE')
c = create('Closed C')
d = create('Lab D')
listed = command('study', 'list', '--db', db)[1].splitlines()
if listed[0] != 'id\tname\tcreated\tclosed\truns\tfinished' or len(listed) != 5:
    fail(f'study list before the runs, with the refused ones stored: {listed}')
if command('study', 'close', c['study'], '--db', db)[0] != 0: fail('study close')
A, B, C, D = a['study'], b['study'], c['study'], d['study']
if a['open_link'] != f'/s/{A}' or a['links'] or b['open_link'] is not None or len(b['links']) != 2:
    fail(f'links: {a} {b}')
B1, B2 = (link[len('/p/'):] for link in b['links'])

serving, port = server_support.serve(program, db, '--threads', '2')


def call(method, target, body=None, headers=None):
    data = json.dumps(body).encode() if isinstance(body, (dict, list)) else body or b''
    return server_support.request(port, method, target, data, headers)


def begin(body, headers=None):
    status, _, data = call('POST', '/api/runs', body, headers)
    return status, json.loads(data) if status == 201 else None


def put(run, seq=1, file='A.exp', body=b'E record\r\n'):
    return call('POST', f"/api/runs/{run['run']}/writes?seq={seq}&file={file}", body,
                {'Authorization': f"Bearer {run['token']}"})[0]


def end(run, status):
    got, _, data = call('POST', f"/api/runs/{run['run']}/end", {'status': status},
                        {'Authorization': f"Bearer {run['token']}"})
    return got, json.loads(data) if got == 200 else None


setup_a = {'study': A, 'link': None, 'row_limit': 300, 'texts': 'en', 'participant_param': 'PROLIFIC_PID',
           'consent': True, 'sheet': True, 'panels': True, 'completion': True, 'closed': False, 'used': False}
setup_b1 = {'study': B, 'link': B1, 'row_limit': None, 'texts': None, 'participant_param': None, 'consent': False,
            'sheet': False, 'panels': False, 'completion': True, 'closed': False, 'used': False}
# target, status, the JSON it answers (None: not looked at)
setups = [
    (f'/api/studies/{A}/setup', 200, setup_a),
    (f'/api/links/{B1}/setup', 200, setup_b1),
    (f'/api/studies/{C}/setup', 200, dict(setup_b1, study=C, link=None, completion=False, closed=True)),
    ('/api/studies/nosuchstudy/setup', 404, None),
    (f'/api/studies/{B}/setup', 404, None),  # single-use links only: no open one
    (f'/api/links/{A}/setup', 404, None),  # an open link is asked for as its study
    (f'/api/studies/{A}/setup?x=1', 404, None),
    (f'/api/studies/{A}/settings', 404, None),
]
for target, status, want in setups:
    got, headers, data = call('GET', target)
    if got != status: fail(f'GET {target}: {got}, not {status}')
    elif want is not None and json.loads(data) != want: fail(f'GET {target}: {data}, not {want}')
    if b'C0DE' in data or b'B-DONE' in data: fail(f'GET {target} tells the completion: {data}')

csp = None
# target, status, the bytes, the type
files = [
    (f'/api/studies/{A}/files/DIGISUM.NUM', 200, open(sheet, 'rb').read(), 'application/octet-stream'),
    (f'/api/studies/{A}/files/panels.ptn', 200, open(panels, 'rb').read(), 'application/octet-stream'),
    (f'/api/studies/{A}/files/consent.html', 200, open(consent, 'rb').read(), 'text/html; charset=utf-8'),
    (f'/api/links/{B1}/files/consent.html', 404, None, None),
    (f'/api/studies/{A}/files/other.txt', 404, None, None),
    (f'/api/studies/{A}/files/..%2FDIGISUM.NUM', 404, None, None),
    (f'/api/studies/nosuchstudy/files/DIGISUM.NUM', 404, None, None),
]
for target, status, want, kind in files:
    got, headers, data = call('GET', target)
    if got != status or (want is not None and (data != want or headers.get('content-type') != kind)):
        fail(f'GET {target}: {got} {headers.get("content-type")} {data[:60]!r}')
    if got == 200 and headers.get('x-content-type-options') != 'nosniff': fail(f'GET {target}: no nosniff')
    if target.endswith('consent.html') and got == 200: csp = headers.get('content-security-policy', '')
if not csp or "default-src 'none'" not in csp or 'script-src' in csp:
    fail(f'the consent page may run scripts: {csp!r}')

researcher = {'Authorization': f"Bearer {d['researcher_token']}"}
client = {'user_agent': 'Mozilla/5.0 (X11; Linux x86_64)', 'screen': '1920x1080', 'dpr': 1.5, 'extra': 'dropped'}
# name, body, headers, status
begins = [
    ('a single-use link', {'link': B1, 'participant': 'P-1'}, None, 201),
    ('the single-use link again', {'link': B1, 'participant': 'P-1'}, None, 410),
    ('the single-use link again, a lab seat', {'link': B1}, {'Authorization': f"Bearer {b['researcher_token']}"}, 410),
    ('an open link asked for as a link', {'link': A}, None, 404),
    ('a single-use link asked for as a study', {'study': B1}, None, 404),
    ('a closed study', {'study': C}, None, 403),
    ('a lab seat, the right token', {'study': D, 'participant': 'seat 1', 'client': client}, researcher, 201),
    ("a lab seat, another study's token", {'study': D}, {'Authorization': f"Bearer {a['researcher_token']}"}, 403),
    ('a lab seat, a token of no form', {'study': D}, {'Authorization': 'Bearer x y'}, 403),
    ('a lab seat, not Bearer', {'study': D}, {'Authorization': f"Basic {d['researcher_token']}"}, 403),
    ('a participant of 200 characters', {'study': D, 'participant': '記' * 200}, None, 201),
    ('a participant of 201 characters', {'study': D, 'participant': '記' * 201}, None, 400),
    ('a client that is no object', {'study': D, 'client': 'chromium'}, None, 400),
    ('a screen that is no size', {'study': D, 'client': {'screen': 'big'}}, None, 400),
    ('a screen with a sign', {'study': D, 'client': {'screen': '1x-5'}}, None, 400),
    ('a dpr that is no number', {'study': D, 'client': {'dpr': '2'}}, None, 400),
    ('a user agent of 513 characters', {'study': D, 'client': {'user_agent': 'x' * 513}}, None, 400),
    ('a user agent with a line feed', {'study': D, 'client': {'user_agent': 'a\nb'}}, None, 400),
]
for name, body, headers, status in begins:
    got = begin(body, headers)[0]
    if got != status: fail(f'begin, {name}: {got}, not {status}')
if not call('GET', f'/api/links/{B1}/setup')[2].endswith(b'"used":true}'): fail('the used link is not said used')
runs = query(db, f"SELECT participant, source, coalesce(client, '') FROM runs WHERE study = '{D}' ORDER BY started")
if runs[0] != ('seat 1', 'lab', '{"user_agent":"Mozilla/5.0 (X11; Linux x86_64)","screen":"1920x1080","dpr":1.5E0}'):
    fail(f'the lab seat stored as {runs[0]}')
if runs[1][1:] != ('page', ''): fail(f'a page run stored as {runs[1]}')

# The end: the completion told to a run that finished (status 0, something stored), again when the
# end is sent again, never to a run that did not; a run begun before its study closed goes on.
finished_a, short_a, empty_a = (begin({'study': A, 'participant': p})[1] for p in ('F', 'S', 'E'))
finished_b = begin({'link': B2})[1]
lab = begin({'study': D}, researcher)[1]
for run in (finished_a, short_a, finished_b, lab): put(run)
if command('study', 'close', D, '--db', db)[0] != 0: fail('study close while serving')
ends = [
    ('finished, a completion URL', finished_a, 0, 200, {'completion_url': completion}),
    ('finished, sent again', finished_a, 0, 200, {'completion_url': completion}),
    ('cut short', short_a, 130, 204, None),
    ('cut short, then a 0 sent', short_a, 0, 204, None),
    ('nothing stored', empty_a, 0, 204, None),
    ('finished, a completion code', finished_b, 0, 200, {'completion_code': 'B-DONE'}),
]
for name, run, status, want_status, want in ends:
    got, answer = end(run, status)
    if (got, answer) != (want_status, want): fail(f'end, {name}: {got} {answer}, not {want_status} {want}')
if begin({'study': D}, researcher)[0] != 403: fail('a closed study began a lab seat')
if put(lab, 2) != 204 or end(lab, 0) != (204, None): fail('a run of a closed study was not taken to its end')
got, headers, _ = call('GET', f'/s/{A}?PROLIFIC_PID=p%201&STUDY_ID=s')
if got != 302 or headers.get('location') != f'/?study={A}&PROLIFIC_PID=p%201&STUDY_ID=s':
    fail(f'the study link leads to {got} {headers.get("location")}')

serving.terminate()
serving.wait(10)
listed = {line.split('\t')[0]: line.split('\t')[1:] for line in command('study', 'list', '--db', db)[1].splitlines()[1:]}
want = {A: ['Online A', 'no', '3', '1'], B: ['Panel B', 'no', '2', '1'], C: ['Closed C', 'yes', '0', '0'],
        D: ['Lab D', 'yes', '3', '1']}
for study, row in want.items():
    if listed[study][:1] + listed[study][2:] != row or not listed[study][1].endswith('Z'):
        fail(f'study list: {study} {listed[study]}, not {row}')
shutil.rmtree(work)
print(f'studies: {len(refusals)} refusals, {len(setups)} setups, {len(files)} files, {len(begins)} begins, '
      f'{len(ends)} ends: {len(failures)} failed')
sys.exit(1 if failures else 0)
