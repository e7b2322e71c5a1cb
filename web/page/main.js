// The page around digisum's WebAssembly program: its parts are the picture (canvas.js), the
// subject's input and the waits (input.js), the tones (sound.js), the records kept in IndexedDB
// (storage.js) and sent on (collection.js), the end (end.js), the operator's view (operator.js) and a
// run from a study link (study.js, the page's own words in words.js).
// pc98/web_front.cpp calls digisumPage; program.js (inside the program) tells it of every record
// written and takes the run's id, a study's own data files and its variables from it.
import * as screen from './canvas.js';
import * as input from './input.js';
import * as sound from './sound.js';
import * as storage from './storage.js';
import { finished } from './end.js';
import { operatorAsked, showKeptRuns } from './operator.js';
import { config, state } from './state.js';
import { prepareStudy, studyAsked } from './study.js';
import { useSet } from './words.js';

const overlay = document.getElementById('overlay');
const panel = document.getElementById('panel');
const bar = document.getElementById('bar');
const messages = [];
// changed: nothing but the program's picture is on the subject's screen during the test: the bar
// (its record counter, the full-screen button) is back only before and after.
const showBar = (shown) => {
  bar.hidden = !shown;
  screen.fit();
};
let firstFrameAt = 0;

// A study's own data files beside the site's index.html, fetched at start; the shipped ones
// (preloaded in digisum.data) where there is none. The program checks them as the window does.
// A study link's own (from its server) stand before them.
const dataNames = ['DIGISUM.NUM', 'panels.ptn'];
const studyFiles = [];
let environment = {}; // a study link's run: DIGISUM_STUDY, DIGISUM_PARTICIPANT, DIGISUM_CLIENT
const fetchStudyFiles = async () => {
  for (const name of dataNames) {
    if (studyFiles.some(([n]) => n === name)) continue;
    try {
      const answer = await fetch(name, { cache: 'no-store' });
      if (answer.ok) studyFiles.push([name, new Uint8Array(await answer.arrayBuffer())]);
    } catch (e) {
      // none: the shipped file
    }
  }
};

window.digisumPage = {
  // The one click or key before the start question: it unlocks the sound, full screen and Pointer
  // Lock. vocabulary: the event kinds' and notes' names and numbers, from web_front.cpp.
  open: (vocabulary) =>
    new Promise((resolve) => {
      input.learn(vocabulary);
      overlay.replaceChildren();
      const text = document.createElement('span');
      text.innerHTML = 'クリックするか、キーを押して始めてください。<br><small>Click or press a key to begin.</small>';
      overlay.append(text);
      const begin = (e) => {
        if (state.started || (e.type === 'keydown' && input.keyByte(e) < 0 && e.key !== ' ')) return;
        e.preventDefault();
        e.stopPropagation(); // the key that begins is not the start question's answer
        state.started = true;
        sound.startAudio();
        // The lock first: full screen uses up the click's activation in chromium, the lock does not.
        if (config.pointer_lock && e.pointerType !== 'touch' && !input.touchDevice) input.lockPointer();
        if (config.fullscreen) screen.fullScreen(true);
        overlay.style.display = 'none';
        document.removeEventListener('keydown', begin, true);
        showBar(false);
        state.running = true;
        window.digisumStartedAt = e.timeStamp;
        resolve();
      };
      overlay.addEventListener('pointerdown', begin);
      document.addEventListener('keydown', begin, true);
      window.digisumReady = true;
    }),
  take: input.take,
  takeLatencies: input.takeLatencies,
  wait: input.wait,
  draw: (heap, x, y, w, h) => {
    screen.draw(heap, x, y, w, h);
    if (!firstFrameAt) firstFrameAt = performance.now();
  },
  sound: sound.sound,
  keyboard: (wanted) => {
    screen.keyboardBox.style.display = wanted && input.touchDevice ? 'flex' : 'none';
    screen.fit();
  },
  close: sound.silence,
  describe: screen.describe,
  soundName: sound.soundName,
  recordWritten: storage.recordWritten,
  durable: storage.durable,
  runId: storage.runId,
  studyFiles: () => studyFiles,
  environment: () => environment,
  // For tests and automation: the text screen, this run's files as the program holds them, and
  // every run's files as IndexedDB keeps them.
  screenHolds: (text) => {
    const bytes = new TextEncoder().encode(text);
    const at = Module._malloc(bytes.length + 1);
    Module.HEAPU8.set(bytes, at);
    Module.HEAPU8[at + bytes.length] = 0;
    const holds = Module._web_screen_holds(at);
    Module._free(at);
    return holds === 1;
  },
  files: () =>
    Object.fromEntries([...storage.files.keys()].map((name) => [name, Array.from(Module.FS.readFile('/run/' + name))])),
  keptFiles: storage.keptFiles,
  keptRuns: storage.keptRuns,
  stats: () => ({
    firstFrameAt,
    startedAt: window.digisumStartedAt,
    tones: sound.tones,
    toneLeadS: sound.toneLeadS,
    ...sound.audioStats(),
  }),
};

// --- Start: the page's configuration, then the program (or, for the operator, the kept runs).
window.addEventListener('beforeunload', (e) => {
  if (state.running) {
    e.preventDefault();
    e.returnValue = '';
  }
});
(async () => {
  try {
    const answer = await fetch('config.json', { cache: 'no-store' });
    if (answer.ok) Object.assign(config, await answer.json());
  } catch (e) {
    // the defaults
  }
  await useSet(config.texts);
  await storage.openStorage(); // the unsent records of earlier runs go out before this run's
  screen.fit();
  if (operatorAsked()) {
    overlay.style.display = 'none';
    document.getElementById('screen').hidden = true;
    await showKeptRuns(panel);
    window.digisumOperator = true;
    return;
  }
  if (studyAsked()) {
    const study = await prepareStudy();
    if (!study) return; // the page says why: no test
    if (study.row_limit) config.row_limit = study.row_limit;
    if (study.texts) config.texts = study.texts;
    studyFiles.push(...study.files);
    environment = study.env;
  }
  await fetchStudyFiles();
  const end = (status) => finished(status, messages, () => showBar(true));
  // An error that stops the program (its exit's ExitStatus is no error) ends the page as an abort does.
  const stopped = (why) => {
    if (!state.running || /ExitStatus/.test(why)) return;
    messages.push(why);
    end('abort');
  };
  window.addEventListener('error', (e) => stopped(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => stopped(String(e.reason && e.reason.message)));
  window.Module = {
    // The subject's text set by its name (the site's texts/NAME.txt): "en", "de"; none is Japanese.
    arguments: [
      ...(config.texts ? ['--texts', String(config.texts)] : []),
      ...(config.row_limit ? [String(config.row_limit)] : []),
    ],
    print: (text) => console.log(text),
    printErr: (text) => {
      messages.push(text);
      console.warn(text);
    },
    onExit: end,
    onAbort: (what) => stopped(String(what)),
  };
  const script = document.createElement('script');
  script.src = 'digisum.js';
  document.body.append(script);
})();
