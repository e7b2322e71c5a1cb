// A short run in the page by a subject's real pointer and key events: the registration (an Enter
// typed behind the "y" dropped, as in the window), the three
// pages and the practice's three rows; its records against the script front's for the same inputs,
// and the same bytes kept in IndexedDB as the program wrote.
// node page_run.mjs SITE DIGISUM_NODE DATA
import * as t from './lib.mjs';

const [site, digisum, data] = process.argv.slice(2);
const limit = 300;  // ticks: each row ends at its third answer, 3.3 s after the first two
const { server, url } = await t.serve(site, { row_limit: limit, fullscreen: false, pointer_lock: false });
const { browser } = await t.launch();
try {
  const page = await t.open(browser, url);
  await t.registerAndPages(page, 'WEB', '30', '1', '1', true);
  const script = ['clock 2026-12-20 10:00:00', ...t.registerAndPagesScript('WEB', '30', '1', '1')];
  for (const row of [1, 2, 3]) {
    await t.until(page, t.rowLabel(row));
    // Nothing but the program's picture on the subject's screen: no bar, no record counter.
    const besides = await page.evaluate(() => document.body.innerText.trim());
    if (besides) t.fail(`the subject's screen shows more than the picture: ${besides}`);
    await t.sleep(300);
    await t.click(page, ...t.keyAt[6]);
    await t.sleep(300);
    await t.click(page, ...t.keyAt[0]);
    await t.sleep(3300);
    await t.click(page, ...t.keyAt[0]);
    script.push(`until ${t.rowLabel(row)}`, 'wait 300', `click ${t.keyAt[6].join(' ')}`, 'wait 300',
      `click ${t.keyAt[0].join(' ')}`, 'wait 3300', `click ${t.keyAt[0].join(' ')}`);
  }
  await t.until(page, '練習はこれで終わりです。');
  script.push('until 練習はこれで終わりです。');
  await page.screenshot({ path: 'page_run.png' });  // to look at: the page as the subject sees it

  const files = await t.files(page);
  const reference = t.runScript(digisum, data, script, [String(limit)]);
  if (reference.status !== 130) t.fail(`script front: status ${reference.status}: ${reference.stderr}`);
  const got = t.masked(files['WEB1.exp'] || []), want = t.masked(reference.files['WEB1.exp']);
  if (got.join('\n') !== want.join('\n')) t.fail(`records differ:\npage:\n${got.join('\n')}\nscript front:\n${want.join('\n')}`);
  if (got.filter((r) => r.startsWith('E:')).length !== 9) t.fail('nine answers expected');
  // Each row's third answer came past the limit (it ended the row), its times in order.
  const records = Buffer.from(files['WEB1.exp']).toString('latin1').split('\r\n').filter((r) => r.startsWith('E:'));
  for (let row = 0; row < 3; ++row) {
    const times = records.slice(row * 3, row * 3 + 3).map((r) => Number(r.slice(-4)));
    if (!(times[0] > 0 && times[0] < times[1] && times[1] < times[2] && times[2] >= limit))
      t.fail(`row ${row + 1}: times ${times}`);
  }
  // IndexedDB holds every byte of this run's files as written.
  const kept = await t.keptFiles(page);
  const run = Object.keys(kept).find((k) => k.endsWith('/WEB1.exp'));
  if (!run || Buffer.compare(Buffer.from(kept[run]), Buffer.from(files['WEB1.exp'])) !== 0) t.fail('IndexedDB does not hold the result file as written');
  const log = Buffer.from(files['digisum.log']).toString();
  if (!/"event":"start".*"front":"web".*"window":\{"width":\d+,"height":\d+,"scale":\d/.test(log)) t.fail(`session log start: ${log}`);
  console.log('page run: 9 answers, records as the script front\'s; kept in IndexedDB byte for byte');
} finally {
  await browser.close();
  server.close();
}
