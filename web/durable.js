// changed: fdatasync in the page (--js-library): the program waits, as it does for the disk, until IndexedDB
// has committed what was written, so an answer is kept before the program goes on past its sync
// (after its click sound, as rows.cpp syncs it), and a run's end finds every record kept.
mergeInto(LibraryManager.library, {
  __syscall_fdatasync__deps: ['$SYSCALLS', '$Asyncify'],
  __syscall_fdatasync: function (fd) {
    try {
      SYSCALLS.getStreamFromFD(fd);
    } catch (e) {
      if (!(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
    return Asyncify.handleAsync(function () {
      return digisumPage.durable().then(function () { return 0; });
    });
  },
});
