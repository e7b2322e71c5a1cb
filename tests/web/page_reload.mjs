// A reload in the middle of a row keeps every record: IndexedDB holds each one as the program wrote
// it; the page opened again shows nothing of it to the next subject, and the operator's view
// (?runs) offers the partial file, byte for byte.
// node page_reload.mjs SITE
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const { server, url } = await t.serve(site, { row_limit: 6000, fullscreen: false, pointer_lock: false });
const { browser } = await t.launch();
try {
  const page = await t.open(browser, url);
  await t.registerAndPages(page, 'RLD', '41', '0', '1');
  await t.until(page, t.rowLabel(1));
  for (const d of [6, 0]) {
    await t.sleep(200);
    await t.click(page, ...t.keyAt[d]);
  }
  // The second answer's record is in IndexedDB once the program has gone past its sync: wait on it there.
  await page.waitForFunction(async () => {
    const kept = await window.digisumPage.keptFiles();
    const file = Object.entries(kept).find(([k]) => k.endsWith('/RLD1.exp'));
    return file && new TextDecoder().decode(new Uint8Array(file[1])).split('E:').length === 3;
  }, { polling: 50, timeout: 30000 });
  const before = await t.files(page);
  // The subject who opens the page next sees nothing of the run: no list, no name, no file.
  await page.reload();
  await page.waitForFunction(() => window.digisumReady === true, { timeout: 60000 });
  await page.screenshot({ path: 'page_reload.png' });
  const shown = await page.evaluate(() => ({ text: document.body.innerText, links: document.querySelectorAll('a[download]').length }));
  if (shown.links || /RLD|Kept|記録 \/ records [1-9]/.test(shown.text)) t.fail(`the next subject's page shows the kept run: ${shown.text}`);
  // The operator's view (?runs) offers it, byte for byte, marked as cut short.
  const operator = await browser.newPage();
  await operator.goto(url + '?runs');
  await operator.waitForSelector('#earlier a[download="RLD1.exp"]', { timeout: 30000 });
  const offered = await operator.evaluate(async () => {
    const out = {};
    for (const a of document.querySelectorAll('#earlier a[download]')) out[a.download] = Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer()));
    return out;
  });
  if (await operator.evaluate(() => typeof window.Module !== 'undefined')) t.fail('the operator\'s view starts the program');
  await operator.screenshot({ path: 'page_reload_operator.png' });
  for (const name of ['RLD1.exp', 'digisum.log']) {
    if (!offered[name] || Buffer.compare(Buffer.from(offered[name]), Buffer.from(before[name])) !== 0)
      t.fail(`${name} offered after the reload differs from what the program wrote:\n${Buffer.from(offered[name] || []).toString('latin1')}`);
  }
  const records = Buffer.from(offered['RLD1.exp']).toString('latin1').split('\r\n').filter(Boolean);
  if (records.length !== 4 || !records[0].startsWith('H:') || !records[3].startsWith('E: 1 2')) t.fail(`records: ${records}`);
  if (!(await operator.$eval('#earlier', (e) => e.textContent.includes('cut short')))) t.fail('the earlier run is not marked as cut short');
  await operator.close();
  // The page opened again runs anew: N at the start question ends it with status 0 and no file.
  const [x, y] = await t.point(page, 320, 200);
  await page.mouse.click(x, y);
  await t.until(page, 'それでもやりますか');
  await page.keyboard.type('n');
  await page.waitForFunction(() => window.digisumEnded === 0, { timeout: 30000 });
  if (await page.$('#result a[download$=".exp"]')) t.fail('N at the start question offers a result file');
  console.log('reload: H, S and both answers kept, not shown to the next subject, offered to the operator byte for byte; the next run ended by N with 0');
} finally {
  await browser.close();
  server.close();
}
