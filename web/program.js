// Put into the program before its own code (--pre-js of both links): what the browser's build needs
// of the page or of node before main runs. preRun's callbacks run last first.

// changed: names become text one way. File names reach the browser's file systems (and node's) as
// JavaScript strings. A name's bytes that are valid UTF-8 are taken as those characters; every byte
// that is not part of valid UTF-8 becomes "%" and its two upper-case hex digits, so that no two such
// names meet in one file (emscripten's own decoding would read past such a byte or make it U+FFFD).
function pathText(ptr) {
  var end = ptr;
  while (HEAPU8[end]) ++end;
  var bytes = HEAPU8.subarray(ptr, end), out = '', i = 0;
  var hex = function (b) { return '%' + (b < 16 ? '0' : '') + b.toString(16).toUpperCase(); };
  while (i < bytes.length) {
    var b = bytes[i], need = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    var ok = need >= 0 && i + need < bytes.length;
    for (var k = 1; ok && k <= need; ++k) ok = (bytes[i + k] & 0xC0) == 0x80;
    if (ok && need == 2) ok = !(b == 0xE0 && bytes[i + 1] < 0xA0) && !(b == 0xED && bytes[i + 1] >= 0xA0);
    if (ok && need == 3) ok = !(b == 0xF0 && bytes[i + 1] < 0x90) && !(b == 0xF4 && bytes[i + 1] >= 0x90);
    if (!ok) {
      out += hex(b);
      ++i;
      continue;
    }
    out += UTF8ArrayToString(bytes, i, need + 1);
    i += need + 1;
  }
  return out;
}

Module.preRun = (Module.preRun || []).concat([function () {
  SYSCALLS.getStr = pathText;
  if (typeof process == 'object' && typeof document == 'undefined') {
    // Under node the program sees the process's environment, as a native one does (DIGISUM_DATA,
    // DIGISUM_FONT); emscripten would give it only a few made-up variables.
    Object.assign(ENV, process.env);
    return;
  }
  // changed: the browser keeps every record as written. In the page the run's folder is /run, where
  // DIGISUM.NUM and panels.ptn are preloaded (or a study's own are put). Every write to a file there (the result file's records,
  // which result_put flushes one by one, and the session log's lines, one write each) is handed to
  // the page as it happens, so the page keeps it in IndexedDB and sends it on; the mirror sits at the
  // file layer and the program writes its files as it always does.
  FS.mkdirTree('/run');  // before the preloaded files come
  FS.chdir('/run');
  // The page's random id names the run in the session log, as in its kept runs and the collection.
  ENV.DIGISUM_RUN = digisumPage.runId;
  // A study link's run: its link, participant and browser, for the session log's start line.
  Object.assign(ENV, digisumPage.environment());
  var mirroring = false;  // from main on: the preloaded files are written into /run before it
  addOnPreMain(function () {
    // changed: a study's own DIGISUM.NUM and panels.ptn, served beside the site, over the shipped ones.
    digisumPage.studyFiles().forEach(function (file) { FS.writeFile('/run/' + file[0], file[1]); });
    mirroring = true;
  });
  var write = FS.write;
  FS.write = function (stream, buffer, offset, length, position, canOwn) {
    var written = write.apply(this, arguments);
    if (mirroring && written > 0 && stream.path && stream.path.indexOf('/run/') === 0 && typeof digisumPage != 'undefined')
      digisumPage.recordWritten(stream.path.slice(5), new Uint8Array(buffer.subarray(offset, offset + written)));
    return written;
  };
}]);
