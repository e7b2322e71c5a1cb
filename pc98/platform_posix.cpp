// The POSIX forms of the platform calls.
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>

#if defined(__linux__) || defined(__EMSCRIPTEN__)
#include <stdio_ext.h>
#endif

#include "pc98/platform.h"

namespace {
void (*stop_handler)(platform_stop) = nullptr;

void on_signal(int signal) {
  stop_handler(signal == SIGHUP    ? platform_stop::hang_up
               : signal == SIGTERM ? platform_stop::terminate
                                   : platform_stop::interrupt);
}
}  // namespace

// SA_RESTART: a system call that the signal interrupts (a write of the result file, of a message)
// goes on rather than fail.
void platform_catch_stops(void (*on_stop)(platform_stop why)) {
  stop_handler = on_stop;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void platform_ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

int platform_rename_no_replace(const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  (void)from;
  (void)to;
  errno = ENOSYS;  // the caller links and unlinks instead
  return -1;
#endif
}

bool platform_sync(int fd) {
  int result;
  do result = fdatasync(fd);
  while (result != 0 && errno == EINTR);
  return result == 0 || errno == EINVAL;  // EINVAL: a file that cannot be synced, such as a pipe
}

void platform_discard_buffered(std::FILE* file) {
#if defined(__linux__) || defined(__EMSCRIPTEN__)
  __fpurge(file);
#else
  fpurge(file);
#endif
}

std::tm platform_local_time(std::time_t when) {
  std::tm out = {};
  localtime_r(&when, &out);
  return out;
}

std::tm platform_utc_time(std::time_t when) {
  std::tm out = {};
  gmtime_r(&when, &out);
  return out;
}

std::time_t platform_from_utc(std::tm when) { return timegm(&when); }

long platform_utc_offset(std::time_t when) { return platform_local_time(when).tm_gmtoff; }
