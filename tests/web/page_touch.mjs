// A tablet: touch only, the on-screen keyboard for the four questions, each tap on the keypad's keys
// a press and a release at its place, and a tap anywhere else no answer.
// node page_touch.mjs SITE
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const { server, url } = await t.serve(site, { row_limit: 6000, fullscreen: false, pointer_lock: true });
const { browser } = await t.launch();
try {
  const { page, tapAt, tapKey } = await t.openTouch(browser, url, t.touchDevice(1024, 768, 2, 'Tablet'));
  await tapAt(320, 200);
  await t.until(page, 'それでもやりますか');
  await page.waitForSelector('#keyboard', { visible: true });
  await tapKey('Y');
  await t.until(page, 'お名前');
  for (const answer of ['TAB', '19', '0', '2']) {
    for (const c of answer) await tapKey(c);
    await tapKey('Enter');
  }
  await t.until(page, t.rowLabel(1));
  if (await page.$eval('#keyboard', (k) => k.offsetParent !== null)) t.fail('the on-screen keyboard stays during the rows');
  const scale = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width / 640);
  // Taps that are no answer: on the pair's circles, beside the keypad (left, right, below) and on
  // its empty place right of 0; a finger has no arrow for the keypad's range to hold.
  for (const [x, y] of [[296, 190], [250, 300], [400, 300], [310, 380], [320, 350]]) {
    await tapAt(x, y);
    await t.sleep(400);
  }
  for (const d of [6, 0]) {
    await t.sleep(200);
    await tapAt(...t.keyAt[d]);
  }
  await page.waitForFunction(() => (new TextDecoder().decode(new Uint8Array(window.digisumPage.files()['TAB2.exp'])).match(/E:/g) || []).length >= 2, { polling: 50, timeout: 30000 });
  await page.screenshot({ path: 'page_touch.png' });
  const records = Buffer.from((await t.files(page))['TAB2.exp']).toString('latin1').split('\r\n');
  if (!records[0].includes(',TAB,19,0,TAB2.exp')) t.fail(`header: ${records[0]}`);
  const given = records.filter((r) => r.startsWith('E:')).map((r) => r[7]);
  if (given.join('') !== '60') t.fail(`taps gave ${given}`);
  console.log(`tablet: on-screen keyboard for the questions, five taps off the keys no answer, two on them 6 and 0 at scale ${scale}`);
} finally {
  await browser.close();
  server.close();
}
