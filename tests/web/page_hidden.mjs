// A hidden tab (chromium launched without puppeteer's flags against throttling) may run its timers
// once a second: the answer given once the page is visible again still has the time of the hand,
// and the session log says when the page was hidden and shown again.
// node page_hidden.mjs SITE
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const { server, url } = await t.serve(site, { row_limit: 6000, fullscreen: false, pointer_lock: false });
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
    console.log(`hidden tab ${sound ? 'with' : 'without'} sound: ${throttled} timers ran in 1.5 s hidden; answers ${ticks} ticks apart for releases ${handMs.toFixed(1)} ms apart; hidden ${visible.ms - hidden.ms} ms in the log`);
  } finally {
    await browser.close();
  }
}
server.close();
