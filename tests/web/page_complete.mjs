// A complete run in the page from a study's open link, as a recruitment platform sends its
// participant (?PROLIFIC_PID=...), on a row limit short enough that each row ends at its first
// answer: the practice, both halves, the five-minute rest and the thanks, to the end screen. The
// result file it offers is the program's byte for byte (and the script front's for the same
// inputs), the run is kept as finished with one id in the log and in IndexedDB, full screen is
// given back. Then the study's completion: the page goes to its completion URL only once the server
// has acknowledged the run's end, which the page sends after its last write; that write (the log's
// end line) is held back by a proxy between the page and the server, and the page stays on its end
// screen until it is let through. The link opened again goes to the completion again, with no
// second run.
// node page_complete.mjs SITE DIGISUM_NODE DATA   (DIGISUM_SERVER names the server's program)
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import * as t from './lib.mjs';

const [site, digisum, data] = process.argv.slice(2);
const limit = 10; // ticks: the first answer of every row comes after it and ends the row
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'digisum-complete-'));
const server = t.studyServer(site, folder, { row_limit: 6000, fullscreen: true, pointer_lock: false, collect: '' });
await server.start();
// The page's server as the page sees it: a proxy that passes everything on but holds the write of
// the log's end line until release(), and serves the completion page; `events` in their order.
const events = [];
let release = null;
const proxy = http.createServer((request, response) => {
  const chunks = [];
  request.on('data', (c) => chunks.push(c));
  request.on('end', async () => {
    const body = Buffer.concat(chunks);
    const where = new URL(request.url, 'http://localhost').pathname;
    if (where === '/done') {
      events.push('completion page');
      response.writeHead(200, { 'Content-Type': 'text/html' });
      return response.end('<!doctype html><title>done</title>Done');
    }
    const last = where.endsWith('/writes') && body.includes('"event":"end"');
    if (last) {
      events.push('last write held');
      await new Promise((resolve) => { release = resolve; });
      events.push('last write let through');
    }
    const on = http.request({ host: '127.0.0.1', port: server.port, method: request.method, path: request.url, headers: request.headers }, (answer) => {
      if (last) events.push(`last write answered ${answer.statusCode}`);
      if (where.endsWith('/end')) events.push(`end answered ${answer.statusCode}`);
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    on.on('error', () => { response.writeHead(502); response.end(); });
    on.end(body);
  });
});
await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${proxy.address().port}`;
const completion = `${url}/done?cc=CMP7`;
const study = server.create(['Complete', '--row-limit', String(limit), '--participant-param', 'PROLIFIC_PID', '--completion-url', completion]);
const link = `${url}/s/${study.study}?PROLIFIC_PID=cmp-41`;
const { browser } = await t.launch();
try {
  const page = await t.open(browser, link);
  const dialogs = [];
  page.on('dialog', (d) => dialogs.push(d.type()));
  await t.registerAndPages(page, 'CMP', '40', '1', '1');
  const script = ['clock 2026-12-20 10:00:00', ...t.registerAndPagesScript('CMP', '40', '1', '1')];
  const rows = async (count) => {
    for (let row = 1; row <= count; ++row) {
      await t.until(page, t.rowLabel(row));
      await t.sleep(200);
      await t.click(page, ...t.keyAt[6]);
      script.push(`until ${t.rowLabel(row)}`, 'wait 200', `click ${t.keyAt[6].join(' ')}`);
    }
  };
  await rows(3);
  for (const [text, count] of [['練習はこれで終わりです。', 15], ['後半を始めます。', 15]]) {
    await t.until(page, text, 400000); // the second: after the five-minute rest
    await t.click(page, ...t.next);
    script.push(`until ${text}`, `click ${t.next.join(' ')}`);
    await rows(count);
  }
  await page.waitForFunction(() => window.digisumEnded !== undefined, { timeout: 60000 });
  script.push('until ご協力ありがとうございました。');

  const ended = await page.evaluate(() => window.digisumEnded);
  if (ended !== 0) t.fail(`the run ended with ${ended}, not 0`);
  const offered = await page.evaluate(async () => {
    const out = {};
    for (const a of document.querySelectorAll('#result a[download]'))
      out[a.download] = Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer()));
    return out;
  });
  const files = await t.files(page);
  for (const name of ['CMP1.exp', 'digisum.log'])
    if (!offered[name] || Buffer.compare(Buffer.from(offered[name]), Buffer.from(files[name])) !== 0)
      t.fail(`the end screen's ${name} is not the program's`);
  const reference = t.runScript(digisum, data, script, [String(limit)]);
  if (reference.status !== 0) t.fail(`script front: status ${reference.status}: ${reference.stderr}`);
  const got = t.masked(offered['CMP1.exp']);
  const want = t.masked(reference.files['CMP1.exp']);
  if (got.join('\n') !== want.join('\n')) t.fail(`records differ:\npage:\n${got.join('\n')}\nscript front:\n${want.join('\n')}`);
  if (got.filter((r) => r.startsWith('E:')).length !== 33) t.fail('33 answers expected');

  // One id: the log's, the kept run's and its records'; the run kept as finished.
  const log = Buffer.from(offered['digisum.log']).toString().trim().split('\n').map((l) => JSON.parse(l));
  const end = log.at(-1);
  if (end.event !== 'end' || end.status !== 0) t.fail(`the log's end: ${JSON.stringify(end)}`);
  const runs = await page.evaluate(() => window.digisumPage.keptRuns());
  const run = runs.find((r) => r.files.includes('CMP1.exp'));
  if (!run || run.status !== 0) t.fail(`kept as ${JSON.stringify(run)}, not finished`);
  if (new Set(log.map((l) => l.run)).size !== 1 || log[0].run !== run.run) t.fail(`run ids: log ${log[0].run}, kept ${run.run}`);
  if (/-42$/.test(run.run)) t.fail(`the run id is the pid's: ${run.run}`);
  const kept = await t.keptFiles(page);
  if (Buffer.compare(Buffer.from(kept[`${run.run}/CMP1.exp`]), Buffer.from(offered['CMP1.exp'])) !== 0)
    t.fail('IndexedDB does not hold the offered file');

  if (await page.evaluate(() => !!document.fullscreenElement)) t.fail('full screen kept after the end');
  if (!(await page.$eval('#result', (e) => e.offsetParent !== null))) t.fail('no end screen');
  if (log[0].participant !== 'cmp-41' || log[0].study !== `/s/${study.study}`) t.fail(`the start line: ${JSON.stringify(log[0])}`);

  // The last write held: the end screen stays and says the records are being sent.
  await t.waitFor('the last write at the proxy', () => events.includes('last write held'));
  await t.sleep(1000);
  const held = await page.evaluate(() => [location.pathname, window.digisumCompletion, document.getElementById('completion')?.textContent]);
  await page.screenshot({ path: 'page_complete.png' });
  if (held[0] !== '/' || held[1] != null || !/Sending the records/.test(held[2])) t.fail(`while the last write is held: ${held}`);
  const moved = page.waitForNavigation({ timeout: 30000 });
  release();
  await moved;
  if (page.url() !== completion) t.fail(`went to ${page.url()}, not ${completion}`);
  const order = ['last write held', 'last write let through', 'last write answered 204', 'end answered 200', 'completion page'];
  if (JSON.stringify(events) !== JSON.stringify(order)) t.fail(`the completion's order: ${events.join(', ')}`);
  if (dialogs.length) t.fail(`leaving the ended run asked: ${dialogs}`);
  const stored = server.exported();
  for (const name of ['CMP1.exp', 'digisum.log'])
    if (stored.runs.length !== 1 || Buffer.compare(stored.files[name], Buffer.from(offered[name])) !== 0) t.fail(`the server's ${name} is not the page's`);

  // The link opened again in this browser: its kept run's end, the completion again, no new run.
  const again = await browser.newPage();
  await again.goto(link);
  await t.waitFor('the completion page again', () => events.filter((e) => e === 'completion page').length === 2);
  if (server.exported().runs.length !== 1) t.fail('the link opened again began a run');
  console.log(`complete run: 33 answers through the rest to the end screen, its file the program's, kept as finished (${run.run}); the completion URL only after the last write was acknowledged, and again from the kept run`);
} finally {
  await browser.close();
  await server.stop();
  proxy.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
