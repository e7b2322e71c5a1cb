// Preloaded into digisum to stand for a slow or busy disk: fdatasync and fsync of a regular file
// take 300 ms before the real call. Each such sync adds "PATH SIZE" (the file's size as synced) to
// the file SLOW_SYNC_LOG names, so a test can tell which records were made durable, and when. With
// SLOW_SYNC_FAIL=N, the Nth sync of a result file (*.exp) fails with EIO, as a failing disk's does.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
int slowed(int fd, const char* name) {
  using sync_call = int (*)(int);
  auto real = reinterpret_cast<sync_call>(dlsym(RTLD_NEXT, name));
  struct stat about;
  if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) return real(fd);
  usleep(300000);
  char path[4096];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  path[n < 0 ? 0 : n] = '\0';
  std::string file_name = path;
  static int result_syncs = 0;
  const char* fail_at = std::getenv("SLOW_SYNC_FAIL");
  if (file_name.size() > 4 && file_name.compare(file_name.size() - 4, 4, ".exp") == 0 && fail_at &&
      ++result_syncs == std::atoi(fail_at)) {
    errno = EIO;
    return -1;
  }
  int result = real(fd);
  int error = errno;
  if (const char* log = std::getenv("SLOW_SYNC_LOG")) {
    if (std::FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "%s %lld\n", path, static_cast<long long>(about.st_size));
      std::fclose(file);
    }
  }
  errno = error;
  return result;
}
}  // namespace

extern "C" int fdatasync(int fd) { return slowed(fd, "fdatasync"); }
extern "C" int fsync(int fd) { return slowed(fd, "fsync"); }
