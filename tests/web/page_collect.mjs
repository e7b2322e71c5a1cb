// A subject in chromium, the page served by digisum-server and sending to it: every record of the
// result file and every line of the session log reaches the server once and in order, also when
// the server is killed (SIGKILL) in the middle of the run and started again; the export gives the
// page's files byte for byte.
// node page_collect.mjs SITE DIGISUM DATA   (DIGISUM_SERVER names the server's program)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'digisum-collect-'));
const server = t.studyServer(site, folder, { row_limit: 6000, fullscreen: false, pointer_lock: false, collect: '' });
const study = server.create(['Collect']);
const exported = server.exported;
const waitFor = t.waitFor;

await server.start();
const { browser } = await t.launch();
try {
  const page = await t.open(browser, `${server.url}/s/${study.study}`);
  await t.registerAndPages(page, 'COL', '25', '2', '1');
  await t.until(page, t.rowLabel(1));
  await t.click(page, ...t.keyAt[6]);
  const answers = () => (exported().files['COL1.exp'] || Buffer.alloc(0)).toString('latin1').split('\r\n').filter((r) => r.startsWith('E:')).length;
  await waitFor('the first answer at the server', () => answers() === 1);
  await server.stop();  // the server gone mid-run (SIGKILL): answers go on, their records wait in the page
  for (const d of [0, 6, 0]) {
    await t.sleep(200);
    await t.click(page, ...t.keyAt[d]);
  }
  const duringOutage = answers();
  if (duringOutage !== 1) t.fail(`${duringOutage} answers stored while the server was down`);
  await server.start();  // the same port: the page's own address
  // The export and the page agree byte for byte once the queue is through (the log may grow a line
  // meanwhile, so both are read again until they agree).
  let last = null;
  await waitFor('the export to equal the page\'s files', async () => {
    const files = await t.files(page);
    const { runs, files: got } = exported();
    last = { files, got, runs };
    return runs.length === 1 && Object.keys(files).length === 2 &&
      Object.entries(files).every(([name, bytes]) => got[name] && Buffer.compare(got[name], Buffer.from(bytes)) === 0);
  });
  const { list } = exported();
  if (!/\tcut short\t/.test(list)) t.fail(`a run not ended is not marked cut short:\n${list}`);
  if (answers() !== 4) t.fail(`${answers()} answers at the server, not 4`);
  // The server down again, an answer given, the tab closed: the answer waits in IndexedDB and goes
  // to its own run, with that run's token, when the page is opened again.
  await server.stop();
  await t.click(page, ...t.keyAt[6]);
  await waitFor('the fifth answer kept in the browser', async () => {
    const kept = await t.keptFiles(page);
    return Object.entries(kept).some(([key, bytes]) => key.endsWith('/COL1.exp') && Buffer.from(bytes).toString('latin1').split('\r\n').filter((r) => r.startsWith('E:')).length === 5);
  });
  const before = (await t.files(page))['COL1.exp'];
  await page.close();  // the tab closed; the page opened again once the server is back
  await server.start();
  await t.open(browser, `${server.url}/s/${study.study}`);
  await waitFor('the answer given while the server was down, after the page was opened again', () => answers() === 5);
  const after = exported().files['COL1.exp'];
  if (Buffer.compare(after, Buffer.from(before)) !== 0) t.fail(`COL1.exp sent after the page was opened again differs:\n${after.toString('latin1')}`);
  console.log(`collection: the page's ${Object.keys(last.files).join(' and ')} exported byte for byte after the server was killed mid-run and restarted (3 answers sent after it), and an answer given while it was down sent when the page was opened again`);
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(folder, { recursive: true, force: true });
}
