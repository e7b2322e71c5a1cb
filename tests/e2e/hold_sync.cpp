// Preloaded into digisum: a sync of a result file (*.exp) waits while the file that HOLD_SYNC names
// is there, so that a test holds a run at its next record for as long as it needs (the script
// front's virtual time does not move meanwhile) and lets it go on by removing the file. With
// HOLD_SYNC_FAIL=N, the Nth sync of a result file fails with EIO, as a failing disk's does.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {
int held(int fd, const char* name) {
  using sync_call = int (*)(int);
  auto real = reinterpret_cast<sync_call>(dlsym(RTLD_NEXT, name));
  char path[4096];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  std::string file_name(path, n < 0 ? 0 : n);
  if (file_name.size() <= 4 || file_name.compare(file_name.size() - 4, 4, ".exp") != 0) return real(fd);
  if (const char* hold = std::getenv("HOLD_SYNC"))
    while (access(hold, F_OK) == 0) usleep(5000);
  static int result_syncs = 0;
  const char* fail_at = std::getenv("HOLD_SYNC_FAIL");
  if (fail_at && ++result_syncs == std::atoi(fail_at)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
}  // namespace

extern "C" int fdatasync(int fd) { return held(fd, "fdatasync"); }
extern "C" int fsync(int fd) { return held(fd, "fsync"); }
