#!/usr/bin/env python3
# The study server's figures beside their targets (printed, never a test): 1,000 subjects posting
# at a human pace (one record every 0.3 to 1.5 s) plus 100 slow clients, the server on two cores;
# records acknowledged per second, the acknowledgement's p50 and p99, the server's memory, and
# from the export what was lost or duplicated. The same load against the retired receive.py, as
# the old figure, and this disk's fdatasync rate, the limit that group commits must beat.
#   server_figures.py SERVER [SUBJECTS] [SECONDS]
import asyncio, json, multiprocessing, os, random, re, shutil, socket, statistics, subprocess, sys, tempfile, time

program = sys.argv[1]
subjects = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30
slow = 100
processes = 4  # load generators, so the client is not the bottleneck
top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
work = tempfile.mkdtemp(prefix='digisum-bench-server-')


def row(figure, target, measured):
    print(f'{figure:<62} {target:<14} {measured}', flush=True)


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def fdatasync_rate(folder, for_seconds=2.0):
    fd = os.open(os.path.join(folder, 'sync-probe'), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    n, start = 0, time.monotonic()
    while time.monotonic() - start < for_seconds:
        os.write(fd, b'E:0000:1:2:3\r\n')
        os.fdatasync(fd)
        n += 1
    os.close(fd)
    return n / (time.monotonic() - start)


async def post(reader, writer, target, body, headers):
    head = f'POST {target} HTTP/1.1\r\nHost: bench\r\nContent-Length: {len(body)}\r\n' + ''.join(
        f'{k}: {v}\r\n' for k, v in headers.items()) + '\r\n'
    writer.write(head.encode() + body)
    await writer.drain()
    status_line = await reader.readline()
    length = 0
    while True:
        line = await reader.readline()
        if line in (b'\r\n', b''): break
        if line.lower().startswith(b'content-length:'): length = int(line.split(b':')[1])
    if length: await reader.readexactly(length)
    return int(status_line.split()[1]) if status_line else 0


async def begin(port, study):
    reader, writer = await asyncio.open_connection('127.0.0.1', port)
    body = json.dumps({'study': study}).encode()
    writer.write(f'POST /api/runs HTTP/1.1\r\nHost: b\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n'.encode() + body)
    answer = await reader.read()
    writer.close()
    return json.loads(answer.split(b'\r\n\r\n', 1)[1])


async def slow_client(port, deadline):
    """Sends a header a byte at a time, a byte a second, and begins again when cut off."""
    while time.monotonic() < deadline:
        try:
            reader, writer = await asyncio.open_connection('127.0.0.1', port)
            for b in b'POST /api/runs HTTP/1.1\r\nHost: slow\r\nX-Slow: ' + b'z' * 200:
                writer.write(bytes([b]))
                await writer.drain()
                await asyncio.sleep(1)
                if time.monotonic() > deadline: break
            writer.close()
        except OSError:
            await asyncio.sleep(1)


def generator(kind, port, study, first, count, slow_count, deadline, out):
    async def one(i, results):
        if kind == 'old':
            return await subject(kind, port, f'r{i}', None, i, deadline, results)
        for _ in range(20):
            try:
                r = await begin(port, study)
                return await subject(kind, port, r['run'], r['token'], i, deadline, results)
            except (OSError, ValueError, IndexError):
                await asyncio.sleep(0.5)
        results['failed'] += 1

    async def main():
        results = {'latency': [], 'acknowledged': {}, 'failed': 0, 'runs': {}}
        tasks = [one(i, results) for i in range(first, first + count)]
        tasks += [slow_client(port, deadline) for _ in range(slow_count)]
        await asyncio.gather(*tasks)
        out.put(results)
    asyncio.run(main())


async def subject(kind, port, run, token, index, deadline, results):
    """One subject: a record every 0.3 to 1.5 s, one at a time, each resent until acknowledged."""
    rng = random.Random(index)
    await asyncio.sleep(rng.uniform(0, 1.5))  # the subjects do not start in step
    reader = writer = None
    seq = 0
    results['runs'][index] = run
    while time.monotonic() < deadline:
        try:
            if writer is None:
                reader, writer = await asyncio.wait_for(asyncio.open_connection('127.0.0.1', port), 10)
            body = b'E:%05d:%d:' % (index, seq + 1) + b'1' * rng.randint(20, 80) + b'\r\n'
            if kind == 'old':
                target, headers = f'/?run={run}&file=B.exp&seq={seq + 1}', {}
            else:
                target, headers = f'/api/runs/{run}/writes?seq={seq + 1}&file=B.exp', {'Authorization': f'Bearer {token}'}
            began = time.monotonic()
            status = await asyncio.wait_for(post(reader, writer, target, body, headers), 30)
            if status != 204: raise OSError(f'status {status}')
            results['latency'].append(time.monotonic() - began)
            seq += 1
            results['acknowledged'][index] = seq
            await asyncio.sleep(rng.uniform(0.3, 1.5))
        except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, ValueError, IndexError):
            results['failed'] += 1
            if writer: writer.close()
            reader = writer = None
            await asyncio.sleep(0.2)
    if writer: writer.close()


def load(kind, port, study):
    deadline = time.monotonic() + seconds
    out = multiprocessing.Queue()
    per, slow_per = subjects // processes, slow // processes
    workers = [multiprocessing.Process(target=generator, args=(kind, port, study, k * per, per, slow_per, deadline, out))
               for k in range(processes)]
    for w in workers: w.start()
    merged = {'latency': [], 'acknowledged': {}, 'failed': 0, 'runs': {}}
    for _ in workers:
        r = out.get()
        merged['latency'] += r['latency']
        merged['acknowledged'].update(r['acknowledged'])
        merged['runs'].update(r['runs'])
        merged['failed'] += r['failed']
    for w in workers: w.join()
    return merged


async def back_to_back(port, study, clients=300, each=100):
    """Writes with no pause: how many a second the group commits store, against the sync rate."""
    async def client():
        r = await begin(port, study)
        reader, writer = await asyncio.open_connection('127.0.0.1', port)
        for seq in range(1, each + 1):
            status = await post(reader, writer, f"/api/runs/{r['run']}/writes?seq={seq}&file=C.exp", b'x' * 60 + b'\r\n',
                                {'Authorization': f"Bearer {r['token']}"})
            if status != 204: raise OSError(f'status {status}')
        writer.close()
    start = time.monotonic()
    await asyncio.gather(*[client() for _ in range(clients)])
    return clients * each / (time.monotonic() - start)


def memory_kib(pid):
    for line in open(f'/proc/{pid}/status'):
        if line.startswith('VmHWM:'): return int(line.split()[1])
    return 0


def figures(name, merged, elapsed, pid):
    lat = sorted(merged['latency'])
    p = lambda q: lat[min(len(lat) - 1, int(q * len(lat)))] * 1000 if lat else float('nan')
    row(f'{name}: records acknowledged per second', '(no target)', f'{len(lat) / elapsed:.0f} ({len(lat)} in {elapsed:.0f} s)')
    row(f'{name}: acknowledgement p50 / p99', 'p99 < 50 ms', f'{p(0.5):.1f} ms / {p(0.99):.1f} ms')
    row(f'{name}: requests failed (resent)', '(no target)', f"{merged['failed']}")
    if pid: row(f'{name}: memory high-water mark', '< 200 MB', f'{memory_kib(pid) / 1024:.0f} MiB')


def check_export(db, merged):
    folder = os.path.join(work, 'export')
    subprocess.run([program, 'export', '--db', db, folder], check=True)
    lost = duplicated = 0
    for index, run in merged['runs'].items():
        acked = merged['acknowledged'].get(index, 0)
        path = os.path.join(folder, run, 'B.exp')
        records = open(path, 'rb').read().split(b'\r\n')[:-1] if os.path.exists(path) else []
        seqs = [int(r.split(b':')[2]) for r in records]
        lost += sum(1 for s in range(1, acked + 1) if s not in set(seqs))
        duplicated += len(seqs) - len(set(seqs))
    row('digisum-server: acknowledged records lost / duplicated', '0 / 0', f'{lost} / {duplicated}')


def old_receiver():
    """receive.py as it was before the study server replaced it, from the repository's history."""
    try:
        deleted = subprocess.run(['git', '-C', top, 'log', '--diff-filter=D', '-1', '--format=%H', '--', 'web/receive.py'],
                                 capture_output=True, text=True, check=True).stdout.strip()
        text = subprocess.run(['git', '-C', top, 'show', f'{deleted}^:web/receive.py'], capture_output=True, check=True).stdout
    except (subprocess.CalledProcessError, FileNotFoundError):
        return None
    path = os.path.join(work, 'receive.py')
    open(path, 'wb').write(text)
    return path


two_cores = ['taskset', '-c', '0,1'] if os.cpu_count() >= 2 and shutil.which('taskset') else []
try:
    print(f'digisum-server: {subjects} subjects at a human pace and {slow} slow clients for {seconds:.0f} s each, '
          f'the server on {"two cores" if two_cores else "one core"}; {os.cpu_count()} processors, load {open("/proc/loadavg").read().split()[0]}')
    row('figure', 'target', 'measured')
    row("this disk's fdatasync rate (the limit to beat)", '(limit)', f'{fdatasync_rate(work):.0f} syncs/s')
    db = os.path.join(work, 'bench.db')
    study = json.loads(subprocess.run([program, 'study', 'create', 'Bench', '--db', db], capture_output=True, text=True, check=True).stdout)['study']
    port = free_port()
    server = subprocess.Popen(two_cores + [program, 'serve', '--db', db, '--port', str(port), '--threads', '2', '--per-address', '5000'],
                              stdout=subprocess.PIPE, text=True)
    server.stdout.readline()
    start = time.monotonic()
    merged = load('server', port, study)
    figures('digisum-server (SQLite)', merged, time.monotonic() - start, server.pid)
    rate = asyncio.run(back_to_back(port, study))
    row('digisum-server: writes per second back to back (300 clients)', '> the sync rate', f'{rate:.0f}')
    server.terminate()
    server.wait()
    check_export(db, merged)
    receiver = old_receiver()
    if receiver:
        port = free_port()
        old = subprocess.Popen(two_cores + ['python3', receiver, str(port), os.path.join(work, 'received')],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        start = time.monotonic()
        merged = load('old', port, None)
        figures('receive.py (the old figure)', merged, time.monotonic() - start, old.pid)
        old.kill()
        old.wait()
    else:
        row('receive.py (the old figure)', '', 'not in this clone\'s history')
finally:
    shutil.rmtree(work, ignore_errors=True)
