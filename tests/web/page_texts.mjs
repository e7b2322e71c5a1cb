// The page's config.json chooses the subject's text set: with "texts": "en" the program asks the
// start question and the registration in English, from the set preloaded with the site; the
// session log names it.
// node page_texts.mjs SITE
import * as t from './lib.mjs';

const [site] = process.argv.slice(2);
const { server, url } = await t.serve(site, { texts: 'en', fullscreen: false, pointer_lock: false });
const { browser } = await t.launch();
try {
  const page = await t.open(browser, url);
  const [cx, cy] = await t.point(page, 320, 200);
  await page.mouse.click(cx, cy);
  await t.until(page, 'Do you still want to take it? (Y/N)');
  await page.screenshot({ path: 'texts-en-start.png' });
  await page.keyboard.type('y');
  await t.until(page, 'Please type your name in Roman letters.');
  for (const answer of ['ENG', '40', '2', '1']) await t.type(page, answer);
  await t.until(page, 'Explanation of the task');
  await page.screenshot({ path: 'texts-en-page1.png' });
  const start = Buffer.from((await t.files(page))['digisum.log']).toString().split('\n').map((l) => l && JSON.parse(l)).find((l) => l.event === 'start');
  if (!start || start.texts.name !== 'en' || start.texts.path !== '/run/texts/en.txt' || !/^[0-9a-f]{64}$/.test(start.texts.sha256))
    t.fail(`the session log's start: ${JSON.stringify(start)}`);
  console.log('texts "en": the start question, the registration and page 1 in English');
} finally {
  await browser.close();
  server.close();
}
