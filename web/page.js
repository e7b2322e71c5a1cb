// The page around digisum's WebAssembly program: the canvas, the subject's pointer and keys, the
// tones, the waits the program yields in, and the records kept in IndexedDB and sent to the
// collection address. pc98/web_front.cpp calls digisumPage; program.js (inside the program) tells it
// of every record written.
'use strict';
(function () {
  const W = 640, H = 400;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const stage = document.getElementById('stage');
  const overlay = document.getElementById('overlay');
  const panel = document.getElementById('panel');
  const statusLine = document.getElementById('status');
  const keyboardBox = document.getElementById('keyboard');
  // changed: a tone sounds this long after its switch, on the output clock, so that it starts on its own
  // sample and lasts exactly its length; with 30 ms it came late.
  const toneLeadS = 0.060;
  const amplitude = 0.12;
  const config = { row_limit: null, collect: '', fullscreen: true, pointer_lock: true };

  // --- Input: every event in the order it came, with its own timeStamp (web_front.cpp's kinds).
  const queue = [];
  const takes = [];  // for the bench: each input event's time from its timeStamp to the program taking it
  let wake = null;
  let locked = false, started = false, running = false;
  let fracX = 0, fracY = 0;
  const push = (what, at, a, b) => {
    queue.push({ what, at, a: a | 0, b: b | 0 });
    if (wake) wake(true);
  };
  const note = (code, at) => { if (running) push(8, at, code, 0); };

  const screenPoint = (e) => {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * W / r.width), Math.floor((e.clientY - r.top) * H / r.height)];
  };
  // Under Pointer Lock the motion is the page's CSS pixels: at the picture's scale, as in the window.
  const moved = (e) => {
    const r = canvas.getBoundingClientRect();
    fracX += e.movementX * W / r.width;
    fracY += e.movementY * H / r.height;
    const dx = Math.trunc(fracX), dy = Math.trunc(fracY);
    fracX -= dx;
    fracY -= dy;
    if (dx || dy) push(2, e.timeStamp, dx, dy);
  };
  canvas.addEventListener('pointermove', (e) => {
    if (!running) return;
    if (locked) return moved(e);
    const [x, y] = screenPoint(e);
    push(1, e.timeStamp, x, y);
  });
  canvas.addEventListener('pointerdown', (e) => {
    if (!running || e.button !== 0) return;
    e.preventDefault();
    if (locked) return push(5, e.timeStamp, 0, 0);
    const [x, y] = screenPoint(e);
    push(3, e.timeStamp, x, y);  // a tap is a press at its place, then the release at its place
    if (e.pointerType === 'mouse' && config.pointer_lock) lockPointer();
    else canvas.setPointerCapture(e.pointerId);
  });
  const released = (e) => {
    if (!running || e.button !== 0) return;
    if (locked) return push(6, e.timeStamp, 0, 0);
    const [x, y] = screenPoint(e);
    push(4, e.timeStamp, x, y);
  };
  canvas.addEventListener('pointerup', released);
  canvas.addEventListener('pointercancel', released);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // The keyboard gives printable ASCII, Enter and Backspace, as the window does.
  const keyByte = (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return -1;
    if (e.key === 'Enter') return 0x0D;
    if (e.key === 'Backspace') return 0x08;
    if (e.key.length === 1) { const c = e.key.charCodeAt(0); if (c >= 0x20 && c <= 0x7E) return c; }
    return -1;
  };
  document.addEventListener('keydown', (e) => {
    if (!running) return;
    const byte = keyByte(e);
    if (byte < 0) return;
    e.preventDefault();
    push(7, e.timeStamp, byte, 0);  // a held key repeats, as in the window
  });

  // The on-screen keyboard of a touch device: digits, letters, Backspace and Enter.
  const touchDevice = matchMedia('(pointer: coarse)').matches || (navigator.maxTouchPoints > 0 && !matchMedia('(pointer: fine)').matches);
  for (const row of ['1234567890', 'QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM⌫\r']) {
    const line = document.createElement('div');
    for (const k of row) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = k === '\r' ? 'Enter' : k;
      if (k === '\r' || k === '⌫') b.className = 'wide';
      const byte = k === '\r' ? 0x0D : k === '⌫' ? 0x08 : k.charCodeAt(0);
      b.addEventListener('pointerdown', (e) => { e.preventDefault(); if (running) push(7, e.timeStamp, byte, 0); });
      line.appendChild(b);
    }
    keyboardBox.appendChild(line);
  }

  // --- The page's own states, for the session log.
  document.addEventListener('visibilitychange', (e) => note(document.hidden ? 1 : 2, e.timeStamp));
  window.addEventListener('blur', (e) => note(3, e.timeStamp));
  window.addEventListener('focus', (e) => note(4, e.timeStamp));
  document.addEventListener('fullscreenchange', (e) => { note(document.fullscreenElement ? 5 : 6, e.timeStamp); fit(); });
  document.addEventListener('pointerlockchange', (e) => {
    locked = document.pointerLockElement === canvas;
    fracX = fracY = 0;
    note(locked ? 7 : 8, e.timeStamp);
  });
  const lockPointer = () => {
    if (!canvas.requestPointerLock || locked) return;
    try { const p = canvas.requestPointerLock(); if (p && p.catch) p.catch(() => {}); } catch (e) { /* absolute events then */ }
  };
  const fullScreen = (on) => {
    if (on && !document.fullscreenElement && stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
  };
  document.getElementById('fullscreen').addEventListener('click', () => fullScreen(!document.fullscreenElement));

  // The picture at the largest whole scale of device pixels that fits while that is at least 640x400
  // CSS pixels; on a smaller page (a phone) scaled to fit, as the window is on a small display.
  let scale = 1;
  const fit = () => {
    const ratio = window.devicePixelRatio || 1;
    const keyboardHeight = keyboardBox.style.display === 'flex' ? keyboardBox.offsetHeight : 0;
    const full = !!document.fullscreenElement;
    const roomW = full ? window.innerWidth : window.innerWidth - 16;
    const roomH = (full ? window.innerHeight : window.innerHeight - 40) - keyboardHeight;
    const whole = Math.floor(Math.min(roomW * ratio / W, roomH * ratio / H));
    scale = whole / ratio >= 1 ? whole / ratio : Math.min(roomW / W, roomH / H);
    canvas.style.width = W * scale + 'px';
    canvas.style.height = H * scale + 'px';
  };
  window.addEventListener('resize', fit);

  // --- Waits: a poll wakes on input; when the page is hidden its timers run once a second, so a
  // worker's timer wakes it instead (the clock is still read here, on the main thread).
  let worker = null;
  const workerWaits = new Map();
  let workerId = 0;
  try {
    worker = new Worker(URL.createObjectURL(new Blob(['onmessage = (e) => setTimeout(() => postMessage(e.data[0]), e.data[1]);'], { type: 'text/javascript' })));
    worker.onmessage = (e) => { const done = workerWaits.get(e.data); workerWaits.delete(e.data); if (done) done(); };
  } catch (e) { worker = null; }
  document.addEventListener('visibilitychange', () => { if (wake) wake(false); });
  const wait = (ms, wakeOnInput) => new Promise((resolve) => {
    let done = false, timer = 0, id = 0;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      workerWaits.delete(id);
      wake = null;
      resolve();
    };
    if (wakeOnInput && queue.length) return finish();
    wake = (input) => { if (!input || wakeOnInput) finish(); };
    timer = setTimeout(finish, ms);
    if (document.hidden && worker) { id = ++workerId; workerWaits.set(id, finish); worker.postMessage([id, ms]); }
  });

  // --- Tones: one square oscillator, switched on and off on the output clock at the moment the
  // program switched the beeper, plus a fixed lead, so each tone starts and ends on its own sample.
  let audio = null, oscillator = null, gain = null;
  const tones = [];  // for the bench: [model's ms, on, hz, context time scheduled]
  const startAudio = () => {
    try {
      audio = new (window.AudioContext || window.webkitAudioContext)({ latencyHint: 'interactive' });
      oscillator = audio.createOscillator();
      oscillator.type = 'square';
      oscillator.frequency.value = 2000;
      gain = audio.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      if (audio.state !== 'running') audio.resume().catch(() => {});
    } catch (e) { audio = null; }
  };
  const outputTime = (at) => {
    const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : {};
    let t = stamp.performanceTime ? stamp.contextTime + (at - stamp.performanceTime) / 1000 : audio.currentTime;
    t += toneLeadS;
    return Math.max(t, audio.currentTime);
  };

  // --- Storage: each record of each file, as written, in IndexedDB; then to the collection address.
  const runId = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 8);
  let db = null, seq = 0, kept = 0, sent = 0, lastWrite = Promise.resolve();
  const files = new Map();  // this run's file name -> Uint8Array chunks
  const openDb = () => new Promise((resolve) => {
    if (!window.indexedDB) return resolve(null);
    const request = indexedDB.open('digisum', 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore('runs', { keyPath: 'run' });
      request.result.createObjectStore('writes', { keyPath: ['run', 'seq'] });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
  });
  const done = (tx) => new Promise((resolve) => { tx.oncomplete = () => resolve(true); tx.onerror = tx.onabort = () => resolve(false); });
  const runRecord = { run: runId, started: new Date().toISOString(), status: null, files: [] };
  const saveRunOf = (r) => { if (!db) return Promise.resolve(); const tx = db.transaction('runs', 'readwrite'); tx.objectStore('runs').put(r); return done(tx); };
  const saveRun = () => saveRunOf(runRecord);
  const showStatus = () => {
    if (!db) statusLine.textContent = 'この端末に記録を保存できません / this browser keeps no records (IndexedDB)';
    else statusLine.textContent = config.collect ? `記録 / records ${kept}, 送信 / sent ${sent}` : `記録 / records ${kept}`;
  };
  // Called by program.js for every write of a file of the run folder: one whole record or log line.
  const recordWritten = (name, bytes) => {
    if (!files.has(name)) { files.set(name, []); runRecord.files.push(name); saveRun(); }
    files.get(name).push(bytes);
    const record = { run: runId, seq: ++seq, file: name, bytes, sent: 0 };
    if (config.collect) outbox.push(record);
    if (db) {
      // Strict: on the disk before the program goes on, as fdatasync gives the window's file.
      const tx = db.transaction('writes', 'readwrite', { durability: 'strict' });
      tx.objectStore('writes').put(record);
      lastWrite = done(tx).then((ok) => { if (ok) { kept++; showStatus(); } });
    } else { kept++; showStatus(); }
    sendNext();
  };

  // Sent one at a time, in order, to the study server named by `collect`: the run begun there
  // first (POST /api/runs with the study or link of the page's address; its id and token kept with
  // the run in IndexedDB), then each write as POST /api/runs/RUN/writes?seq=N&file=NAME with the
  // run's token, last the end with the program's status. A failure waits and tries again (also
  // when the page is opened again later); a write resent after a lost answer is acknowledged
  // again, not stored twice. One the server refuses for good (another run's, other bytes under its
  // seq) stays kept here and the queue goes on.
  const outbox = [];
  let sending = false, retryMs = 500;
  const server = () => config.collect.replace(/\/+$/, '');
  const address = new URLSearchParams(location.search);
  const runById = new Map([[runId, runRecord]]);  // run -> its record, with `server` once begun there
  const markSent = (record, how) => {
    sent++;
    showStatus();
    if (!db) return;
    const tx = db.transaction('writes', 'readwrite');
    tx.objectStore('writes').put({ ...record, sent: how });
  };
  const post = (path, body, token) => fetch(server() + path, {
    method: 'POST', body, cache: 'no-store',
    headers: { 'Content-Type': token ? 'application/octet-stream' : 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
  });
  const begun = async (r) => {
    if (r.server) return r.server;
    const of = {};
    for (const key of ['study', 'link', 'participant']) if (address.get(key)) of[key] = address.get(key);
    const answer = await post('/api/runs', JSON.stringify(of));
    if (answer.status !== 201) throw new Error(`the run was not begun: ${answer.status}`);
    r.server = await answer.json();
    await saveRunOf(r);
    return r.server;
  };
  const sendNext = async () => {
    if (sending || !outbox.length || !config.collect) return;
    sending = true;
    const item = outbox[0];
    let status = 0;
    try {
      const { run, token } = await begun(runById.get(item.run));
      const answer = 'end' in item
        ? await post(`/api/runs/${run}/end`, JSON.stringify({ status: item.end }), token)
        : await post(`/api/runs/${run}/writes?seq=${item.seq}&file=${encodeURIComponent(item.file)}`, item.bytes, token);
      status = answer.status;
    } catch (e) { status = 0; }
    sending = false;
    const settled = status >= 200 && status < 300 ? 1 : status === 409 || status === 403 || status === 400 ? 2 : 0;
    if (settled) {
      outbox.shift();
      retryMs = 500;
      if ('end' in item) { runById.get(item.run).endSent = true; saveRunOf(runById.get(item.run)); } else markSent(item, settled);
      sendNext();
    } else {
      setTimeout(sendNext, retryMs);
      retryMs = Math.min(retryMs * 2, 8000);
    }
  };
  window.addEventListener('online', () => { retryMs = 500; sendNext(); });

  const joined = (chunks) => {
    const out = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of chunks) { out.set(c, at); at += c.length; }
    return out;
  };
  const downloadLink = (name, bytes) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    a.download = name;
    a.textContent = name;
    return a;
  };
  const readAll = (store) => new Promise((resolve) => {
    if (!db) return resolve([]);
    const request = db.transaction(store).objectStore(store).getAll();
    request.onsuccess = () => resolve(request.result || []);
    request.onerror = () => resolve([]);
  });
  // Runs kept from earlier visits: each file offered, the ones cut short marked so; their unsent
  // records go out first.
  const offerEarlierRuns = async () => {
    const runs = (await readAll('runs')).filter((r) => r.run !== runId && r.files.length);
    const writes = await readAll('writes');
    writes.sort((a, b) => (a.run < b.run ? -1 : a.run > b.run ? 1 : a.seq - b.seq));
    for (const r of await readAll('runs')) if (r.run !== runId) runById.set(r.run, r);
    for (const w of writes) if (!w.sent && w.run !== runId && config.collect && runById.has(w.run)) outbox.push(w);
    // An earlier run's end goes after its writes (a run cut short has none).
    for (const r of runById.values()) if (r.run !== runId && r.status !== null && !r.endSent && config.collect) outbox.push({ run: r.run, end: r.status });
    sendNext();
    if (!runs.length) return;
    const box = document.createElement('div');
    box.id = 'earlier';
    box.append('この端末に残っている記録 / Kept in this browser:');
    const list = document.createElement('ul');
    for (const r of runs.sort((a, b) => (a.started < b.started ? 1 : -1))) {
      const item = document.createElement('li');
      item.append(`${new Date(r.started).toLocaleString()} ${r.status === null ? '(途中で終了 / cut short) ' : `(status ${r.status}) `}`);
      for (const name of r.files) {
        const bytes = joined(writes.filter((w) => w.run === r.run && w.file === name).map((w) => w.bytes));
        item.append(downloadLink(name, bytes), ' ');
      }
      const forget = document.createElement('button');
      forget.type = 'button';
      forget.textContent = '削除 / delete';
      forget.addEventListener('click', () => {
        if (!confirm('Delete this run from the browser?')) return;
        const tx = db.transaction(['runs', 'writes'], 'readwrite');
        tx.objectStore('runs').delete(r.run);
        tx.objectStore('writes').delete(IDBKeyRange.bound([r.run, 0], [r.run, Infinity]));
        item.remove();
      });
      item.append(forget);
      list.append(item);
    }
    box.append(list);
    panel.append(box);
  };

  // The end: the result file offered for download, byte for byte what the program wrote.
  const finished = async (status) => {
    running = false;
    if (document.pointerLockElement) document.exitPointerLock();
    await lastWrite;
    runRecord.status = status;
    await saveRun();
    if (config.collect) { outbox.push({ run: runId, end: status }); sendNext(); }
    keyboard(false);
    overlay.replaceChildren();
    const text = document.createElement('span');
    text.textContent = status === 0 ? 'テストは終わりました。/ The test is over.' : `終了 / Ended (status ${status})`;
    overlay.append(text);
    overlay.style.display = 'flex';
    overlay.style.cursor = 'default';
    fullScreen(false);
    const box = document.createElement('div');
    box.id = 'result';
    box.append('結果ファイル / Result files: ');
    for (const [name, chunks] of files) box.append(downloadLink(name, joined(chunks)), ' ');
    if (config.collect) box.append(` (送信 / sent ${sent} / ${kept})`);
    if (files.size) overlay.append(box);
    // What the program said on stderr matters only when it failed (a bad configuration's limit, say).
    if (status !== 0 && messages.length) { const pre = document.createElement('pre'); pre.textContent = messages.join('\n'); panel.prepend(pre); }
    document.getElementById('earlier')?.style.removeProperty('display');
    window.digisumEnded = status;
  };

  // --- What web_front.cpp calls.
  let firstFrameAt = 0;
  const keyboard = (wanted) => {
    keyboardBox.style.display = wanted && touchDevice ? 'flex' : 'none';
    fit();
  };
  window.digisumPage = {
    // The one click or key before the start question: it unlocks the sound, full screen and Pointer Lock.
    open: () => new Promise((resolve) => {
      overlay.replaceChildren();
      const text = document.createElement('span');
      text.innerHTML = 'クリックするか、キーを押して始めてください。<br><small>Click or press a key to begin.</small>';
      overlay.append(text);
      const begin = (e) => {
        if (started || (e.type === 'keydown' && keyByte(e) < 0 && e.key !== ' ')) return;
        e.preventDefault();
        e.stopPropagation();  // the key that begins is not the start question's answer
        started = true;
        startAudio();
        // The lock first: full screen uses up the click's activation in chromium, the lock does not.
        if (config.pointer_lock && e.pointerType !== 'touch' && !touchDevice) lockPointer();
        if (config.fullscreen) fullScreen(true);
        overlay.style.display = 'none';
        document.getElementById('earlier')?.style.setProperty('display', 'none');
        document.removeEventListener('keydown', begin, true);
        running = true;
        window.digisumStartedAt = e.timeStamp;
        resolve();
      };
      overlay.addEventListener('pointerdown', begin);
      document.addEventListener('keydown', begin, true);
      window.digisumReady = true;
    }),
    take: () => {
      const e = queue.shift() || null;
      if (e && e.what !== 8) takes.push(performance.now() - e.at);
      if (takes.length > 4000) takes.splice(0, 2000);
      return e;
    },
    takeLatencies: () => takes,
    wait,
    draw: (heap, x, y, w, h) => {
      context.putImageData(new ImageData(new Uint8ClampedArray(heap.buffer, heap.byteOffset, W * H * 4), W, H), 0, 0, x, y, w, h);
      if (!firstFrameAt) firstFrameAt = performance.now();
    },
    sound: (on, hz, at) => {
      if (!audio) return;
      const t = outputTime(at);
      if (on) oscillator.frequency.setValueAtTime(hz, t);
      gain.gain.setValueAtTime(on ? amplitude : 0, t);
      tones.push([at, on, hz, t]);
    },
    keyboard,
    close: () => { if (audio) gain.gain.cancelScheduledValues(0); },
    describe: () => ({ width: Math.round(W * scale), height: Math.round(H * scale), scale: scale >= 1 ? Math.round(scale * 1000) / 1000 : scale }),
    soundName: () => (audio ? `WebAudio ${audio.sampleRate} Hz` : ''),
    recordWritten,
    durable: () => lastWrite,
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
    files: () => Object.fromEntries([...files.keys()].map((name) => [name, Array.from(Module.FS.readFile('/run/' + name))])),
    keptFiles: async () => {
      const kept = {};
      for (const w of (await readAll('writes')).sort((a, b) => (a.run < b.run ? -1 : a.run > b.run ? 1 : a.seq - b.seq)))
        (kept[w.run + '/' + w.file] ||= []).push(...w.bytes);
      return kept;
    },
    stats: () => ({ firstFrameAt, startedAt: window.digisumStartedAt, tones, toneLeadS, audioTimes: audio && audio.getOutputTimestamp ? audio.getOutputTimestamp() : null, baseLatency: audio ? audio.baseLatency : null, outputLatency: audio ? audio.outputLatency : null }),
  };

  // --- Start: the page's configuration, then the program.
  const messages = [];
  window.addEventListener('beforeunload', (e) => { if (running) { e.preventDefault(); e.returnValue = ''; } });
  (async () => {
    try {
      const answer = await fetch('config.json', { cache: 'no-store' });
      if (answer.ok) Object.assign(config, await answer.json());
    } catch (e) { /* the defaults */ }
    db = await openDb();
    await saveRun();
    await offerEarlierRuns();  // their unsent records go out before this run's
    showStatus();
    fit();
    window.Module = {
      arguments: config.row_limit ? [String(config.row_limit)] : [],
      print: (text) => console.log(text),
      printErr: (text) => { messages.push(text); console.warn(text); },
      onExit: (status) => finished(status),
    };
    const script = document.createElement('script');
    script.src = 'digisum.js';
    document.body.append(script);
  })();
})();
