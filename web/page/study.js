// changed: new. A run from a study link (?study=ID or ?link=LINK, where the server's /s/ID and
// /p/LINK lead): the study's setup and files from the server the page sends to, its consent page
// before the test, the participant's ID from the link's parameter that the setup names, the run
// begun on the server before the test (so a single-use link is taken once), and at the end the
// completion the server answers to the run's end, which the queue sends only after the last write.
import { beginRun, endAcknowledged } from './collection.js';
import { forgetRun, keepRun, keptRuns, runId, thisRun } from './storage.js';
import { config } from './state.js';
import { useSet, words } from './words.js';

const address = new URLSearchParams(location.search);
const overlay = document.getElementById('overlay');
const stage = document.getElementById('stage');
const consentBox = document.getElementById('consent');

export const studyAsked = () => !!config.collect && (address.has('study') || address.has('link'));
const api = (path) => config.collect.replace(/\/+$/, '') + path;

// The page's plain word to the subject where the test cannot or need not run; `why` for tests.
export const stop = (why, text) => {
  consentBox.hidden = true;
  stage.hidden = false;
  overlay.replaceChildren();
  const span = document.createElement('span');
  span.id = 'study-message';
  span.textContent = text;
  overlay.append(span);
  overlay.style.display = 'flex';
  overlay.style.cursor = 'default';
  window.digisumStudyStop = why;
  return null;
};

// The browser the run is given in, as the server and the session log keep it.
const client = () => ({
  user_agent: navigator.userAgent.slice(0, 512),
  screen: `${screen.width}x${screen.height}`,
  dpr: window.devicePixelRatio || 1,
});
// A participant's ID as the server takes it: at most 200 characters, no control characters.
const validId = (id) => [...id].length <= 200 && !/[\u0000-\u001f\u007f]/.test(id);

const get = async (path) => {
  const answer = await fetch(api(path), { cache: 'no-store' });
  if (!answer.ok) throw Object.assign(new Error(`${path}: ${answer.status}`), { status: answer.status });
  return answer;
};

// The run of this link kept in this browser: one begun from the same single-use link, or one whose
// test the same participant began from the same open link.
const keptRunOf = async (begin) =>
  (await keptRuns()).find(
    (r) =>
      r.run !== runId &&
      r.begin &&
      (begin.link
        ? r.begin.link === begin.link && r.server
        : r.begin.study === begin.study &&
          begin.participant &&
          r.begin.participant === begin.participant &&
          r.files.length),
  );

// The consent page in a frame that runs no script and cannot reach the page; resolves true when
// the subject agrees, false when they decline.
const askConsent = (html) =>
  new Promise((resolve) => {
    stage.hidden = true;
    consentBox.hidden = false;
    const frame = consentBox.querySelector('iframe');
    frame.setAttribute('sandbox', 'allow-popups allow-popups-to-escape-sandbox');
    frame.srcdoc = html;
    const agree = consentBox.querySelector('#agree');
    const decline = consentBox.querySelector('#decline');
    agree.textContent = words('page.agree');
    decline.textContent = words('page.decline');
    const answer = (yes) => () => {
      agree.onclick = decline.onclick = null;
      consentBox.hidden = true;
      stage.hidden = false;
      resolve(yes);
    };
    agree.onclick = answer(true);
    decline.onclick = answer(false);
    window.digisumConsentShown = true;
  });

// The study's setup, files and consent, then the run begun on the server: null when the test is
// not to run (the page then says why), else what the run takes ({ row_limit, texts, files, env }).
export const prepareStudy = async () => {
  const begin = address.has('link') ? { link: address.get('link') } : { study: address.get('study') };
  const where = begin.link
    ? `/api/links/${encodeURIComponent(begin.link)}`
    : `/api/studies/${encodeURIComponent(begin.study)}`;
  let setup;
  try {
    setup = await (await get(`${where}/setup`)).json();
  } catch (e) {
    return e.status === 404 ? stop('unknown', words('page.unknown')) : stop('unreachable', words('page.unreachable'));
  }
  if (setup.texts) await useSet(setup.texts); // the study's words from here on
  if (setup.participant_param) {
    const id = address.get(setup.participant_param);
    if (id !== null && !validId(id)) return stop('participant', words('page.bad_participant'));
    if (id) begin.participant = id;
  }
  const kept = await keptRunOf(begin);
  if (kept) return keptEnd(kept);
  if (setup.closed) return stop('closed', words('page.closed'));
  if (setup.used) return stop('used', words('page.used'));
  const files = [];
  let consent = null;
  try {
    for (const [name, wanted] of [
      ['DIGISUM.NUM', setup.sheet],
      ['panels.ptn', setup.panels],
    ])
      if (wanted) files.push([name, new Uint8Array(await (await get(`${where}/files/${name}`)).arrayBuffer())]);
    if (setup.consent) consent = await (await get(`${where}/files/consent.html`)).text();
  } catch (e) {
    return stop('unreachable', words('page.unreachable'));
  }
  if (consent !== null && !(await askConsent(consent))) {
    await forgetRun(runId); // declined: nothing of this visit is kept or sent
    return stop('declined', words('page.declined'));
  }
  begin.client = client();
  thisRun.begin = begin;
  await keepRun();
  // Begun before the test: a single-use link is taken once, so that no second browser gives it
  // again, and a run agreed to before its study was closed keeps its right to send its records. An
  // open link without a consent page begins its run with its first record, as before, so that a
  // page opened and left makes none.
  const status = begin.link || consent !== null ? await beginRun(thisRun) : 201;
  if (status !== 201) {
    await forgetRun(runId);
    if (status === 410) return stop('used', words('page.used'));
    if (status === 403) return stop('closed', words('page.closed'));
    if (status === 404) return stop('unknown', words('page.unknown'));
    return stop('unreachable', words('page.unreachable'));
  }
  const env = {
    DIGISUM_STUDY: begin.link ? `/p/${begin.link}` : `/s/${begin.study}`,
    DIGISUM_CLIENT: JSON.stringify(begin.client),
  };
  if (begin.participant) env.DIGISUM_PARTICIPANT = begin.participant;
  return { row_limit: setup.row_limit, texts: setup.texts, files, env };
};

// The completion for a run that ended with 0 and wrote its result file (N at the start question
// writes none and completes nothing): once the server has acknowledged its end, the subject goes
// to the completion URL or is shown the code. Nothing while the end is unacknowledged.
export const complete = async (run, status, fileNames, box) => {
  if (!run.begin || status !== 0 || !fileNames.some((n) => n !== 'digisum.log')) return;
  const waiting = document.createElement('div');
  waiting.id = 'completion';
  waiting.textContent = words('page.sending');
  box.append(waiting);
  const completion = await endAcknowledged(run.run);
  if (completion && completion.completion_url) {
    let url = null;
    try {
      url = new URL(completion.completion_url, location.href);
    } catch (e) {
      // not a URL: shown as it is
    }
    if (url && (url.protocol === 'https:' || url.protocol === 'http:')) {
      waiting.textContent = words('page.redirect');
      window.digisumCompletion = url.href;
      location.assign(url.href);
      return;
    }
    waiting.textContent = completion.completion_url;
  } else if (completion && completion.completion_code) {
    waiting.textContent = words('page.code') + ' ';
    const code = document.createElement('strong');
    code.id = 'completion-code';
    code.textContent = completion.completion_code;
    waiting.append(code);
    window.digisumCompletion = completion.completion_code;
  } else {
    waiting.textContent = words('page.sent');
  }
};

// A link begun once in this browser begins no new run: a run cut short says so, an ended one shows
// its end (and its completion) again; its records not yet sent go on being sent.
const keptEnd = async (run) => {
  if (typeof run.status !== 'number') return stop('begun', words('page.begun'));
  stop('ended', run.status === 0 ? words('page.over') : `${words('page.ended')} (status ${run.status})`);
  await complete(run, run.status, run.files, overlay);
  return null;
};
