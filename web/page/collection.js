// changed: new. The collection: each record, as written, sent to the collection address (config.json's collect),
// one at a time and in order; a failure waits and tries again (also when the page is opened again
// later). A record counts as sent once the server has answered 2xx: the server drops a seq it has
// had already, in case only its answer was lost.
import { config } from './state.js';

const outbox = [];
let sending = false;
let retryMs = 500;
let sent = 0;
let onSent = () => {};

export const sentCount = () => sent;
// callback(record) after each record the server has taken.
export const whenSent = (callback) => {
  onSent = callback;
};

// A record is { run, seq, file, bytes }; records go out in the order they are given.
export const enqueue = (record) => {
  if (!config.collect) return;
  outbox.push(record);
  sendNext();
};

const sendNext = async () => {
  if (sending || !outbox.length || !config.collect) return;
  sending = true;
  const record = outbox[0];
  const url =
    config.collect +
    (config.collect.includes('?') ? '&' : '?') +
    `run=${encodeURIComponent(record.run)}&file=${encodeURIComponent(record.file)}&seq=${record.seq}`;
  let ok = false;
  try {
    const headers = { 'Content-Type': 'text/plain' };
    const answer = await fetch(url, { method: 'POST', body: record.bytes, headers, cache: 'no-store' });
    ok = answer.ok;
  } catch (e) {
    ok = false;
  }
  sending = false;
  if (ok) {
    outbox.shift();
    retryMs = 500;
    sent++;
    onSent(record);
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
