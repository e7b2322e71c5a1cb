// Storage: each record of each file of the run, as written, in IndexedDB, before the program goes
// on past its sync (durable.js); each also handed to the collection. The run's id is random: the
// session log (DIGISUM_RUN), the kept runs and the collection all use it.
import { enqueue, knowRun, sentCount, whenRunChanged, whenSent } from './collection.js';
import { config } from './state.js';

const randomHex = (bytes) =>
  Array.from(crypto.getRandomValues(new Uint8Array(bytes)), (b) => b.toString(16).padStart(2, '0')).join('');
// changed: one id of the run, random; the log's was the start's ms and the pid (42 in every browser).
export const runId = Date.now().toString(36) + '-' + randomHex(8);

let db = null;
let seq = 0;
let kept = 0;
let lastWrite = Promise.resolve();
export const files = new Map(); // this run's file name -> Uint8Array chunks
const runRecord = { run: runId, started: new Date().toISOString(), status: null, files: [] };
export const thisRun = runRecord; // a study's run gets `begin` (study or link, participant, client)
const statusLine = document.getElementById('status');

const openDb = () =>
  new Promise((resolve) => {
    if (!window.indexedDB) return resolve(null);
    const request = indexedDB.open('digisum', 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore('runs', { keyPath: 'run' });
      request.result.createObjectStore('writes', { keyPath: ['run', 'seq'] });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });
const done = (tx) =>
  new Promise((resolve) => {
    tx.oncomplete = () => resolve(true);
    tx.onerror = tx.onabort = () => resolve(false);
  });
const saveRunOf = (run) => {
  if (!db) return Promise.resolve();
  const tx = db.transaction('runs', 'readwrite');
  tx.objectStore('runs').put(run);
  return done(tx);
};
const saveRun = () => saveRunOf(runRecord);
export const keepRun = saveRun;
knowRun(runRecord);
whenRunChanged(saveRunOf);

export const showStatus = () => {
  if (!db) statusLine.textContent = 'この端末に記録を保存できません / this browser keeps no records (IndexedDB)';
  else
    statusLine.textContent = config.collect
      ? `記録 / records ${kept}, 送信 / sent ${sentCount()}`
      : `記録 / records ${kept}`;
};
export const counts = () => ({ kept, sent: sentCount() });

whenSent((record, how) => {
  showStatus();
  if (!db) return;
  const tx = db.transaction('writes', 'readwrite');
  tx.objectStore('writes').put({ ...record, sent: how });
});

// Called by program.js for every write of a file of the run folder: one whole record or log line.
export const recordWritten = (name, bytes) => {
  if (!files.has(name)) {
    files.set(name, []);
    runRecord.files.push(name);
    saveRun();
  }
  files.get(name).push(bytes);
  const record = { run: runId, seq: ++seq, file: name, bytes, sent: 0 };
  if (db) {
    // Strict: on the disk before the program goes on, as fdatasync gives the window's file.
    const tx = db.transaction('writes', 'readwrite', { durability: 'strict' });
    tx.objectStore('writes').put(record);
    lastWrite = done(tx).then((ok) => {
      if (ok) kept++;
      showStatus();
    });
  } else {
    kept++;
    showStatus();
  }
  enqueue(record);
};
export const durable = () => lastWrite;

const readAll = (store) =>
  new Promise((resolve) => {
    if (!db) return resolve([]);
    const request = db.transaction(store).objectStore(store).getAll();
    request.onsuccess = () => resolve(request.result || []);
    request.onerror = () => resolve([]);
  });
const inOrder = (a, b) => (a.run < b.run ? -1 : a.run > b.run ? 1 : a.seq - b.seq);

// Opens the store and keeps this run in it; the unsent records of earlier runs go out first, each
// ended run's end after its writes (a run cut short has none).
export const openStorage = async () => {
  db = await openDb();
  await saveRun();
  const earlier = (await readAll('runs')).filter((r) => r.run !== runId);
  for (const r of earlier) knowRun(r);
  const writes = (await readAll('writes')).sort(inOrder);
  for (const w of writes) if (!w.sent && w.run !== runId) enqueue(w);
  for (const r of earlier) if (typeof r.status === 'number' && !r.endSent) enqueue({ run: r.run, end: r.status });
  showStatus();
};

// The run's end, as it ended: its status (null while it has none: cut short).
export const endRun = async (status) => {
  await lastWrite;
  runRecord.status = status;
  await saveRun();
  // A program stopped without an exit status ('abort') is a run cut short on the server too.
  if (typeof status === 'number') enqueue({ run: runId, end: status });
};

// The runs kept from earlier visits, newest first: [{ run, started, status, files: { name: bytes } }].
export const earlierRuns = async () => {
  const runs = (await readAll('runs')).filter((r) => r.run !== runId && r.files.length);
  const writes = (await readAll('writes')).sort(inOrder);
  return runs
    .sort((a, b) => (a.started < b.started ? 1 : -1))
    .map((r) => ({
      ...r,
      files: Object.fromEntries(
        r.files.map((name) => [
          name,
          joined(writes.filter((w) => w.run === r.run && w.file === name).map((w) => w.bytes)),
        ]),
      ),
    }));
};
export const forgetRun = (run) => {
  if (!db) return Promise.resolve(true);
  const tx = db.transaction(['runs', 'writes'], 'readwrite');
  tx.objectStore('runs').delete(run);
  tx.objectStore('writes').delete(IDBKeyRange.bound([run, 0], [run, Infinity]));
  return done(tx);
};

// Every run's files as IndexedDB keeps them ("run/file": bytes), for tests and automation.
export const keptFiles = async () => {
  const out = {};
  for (const w of (await readAll('writes')).sort(inOrder)) (out[w.run + '/' + w.file] ||= []).push(...w.bytes);
  return out;
};
export const keptRuns = () => readAll('runs');

export const joined = (chunks) => {
  const out = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
};
export const downloadLink = (name, bytes) => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  a.download = name;
  a.textContent = name;
  return a;
};
