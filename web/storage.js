// changed: the browser keeps every record as written. Inside the program (--pre-js): the run's folder is /run, where DIGISUM.NUM and panels.ptn are
// preloaded. Every write to a file there (the result file's records, which result_write flushes one
// by one, and the session log's lines, one write each) is handed to the page as it happens, so the
// page keeps it in IndexedDB and sends it on; the mirror sits at the file layer and the program
// writes its files as it always does.
Module.preRun = (Module.preRun || []).concat([function () {
  FS.mkdirTree('/run');  // before the preloaded files come (preRun's callbacks run last first)
  FS.chdir('/run');
  var mirroring = false;  // from main on: the preloaded files are written into /run before it
  addOnPreMain(function () { mirroring = true; });
  var write = FS.write;
  FS.write = function (stream, buffer, offset, length, position, canOwn) {
    var written = write.apply(this, arguments);
    if (mirroring && written > 0 && stream.path && stream.path.indexOf('/run/') === 0 && typeof digisumPage != 'undefined')
      digisumPage.recordWritten(stream.path.slice(5), new Uint8Array(buffer.subarray(offset, offset + written)));
    return written;
  };
}]);
