// changed: one end, however the program ends (its exit with any status, N at the start question, a
// file it refused, an abort): the run kept with its status, the leave-page prompt off, Pointer Lock
// and full screen released, and the end screen offering this run's files, byte for byte as written
// (and a study's completion, once the server has acknowledged the end).
import { fullScreen } from './canvas.js';
import { unlockPointer } from './input.js';
import { silence } from './sound.js';
import { counts, downloadLink, endRun, files, joined, thisRun } from './storage.js';
import { config, state } from './state.js';
import { complete } from './study.js';
import { words } from './words.js';

const overlay = document.getElementById('overlay');
const panel = document.getElementById('panel');
let ended = false;

// status: the program's exit status, or 'abort' when it stopped without one; messages: its stderr.
export const finished = async (status, messages, showBar) => {
  if (ended) return;
  ended = true;
  state.running = false;
  silence();
  unlockPointer();
  fullScreen(false);
  await endRun(status);
  overlay.replaceChildren();
  const text = document.createElement('span');
  text.textContent = status === 0 ? words('page.over') : `${words('page.ended')} (status ${status})`;
  overlay.append(text);
  overlay.style.display = 'flex';
  overlay.style.cursor = 'default';
  const box = document.createElement('div');
  box.id = 'result';
  box.append('結果ファイル / Result files: ');
  for (const [name, chunks] of files) box.append(downloadLink(name, joined(chunks)), ' ');
  const { kept, sent } = counts();
  if (config.collect) box.append(` (送信 / sent ${sent} / ${kept})`);
  if (files.size) overlay.append(box);
  // What the program said on stderr matters only when it failed (a refused sheet, say).
  if (status !== 0 && messages.length) {
    const pre = document.createElement('pre');
    pre.id = 'messages';
    pre.textContent = messages.join('\n');
    panel.prepend(pre);
  }
  showBar();
  window.digisumEnded = status;
  await complete(thisRun, status, [...files.keys()], overlay);
};
