#!/usr/bin/env python3
# The server killed with SIGKILL under load: every record it acknowledged is stored (checked while
# it is down), and once it is back and the clients have resent the rest, each run holds every
# record exactly once and in order. Each client behaves as the page's queue: one write at a time,
# in order, resent until acknowledged.
#   faults.py SERVER DB            one server, killed mid-load and started again
#   faults.py SERVER URL two       two servers on one PostgreSQL, one killed mid-load; the clients
#                                  go on through the other
import atexit, http.client, json, os, re, shutil, subprocess, sys, tempfile, threading, time

program, db = sys.argv[1:3]
two = len(sys.argv) > 3 and sys.argv[3] == 'two'
clients, records = 40, 60
if '://' not in db:
    for tail in ('', '-wal', '-shm'):
        if os.path.exists(db + tail): os.remove(db + tail)

study = json.loads(subprocess.run([program, 'study', 'create', 'Faults', '--db', db], check=True, capture_output=True,
                                  text=True).stdout)['study']


def start(port=0):
    child = subprocess.Popen([program, 'serve', '--db', db, '--port', str(port), '--threads', '2'], stdout=subprocess.PIPE,
                             text=True)
    return child, int(re.search(r':(\d+)/$', child.stdout.readline().strip()).group(1))


servers = [start(), start()] if two else [start()]
atexit.register(lambda: [child.kill() for child, _ in servers])
ports = [p for _, p in servers]
lock = threading.Lock()
acknowledged = {}  # run -> the seqs the server answered 204 for
problems = []  # what a client met that it should not have


def record(client, seq):
    return b'E:%d:%d:' % (client, seq) + b'x' * (client % 7 * 10) + b'\r\n'


def subject(client):
    """Begins a run, then sends its records one by one, each again until a server took it."""
    turn = client
    def call(method, target, body, headers):
        nonlocal turn
        deadline = time.time() + 60
        while time.time() < deadline:
            port = ports[turn % len(ports)]
            turn += 1
            try:
                c = http.client.HTTPConnection('127.0.0.1', port, timeout=5)
                c.request(method, target, body=body, headers=headers)
                r = c.getresponse()
                data = r.read()
                c.close()
                if r.status < 500: return r.status, data
            except (OSError, http.client.HTTPException):
                pass
            time.sleep(0.05)
        return 0, b'no server answered below 500 for 60 s'
    status, body = call('POST', '/api/runs', json.dumps({'study': study}), {})
    if status != 201:
        problems.append(f'client {client}: the run was not begun ({status} {body!r})')
        return
    run = json.loads(body)
    with lock: acknowledged[run['run']] = (client, [])
    for seq in range(1, records + 1):
        status, _ = call('POST', f"/api/runs/{run['run']}/writes?seq={seq}&file=F.exp", record(client, seq),
                         {'Authorization': f"Bearer {run['token']}"})
        if status != 204:
            problems.append(f'seq {seq} of client {client} answered {status}')
            return
        with lock: acknowledged[run['run']][1].append(seq)
        time.sleep(0.002)


def export():
    folder = tempfile.mkdtemp(prefix='digisum-faults-')
    subprocess.run([program, 'export', '--db', db, folder + '/out'], check=True)
    stored = {}
    for run in os.listdir(folder + '/out'):
        if run in acknowledged:  # the database may hold other tests' runs
            stored[run] = open(f'{folder}/out/{run}/F.exp', 'rb').read()
    shutil.rmtree(folder)
    return stored


threads = [threading.Thread(target=subject, args=(i,)) for i in range(clients)]
for t in threads: t.start()
# Under load: about a third of the records acknowledged, then the kill.
while sum(len(s) for _, s in list(acknowledged.values())) < clients * records // 3:
    if problems or not any(t.is_alive() for t in threads): break
    time.sleep(0.01)
victim, _ = servers[0]
victim.kill()
victim.wait()
with lock: snapshot = {run: list(seqs) for run, (_, seqs) in acknowledged.items()}
failures = problems
if not two:
    # Down: what it acknowledged is on the disk, each run's records a prefix in order.
    stored = export()
    for run, seqs in snapshot.items():
        client = acknowledged[run][0]
        have = stored.get(run, b'')
        if seqs and not have.startswith(b''.join(record(client, s) for s in range(1, max(seqs) + 1))):
            failures.append(f'run {run}: acknowledged up to {max(seqs)}, stored {have.count(b"E:")}')
    servers[0] = start(ports[0])
for t in threads: t.join()
stored = export()
for run, (client, seqs) in acknowledged.items():
    want = b''.join(record(client, s) for s in range(1, records + 1))
    if stored.get(run) != want: failures.append(f'run {run}: {stored.get(run, b"").count(b"E:")} records, not {records} once each in order')
for child, _ in servers:
    child.kill()
    child.wait()
at_kill = sum(len(s) for s in snapshot.values())
what = 'two servers on one PostgreSQL, one killed' if two else 'the server killed and started again'
print(f'{what}: {at_kill} records acknowledged at the kill, {clients} runs of {records} complete: {len(failures)} faults')
for f in failures[:10]: print('FAIL:', f)
sys.exit(1 if failures else 0)
