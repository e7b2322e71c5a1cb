// The researcher's dashboard: every run of the study, kept up to date by the server's event stream.
// The page holds no secret: the login cookie (HttpOnly) goes with each call by itself.
'use strict';

const study = decodeURIComponent(location.pathname.split('/')[2] || '');
const api = `/api/studies/${encodeURIComponent(study)}`;
const $ = (id) => document.getElementById(id);
const runs = new Map(); // run id -> its latest object from the server
let events = null;

// "12 s", "4 min", "2 h 5 min": how long ago a time was.
function age(iso) {
  if (!iso) return '—';
  const s = Math.max(0, Math.round((Date.now() - Date.parse(iso)) / 1000));
  if (s < 60) return `${s} s ago`;
  if (s < 3600) return `${Math.floor(s / 60)} min ${s % 60} s ago`;
  return `${Math.floor(s / 3600)} h ${Math.floor((s % 3600) / 60)} min ago`;
}

function when(iso) {
  const d = new Date(iso);
  return isNaN(d) ? iso : d.toLocaleString();
}

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text;
  if (className) td.className = className;
  return td;
}

function link(parent, href, text) {
  const a = document.createElement('a');
  a.href = href;
  a.textContent = text;
  a.target = '_blank';
  a.rel = 'noopener';
  parent.append(a);
}

function fileHref(run, name) {
  return `/api/runs/${encodeURIComponent(run)}/files/${encodeURIComponent(name)}`;
}

// One run's row, made afresh from its object.
function fill(row, r) {
  row.replaceChildren();
  row.dataset.run = r.run;
  row.className = r.excluded ? 'excluded' : '';
  const who = cell(row, r.participant ?? '(none)', 'who');
  const detail = document.createElement('span');
  detail.className = 'detail';
  detail.textContent = [
    r.source === 'lab' ? 'lab seat' : 'page',
    r.client?.screen,
    r.client?.dpr && `×${r.client.dpr}`,
    r.excluded && 'excluded',
  ]
    .filter(Boolean)
    .join(' · ');
  if (r.client?.user_agent) detail.title = r.client.user_agent;
  who.append(detail);
  cell(row, when(r.started), 'started');
  cell(row, r.stage, 'stage');
  cell(row, String(r.answers), 'number answers');
  cell(row, String(r.wrong), 'number wrong');
  const last = cell(row, age(r.last_write), 'age');
  last.dataset.time = r.last_write || '';
  const status = cell(row, '');
  const badge = document.createElement('span');
  badge.className = `status ${r.status === 'cut short' ? 'cut' : r.status}`;
  badge.textContent = r.status + (r.exit !== null && r.exit !== 0 ? ` (${r.exit})` : '');
  status.append(badge);
  const files = cell(row, '', 'files');
  const result = (r.files || []).find((n) => n.endsWith('.exp'));
  if (result) link(files, fileHref(r.run, result), result);
  if ((r.files || []).includes('digisum.log')) link(files, fileHref(r.run, 'digisum.log'), 'digisum.log');
  if (result) link(files, fileHref(r.run, 'work-curve.svg'), 'work curve');
  const toggle = document.createElement('input');
  toggle.type = 'checkbox';
  toggle.checked = r.excluded;
  toggle.setAttribute('aria-label', `exclude ${r.participant ?? r.run}`);
  toggle.addEventListener('change', () => exclude(r.run, toggle));
  cell(row, '').append(toggle);
}

function counts() {
  const all = [...runs.values()];
  const of = (s) => all.filter((r) => r.status === s).length;
  $('counts').textContent =
    `${all.length} runs: ${of('running')} running, ${of('finished')} finished, ${of('cut short')} cut short` +
    `, ${all.filter((r) => r.excluded).length} excluded`;
  $('empty').hidden = all.length > 0;
}

function show(r) {
  runs.set(r.run, r);
  const body = $('runs');
  let row = body.querySelector(`tr[data-run="${CSS.escape(r.run)}"]`);
  if (!row) {
    row = document.createElement('tr');
    const later = [...body.rows].find((other) => runs.get(other.dataset.run).started > r.started);
    body.insertBefore(row, later || null);
  }
  fill(row, r);
  counts();
}

async function exclude(run, toggle) {
  toggle.disabled = true;
  const answer = await fetch(`/api/runs/${encodeURIComponent(run)}/exclude`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ excluded: toggle.checked }),
  }).catch(() => null);
  toggle.disabled = false;
  if (!answer || answer.status !== 204) toggle.checked = !toggle.checked;
  else show({ ...runs.get(run), excluded: toggle.checked });
}

function live(on, words) {
  $('live').hidden = false;
  $('live').className = `live ${on ? 'on' : 'off'}`;
  $('live').textContent = words;
}

function listen() {
  if (events) events.close();
  events = new EventSource(`${api}/events`);
  events.onopen = () => live(true, 'live');
  events.onmessage = (e) => show(JSON.parse(e.data));
  events.onerror = () => {
    live(false, 'reconnecting…');
    // A stream the server refused (a login lapsed, a restart) is not tried again by the browser.
    if (events.readyState === EventSource.CLOSED) setTimeout(start, 2000);
  };
}

function loginForm(words) {
  if (events) events.close();
  events = null;
  $('board').hidden = true;
  $('actions').hidden = true;
  $('live').hidden = true;
  $('login').hidden = false;
  $('refused').textContent = words || '';
  $('token').focus();
}

async function start() {
  const answer = await fetch(`${api}/runs`).catch(() => null);
  if (!answer) return setTimeout(start, 2000);
  if (answer.status === 401 || answer.status === 403) return loginForm();
  if (!answer.ok) return setTimeout(start, 2000);
  $('login').hidden = true;
  $('board').hidden = false;
  $('actions').hidden = false;
  for (const r of await answer.json()) show(r);
  counts();
  listen();
  about();
}

// The study's name, and the link to hand out while it is open.
async function about() {
  const answer = await fetch(api).catch(() => null);
  if (!answer || !answer.ok) return;
  const s = await answer.json();
  $('name').textContent = s.name;
  document.title = `${s.name} · digisum study`;
  const words = [];
  if (s.closed) words.push('closed: no new runs');
  if (s.open_link) words.push(`link for participants: ${location.origin}${s.open_link}`);
  $('about').textContent = words.join(' · ');
  $('about').hidden = words.length === 0;
}

$('login').addEventListener('submit', async (e) => {
  e.preventDefault();
  $('refused').textContent = '';
  const answer = await fetch(`${api}/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ token: $('token').value.trim() }),
  }).catch(() => null);
  if (answer && answer.status === 204) {
    $('token').value = '';
    return start();
  }
  loginForm(answer ? "That is not this study's researcher token." : 'The server cannot be reached.');
});

$('logout').addEventListener('click', async () => {
  await fetch(`${api}/logout`, { method: 'POST' }).catch(() => null);
  $('runs').replaceChildren();
  runs.clear();
  loginForm();
});

$('study').textContent = study;
$('download').href = `${api}/export.zip`;
document.title = `digisum study ${study}`;
setInterval(() => {
  for (const td of document.querySelectorAll('td.age')) td.textContent = age(td.dataset.time);
}, 1000);
start();
