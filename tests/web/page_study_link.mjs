// A subject through a study's single-use link, as a recruitment platform sends them
// (/p/LINK?PROLIFIC_PID=...&STUDY_ID=...): the study's consent page in a frame that runs no script,
// declining writes nothing anywhere; agreeing runs the test with the study's sheet and row limit;
// the participant's ID, the link and the browser reach the session log's start line and the
// server's run; a reload of the begun link, and the link opened or agreed to in a second browser,
// give no second run.
// node page_study_link.mjs SITE DIGISUM_NODE DATA   (DIGISUM_SERVER names the server's program)
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'digisum-study-link-'));
const server = t.studyServer(site, folder, { row_limit: 6000, fullscreen: false, pointer_lock: false, collect: '' });
// One row of three pairs a block; a consent page whose script would call the server if it ran.
const sheet = Buffer.from('1 4\r\n3456\r\n1 4\r\n3456\r\n1 4\r\n3456\r\n', 'latin1');
fs.writeFileSync(path.join(folder, 'DIGISUM.NUM'), sheet);
fs.writeFileSync(path.join(folder, 'consent.html'), '<!doctype html><meta charset="utf-8"><h1>Einwilligung</h1>' +
  '<p id="text">Ich bin einverstanden, dass meine Antworten gespeichert werden.</p>' +
  '<script>fetch("/consent-script-ran"); parent.document.title = "script ran";</script>');
const study = server.create(['Online', '--sheet', path.join(folder, 'DIGISUM.NUM'), '--consent', path.join(folder, 'consent.html'),
  '--participant-param', 'PROLIFIC_PID', '--row-limit', '300', '--completion-code', 'C0DE7', '--links', '1']);
const link = study.links[0]; // "/p/LINK"
const pid = '5f3a9c1e2b7d4a0012345678';
const address = () => `${server.url}${link}?PROLIFIC_PID=${pid}&STUDY_ID=6a1&SESSION_ID=ab7`;
const setupOf = async () => (await fetch(`${server.url}/api/links/${link.slice(3)}/setup`)).json();
const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const scriptRan = [];
// The page opened at the link, up to the consent's frame (or the page's word that stops it).
const visit = async (browser) => {
  const page = await browser.newPage();
  page.on('dialog', (d) => d.accept());
  page.on('pageerror', (e) => { if (!/ExitStatus/.test(e.message)) t.fail(`page error: ${e.message}`); });
  page.on('request', (r) => { if (r.url().includes('consent-script-ran')) scriptRan.push(r.url()); });
  await page.goto(address());
  await page.waitForFunction(() => window.digisumConsentShown || window.digisumStudyStop, { timeout: 60000 });
  return page;
};

await server.start();
const { browser } = await t.launch();
const other = (await t.launch()).browser; // a second browser profile
try {
  // Declined: the page says so, the program never loads, nothing is kept in the browser or at the
  // server, and the link stays unused.
  let page = await visit(browser);
  const frame = await page.$eval('#consent iframe', (f) => ({ sandbox: f.getAttribute('sandbox'), html: f.srcdoc }));
  if (/allow-scripts|allow-same-origin/.test(frame.sandbox) || !frame.html.includes('Einwilligung')) t.fail(`the consent frame: ${JSON.stringify(frame)}`);
  await page.screenshot({ path: 'page_study_link_consent.png' });
  await page.click('#decline');
  await page.waitForFunction(() => window.digisumStudyStop === 'declined', { timeout: 10000 });
  const declined = await page.evaluate(async () => ({ program: typeof window.Module, kept: (await window.digisumPage.keptRuns()).length,
    text: document.getElementById('study-message').textContent }));
  if (declined.program !== 'undefined' || declined.kept !== 0 || !/nothing has been recorded/.test(declined.text)) t.fail(`declined: ${JSON.stringify(declined)}`);
  if (server.exported().runs.length) t.fail('declining began a run at the server');
  if ((await setupOf()).used) t.fail('declining used the link');

  // The link passed on: a second browser has its consent page open meanwhile.
  const rival = await visit(other);
  if (!(await rival.evaluate(() => window.digisumConsentShown))) t.fail('the unused link in a second browser shows no consent');

  // Agreed: the test runs on the study's sheet and limit; the start line carries the participant,
  // the link and the browser, as the server's copy of it does.
  await page.goto(address());
  await page.waitForFunction(() => window.digisumConsentShown, { timeout: 60000 });
  await page.click('#agree');
  await page.waitForFunction(() => window.digisumReady === true, { timeout: 60000 });
  if (!(await setupOf()).used) t.fail('the link is not used once its test was agreed to');
  // The second browser agrees too, late: the server refuses to begin the link again (410).
  await rival.click('#agree');
  await rival.waitForFunction(() => window.digisumStudyStop, { timeout: 10000 });
  const late = await rival.evaluate(async () => [window.digisumStudyStop, typeof window.Module, (await window.digisumPage.keptRuns()).length]);
  if (late.join() !== 'used,undefined,0') t.fail(`the link agreed to in a second browser after the first: ${late}`);
  await page.mouse.click(...(await t.point(page, 320, 200)));
  await t.until(page, 'それでもやりますか');
  await page.keyboard.type('y');
  await t.until(page, 'お名前');
  for (const answer of ['PRO', '30', '1', '2']) await t.type(page, answer); // attempt 2: no pages
  await t.until(page, t.rowLabel(1));
  for (const d of [6, 0]) {
    await t.sleep(200);
    await t.click(page, ...t.keyAt[d]);
  }
  const browserSide = await page.evaluate(() => ({ user_agent: navigator.userAgent, screen: `${screen.width}x${screen.height}`, dpr: devicePixelRatio }));
  let files = null;
  await t.waitFor('the page\'s files at the server', async () => {
    files = await t.files(page);
    const got = server.exported().files;
    return Object.keys(files).length === 2 && Object.entries(files).every(([n, b]) => got[n] && Buffer.compare(got[n], Buffer.from(b)) === 0);
  });
  const start = t.logLines(files['digisum.log'])[0];
  const want = { study: link, participant: pid, client: browserSide, row_limit: 300, sheet: sha(sheet) };
  const got = { study: start.study, participant: start.participant, client: start.client, row_limit: start.row_limit, sheet: start.sheet.sha256 };
  if (JSON.stringify(got) !== JSON.stringify(want)) t.fail(`the start line:\n${JSON.stringify(got)}\nnot\n${JSON.stringify(want)}`);
  const { list, runs } = server.exported();
  if (runs.length !== 1 || !list.includes(pid)) t.fail(`the server's runs:\n${list}`);
  if (!/^S: ?1, +4$/.test(Buffer.from(files['PRO2.exp']).toString('latin1').split('\r\n')[1])) t.fail('not the study\'s sheet');
  // The researcher sees the participant on the study's dashboard, as a page source with its screen.
  const board = await other.newPage();
  await board.goto(`${server.url}/studies/${study.study}`);
  await board.waitForSelector('#login:not([hidden])');
  await board.type('#token', study.researcher_token);
  await board.click('#login button[type=submit]');
  await board.waitForFunction((p) => [...document.querySelectorAll('#runs tr')].some((tr) => tr.cells[0].textContent.includes(p)),
    { timeout: 20000 }, pid);
  const row = await board.$$eval('#runs tr', (rows, p) => rows.find((tr) => tr.cells[0].textContent.includes(p)).cells[0].textContent, pid);
  if (!row.includes(browserSide.screen)) t.fail(`the dashboard's row: ${row}`);
  await board.close();

  // The link begun: a reload mid-run offers no new run (the kept one is said to be begun), nor does
  // a second browser (the server's link is used); neither asks for consent again.
  await page.goto(address());
  await page.waitForFunction(() => window.digisumStudyStop || window.digisumConsentShown, { timeout: 60000 });
  const again = await page.evaluate(() => [window.digisumStudyStop, typeof window.Module]);
  if (again[0] !== 'begun' || again[1] !== 'undefined') t.fail(`the link reloaded: ${again}`);
  const second = await visit(other);
  await second.screenshot({ path: 'page_study_link_used.png' });
  const refused = await second.evaluate(() => [window.digisumStudyStop, document.getElementById('study-message')?.textContent]);
  if (refused[0] !== 'used' || !/already been used/.test(refused[1])) t.fail(`the used link in a second browser: ${refused}`);
  if (server.exported().runs.length !== 1) t.fail('a second run began on the single-use link');
  if (scriptRan.length) t.fail(`the consent page's script ran: ${scriptRan}`);

  // A study in German: the consent's buttons and the page's word after declining in its words.
  const german = server.create(['Deutsch', '--texts', 'de', '--consent', path.join(folder, 'consent.html')]);
  const de = await browser.newPage();
  await de.goto(`${server.url}/s/${german.study}`);
  await de.waitForFunction(() => window.digisumConsentShown, { timeout: 60000 });
  const buttons = await de.evaluate(() => [document.getElementById('agree').textContent, document.getElementById('decline').textContent]);
  if (buttons.join('|') !== 'Ich stimme zu|Ich stimme nicht zu') t.fail(`the German study's buttons: ${buttons}`);
  await de.click('#decline');
  await de.waitForFunction(() => window.digisumStudyStop === 'declined', { timeout: 10000 });
  if (!/^Sie haben nicht zugestimmt/.test(await de.$eval('#study-message', (e) => e.textContent))) t.fail('the German study\'s word after declining');
  console.log(`study link: consent in a frame without scripts; declined, nothing kept or sent; agreed, the ID ${pid}, the link and the browser in the start line and at the server; the begun link refused on reload and in a second browser; a German study's buttons in German`);
} finally {
  await browser.close();
  await other.close();
  await server.stop();
  fs.rmSync(folder, { recursive: true, force: true });
}
