// The operator's view (index.html?runs): the runs this browser keeps, each file offered, the ones
// cut short marked so, each with a button to delete it. changed: never on the page a subject opens
// (it showed the previous subject's name and files to the next).
import { downloadLink, earlierRuns, forgetRun } from './storage.js';

export const operatorAsked = () => new URLSearchParams(location.search).has('runs');

export const showKeptRuns = async (panel) => {
  const runs = await earlierRuns();
  const box = document.createElement('div');
  box.id = 'earlier';
  box.append(
    runs.length
      ? 'この端末に残っている記録 / Kept in this browser:'
      : 'この端末に記録はありません / No runs kept in this browser.',
  );
  const list = document.createElement('ul');
  for (const r of runs) {
    const item = document.createElement('li');
    const how = r.status === null ? '(途中で終了 / cut short) ' : `(status ${r.status}) `;
    item.append(`${new Date(r.started).toLocaleString()} ${how}`);
    for (const [name, bytes] of Object.entries(r.files)) item.append(downloadLink(name, bytes), ' ');
    const forget = document.createElement('button');
    forget.type = 'button';
    forget.textContent = '削除 / delete';
    forget.addEventListener('click', async () => {
      if (!confirm('Delete this run from the browser?')) return;
      await forgetRun(r.run);
      item.remove();
    });
    item.append(forget);
    list.append(item);
  }
  box.append(list);
  panel.append(box);
};
