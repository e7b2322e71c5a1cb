// A study's own DIGISUM.NUM served beside the site is the run's sheet (the shipped one otherwise),
// checked as the window checks it: a sheet it refuses ends the run with its message on the page
// and in the session log.
// node page_study.mjs SITE DIGISUM_NODE DATA
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import * as t from './lib.mjs';

const [site, , data] = process.argv.slice(2);
const { server, url, extra } = await t.serve(site, { row_limit: 300, fullscreen: false, pointer_lock: false });
const { browser } = await t.launch();
const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const logOf = async (page) =>
  Buffer.from((await t.files(page))['digisum.log']).toString().trim().split('\n').map((l) => JSON.parse(l));
const begin = async (page, name) => {
  await page.mouse.click(...(await t.point(page, 320, 200)));
  await t.until(page, 'それでもやりますか');
  await page.keyboard.type('y');
  await t.until(page, 'お名前');
  for (const answer of [name, '30', '1', '2']) await t.type(page, answer); // attempt 2: no pages
};
try {
  // One row of three pairs a block, where the shipped sheet has three rows of 81 digits.
  const sheet = Buffer.from('1 4\r\n3456\r\n1 4\r\n3456\r\n1 4\r\n3456\r\n', 'latin1');
  const panels = fs.readFileSync(path.join(data, 'panels.ptn'));
  extra.set('/DIGISUM.NUM', sheet);
  extra.set('/panels.ptn', panels);
  let page = await t.open(browser, url);
  await begin(page, 'STU');
  await t.until(page, t.rowLabel(1));
  const records = Buffer.from((await t.files(page))['STU2.exp']).toString('latin1').split('\r\n');
  if (!/^S: ?1, +4$/.test(records[1])) t.fail(`not the study's sheet: ${records[1]}`);
  const start = (await logOf(page))[0];
  if (start.sheet.sha256 !== sha(sheet) || start.panels.sha256 !== sha(panels)) t.fail(`the log's files: ${JSON.stringify(start)}`);
  await page.close();

  // A sheet with a letter in its row: refused before the rows, said on the page and in the log.
  extra.set('/DIGISUM.NUM', Buffer.from('1 4\r\n34x6\r\n', 'latin1'));
  page = await t.open(browser, url);
  await begin(page, 'BAD');
  await page.waitForFunction(() => window.digisumEnded !== undefined, { timeout: 30000 });
  const why = 'DIGISUM.NUM line 2: character 3 of the row is not a digit';
  const ended = await page.evaluate(() => window.digisumEnded);
  const shown = await page.$eval('#messages', (e) => (e.offsetParent !== null ? e.textContent : ''));
  await page.screenshot({ path: 'page_study_refused.png' });
  if (ended !== 1 || !shown.includes(why)) t.fail(`the refused sheet: status ${ended}, the page says: ${shown}`);
  const end = (await logOf(page)).at(-1);
  if (end.event !== 'end' || end.status !== 1 || end.message !== why) t.fail(`the log's end: ${JSON.stringify(end)}`);

  // Without a study's sheet the shipped one serves.
  extra.clear();
  page = await t.open(browser, url);
  await begin(page, 'SHP');
  await t.until(page, t.rowLabel(1));
  const shipped = Buffer.from((await t.files(page))['SHP2.exp']).toString('latin1').split('\r\n');
  if (!/^S: ?3, +81$/.test(shipped[1])) t.fail(`not the shipped sheet: ${shipped[1]}`);
  console.log('study sheet: served beside the site and used; a refused one said on the page and in the log; else the shipped one');
} finally {
  await browser.close();
  server.close();
}
