#!/usr/bin/env python3
# The researcher's side of a running digisum-server: every page and call refused without the
# study's token, with a wrong one and for another study's run, and taken with the token or the
# login cookie; the event stream tells of a write as it is stored and of the rest when it comes,
# while a dashboard that never reads holds up nobody and is let go; the study's zip holds the runs'
# files byte for byte as the page sent them (real result files and their session log), its
# summary.csv is sumchart --summary's on the export, its runs.tsv and the export's mark the
# excluded run, and the work curve is sumchart's.
#   researcher.py SERVER SUMCHART DB TOP
import atexit, concurrent.futures, http.client, io, json, os, re, shutil, socket, subprocess, sys, tempfile, threading, time, zipfile

server_program, sumchart, db, top = [os.path.abspath(a) if '://' not in a else a for a in sys.argv[1:5]]
failures = []
if '://' not in db:
    for tail in ('', '-wal', '-shm'):
        if os.path.exists(db + tail): os.remove(db + tail)


def fail(what):
    failures.append(what)
    print('FAIL:', what, flush=True)


def create(name):
    return json.loads(subprocess.run([server_program, 'study', 'create', name, '--db', db], check=True,
                                     capture_output=True, text=True).stdout)


mine, other = create('Mine'), create('Other')
# A read time of 2 s: a dashboard that takes no event for that long is let go.
serving = subprocess.Popen([server_program, 'serve', '--db', db, '--port', '0', '--threads', '2', '--read-timeout', '2'],
                           stdout=subprocess.PIPE, text=True)
port = int(re.search(r':(\d+)/$', serving.stdout.readline().strip()).group(1))
atexit.register(serving.kill)


def request(method, target, body=b'', headers=None):
    c = http.client.HTTPConnection('127.0.0.1', port, timeout=20)
    c.request(method, target, body=body, headers=headers or {})
    r = c.getresponse()
    data = r.read()
    answer = (r.status, data, r.getheaders())
    c.close()
    return answer


def bearer(token):
    return {'Authorization': f'Bearer {token}'}


def begin(study, participant):
    status, body, _ = request('POST', '/api/runs', json.dumps({'study': study['study'], 'participant': participant}).encode())
    assert status == 201, (status, body)
    answer = json.loads(body)
    return answer['run'], answer['token']


def put(run, token, seq, file, body):
    return request('POST', f'/api/runs/{run}/writes?seq={seq}&file={file}', body, bearer(token))[0]


def login(study, token, origin=None):
    headers = {'Content-Type': 'application/json'}
    if origin: headers['Origin'] = origin
    status, _, headers = request('POST', f'/api/studies/{study["study"]}/login', json.dumps({'token': token}).encode(), headers)
    cookie = dict(headers).get('Set-Cookie', '')
    return status, cookie


# The runs: real result files, with the session log's lines of their run where the log has them.
fixtures = os.path.join(top, 'tests', 'report', 'fixtures', 'study')
log_lines = open(os.path.join(fixtures, 'digisum.log'), 'rb').read().splitlines(keepends=True)


def writes_of(result, name):
    """The writes the page makes for a run: its log's lines and result records, in the order written."""
    records = open(result, 'rb').read().split(b'\r\n')[:-1]
    header = records[0][2:].decode('latin1')
    run_lines = [l for l in log_lines if json.loads(l).get('header') == header]
    run_id = json.loads(run_lines[0])['run'] if run_lines else None
    lines = [l for l in log_lines if run_id and json.loads(l)['run'] == run_id]
    by = lambda event: [l for l in lines if json.loads(l)['event'] == event]
    out, blocks = by('start'), by('block')
    for i, record in enumerate(records):
        if record.startswith(b'S:') and blocks: out.append(blocks.pop(0))
        out.append((name, record + b'\r\n'))
        if i == 0: out += by('file')
    out += by('end')
    return [w if isinstance(w, tuple) else ('digisum.log', w) for w in out]


expected = os.path.join(top, 'tests', 'e2e', 'expected')
sources = [(os.path.join(fixtures, 'SAT1.exp'), 'SAT1.exp', 'P-SAT'), (os.path.join(fixtures, 'KAT2.exp'), 'KAT2.exp', 'P-KAT'),
           (os.path.join(expected, 'complete.exp'), 'SUZ1.exp', 'P-SUZ'), (os.path.join(expected, 'rows.exp'), 'TAN2.exp', 'P-TAN')]
sent = {}  # run -> {file: bytes}
for path, name, participant in sources:
    run, token = begin(mine, participant)
    files = sent.setdefault(run, {})
    for seq, (file, body) in enumerate(writes_of(path, name), 1):
        if put(run, token, seq, file, body) != 204: fail(f'{participant}: write {seq} refused')
        files[file] = files.get(file, b'') + body
    if participant == 'P-SAT': request('POST', f'/api/runs/{run}/end', b'{"status": 0}', bearer(token))
runs_of_mine = list(sent)
their_run, their_token = begin(other, 'P-OTHER')
put(their_run, their_token, 1, 'OTH1.exp', b'H:x\r\n')

# Every page and call: without a token, with a wrong one, with the other study's (its token or
# login cookie), and with this study's (token or cookie).
ok_status, my_cookie = login(mine, mine['researcher_token'])
if ok_status != 204: fail(f'login with the token answered {ok_status}')
for part in ('HttpOnly', 'SameSite=Strict', 'Path=/'):
    if part not in my_cookie: fail(f'the login cookie lacks {part}: {my_cookie}')
if 'Secure' in my_cookie: fail('the cookie is Secure over plain HTTP, so the browser would never send it back')
my_cookie = my_cookie.split(';')[0]
_, their_cookie = login(other, other['researcher_token'])
their_cookie = their_cookie.split(';')[0]
started = time.time()
wrong_status, wrong_cookie = login(mine, 'AAAAAAAAAAAAAAAAAAAAAA')
if wrong_status != 403 or wrong_cookie: fail(f'a wrong token logged in: {wrong_status} {wrong_cookie}')
if time.time() - started < 0.5: fail('a failed login was answered without its delay')
if login(mine, other['researcher_token'])[0] != 403: fail("the other study's token logged in")
if login(mine, mine['researcher_token'], origin='http://elsewhere.example')[0] != 403: fail('a login from another site was taken')

s, r = mine['study'], runs_of_mine[0]
calls = [  # name, method, target, body; the good answer
    ('the study', 'GET', f'/api/studies/{s}', b'', 200),
    ('runs', 'GET', f'/api/studies/{s}/runs', b'', 200),
    ('export.zip', 'GET', f'/api/studies/{s}/export.zip', b'', 200),
    ('result file', 'GET', f'/api/runs/{r}/files/SAT1.exp', b'', 200),
    ('log', 'GET', f'/api/runs/{r}/files/digisum.log', b'', 200),
    ('result file, its name %-encoded', 'GET', f'/api/runs/{r}/files/SAT1%2Eexp', b'', 200),
    ('work curve', 'GET', f'/api/runs/{r}/files/work-curve.svg', b'', 200),
    ('exclude', 'POST', f'/api/runs/{r}/exclude', b'{"excluded": false}', 204),
]
asking = [  # who asks, their headers, the answer they get for a study's call and for a run's
    ('nobody', {}, 401, 401),
    ('a wrong token', bearer('AAAAAAAAAAAAAAAAAAAAAA'), 403, 403),
    ('a token that is no token', bearer('x y"'), 403, 403),
    ('a stale cookie', {'Cookie': f'digisum_{s}=AAAAAAAAAAAAAAAAAAAAAA'}, 401, 401),
    ("the other study's token", bearer(other['researcher_token']), 403, 404),
    ("the other study's cookie", {'Cookie': their_cookie}, 403, 404),
    ("the other study's cookie named as this one's", {'Cookie': f'digisum_{s}=' + their_cookie.split('=', 1)[1]}, 401, 401),
    ('the token', bearer(mine['researcher_token']), None, None),
    ('the cookie', {'Cookie': my_cookie}, None, None),
]
for who, headers, study_refusal, run_refusal in asking:
    for name, method, target, body, good in calls:
        want = good if study_refusal is None else study_refusal if '/studies/' in target else run_refusal
        got = request(method, target, body, headers)[0]
        if got != want: fail(f'{name} by {who}: {got}, not {want}')
# A run of the other study, asked for by this study's researcher, is no run of theirs.
for target in (f'/api/runs/{their_run}/files/OTH1.exp', f'/api/runs/{their_run}/files/work-curve.svg'):
    for headers in (bearer(mine['researcher_token']), {'Cookie': my_cookie}):
        if request('GET', target, b'', headers)[0] != 404: fail(f"{target}: another study's run given to this one's researcher")
if request('POST', f'/api/runs/{their_run}/exclude', b'{"excluded": true}', {'Cookie': my_cookie})[0] != 404:
    fail("another study's run excluded by this one's researcher")
if request('POST', f'/api/runs/{r}/exclude', b'{"excluded": true}', {'Cookie': my_cookie, 'Origin': 'http://evil.example'})[0] != 403:
    fail('an exclusion from another site was taken')
if request('GET', f'/api/studies/{s}/events', b'', {})[0] != 401: fail('the event stream opened without a token')
for name in ('..%2F..%2Fetc%2Fpasswd', '%2E%2E', 'A%0A.exp', '%FF.exp', 'NOSUCH.exp'):
    got = request('GET', f'/api/runs/{r}/files/{name}', b'', {'Cookie': my_cookie})[0]
    if got not in (400, 404): fail(f'the file {name} answered {got}')
status, page, headers = request('GET', f'/studies/{s}')
if status != 200 or b'id="login"' not in page: fail(f'the dashboard page: {status}')
if "script-src 'self'" not in dict(headers).get('Content-Security-Policy', ''): fail('the dashboard has no script policy')
if b'P-SAT' in page: fail('the dashboard page carries data without a login')
# Logged out, the cookie opens nothing any more.
request('POST', f'/api/studies/{other["study"]}/logout', b'', {'Cookie': their_cookie})
if request('GET', f'/api/studies/{other["study"]}/runs', b'', {'Cookie': their_cookie})[0] != 401: fail('a cookie still opens the study after logout')

about = json.loads(request('GET', f'/api/studies/{s}', b'', {'Cookie': my_cookie})[1])
if (about['name'], about['closed'], about['open_link']) != ('Mine', False, f'/s/{s}'): fail(f'the study: {about}')

# The list: each run with its participant, stage, answers and wrong answers as the records say.
status, body, _ = request('GET', f'/api/studies/{s}/runs', b'', {'Cookie': my_cookie})
listed = {x['run']: x for x in json.loads(body)}
if set(listed) != set(runs_of_mine): fail(f'the list holds {sorted(listed)}, not this study\'s runs')
for run, files in sent.items():
    records = [l for f, b in files.items() if f.endswith('.exp') for l in b.split(b'\r\n') if l.startswith(b'E:')]
    wrong = sum(1 for l in records if l[6] != l[7])
    x = listed.get(run, {})
    if (x.get('answers'), x.get('wrong')) != (len(records), wrong):
        fail(f'{x.get("participant")}: {x.get("answers")} answers, {x.get("wrong")} wrong; the records say {len(records)}, {wrong}')
by_participant = {x['participant']: x for x in listed.values()}
for participant, status, exit_status, stage in [('P-SAT', 'finished', 0, 'ended'), ('P-SUZ', 'running', None, 'second half, row 15 of 15'),
                                                ('P-TAN', 'running', None, 'second half, row 1 of 1')]:
    x = by_participant[participant]
    if (x['status'], x['exit'], x['stage']) != (status, exit_status, stage):
        fail(f'{participant}: {x["status"]}, {x["exit"]}, {x["stage"]}; not {status}, {exit_status}, {stage}')

# The event stream: a change arrives as it is stored. Beside it, the other study's dashboard opens
# its stream and never reads again, with a receive buffer as small as the system allows.
stalled = socket.socket()
stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
stalled.connect(('127.0.0.1', port))
stalled.sendall(f'GET /api/studies/{other["study"]}/events HTTP/1.1\r\nHost: x\r\n'
                f'Authorization: Bearer {other["researcher_token"]}\r\n\r\n'.encode())
stream = socket.create_connection(('127.0.0.1', port))
stream.sendall(f'GET /api/studies/{s}/events HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {mine["researcher_token"]}\r\n\r\n'.encode())
stream.settimeout(20)
seen = b''


def until_event(check, what):
    global seen
    deadline = time.time() + 20
    while time.time() < deadline:
        for chunk in seen.split(b'\n\n')[:-1]:
            for line in chunk.split(b'\n'):
                if line.startswith(b'data: ') and check(json.loads(line[6:])): return json.loads(line[6:])
        try:
            seen += stream.recv(65536)
        except socket.timeout:
            break
    fail(f'no event of {what}')


until_event(lambda x: x['participant'] == 'P-KAT', 'the runs as they stand, first')
if not seen.startswith(b'HTTP/1.1 200') or b'text/event-stream' not in seen.split(b'\r\n\r\n')[0]: fail('the stream is no event stream')
seen = b''
new_run, new_token = begin(mine, 'P-NEW')
until_event(lambda x: x['run'] == new_run and x['stage'] == 'start question', 'a new run')
for seq, body in enumerate([b'H:Digisum Test,Mon Dec 21 10:00:00 2026,NEW,30,1,NEW1.exp\r\n', b'S: 3, 81\r\n', b'E: 1 166 151\r\n', b'E: 1 230 354\r\n'], 1):
    put(new_run, new_token, seq, 'NEW1.exp', body)
until_event(lambda x: x['run'] == new_run and x['answers'] == 2 and x['wrong'] == 1, 'the answers written')
# The stalled dashboard holds up no subject: 12 of its study's subjects write 250 records each at
# once (some 3 MB of events for it), and this study's subject 300, each answered, while it reads
# nothing; then it alone is found let go, and this study's stream goes on.
def crowd_subject(i):
    body = {'study': other['study'], 'participant': f'crowd {i} ' + 'p' * 190,
            'client': {'user_agent': 'u' * 500, 'screen': '1920x1080', 'dpr': 1}}
    status, answer, _ = request('POST', '/api/runs', json.dumps(body).encode())
    run = json.loads(answer)
    return [put(run['run'], run['token'], seq, 'C.exp', b'E: 1 166 151\r\n') for seq in range(1, 251)]
pool = concurrent.futures.ThreadPoolExecutor(12)
crowd = [pool.submit(crowd_subject, i) for i in range(12)]
for seq in range(5, 305):
    if put(new_run, new_token, seq, 'NEW1.exp', b'E: 1 3006357\r\n') != 204: fail(f'write {seq} beside a stalled dashboard')
pool.shutdown()
if any(set(c.result()) != {204} for c in crowd): fail('a subject of the stalled dashboard\'s study was refused a write')
until_event(lambda x: x['run'] == new_run and x['answers'] == 302, 'the last of 300 writes')
deadline, ended = time.time() + 20, False
stalled.settimeout(1)
while not ended and time.time() < deadline:
    try:
        ended = stalled.recv(1 << 20) == b''
    except socket.timeout:
        pass
    except ConnectionResetError:
        ended = True
if not ended: fail('a dashboard that took no event for longer than the read time was kept')
# The rest begins by time alone: the first half's last row runs out at its limit (here 1 s, half
# of it gone at the answer), and the stream says so with no write.
rest_run, rest_token = begin(mine, 'P-REST')
for seq, (file, body) in enumerate([('digisum.log', b'{"event":"start","run":"x","row_limit":100}\n'),
                                    ('R1.exp', b'H:Digisum Test,Mon Dec 21 10:00:00 2026,RES,30,1,R1.exp\r\n'), ('R1.exp', b'S: 1, 81\r\n'),
                                    ('R1.exp', b'E: 1 166 151\r\n'), ('R1.exp', b'S: 1, 81\r\n'), ('R1.exp', b'E: 1 166  50\r\n')], 1):
    put(rest_run, rest_token, seq, file, body)
until_event(lambda x: x['run'] == rest_run and x['stage'] == 'first half, row 1 of 1', 'the first half\'s last row')
until_event(lambda x: x['run'] == rest_run and x['stage'] == 'rest', 'the rest, by time')
request('POST', f'/api/runs/{runs_of_mine[1]}/exclude', b'{"excluded": true}', {'Cookie': my_cookie})
until_event(lambda x: x['run'] == runs_of_mine[1] and x['excluded'], 'the exclusion')
stalled.close()
stream.close()
excluded_run = runs_of_mine[1]

# The zip against the export: files byte for byte as sent, runs.tsv the export's lines of this
# study with the excluded run marked, summary.csv what sumchart --summary says in the export's folder.
status, body, _ = request('GET', f'/api/studies/{s}/export.zip', b'', {'Cookie': my_cookie})
archive = zipfile.ZipFile(io.BytesIO(body))
if archive.testzip() is not None: fail('the zip has a broken file')
names = set(archive.namelist())
sent[rest_run] = {'digisum.log': b'{"event":"start","run":"x","row_limit":100}\n',
                  'R1.exp': b'H:Digisum Test,Mon Dec 21 10:00:00 2026,RES,30,1,R1.exp\r\nS: 1, 81\r\nE: 1 166 151\r\nS: 1, 81\r\nE: 1 166  50\r\n'}
sent[new_run] = {'NEW1.exp': b''.join([b'H:Digisum Test,Mon Dec 21 10:00:00 2026,NEW,30,1,NEW1.exp\r\n', b'S: 3, 81\r\n',
                                      b'E: 1 166 151\r\n', b'E: 1 230 354\r\n'] + [b'E: 1 3006357\r\n'] * 300)}
wanted = {f'{run}/{f}' for run, files in sent.items() for f in files} | {'runs.tsv', 'summary.csv'}
if names != wanted: fail(f'the zip holds {sorted(names - wanted)} beyond and lacks {sorted(wanted - names)}')
for run, files in sent.items():
    for f, b in files.items():
        if f'{run}/{f}' in names and archive.read(f'{run}/{f}') != b: fail(f'{run}/{f} in the zip differs from what was sent')
serving.terminate()
serving.wait(10)
folder = tempfile.mkdtemp(prefix='digisum-researcher-')
try:
    out = os.path.join(folder, 'export')
    subprocess.run([server_program, 'export', '--db', db, out], check=True)
    tsv = open(os.path.join(out, 'runs.tsv'), 'rb').read().decode().splitlines()
    if tsv[0].split('\t')[-1] != 'excluded': fail(f'the export\'s runs.tsv has no excluded column: {tsv[0]}')
    ours = [tsv[0]] + [l for l in tsv[1:] if l.split('\t')[1] == s]
    if archive.read('runs.tsv').decode().splitlines() != ours: fail('the zip\'s runs.tsv is not the export\'s of the study')
    marks = {l.split('\t')[0]: l.split('\t')[-1] for l in ours[1:]}
    if marks.get(excluded_run) != '1' or sorted(marks.values()).count('1') != 1: fail(f'excluded marks: {marks}')
    for run, files in sent.items():
        for f, b in files.items():
            if open(os.path.join(out, run, f), 'rb').read() != b: fail(f'the export\'s {run}/{f} differs')
    run_folders = [l.split('\t')[0] for l in ours[1:]]  # a run id may begin with '-'
    subprocess.run([sumchart, '--summary', 'summary.csv', '--', *run_folders], cwd=out, check=True, capture_output=True)
    if archive.read('summary.csv') != open(os.path.join(out, 'summary.csv'), 'rb').read():
        fail('summary.csv differs from sumchart --summary on the export')
    if archive.read('summary.csv').count(b'\n') != 7: fail('summary.csv does not hold a line per result file')
    # The work curve is sumchart's picture of the exported file.
    subprocess.run([sumchart, '--plot', 'curve.svg', '--', f'{runs_of_mine[0]}/SAT1.exp'], cwd=out, check=True, capture_output=True)
    serving = subprocess.Popen([server_program, 'serve', '--db', db, '--port', '0'], stdout=subprocess.PIPE, text=True)
    port = int(re.search(r':(\d+)/$', serving.stdout.readline().strip()).group(1))
    status, curve, headers = request('GET', f'/api/runs/{runs_of_mine[0]}/files/work-curve.svg', b'', bearer(mine['researcher_token']))
    if curve != open(os.path.join(out, 'curve.svg'), 'rb').read(): fail('work-curve.svg is not sumchart --plot\'s picture')
    if dict(headers).get('Content-Type') != 'image/svg+xml': fail(f'work-curve.svg as {dict(headers).get("Content-Type")}')
    if request('GET', f'/api/studies/{s}/runs', b'', {'Cookie': my_cookie})[0] != 401: fail('a login outlived a restart')
    serving.terminate()
    serving.wait(10)
finally:
    shutil.rmtree(folder)
print(f'researcher: {len(calls)} calls by {len(asking)} askers, the event stream beside a stalled one, the zip of '
      f'{len(names)} files against the export and sumchart: {len(failures)} failed')
sys.exit(1 if failures else 0)
