// The browser's figures (scripts/setup.sh bench-web): the site's sizes, start to first frame, the
// subject's release to the stopwatch reading, and the click tones as WebAudio renders them against
// the model's beeper. Printed, never failing.  node bench/web_figures.mjs SITE
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import * as t from '../tests/web/lib.mjs';

const [site] = process.argv.slice(2);
const loads = 5, answers = 60;
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (v) => `${v.toFixed(1)} ms`;
const line = (what, value, target) => console.log(`${what.padEnd(52)} ${value.padEnd(26)} ${target}`);

console.log('figure W1: the site');
const pageScripts = fs.readdirSync(path.join(site, 'page')).map((f) => `page/${f}`);
for (const f of ['digisum.wasm', 'digisum.js', 'digisum.data', ...pageScripts, 'index.html']) {
  const bytes = fs.readFileSync(path.join(site, f));
  line(`  ${f}`, `${bytes.length} B`, `gzip ${zlib.gzipSync(bytes, { level: 9 }).length} B`);
}

const { server, url } = await t.serve(site, { row_limit: 6000, fullscreen: false, pointer_lock: false });

// W2: a cold start each time (a fresh profile): navigation to the page waiting for its click, and
// the click to the first frame of the start question.
console.log('figure W2: start (median of 5 cold loads)');
const ready = [], firstFrame = [];
for (let i = 0; i < loads; ++i) {
  const { browser } = await t.launch();
  const page = await t.open(browser, url);
  ready.push(await page.evaluate(() => performance.now()));
  const [x, y] = await t.point(page, 320, 200);
  await page.mouse.click(x, y);
  await t.until(page, 'それでもやりますか');
  const s = await page.evaluate(() => window.digisumPage.stats());
  firstFrame.push(s.firstFrameAt - s.startedAt);
  await browser.close();
}
line('  navigation to the program waiting for the click', ms(quantile(ready, 0.5)), `max ${ms(Math.max(...ready))}`);
line('  the click to the first frame', ms(quantile(firstFrame, 0.5)), `max ${ms(Math.max(...firstFrame))}`);

// W3 and W4: one run, 60 answers in the practice's first row at 250 to 450 ms apart; the tones
// tapped after the page's gain by an AudioWorklet that notes each sample where the wave starts or stops.
const { browser } = await t.launch();
const page = await browser.newPage();
await page.evaluateOnNewDocument(() => {
  window.tapped = [];
  const Original = window.AudioContext;
  window.AudioContext = function (options) {
    const context = new Original(options);
    window.tapContext = context;
    const createGain = context.createGain.bind(context);
    context.createGain = () => (window.tapGain = createGain());
    return context;
  };
});
page.on('dialog', (d) => d.accept());
await page.goto(url);
await page.waitForFunction(() => window.digisumReady === true, { timeout: 60000 });
await page.evaluate(() => {
  window.releases = [];
  document.getElementById('screen').addEventListener('pointerup', (e) => window.releases.push(e.timeStamp), true);
});
const [cx, cy] = await t.point(page, 320, 200);
await page.mouse.click(cx, cy);
await page.evaluate(async () => {
  const code = `registerProcessor('tap', class extends AudioWorkletProcessor {
    constructor() { super(); this.on = false; this.quiet = 0; }
    process(inputs) {
      const x = inputs[0] && inputs[0][0];
      if (!x) return true;
      for (let i = 0; i < x.length; ++i) {
        if (x[i] !== 0) {
          if (!this.on) { this.on = true; this.port.postMessage([currentFrame + i, 1]); }
          this.last = currentFrame + i; this.quiet = 0;
        } else if (this.on && ++this.quiet > 48) { this.on = false; this.port.postMessage([this.last + 1, 0]); }
      }
      return true;
    }
  });`;
  await window.tapContext.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
  const tap = new AudioWorkletNode(window.tapContext, 'tap');
  tap.port.onmessage = (e) => window.tapped.push(e.data);
  window.tapGain.connect(tap).connect(window.tapContext.destination);
});
await t.until(page, 'それでもやりますか');
await page.keyboard.type('y');
await t.until(page, 'お名前');
for (const a of ['BEN', '40', '1', '2']) await t.type(page, a);
await t.until(page, t.rowLabel(1));
// The middle of each digit's cell of the keypad's hit grid (26 pixels from 272, 261; 0 below 1).
const keys = [...Array(10).keys()].map((d) => (d === 0 ? [285, 352] : [272 + 26 * ((d - 1) % 3) + 13, 261 + 26 * (2 - Math.floor((d - 1) / 3)) + 13]));
for (let i = 0; i < answers; ++i) {
  await t.sleep(250 + Math.random() * 200);  // past the click sound (170 ms), where a click is lost
  await t.click(page, ...keys[i % 10]);
}
await page.waitForFunction((n) => (new TextDecoder().decode(new Uint8Array(window.digisumPage.files()['BEN2.exp'])).match(/E:/g) || []).length === n,
  { polling: 50, timeout: 30000 }, answers);
await t.sleep(500);
const run = await page.evaluate(() => ({ stats: window.digisumPage.stats(), releases: window.releases, tapped: window.tapped,
  rate: window.tapContext.sampleRate, stamp: window.tapContext.getOutputTimestamp(), takes: window.digisumPage.takeLatencies() }));
const records = Buffer.from((await t.files(page))['BEN2.exp']).toString('latin1').split('\r\n').filter((r) => r.startsWith('E:'));
await browser.close();
server.close();

// A reading is the stopwatch at the release. By the tick model the click sound's three delays raise
// three ticks and restart the 10 ms period 130 ms after the release, so an answer g ms after the one
// before reads 16 + floor((g - 130) / 10) ticks more: its interval in ms is the release interval cut
// to the period, up to 10 ms short by that alone, and one tick more where the page took a release
// late across a tick's end or a delay of the click sound ended late. So the figure is in ticks.
const times = records.map((r) => Number(r.slice(-4)));
const releases = run.releases.slice(-answers);
const offTicks = [];
for (let i = 1; i < answers; ++i)
  offTicks.push(times[i] - times[i - 1] - (16 + Math.floor((releases[i] - releases[i - 1] - 130) / 10)));
const exact = offTicks.filter((d) => d === 0).length, byOne = offTicks.filter((d) => Math.abs(d) === 1).length;
const beyond = offTicks.length - exact - byOne;
console.log(`figure W3: the release to the stopwatch (${answers} answers)`);
line('  the release to the program taking it (median)', ms(quantile(run.takes, 0.5)), `99th ${ms(quantile(run.takes, 0.99))}`);
line('  reading interval against the tick model', `${exact} of ${offTicks.length} exact`,
  `${byOne} a tick off, ${beyond} more: ${beyond === 0 ? 'pass' : 'MISS'} (target: none more than a tick)`);

// The tones: each switch the program made (its time on the page's clock), where the page put it on
// the output clock, and where the wave really starts and stops in the rendered samples.
const switches = run.stats.tones;
const toPerformance = (contextTime) => run.stamp.performanceTime + (contextTime - run.stamp.contextTime) * 1000;
const ons = run.tapped.filter((x) => x[1] === 1).map((x) => x[0] / run.rate), offs = run.tapped.filter((x) => x[1] === 0).map((x) => x[0] / run.rate);
const modelOns = switches.filter((s) => s[1]), modelOffs = switches.filter((s) => !s[1]);
const startLate = [], lengthError = [], placed = [], heard = [];
for (let i = 0; i < Math.min(ons.length, offs.length, modelOns.length, modelOffs.length); ++i) {
  startLate.push(toPerformance(ons[i]) - modelOns[i][0]);
  placed.push(Math.abs(ons[i] - modelOns[i][3]) * run.rate);
  lengthError.push(Math.abs((offs[i] - ons[i]) * 1000 - (modelOffs[i][0] - modelOns[i][0])));
  // Each answer's click sound is two tones; its first follows the release, the record's write between.
  if (i % 2 === 0 && i / 2 < releases.length) heard.push(toPerformance(ons[i]) - releases[i / 2]);
}
console.log(`figure W4: the tones (${startLate.length} of ${modelOns.length} switched on found in the output)`);
if (startLate.length) {
  line('  the wave on after the beeper switched (median)', ms(quantile(startLate, 0.5)), `99th ${ms(quantile(startLate, 0.99))} (lead ${run.stats.toneLeadS * 1000} ms)`);
  line('  the wave on against where it was placed', `${quantile(placed, 0.5).toFixed(1)} samples`, `99th ${quantile(placed, 0.99).toFixed(1)} samples`);
  line('  tone length against the model (median)', ms(quantile(lengthError, 0.5)), `99th ${ms(quantile(lengthError, 0.99))}`);
  line('  the release to its click tone on (median)', ms(quantile(heard, 0.5)), `99th ${ms(quantile(heard, 0.99))} (the record kept first)`);
}
line('  output latency the context reports', ms((run.stats.outputLatency || 0) * 1000), `base ${ms((run.stats.baseLatency || 0) * 1000)}`);
