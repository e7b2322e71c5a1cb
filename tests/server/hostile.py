#!/usr/bin/env python3
# Hostile input against a running digisum-server, as a table: each case is refused or taken as the
# API says, nothing is stored that should not be (the export says what was), and while a broken
# client holds its connection, another subject's write is answered.
#   hostile.py SERVER DB
import concurrent.futures, http.client, json, os, shutil, socket, subprocess, sys, tempfile, time
import server_support

server_program, db = sys.argv[1:3]
failures = []
db = server_support.fresh(db, 'hostile')


def fail(what):
    failures.append(what)
    print('FAIL:', what, flush=True)


made = json.loads(subprocess.run([server_program, 'study', 'create', 'Hostile', '--db', db], check=True,
                                 capture_output=True, text=True).stdout)
per_address = 250
serving, port = server_support.serve(server_program, db, '--threads', '2', '--read-timeout', '1', '--idle-timeout', '2',
                                     '--per-address', str(per_address))


def request(method, target, body=b'', headers=None):
    status, _, data = server_support.request(port, method, target, body, headers)
    return status, data


def begin():
    status, body = request('POST', '/api/runs', json.dumps({'study': made['study']}).encode())
    assert status == 201, (status, body)
    answer = json.loads(body)
    return answer['run'], answer['token']


def put(run, token, seq, body, file='A.exp'):
    return request('POST', f'/api/runs/{run}/writes?seq={seq}&file={file}', body,
                   {'Authorization': f'Bearer {token}'} if token else {})[0]


def raw(data, expect_close=True):
    """Sends bytes on a connection of its own and, while it is held open, checks another subject is
    served; then what the server answered on it (up to its closing) is given back."""
    s = socket.create_connection(('127.0.0.1', port))
    s.sendall(data)
    helper_run, helper_token = begin()
    if put(helper_run, helper_token, 1, b'served\n') != 204: fail('another subject was not served meanwhile')
    got = b''
    s.settimeout(10)
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk: break
            got += chunk
            if not expect_close: break
    except socket.timeout:
        fail(f'the server held a broken connection over 10 s: {data[:60]!r}')
    except ConnectionResetError:
        pass
    s.close()
    return got


run, token = begin()
other_run, other_token = begin()
wanted = {run: b'', other_run: b''}  # what each run's A.exp must hold at the end
head = f'POST /api/runs/{run}/writes?seq=1&file=A.exp HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {token}\r\n'

# name, raw bytes sent, the answer's status (None: closed without one)
raw_cases = [
    ('half headers', head.encode(), None),
    ('Content-Length larger than the body', (head + 'Content-Length: 50\r\n\r\n0123456789').encode(), None),
    ('Content-Length -1', (head + 'Content-Length: -1\r\n\r\n').encode(), 400),
    ('Content-Length of 200 MB', (head + 'Content-Length: 200000000\r\n\r\n').encode() + b'x' * 65536, 413),
    ('oversize chunked body', (head + 'Transfer-Encoding: chunked\r\n\r\n1400\r\n').encode() + b'x' * 5120 + b'\r\n0\r\n\r\n', 413),
    ('header of 16 KB', (head + 'X-Pad: ' + 'p' * 16384 + '\r\n\r\n').encode(), 431),
    ('not HTTP', b'\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03' + bytes(range(256)) + b'\r\n\r\n', 400),
]
for name, data, status in raw_cases:
    got = raw(data)
    said = int(got.split(b' ', 2)[1]) if got.startswith(b'HTTP/1.1 ') else None
    if said != status and not (status == 400 and said is None): fail(f'{name}: answered {said}, not {status}')

# name, call, the status it must get; the bytes a 204 stores are added to `wanted`
sjis = '記録'.encode('shift_jis') + b'\r\n'
cases = [
    ('seq 1', lambda: put(run, token, 1, b'one\n'), 204, b'one\n'),
    ('seq 1 again, same bytes', lambda: put(run, token, 1, b'one\n'), 204, b''),
    ('seq 1 again, other bytes', lambda: put(run, token, 1, b'ONE\n'), 409, b''),
    ('seq 0', lambda: put(run, token, 0, b'zero\n'), 400, b''),
    ('seq -1', lambda: put(run, token, -1, b'neg\n'), 400, b''),
    ('seq 1e3', lambda: put(run, token, '1e3', b'exp\n'), 400, b''),
    ('seq of 40 digits', lambda: put(run, token, '9' * 40, b'big\n'), 400, b''),
    ('seq 1000000000', lambda: put(run, token, 1000000000, b'huge\n'), 425, b''),
    ('seq twice in the query', lambda: put(run, token, '2&seq=3', b'twice\n'), 400, b''),
    ('seq 3 before 2 (a gap held)', lambda: put(run, token, 3, b'three\n'), 204, None),
    ('seq 2 fills the gap', lambda: put(run, token, 2, b'two\n'), 204, b'two\nthree\n'),
    ('no token', lambda: put(run, None, 4, b'anon\n'), 401, b''),
    ('wrong token', lambda: put(run, 'AAAAAAAAAAAAAAAAAAAAAA', 4, b'wrong\n'), 403, b''),
    ("another run's token", lambda: put(run, other_token, 4, b'other\n'), 403, b''),
    ('a token that is no token', lambda: put(run, 'x y"', 4, b'bad\n'), 401, b''),
    ('an unknown run', lambda: put('nosuchrun', token, 1, b'lost\n'), 403, b''),
    ('a body that is Shift_JIS, not UTF-8', lambda: put(run, token, 4, sjis), 204, sjis),
    ('a file name of bad UTF-8', lambda: put(run, token, 5, b'x\n', '%FF%FE.exp'), 400, b''),
    ('a file name with a slash', lambda: put(run, token, 5, b'x\n', '..%2Fescape'), 400, b''),
    ('a file name starting with a dot', lambda: put(run, token, 5, b'x\n', '..'), 400, b''),
    ('a file name with a control byte', lambda: put(run, token, 5, b'x\n', 'A%0A.exp'), 400, b''),
    ('a broken %-escape', lambda: put(run, token, 5, b'x\n', 'A%G1'), 400, b''),
    ('a body of 4097 bytes', lambda: put(run, token, 5, b'x' * 4097), 413, b''),
    ('a body of 4096 bytes', lambda: put(run, token, 5, b'y' * 4095 + b'\n'), 204, b'y' * 4095 + b'\n'),
    ('the other run, its own token', lambda: put(other_run, other_token, 1, b'mine\n'), 204, None),
    ('begin: bad UTF-8 in the JSON', lambda: request('POST', '/api/runs', b'{"study": "\xff\xfe"}')[0], 400, b''),
    ('begin: not JSON', lambda: request('POST', '/api/runs', b'study=1')[0], 400, b''),
    ('begin: an unknown study', lambda: request('POST', '/api/runs', b'{"study": "nosuchstudy"}')[0], 404, b''),
    ('begin: study and link', lambda: request('POST', '/api/runs', json.dumps({'study': made['study'], 'link': 'x'}).encode())[0], 400, b''),
    ('begin: a participant with a newline', lambda: request('POST', '/api/runs', json.dumps({'study': made['study'], 'participant': 'a\nb'}).encode())[0], 400, b''),
    ('end: no token', lambda: request('POST', f'/api/runs/{run}/end', b'{"status": 0}')[0], 401, b''),
    ("end: another run's token", lambda: request('POST', f'/api/runs/{run}/end', b'{"status": 0}', {'Authorization': f'Bearer {other_token}'})[0], 403, b''),
    ('end: a status that is no number', lambda: request('POST', f'/api/runs/{run}/end', b'{"status": "0"}', {'Authorization': f'Bearer {token}'})[0], 400, b''),
    ('GET on the API', lambda: request('GET', f'/api/runs/{run}/writes?seq=1&file=A.exp')[0], 404, b''),
    ('a path out of the site', lambda: request('GET', '/../../etc/passwd')[0], 404, b''),
]
for name, call, status, stored in cases:
    got = call()
    if got != status: fail(f'{name}: answered {got}, not {status}')
    if stored: wanted[run] += stored
wanted[other_run] = b'mine\n'

# 200 writes of one run at once, seq 1 to 200: each taken (204) or held off (425, too far ahead),
# never anything else; what was taken is stored, once; the rest, resent in order, completes the run.
crowd_run, crowd_token = begin()
with concurrent.futures.ThreadPoolExecutor(200) as pool:
    answers = list(pool.map(lambda seq: put(crowd_run, crowd_token, seq, b'%d\n' % seq), range(1, 201)))
if set(answers) - {204, 425}: fail(f'200 at once: answers {sorted(set(answers))}')
taken = {seq for seq, a in zip(range(1, 201), answers) if a == 204}
for seq in range(1, 201):
    if seq not in taken and put(crowd_run, crowd_token, seq, b'%d\n' % seq) != 204: fail(f'resent seq {seq} refused')
wanted[crowd_run] = b''.join(b'%d\n' % seq for seq in range(1, 201))

# One address holding every connection it may open: the next one is closed unanswered, and once
# they are let go the address is served again.
held = [socket.create_connection(('127.0.0.1', port)) for _ in range(per_address)]
time.sleep(0.2)  # the server has taken them (no answer to wait on: they have sent nothing)
extra = socket.create_connection(('127.0.0.1', port))
extra.settimeout(10)
try:
    extra.sendall(b'GET / HTTP/1.1\r\nHost: x\r\n\r\n')
    if extra.recv(100) != b'': fail('a connection over the limit of one address was answered')
except (ConnectionResetError, BrokenPipeError):
    pass
extra.close()
for h in held: h.close()
for _ in range(100):
    try:
        request('GET', '/config.json')
        break
    except (ConnectionError, http.client.HTTPException):
        time.sleep(0.05)
else:
    fail('the address was not served again once its connections closed')

serving.terminate()
serving.wait(10)
folder = tempfile.mkdtemp(prefix='digisum-hostile-')
try:
    subprocess.run([server_program, 'export', '--db', db, folder + '/out'], check=True)
    for r, want in wanted.items():
        got = open(os.path.join(folder, 'out', r, 'A.exp'), 'rb').read()
        if got != want: fail(f'run {r} stored {got[:200]!r}, not {want[:200]!r}')
        if set(os.listdir(os.path.join(folder, 'out', r))) != {'A.exp'}: fail(f'run {r} holds {os.listdir(os.path.join(folder, "out", r))}')
    if os.listdir(folder) != ['out']: fail('the export wrote outside its folder')
finally:
    shutil.rmtree(folder)
print(f'hostile input: {len(raw_cases)} broken connections, {len(cases)} requests, 200 at once to one run '
      f'({len(taken)} taken at once, the rest held off and taken when resent), {per_address} connections of one '
      f'address and one more: {len(failures)} failed')
sys.exit(1 if failures else 0)
