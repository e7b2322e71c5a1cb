// The collection address receives every record once and in order: the result file's and the
// session log's, also when it was down for a while in the middle of the run.
// node page_collect.mjs SITE
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const receiver = path.join(path.dirname(new URL(import.meta.url).pathname), '../../web/receive.py');
const received = [];  // [run, file, seq, bytes] in the order they came
const collector = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://localhost');
  const chunks = [];
  request.on('data', (c) => chunks.push(c));
  request.on('end', () => {
    received.push([url.searchParams.get('run'), url.searchParams.get('file'), Number(url.searchParams.get('seq')), Buffer.concat(chunks)]);
    response.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
    response.end();
  });
});
const listen = () => new Promise((resolve) => collector.listen(port, '127.0.0.1', resolve));
let port = 0;
await listen();
port = collector.address().port;
const down = () => new Promise((resolve) => { collector.close(resolve); collector.closeAllConnections(); });

const { server, url } = await t.serve(site, { row_limit: 6000, fullscreen: false, pointer_lock: false, collect: `http://127.0.0.1:${port}/collect` });
const { browser } = await t.launch();
const waitFor = async (what, check) => {
  for (let i = 0; i < 600 && !check(); ++i) await t.sleep(50);
  if (!check()) t.fail(`waited 30 s for ${what}`);
};
try {
  const page = await t.open(browser, url);
  await t.registerAndPages(page, 'COL', '25', '2', '1');
  await t.until(page, t.rowLabel(1));
  await t.click(page, ...t.keyAt[6]);
  await waitFor('the first answer', () => received.some((r) => r[3].toString().startsWith('E:')));
  await down();  // the network gone: answers go on, their records wait
  for (const d of [0, 6, 0]) {
    await t.sleep(200);
    await t.click(page, ...t.keyAt[d]);
  }
  await t.sleep(1500);  // the page tries and fails meanwhile
  const beforeOutageEnded = received.filter((r) => r[1] === 'COL1.exp').length;
  if (beforeOutageEnded >= 6) t.fail('the answers in the outage arrived during it');
  await listen();
  const files = await t.files(page);
  const total = () => received.filter((r) => r[1] === 'COL1.exp').length;
  await waitFor('every record after the outage', () => total() === 6);
  const seqs = received.map((r) => r[2]);
  if (new Set(received.map((r) => r[0])).size !== 1) t.fail('records of more than one run');
  if (seqs.some((s, i) => s !== i + 1)) t.fail(`not once each and in order: ${seqs}`);
  for (const name of ['COL1.exp', 'digisum.log']) {
    const got = Buffer.concat(received.filter((r) => r[1] === name).map((r) => r[3]));
    // The log may have a line more by now than when it was read: it is compared up to that point.
    const want = Buffer.from(files[name]);
    if (Buffer.compare(got.subarray(0, want.length), want) !== 0 || (name === 'COL1.exp' && got.length !== want.length))
      t.fail(`${name} as received differs:\n${got.toString('latin1')}`);
  }
  // The README's receiving server, given the same records and one of them twice (its answer lost),
  // makes the run's files of them.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'digisum-received-'));
  const probe = http.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const free = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
  const python = spawn('python3', [receiver, String(free), folder], { stdio: 'ignore' });
  try {
    const post = (r) => fetch(`http://127.0.0.1:${free}/?run=${r[0]}&file=${encodeURIComponent(r[1])}&seq=${r[2]}`, { method: 'POST', body: r[3] });
    for (let i = 0; i < 100; ++i) { try { await post(received[0]); break; } catch (e) { await t.sleep(100); } }
    for (const r of [...received.slice(1, 3), received[2], ...received.slice(3)]) await post(r);
    for (const name of ['COL1.exp', 'digisum.log']) {
      const got = fs.readFileSync(path.join(folder, received[0][0], name));
      const want = Buffer.concat(received.filter((r) => r[1] === name).map((r) => r[3]));
      if (Buffer.compare(got, want) !== 0) t.fail(`receive.py made ${name} otherwise:\n${got.toString('latin1')}`);
    }
  } finally {
    python.kill();
    fs.rmSync(folder, { recursive: true });
  }
  console.log(`collection: ${received.length} records once each and in order, ${6 - beforeOutageEnded} of them sent after an outage; receive.py keeps them`);
} finally {
  await browser.close();
  server.close();
  collector.close();
}
