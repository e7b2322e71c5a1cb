// The pointer under Pointer Lock, by the subject's real mouse: its motion at the picture's scale moves
// the program's arrow from where the row put it (mouse_move), and the keypad's range holds it, as in
// the window; the lock given back goes into the session log.
// node page_lock.mjs SITE
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const { browser } = await t.launch();
const full = await t.serve(site, { row_limit: 6000, fullscreen: true, pointer_lock: true });
const { server, url } = await t.serve(site, { row_limit: 6000, fullscreen: false, pointer_lock: true });
try {
  // The starting click takes both the pointer and the full screen.
  const first = await t.open(browser, full.url);
  await first.mouse.click(...(await t.point(first, 320, 200)));
  await t.until(first, 'それでもやりますか');
  if (!(await first.evaluate(() => document.pointerLockElement === document.getElementById('screen') && !!document.fullscreenElement)))
    t.fail('the starting click did not take the pointer and the full screen');
  await first.close();
  // The motion, in a window (headless chromium's full screen gives a locked mouse made-up motion).
  const page = await t.open(browser, url);
  let [x, y] = await t.point(page, 320, 200);
  await page.mouse.click(x, y);
  await t.until(page, 'それでもやりますか');
  if (!(await page.evaluate(() => document.pointerLockElement === document.getElementById('screen')))) t.fail('no Pointer Lock');
  await page.keyboard.type('y');
  await t.until(page, 'お名前');
  for (const answer of ['LCK', '33', '1', '2']) await t.type(page, answer);  // attempt 2: no pages
  await t.until(page, t.rowLabel(1));
  const css = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width / 640);
  // Screen pixels moved, as the hand moves the mouse: CSS pixels at the picture's scale.
  const move = async (...steps) => {
    for (const [dx, dy] of steps) {
      x += dx * css;
      y += dy * css;
      await page.mouse.move(x, y);
    }
  };
  const press = async () => {
    await page.mouse.down();
    await page.mouse.up();
  };
  const given = async (n) => {
    await page.waitForFunction((n) => (new TextDecoder().decode(new Uint8Array(window.digisumPage.files()['LCK2.exp'])).match(/E:/g) || []).length === n, { polling: 50, timeout: 30000 }, n);
    return Buffer.from((await t.files(page))['LCK2.exp']).toString('latin1').match(/E:.{10}/g).map((r) => r[7]).join('');
  };
  // The row put the arrow on key 5 (309, 298): 26 pixels right, in four steps of 6.5, is key 6.
  await move([6.5, 0], [6.5, 0], [6.5, 0], [6.5, 0]);
  await press();
  let got = await given(1);
  if (got !== '6') t.fail(`from key 5, 26 pixels right gave ${got}`);
  await t.sleep(300);
  // Far up and left: the range keeps the arrow at its top-left corner, key 7; 26 down from it is 4.
  await move([-200, -200]);
  await press();
  await t.sleep(300);
  await move([1, 0], [0, 26]);
  await press();
  got = await given(3);
  if (got !== '674') t.fail(`the range's corner and 26 pixels down gave ${got}`);
  await page.evaluate(() => document.exitPointerLock());  // as Esc does (headless chromium keeps Esc for the page)
  await page.waitForFunction(() => document.pointerLockElement === null, { timeout: 10000 });
  await t.sleep(200);
  const log = Buffer.from((await t.files(page))['digisum.log']).toString();
  if (!log.includes('"what":"pointer lock off"')) t.fail('the session log has no line for the lock given back');
  console.log(`pointer lock at scale ${css}: from the row's key 5, 6; the range's corner 7; then 4`);
} finally {
  await browser.close();
  server.close();
  full.server.close();
}
