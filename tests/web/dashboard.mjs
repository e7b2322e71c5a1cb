// The researcher's dashboard in chromium: the login form refuses a wrong token and takes the
// study's; a second subject's row appears while the page stays open, its stage and answers move
// with each record the server stores, the last record's age ticks, and a run excluded by its
// toggle is excluded at the server. A screenshot (dashboard.png) to look at.
// node dashboard.mjs   (DIGISUM_SERVER names the server's program)
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as t from './lib.mjs';

const program = process.env.DIGISUM_SERVER;
if (!program || !fs.existsSync(program)) t.fail('DIGISUM_SERVER must name the built digisum-server');
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'digisum-dashboard-'));
const db = path.join(folder, 'study.db');
const made = (name) =>
  JSON.parse(spawnSync(program, ['study', 'create', name, '--db', db], { encoding: 'utf8' }).stdout);
const study = made('Dashboard');
made('Another'); // a second study, whose runs this dashboard never shows

const server = spawn(program, ['serve', '--db', db, '--port', '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
process.on('exit', () => server.kill('SIGKILL'));
const port = await new Promise((resolve) =>
  server.stdout.once('data', (line) => resolve(Number(/:(\d+)\/\s*$/.exec(line.toString())[1]))),
);
const base = `http://127.0.0.1:${port}`;
const call = async (method, target, body, headers = {}) => {
  const answer = await fetch(base + target, { method, body, headers });
  return { status: answer.status, text: await answer.text() };
};
const begin = async (participant, client) => {
  const a = await call('POST', '/api/runs', JSON.stringify({ study: study.study, participant, client }));
  if (a.status !== 201) t.fail(`a run was not begun: ${a.status}`);
  const run = JSON.parse(a.text);
  let seq = 0;
  run.put = async (file, bytes) => {
    const w = await call('POST', `/api/runs/${run.run}/writes?seq=${++seq}&file=${file}`, bytes, {
      Authorization: `Bearer ${run.token}`,
    });
    if (w.status !== 204) t.fail(`write ${seq} answered ${w.status}`);
  };
  return run;
};
const log = (event, extra = '') => `{"event":"${event}","run":"r","time":"2026-12-21T10:00:00+09:00"${extra}}\n`;

// The first subject is in the practice already when the researcher looks.
const first = await begin('PID-FIRST', { user_agent: 'Mozilla/5.0 (X11; Linux x86_64)', screen: '1920x1080', dpr: 1 });
await first.put('digisum.log', log('start', ',"row_limit":6000'));
await first.put('ONE1.exp', 'H:Digisum Test,Mon Dec 21 10:00:00 2026,ONE,30,1,ONE1.exp\r\n');
await first.put('ONE1.exp', 'S: 3, 81\r\n');
await first.put('ONE1.exp', 'E: 1 166 151\r\n');

const { browser } = await t.launch();
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => t.fail(`page error: ${e.message}`));
  await page.setViewport({ width: 1280, height: 640 });
  await page.goto(`${base}/studies/${study.study}`);
  await page.waitForSelector('#login:not([hidden])');
  // A wrong token: refused aloud, no table.
  await page.type('#token', 'AAAAAAAAAAAAAAAAAAAAAA');
  await page.click('#login button[type=submit]');
  await page.waitForFunction(() => /not this study/.test(document.getElementById('refused').textContent));
  if (await page.$eval('#board', (b) => !b.hidden)) t.fail('the board shows after a wrong token');
  await page.$eval('#token', (i) => (i.value = ''));
  await page.type('#token', study.researcher_token);
  await page.click('#login button[type=submit]');
  const row = (participant) =>
    page.evaluate((p) => {
      const r = [...document.querySelectorAll('#runs tr')].find((tr) => tr.cells[0].firstChild.textContent === p);
      return (
        r && {
          stage: r.cells[2].textContent,
          answers: r.cells[3].textContent,
          wrong: r.cells[4].textContent,
          age: r.cells[5].textContent,
          status: r.cells[6].textContent,
          files: r.cells[7].textContent,
        }
      );
    }, participant);
  const waitRow = async (participant, check, what) => {
    for (let i = 0; i < 300; ++i) {
      const r = await row(participant);
      if (r && check(r)) return r;
      await t.sleep(50);
    }
    t.fail(`waited 15 s for ${participant}: ${what} (${JSON.stringify(await row(participant))})`);
  };
  await waitRow('PID-FIRST', (r) => r.answers === '1' && r.stage === 'practice, row 1 of 3', 'the first row');
  await page.waitForSelector('#live.on');
  // The heading names the study and the link to hand out.
  await page.waitForFunction(
    (s) =>
      document.getElementById('name').textContent === 'Dashboard' &&
      document.getElementById('about').textContent.endsWith(`/s/${s}`),
    {},
    study.study,
  );
  const cookies = await page.cookies();
  if (!cookies.some((c) => c.httpOnly && c.sameSite === 'Strict'))
    t.fail(`the login cookie: ${JSON.stringify(cookies)}`);
  if ((await page.evaluate(() => document.cookie)) !== '') t.fail('the page can read its login cookie');

  // The second subject begins while the page is open: the row appears, then moves with each record.
  const second = await begin('PID-SECOND', { user_agent: 'Mozilla/5.0 (iPad)', screen: '1024x768', dpr: 2 });
  await waitRow('PID-SECOND', (r) => r.stage === 'start question' && r.status === 'running', 'its row');
  await second.put('digisum.log', log('start', ',"row_limit":6000'));
  await waitRow('PID-SECOND', (r) => r.stage === 'registration', 'the registration');
  await second.put('TWO1.exp', 'H:Digisum Test,Mon Dec 21 10:01:00 2026,TWO,22,0,TWO1.exp\r\n');
  await second.put('TWO1.exp', 'S: 3, 81\r\n');
  const answers = ['E: 1 166 151\r\n', 'E: 1 230 354\r\n', 'E: 2 106 151\r\n', 'E: 2 290 354\r\n', 'E: 3 3706357\r\n'];
  let wrong = 0;
  for (const [i, record] of answers.entries()) {
    await second.put('TWO1.exp', record);
    wrong += record[6] !== record[7];
    await waitRow(
      'PID-SECOND',
      (r) => r.answers === String(i + 1) && r.wrong === String(wrong) && r.stage === `practice, row ${record[3]} of 3`,
      `answer ${i + 1}`,
    );
  }
  await waitRow('PID-SECOND', (r) => /TWO1\.exp/.test(r.files) && /work curve/.test(r.files), 'its file links');
  // The age of the last record ticks on with no record.
  const before = (await row('PID-SECOND')).age;
  await waitRow('PID-SECOND', (r) => r.age !== before, "the last record's age to tick");
  const end = await call('POST', `/api/runs/${first.run}/end`, '{"status": 0}', {
    Authorization: `Bearer ${first.token}`,
  });
  if (end.status !== 204 && end.status !== 200) t.fail(`the first run's end: ${end.status}`);
  await waitRow('PID-FIRST', (r) => r.status === 'finished' && r.stage === 'ended', 'finished');

  // Excluded by its toggle: the row is marked, and the server says so.
  const toggle = await page.evaluateHandle(() =>
    [...document.querySelectorAll('#runs tr')]
      .find((tr) => tr.cells[0].firstChild.textContent === 'PID-FIRST')
      .querySelector('input[type=checkbox]'),
  );
  await toggle.click();
  await page.waitForFunction(() => document.querySelector('#runs tr.excluded'));
  const listed = JSON.parse(
    (
      await call('GET', `/api/studies/${study.study}/runs`, undefined, {
        Authorization: `Bearer ${study.researcher_token}`,
      })
    ).text,
  );
  if (!listed.find((r) => r.participant === 'PID-FIRST').excluded)
    t.fail('the toggle did not exclude the run at the server');
  if (listed.length !== 2) t.fail(`the study lists ${listed.length} runs`);
  // The study's zip from the page's own link, with the page's cookie.
  const zip = await page.evaluate(async () => {
    const a = await fetch(document.getElementById('download').href);
    const bytes = new Uint8Array(await a.arrayBuffer());
    return { status: a.status, type: a.headers.get('content-type'), magic: String.fromCharCode(bytes[0], bytes[1]) };
  });
  if (zip.status !== 200 || zip.type !== 'application/zip' || zip.magic !== 'PK')
    t.fail(`the zip: ${JSON.stringify(zip)}`);
  await page.screenshot({ path: 'dashboard.png' });
  // Logged out, the page shows the form again and the cookie opens nothing.
  await page.click('#logout');
  await page.waitForSelector('#login:not([hidden])');
  const after = await page.evaluate(async (s) => (await fetch(`/api/studies/${s}/runs`)).status, study.study);
  if (after !== 401) t.fail(`after logging out the runs answered ${after}`);
  console.log(
    "dashboard: logged in past a wrong token, a second subject's row appeared and moved with 5 answers, its age ticked, a run finished, one excluded by its toggle, the zip downloaded, logged out",
  );
} finally {
  await browser.close();
  server.kill('SIGKILL');
  fs.rmSync(folder, { recursive: true, force: true });
}
