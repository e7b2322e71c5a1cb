// The subject's pointer and keys, and the page's own changes, queued in the order they came, each
// with its own timeStamp, as the events web_front.cpp takes; and the waits the program yields in.
import { canvas, H, keyboardBox, screenPoint, W, whenResized } from './canvas.js';
import { config, state } from './state.js';

// The kinds' and the notes' names and numbers, as the program gives them when it opens the page.
let kinds = {};
let notes = [];
export const learn = (vocabulary) => {
  kinds = vocabulary.kinds;
  notes = vocabulary.notes;
};

const queue = [];
const takes = []; // for the bench: each input event's time from its timeStamp to the program taking it
let wake = null;
let locked = false;
let fracX = 0;
let fracY = 0;
const push = (what, at, a, b) => {
  if (!state.running) return;
  queue.push({ what: kinds[what], at, a: a | 0, b: b | 0 });
  if (wake) wake(true);
};
const note = (what, at) => push('note', at, notes.indexOf(what), 0);
whenResized(() => push('resized', performance.now(), 0, 0));

export const take = () => {
  const e = queue.shift() || null;
  if (e && e.what !== kinds.note && e.what !== kinds.resized) takes.push(performance.now() - e.at);
  if (takes.length > 4000) takes.splice(0, 2000);
  return e;
};
export const takeLatencies = () => takes;

// Under Pointer Lock the motion is the page's CSS pixels: at the picture's scale, as in the window.
const moved = (e) => {
  const r = canvas.getBoundingClientRect();
  fracX += (e.movementX * W) / r.width;
  fracY += (e.movementY * H) / r.height;
  const dx = Math.trunc(fracX);
  const dy = Math.trunc(fracY);
  fracX -= dx;
  fracY -= dy;
  if (dx || dy) push('move_by', e.timeStamp, dx, dy);
};
// A finger's events are its own kinds: the program takes a tap only on the keys, never clamped.
const finger = (e) => e.pointerType === 'touch';
canvas.addEventListener('pointermove', (e) => {
  if (locked) return moved(e);
  push(finger(e) ? 'touch_move_to' : 'move_to', e.timeStamp, ...screenPoint(e));
});
canvas.addEventListener('pointerdown', (e) => {
  if (!state.running || e.button !== 0) return;
  e.preventDefault();
  if (locked) return push('press', e.timeStamp, 0, 0);
  push(finger(e) ? 'touch_at' : 'press_at', e.timeStamp, ...screenPoint(e));
  if (e.pointerType === 'mouse' && config.pointer_lock) lockPointer();
  else canvas.setPointerCapture(e.pointerId);
});
const released = (e) => {
  if (e.button !== 0) return;
  if (locked) return push('release', e.timeStamp, 0, 0);
  push(finger(e) ? 'touch_up_at' : 'release_at', e.timeStamp, ...screenPoint(e));
};
canvas.addEventListener('pointerup', released);
canvas.addEventListener('pointercancel', released);
canvas.addEventListener('contextmenu', (e) => e.preventDefault());

// changed: the keyboard gives printable ASCII, Enter and Backspace only, as the window does.
export const keyByte = (e) => {
  if (e.ctrlKey || e.metaKey || e.altKey) return -1;
  if (e.key === 'Enter') return 0x0d;
  if (e.key === 'Backspace') return 0x08;
  if (e.key.length !== 1) return -1;
  const c = e.key.charCodeAt(0);
  return c >= 0x20 && c <= 0x7e ? c : -1;
};
document.addEventListener('keydown', (e) => {
  if (!state.running) return;
  const byte = keyByte(e);
  if (byte < 0) return;
  e.preventDefault();
  push('key', e.timeStamp, byte, 0); // a held key repeats, as in the window
});

// The on-screen keyboard of a touch device: digits, letters, Backspace and Enter.
export const touchDevice =
  matchMedia('(pointer: coarse)').matches || (navigator.maxTouchPoints > 0 && !matchMedia('(pointer: fine)').matches);
for (const row of ['1234567890', 'QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM⌫\r']) {
  const line = document.createElement('div');
  for (const k of row) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = k === '\r' ? 'Enter' : k;
    if (k === '\r' || k === '⌫') b.className = 'wide';
    const byte = k === '\r' ? 0x0d : k === '⌫' ? 0x08 : k.charCodeAt(0);
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      push('key', e.timeStamp, byte, 0);
    });
    line.appendChild(b);
  }
  keyboardBox.appendChild(line);
}

// --- The page's own states, for the session log.
document.addEventListener('visibilitychange', (e) => note(document.hidden ? 'hidden' : 'visible', e.timeStamp));
window.addEventListener('blur', (e) => note('blur', e.timeStamp));
window.addEventListener('focus', (e) => note('focus', e.timeStamp));
document.addEventListener('fullscreenchange', (e) =>
  note(document.fullscreenElement ? 'fullscreen' : 'fullscreen off', e.timeStamp),
);
document.addEventListener('pointerlockchange', (e) => {
  locked = document.pointerLockElement === canvas;
  fracX = fracY = 0;
  note(locked ? 'pointer lock' : 'pointer lock off', e.timeStamp);
});
export const lockPointer = () => {
  if (!canvas.requestPointerLock || locked) return;
  try {
    const p = canvas.requestPointerLock();
    if (p && p.catch) p.catch(() => {});
  } catch (e) {
    // absolute events then
  }
};
export const unlockPointer = () => {
  if (document.pointerLockElement) document.exitPointerLock();
};

// --- Waits: a poll wakes on input; when the page is hidden its timers run once a second, so a
// worker's timer wakes it instead (the clock is still read here, on the main thread).
let worker = null;
const workerWaits = new Map();
let workerId = 0;
try {
  const source = 'onmessage = (e) => setTimeout(() => postMessage(e.data[0]), e.data[1]);';
  worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  worker.onmessage = (e) => {
    const done = workerWaits.get(e.data);
    workerWaits.delete(e.data);
    if (done) done();
  };
} catch (e) {
  worker = null;
}
document.addEventListener('visibilitychange', () => {
  if (wake) wake(false);
});
export const wait = (ms, wakeOnInput) =>
  new Promise((resolve) => {
    let done = false;
    let timer = 0;
    let id = 0;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      workerWaits.delete(id);
      wake = null;
      resolve();
    };
    if (wakeOnInput && queue.length) return finish();
    wake = (input) => {
      if (!input || wakeOnInput) finish();
    };
    timer = setTimeout(finish, ms);
    if (document.hidden && worker) {
      id = ++workerId;
      workerWaits.set(id, finish);
      worker.postMessage([id, ms]);
    }
  });
