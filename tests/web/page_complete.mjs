// A complete run in the page, on a row limit short enough that each row ends at its first answer:
// the practice, both halves, the five-minute rest and the thanks, to the end screen. The result
// file it offers is the program's byte for byte (and the script front's for the same inputs), the
// run is kept as finished with one id in the log and in IndexedDB, full screen is given back and
// the page lets itself be left without asking.
// node page_complete.mjs SITE DIGISUM_NODE DATA
import * as t from './lib.mjs';

const [site, digisum, data] = process.argv.slice(2);
const limit = 10; // ticks: the first answer of every row comes after it and ends the row
const { server, url } = await t.serve(site, { row_limit: limit, fullscreen: true, pointer_lock: false });
const { browser } = await t.launch();
try {
  const page = await t.open(browser, url);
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
  await page.screenshot({ path: 'page_complete.png' });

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
  await page.reload();
  await page.waitForFunction(() => window.digisumReady === true, { timeout: 60000 });
  if (dialogs.length) t.fail(`leaving the ended run asked: ${dialogs}`);
  console.log(`complete run: 33 answers through the rest to the end screen, its file the program's, kept as finished (${run.run})`);
} finally {
  await browser.close();
  server.close();
}
