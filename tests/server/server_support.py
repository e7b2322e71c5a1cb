# What the server's python tests share: a fresh database, the server started on a free port, one
# request on a connection of its own, SQL on the database beside the server.
import atexit, http.client, os, re, subprocess


def fresh(db, name):
    """An SQLite file removed with its WAL; beside a PostgreSQL URL a database of its own, NAME,
    made anew, so that tests sharing the tests' PostgreSQL see only their own studies."""
    if '://' in db:
        subprocess.run(['psql', '-qX', db, '-c', f'DROP DATABASE IF EXISTS {name}', '-c', f'CREATE DATABASE {name}'],
                       check=True)
        return db[:db.rfind('/') + 1] + name
    for tail in ('', '-wal', '-shm'):
        if os.path.exists(db + tail): os.remove(db + tail)
    return db


def serve(program, db, *options):
    """The server on a free port of 127.0.0.1, killed at the end; its process and port."""
    child = subprocess.Popen([program, 'serve', '--db', db, '--port', '0', *options], stdout=subprocess.PIPE, text=True)
    atexit.register(child.kill)
    return child, int(re.search(r':(\d+)/$', child.stdout.readline().strip()).group(1))


def request(port, method, target, body=b'', headers=None):
    """Status, headers and body of one request."""
    c = http.client.HTTPConnection('127.0.0.1', port, timeout=10)
    c.request(method, target, body=body, headers=headers or {})
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, {k.lower(): v for k, v in r.getheaders()}, data


def query(db, sql):
    """The rows of a query, each a tuple of text, read beside the server."""
    if '://' in db:
        out = subprocess.run(['psql', '-AtX', '-F', '\t', db, '-c', sql], check=True, capture_output=True, text=True)
        return [tuple(line.split('\t')) for line in out.stdout.splitlines()]
    import sqlite3
    with sqlite3.connect(db) as c:
        return [tuple('' if v is None else str(v) for v in row) for row in c.execute(sql)]
