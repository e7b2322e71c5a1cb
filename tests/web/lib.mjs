// Shared by the page tests: the built site served on localhost (with the test's own config.json),
// Debian's chromium through puppeteer-core, and the screen and records as the tests observe them.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const fail = (why) => {
  console.error(`FAIL: ${why}`);
  process.exit(1);
};

// Serves SITE; config.json is the test's; POST /collect goes to onRecord(query, bytes) when given;
// the answer's `extra` (a Map of path to bytes, empty at first) is served beside the site's files.
export async function serve(site, config, onRecord = null, port = 0) {
  const extra = new Map();
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json' };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    if (url.pathname === '/collect' && onRecord) {
      const chunks = [];
      request.on('data', (c) => chunks.push(c));
      request.on('end', () => {
        const status = onRecord(url.searchParams, Buffer.concat(chunks));
        response.writeHead(status || 204, { 'Access-Control-Allow-Origin': '*' });
        response.end();
      });
      return;
    }
    if (url.pathname === '/config.json') {
      response.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      return response.end(JSON.stringify(config));
    }
    if (extra.has(url.pathname)) {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Cache-Control': 'no-store' });
      return response.end(extra.get(url.pathname));
    }
    const file = path.join(site, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
    if (!file.startsWith(site) || !fs.existsSync(file)) {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/`, extra };
}

// Chromium as the test's subject's browser. Puppeteer's defaults keep a hidden page's timers at
// full speed; throttled: true leaves them out, so the page runs as a real browser's hidden tab does.
export async function launch({ throttled = false, userDataDir = null } = {}) {
  const executablePath = process.env.CHROMIUM || spawnSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).stdout.trim();
  if (!executablePath) fail('no chromium on PATH (set CHROMIUM)');
  const dir = userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'digisum-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${dir}`, '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // A wait on the page is one call of the protocol: the complete run's waits through its rest last minutes.
  const options = { executablePath, args, headless: false, defaultViewport: { width: 1400, height: 900 }, protocolTimeout: 900000 };
  if (throttled) options.ignoreDefaultArgs = ['--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'];
  const browser = await puppeteer.launch(options);
  // The profile goes once chromium has ended (it writes into it to the last).
  if (!userDataDir) browser.process()?.once('exit', () => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5 }));
  return { browser, dir };
}

// Opens the page and waits until the program asks for the starting click; prepare(page) may set
// the page up before it loads.
export async function open(browser, url, prepare = null) {
  const page = await browser.newPage();
  if (prepare) await prepare(page);
  page.on('dialog', (d) => d.accept());
  // The program's exit ends its last call with emscripten's ExitStatus: not an error of the page.
  page.on('pageerror', (e) => { if (!/ExitStatus/.test(e.message)) fail(`page error: ${e.message}`); });
  await page.goto(url);
  await page.waitForFunction(() => window.digisumReady === true, { timeout: 60000 });
  return page;
}

// Waits, up to a minute, until TEXT stands on the program's text screen.
export async function until(page, text, timeout = 60000) {
  await page.waitForFunction((t) => window.digisumPage.screenHolds(t), { timeout, polling: 20 }, text);
}

// The page point of screen pixel (x, y): its centre at the picture's scale.
export async function point(page, x, y) {
  return page.evaluate((x, y) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + (x + 0.5) * r.width / 640, r.top + (y + 0.5) * r.height / 400];
  }, x, y);
}

// A touch device of WIDTH x HEIGHT CSS pixels (a tablet or a phone by its user agent's name), with
// the page opened on it; tapAt taps screen pixel (x, y), tapKey the on-screen key of that label.
export const touchDevice = (width, height, ratio, kind) => ({
  viewport: { width, height, deviceScaleFactor: ratio, isMobile: true, hasTouch: true, isLandscape: width > height },
  userAgent: `Mozilla/5.0 (Linux; Android 14; ${kind}) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36`,
});
export async function openTouch(browser, url, device) {
  const page = await browser.newPage();
  page.on('dialog', (d) => d.accept());
  await page.emulate(device);
  await page.goto(url);
  await page.waitForFunction(() => window.digisumReady === true, { timeout: 60000 });
  const tapAt = async (x, y) => page.touchscreen.tap(...(await point(page, x, y)));
  const tapKey = async (label) => {
    const key = await page.evaluateHandle((l) => [...document.querySelectorAll('#keyboard button')].find((b) => b.textContent === l), label);
    const box = await key.boundingBox();
    if (!box) fail(`no on-screen key ${label}`);
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  };
  return { page, tapAt, tapKey };
}

// A click at screen pixel (x, y) by the subject's hand: absolute pointer events (no Pointer Lock).
export async function click(page, x, y) {
  const [px, py] = await point(page, x, y);
  await page.mouse.move(px, py);
  await page.mouse.down();
  await page.mouse.up();
}

// This run's files as the program wrote them, and as the page keeps them in IndexedDB.
export const files = (page) => page.evaluate(() => window.digisumPage.files());
export const keptFiles = (page) => page.evaluate(() => window.digisumPage.keptFiles());

// Answers a question of the registration: the keys, then Enter.
export async function type(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The registration and the three pages, as a subject gives them: a click to begin, "y" (with an
// Enter behind it out of habit, which the program drops), the four answers typed, "次へ" clicked on
// each page. The script front's lines for the same inputs, less that Enter.
export const next = [575, 370];
export const keyAt = { 0: [272, 339], 6: [330, 292] };
export async function registerAndPages(page, name, age, sex, attempt, habitEnter = false) {
  const [cx, cy] = await point(page, 320, 200);
  await page.mouse.click(cx, cy);  // the one click that unlocks sound and full screen
  await until(page, 'それでもやりますか');
  await page.keyboard.type('y');
  if (habitEnter) await page.keyboard.press('Enter');
  await until(page, 'お名前');
  for (const answer of [name, age, sex, attempt]) await type(page, answer);
  for (const text of ['課題の説明', 'クリックする度に', '練習は３行あります']) {
    await until(page, text);
    await click(page, ...next);
  }
}
export const registerAndPagesScript = (name, age, sex, attempt) =>
  ['key y', ...[name, age, sex, attempt].map((a) => `key ${a}\\r`),
    ...['課題の説明', 'クリックする度に', '練習は３行あります'].flatMap((text) => [`until ${text}`, `click ${next.join(' ')}`])];

// The full-width label of row n (1 to 15) as the row runner shows it.
const fullWidth = (n) => [...String(n)].map((d) => String.fromCharCode(0xff10 + Number(d))).join('');
export const rowLabel = (n) => (n < 10 ? `${fullWidth(n)}　行目` : `${fullWidth(n)}行目`);

// The result file's records with what real time changes masked: the H record's date, the E records' times.
export const masked = (bytes) => Buffer.from(bytes).toString('latin1').split('\r\n')
  .map((r) => (r.startsWith('H:') ? r.replace(/^(H:[^,]*),[^,]*,/, '$1,DATE,') : r.startsWith('E:') ? r.slice(0, -4) + 'TIME' : r));

// Runs the script front (digisum-node) on the script's lines in a fresh folder with the shipped
// data; returns its status and the folder's files.
export function runScript(digisum, data, lines, args = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'digisum-script-'));
  for (const f of ['DIGISUM.NUM', 'panels.ptn']) fs.copyFileSync(path.join(data, f), path.join(dir, f));
  fs.writeFileSync(path.join(dir, 'run.script'), lines.join('\n') + '\n');
  const run = spawnSync(digisum, ['--script', 'run.script', ...args], { cwd: dir, encoding: 'latin1' });
  const out = {};
  for (const f of fs.readdirSync(dir)) out[f] = fs.readFileSync(path.join(dir, f));
  fs.rmSync(dir, { recursive: true });
  return { status: run.status, stderr: run.stderr, files: out };
}

// digisum-server for a page test (PROGRAM, from DIGISUM_SERVER): the built SITE copied into FOLDER
// with the test's config.json (the server fills in `collect`), its database there. create(args)
// makes a study (its JSON); start() serves the site, on the same port again after a stop; url;
// exported() what the export writes: { runs, byRun (RUN: {NAME: bytes}), files (every run's NAME: bytes), list }.
export function studyServer(site, folder, config) {
  const program = process.env.DIGISUM_SERVER;
  if (!program || !fs.existsSync(program)) fail('DIGISUM_SERVER must name the built digisum-server');
  const db = path.join(folder, 'study.db');
  fs.cpSync(site, path.join(folder, 'site'), { recursive: true });
  fs.writeFileSync(path.join(folder, 'site', 'config.json'), JSON.stringify(config));
  const s = { port: 0, child: null };
  s.create = (args) => {
    const made = spawnSync(program, ['study', 'create', ...args, '--db', db], { encoding: 'utf8' });
    if (made.status !== 0) fail(`study create ${args.join(' ')}: ${made.stderr}`);
    return JSON.parse(made.stdout);
  };
  s.start = () => new Promise((resolve) => {
    const child = spawn(program, ['serve', '--db', db, '--site', path.join(folder, 'site'), '--port', String(s.port)], { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.once('data', (line) => {
      s.port = Number(/:(\d+)\/\s*$/.exec(line.toString())[1]);
      s.url = `http://127.0.0.1:${s.port}`;
      s.child = child;
      resolve(child);
    });
  });
  s.stop = async () => {
    if (!s.child || s.child.exitCode !== null) return;
    s.child.kill('SIGKILL');
    await new Promise((resolve) => s.child.once('exit', resolve));
  };
  process.on('exit', () => s.child?.kill('SIGKILL')); // also when a check fails and ends the test at once
  s.exported = () => {
    const out = path.join(folder, `export-${Date.now()}`);
    const done = spawnSync(program, ['export', '--db', db, out], { encoding: 'utf8' });
    if (done.status !== 0) fail(`export failed: ${done.stderr}`);
    const runs = fs.readdirSync(out).filter((n) => n !== 'runs.tsv');
    const byRun = {};
    for (const run of runs) {
      byRun[run] = {};
      for (const name of fs.readdirSync(path.join(out, run))) byRun[run][name] = fs.readFileSync(path.join(out, run, name));
    }
    const files = Object.assign({}, ...Object.values(byRun));
    const list = fs.readFileSync(path.join(out, 'runs.tsv'), 'latin1');
    fs.rmSync(out, { recursive: true });
    return { runs, files, byRun, list };
  };
  return s;
}

// Waits, up to 30 s, until check() (which may be async) holds.
export async function waitFor(what, check) {
  for (let i = 0; i < 300; ++i) {
    if (await check()) return;
    await sleep(100);
  }
  fail(`waited 30 s for ${what}`);
}

// The session log's lines as JSON.
export const logLines = (bytes) => Buffer.from(bytes).toString().trim().split('\n').map((l) => JSON.parse(l));
