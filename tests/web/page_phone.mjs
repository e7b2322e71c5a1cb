// A phone: held upright, then turned on its side, with the on-screen keyboard up for the start
// question and down for the rows. In every layout the picture stays at least at scale 0.5 (the
// question's text as on a 640x400 picture at half size), and each change of the picture's size is a
// `page` line of the session log. Screenshots of each layout are kept to look at.
// node page_phone.mjs SITE
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const { server, url } = await t.serve(site, { row_limit: 6000, fullscreen: false, pointer_lock: true });
const { browser } = await t.launch();
const phone = (width, height) => t.touchDevice(width, height, 3, 'Phone');
try {
  const { page, tapAt, tapKey } = await t.openTouch(browser, url, phone(390, 844));
  const sizeLines = async () => {
    const log = Buffer.from((await t.files(page))['digisum.log']).toString().trim().split('\n').map((l) => JSON.parse(l));
    return log.filter((l) => l.event === 'page' && l.what === 'size');
  };
  // The picture's scale now, once it has settled; at least 0.5, and on the screenshot of NAME.
  const readable = async (name, keyboardUp) => {
    await page.waitForSelector('#keyboard', { visible: keyboardUp, hidden: !keyboardUp });
    await t.sleep(300);
    const d = await page.evaluate(() => window.digisumPage.describe());
    await page.screenshot({ path: `page_phone_${name}.png` });
    const canvas = await page.$eval('#screen', (c) => { const r = c.getBoundingClientRect(); return [r.right, r.bottom]; });
    const room = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
    if (!(d.scale >= 0.5)) t.fail(`${name}: the picture at scale ${d.scale} (${d.width}x${d.height})`);
    if (canvas[0] > room[0] + 0.5 || canvas[1] > room[1] + 0.5) t.fail(`${name}: the picture leaves the screen: ${canvas}, ${room}`);
    return d;
  };
  await tapAt(320, 200);
  await t.until(page, 'それでもやりますか');
  const upright = await readable('portrait_keyboard', true);
  await page.emulate(phone(844, 390));
  await page.waitForFunction((w) => window.digisumPage.describe().width !== w, { timeout: 10000 }, upright.width);
  const sideways = await readable('landscape_keyboard', true);
  await tapKey('Y');
  await t.until(page, 'お名前');
  // The log opens once the subject goes on; a size line from the question comes right after its start.
  await page.waitForFunction(async (w) => {
    const log = new TextDecoder().decode(new Uint8Array(window.digisumPage.files()['digisum.log'] || []));
    return log.includes(`"what":"size","window":{"width":${w},`);
  }, { timeout: 10000, polling: 50 }, sideways.width);
  for (const answer of ['PHO', '22', '1', '2']) {
    for (const c of answer) await tapKey(c);
    await tapKey('Enter');
  }
  await t.until(page, t.rowLabel(1));
  const rows = await readable('landscape_rows', false);
  await page.emulate(phone(390, 844));
  await page.waitForFunction((w) => window.digisumPage.describe().width !== w, { timeout: 10000 }, rows.width);
  const uprightRows = await readable('portrait_rows', false);
  await t.sleep(300);
  const lines = await sizeLines();
  const last = lines.at(-1);
  if (!last || last.window.width !== uprightRows.width || Math.abs(last.window.scale - uprightRows.scale) > 0.001 || !(last.ms > 0))
    t.fail(`the last size line: ${JSON.stringify(last)}, the picture ${JSON.stringify(uprightRows)}`);
  if (last.block !== 1 || last.row !== 1) t.fail(`the size line's place in the run: ${JSON.stringify(last)}`);
  const scales = [upright, sideways, rows, uprightRows].map((d) => d.scale.toFixed(2));
  console.log(`phone: scales ${scales.join(', ')} (upright and sideways, keyboard up and down); ${lines.length} size lines logged`);
} finally {
  await browser.close();
  server.close();
}
