// A hidden tab (chromium launched without puppeteer's flags against throttling) may run its timers
// once a second: the answer given once the page is visible again still has the time of the hand,
// and the session log says when the page was hidden and shown again.
// node page_hidden.mjs SITE
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const limit = 1000;  // the rows' 10 s: past it, an answer ends the row and its time-up beep follows
const { server, url } = await t.serve(site, { row_limit: limit, fullscreen: false, pointer_lock: false });
// Twice: with sound (chromium does not slow a page whose AudioContext runs) and without (a browser
// without WebAudio, whose hidden page's timers are slowed: the waits wake on a worker's timer).
for (const sound of [true, false]) {
  const { browser } = await t.launch({ throttled: true });
  try {
    const page = await t.open(browser, url, (p) => sound || p.evaluateOnNewDocument(() => { delete window.AudioContext; delete window.webkitAudioContext; }));
    await page.evaluate(() => {
      window.releases = [];
      document.getElementById('screen').addEventListener('pointerup', (e) => window.releases.push(e.timeStamp), true);
    });
    await t.registerAndPages(page, 'HID', '52', '1', '1');
    await t.until(page, t.rowLabel(1));
    await page.evaluate(() => { window.rowSeen = performance.now(); });
    await t.click(page, ...t.keyAt[6]);
    const answers = () => page.evaluate(() => (new TextDecoder().decode(new Uint8Array(window.digisumPage.files()['HID1.exp'])).match(/E:.{10}/g) || []));
    await page.waitForFunction(() => new TextDecoder().decode(new Uint8Array(window.digisumPage.files()['HID1.exp'])).includes('E:'), { polling: 50 });
    const other = await browser.newPage();
    await other.bringToFront();  // the subject switches to another tab
    if ((await page.evaluate(() => document.visibilityState)) !== 'hidden') t.fail('the page did not become hidden');
    const hiddenFor = 3000;
    await t.sleep(hiddenFor);
    const throttled = await page.evaluate(() => new Promise((resolve) => {
      let n = 0;
      const start = performance.now();
      const step = () => (++n, performance.now() - start < 1500 ? setTimeout(step, 10) : resolve(n));
      step();
    }));
    await page.bringToFront();
    await t.click(page, ...t.keyAt[0]);
    await page.waitForFunction(() => (new TextDecoder().decode(new Uint8Array(window.digisumPage.files()['HID1.exp'])).match(/E:/g) || []).length === 2, { polling: 50 });
    const [first, second] = (await answers()).map((r) => Number(r.slice(-4)));
    const [up1, up2] = await page.evaluate(() => window.releases.slice(-2));
    const ticks = second - first, handMs = up2 - up1;
    // Each reading is the stopwatch at its release: the two differ by the hand's interval, give or take
    // a tick, and up to the three ticks that the click sound's delays raise (kept), each of which also
    // starts the tick's period anew; a page's throttled timer would put a second in it.
    if (ticks * 10 - handMs < -10 || ticks * 10 - handMs > 40) t.fail(`the answers are ${ticks} ticks apart, the releases ${handMs.toFixed(1)} ms`);
    const log = Buffer.from((await t.files(page))['digisum.log']).toString().split('\n').filter((l) => l.includes('"event":"page"')).map((l) => JSON.parse(l));
    const hidden = log.find((l) => l.what === 'hidden'), visible = log.find((l) => l.what === 'visible');
    if (!hidden || !visible || !(visible.ms - hidden.ms >= hiddenFor - 100) || hidden.block !== 1 || hidden.row !== 1)
      t.fail(`session log's page lines: ${JSON.stringify(log)}`);
    // Without sound the hidden page's timers are slowed: the answer past the limit, then the page
    // hidden at once; the click sound and the 790 ms time-up beep (delays, in steps of 100 ms) still
    // end in time, on the worker's timer, and the next row begins while the page is hidden.
    let nextRowMs = null;
    if (!sound) {
      await page.waitForFunction((ms) => performance.now() - window.rowSeen > ms, { polling: 100, timeout: 30000 }, limit * 10 + 200);
      await t.click(page, ...t.keyAt[6]);
      await other.bringToFront();
      const hiddenAt = Date.now();
      while (!(await page.evaluate((l) => window.digisumPage.screenHolds(l), t.rowLabel(2))) && Date.now() - hiddenAt < 20000) await t.sleep(50);
      nextRowMs = Date.now() - hiddenAt;
      if (nextRowMs > 3000) t.fail(`hidden, the row's end took ${nextRowMs} ms to reach the next row`);
      await page.bringToFront();
    }
    const after = nextRowMs === null ? '' : `; hidden, the next row came ${nextRowMs} ms after the last answer`;
    console.log(`hidden tab ${sound ? 'with' : 'without'} sound: ${throttled} timers ran in 1.5 s hidden; answers ${ticks} ticks apart for releases ${handMs.toFixed(1)} ms apart; hidden ${visible.ms - hidden.ms} ms in the log${after}`);
  } finally {
    await browser.close();
  }
}
server.close();
