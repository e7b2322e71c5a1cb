// changed: new. The collection: each write of the run, as written, sent to the study server named
// by config.json's collect, one at a time and in order: the run begun there first (POST /api/runs
// with the study or link of the page's address; its id and token kept with the run in IndexedDB),
// then each write as POST /api/runs/RUN/writes?seq=N&file=NAME with the run's token, last the end
// with the program's status (its answer may carry a study's completion, kept with the run). A
// failure waits and tries again (also when the page is opened again later); a write resent after a
// lost answer is acknowledged again, not stored twice. One the server refuses for good (another
// run's, other bytes under its seq) stays kept here and the queue goes on.
import { config } from './state.js';

const outbox = [];
let sending = false;
let retryMs = 500;
let sent = 0;
let onSent = () => {};
let onRunChanged = () => {};
const runs = new Map(); // the page's run id -> its kept record, with `server` once begun there
const address = new URLSearchParams(location.search);

export const sentCount = () => sent;
// callback(record, how) after each write the server has settled: how 1 taken, 2 refused for good.
export const whenSent = (callback) => {
  onSent = callback;
};
// callback(run) when a run's record changed here (begun on the server, its end sent): to keep it.
export const whenRunChanged = (callback) => {
  onRunChanged = callback;
};
// A run whose writes may be sent: its kept record ({ run, status, server, endSent }).
export const knowRun = (run) => runs.set(run.run, run);

// A write is { run, seq, file, bytes }, an end { run, end: status }; they go out in the order given.
export const enqueue = (item) => {
  if (!config.collect || !runs.has(item.run)) return;
  outbox.push(item);
  sendNext();
};

const server = () => config.collect.replace(/\/+$/, '');
const post = (path, body, token) =>
  fetch(server() + path, {
    method: 'POST',
    body,
    cache: 'no-store',
    headers: {
      'Content-Type': token ? 'application/octet-stream' : 'application/json',
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
  });

// Begins the run on the server (a study's run before its test, with what it was begun from:
// `begin`, its study or link, participant and client); the answer's status, 0 when none came.
export const beginRun = async (run) => {
  const of = run.begin || {};
  if (!run.begin) for (const key of ['study', 'link', 'participant']) if (address.get(key)) of[key] = address.get(key);
  try {
    const answer = await post('/api/runs', JSON.stringify(of));
    if (answer.status === 201) {
      run.server = await answer.json();
      await onRunChanged(run);
    }
    return answer.status;
  } catch (e) {
    return 0;
  }
};
const begun = async (run) => {
  if (!run.server && (await beginRun(run)) !== 201) throw new Error('the run was not begun');
  return run.server;
};

// Resolves, once the server has acknowledged the run's end, with what it answered (a study's
// completion: { completion_url } or { completion_code }), null for no completion.
const ended = new Map(); // run id -> resolve
export const endAcknowledged = (id) => {
  const run = runs.get(id);
  if (run && run.endSent) return Promise.resolve(run.completion || null);
  return new Promise((resolve) => ended.set(id, resolve));
};
const completionOf = async (answer) => {
  try {
    const v = answer.status === 200 ? await answer.json() : null;
    if (v && typeof v.completion_url === 'string') return { completion_url: v.completion_url };
    if (v && typeof v.completion_code === 'string') return { completion_code: v.completion_code };
  } catch (e) {
    // no completion in the answer
  }
  return null;
};

const sendNext = async () => {
  if (sending || !outbox.length || !config.collect) return;
  sending = true;
  const item = outbox[0];
  const run = runs.get(item.run);
  let status = 0;
  let completion = null;
  try {
    const { run: id, token } = await begun(run);
    const answer =
      'end' in item
        ? await post(`/api/runs/${id}/end`, JSON.stringify({ status: item.end }), token)
        : await post(`/api/runs/${id}/writes?seq=${item.seq}&file=${encodeURIComponent(item.file)}`, item.bytes, token);
    status = answer.status;
    if ('end' in item) completion = await completionOf(answer);
  } catch (e) {
    status = 0;
  }
  sending = false;
  const settled = status >= 200 && status < 300 ? 1 : status === 400 || status === 403 || status === 409 ? 2 : 0;
  if (settled) {
    outbox.shift();
    retryMs = 500;
    if ('end' in item) {
      run.endSent = true;
      if (completion) run.completion = completion;
      onRunChanged(run);
      ended.get(run.run)?.(run.completion || null);
      ended.delete(run.run);
    } else {
      sent++;
      onSent(item, settled);
    }
    sendNext();
  } else {
    setTimeout(sendNext, retryMs);
    retryMs = Math.min(retryMs * 2, 8000);
  }
};
window.addEventListener('online', () => {
  retryMs = 500;
  sendNext();
});
