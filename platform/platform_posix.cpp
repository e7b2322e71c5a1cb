// The POSIX forms of the platform calls.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(__linux__) || defined(__EMSCRIPTEN__)
#include <stdio_ext.h>
#endif

#include "platform/platform.h"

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

const char* platform_stop_name(platform_stop why) {
  return why == platform_stop::hang_up ? "SIGHUP" : why == platform_stop::terminate ? "SIGTERM" : "SIGINT";
}

void platform_binary_streams() {}

void platform_ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

int platform_rename_no_replace(const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined(__EMSCRIPTEN__)
  // The browser's C library has neither renameat2 nor link (its link fails with EMLINK): a look
  // first, then the rename. Not atomic, but a page runs one program in its own folder.
  if (access(to, F_OK) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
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

int platform_create_new(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

int platform_open_append(const char* path) {
  return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
}

int platform_open_read(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

bool platform_is_folder(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

bool platform_was_removed(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_nlink == 0;
}

int platform_replace(const char* from, const char* to) { return std::rename(from, to); }
int platform_link(const char* from, const char* to) { return link(from, to); }
int platform_set_mode(int fd, unsigned mode) { return fchmod(fd, static_cast<mode_t>(mode)); }

bool platform_look_at(const char* path, platform_entry* out) {
  struct stat status;
  if (lstat(path, &status) != 0) return false;
  out->file_or_link = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
  out->links = static_cast<unsigned long>(status.st_nlink);
  out->id[0] = static_cast<std::uint64_t>(status.st_dev);
  out->id[1] = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

std::string platform_absolute_path(const char* path) {
  if (char* resolved = realpath(path, nullptr)) {
    std::string out = resolved;
    std::free(resolved);
    return out;
  }
  if (path[0] == '/') return path;
  char* folder = getcwd(nullptr, 0);
  std::string out = folder ? std::string(folder) + "/" + path : path;
  std::free(folder);
  return out;
}

std::string platform_program_folder() {
  char* resolved = realpath("/proc/self/exe", nullptr);
  std::string out = resolved ? resolved : "";
  std::free(resolved);
  std::size_t slash = out.rfind('/');
  return slash == std::string::npos ? "." : out.substr(0, slash);
}

const char* platform_name_stops() { return "/\\:"; }

std::int64_t platform_wall_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

long platform_process_id() { return static_cast<long>(getpid()); }

// A closed standard descriptor would be handed to the next file opened: the result file, or the X
// connection, would then take the messages meant for stderr. A stderr pipe whose reader has gone
// makes a message lost, not the run: SIGPIPE is ignored and the failed write is left at that.
void platform_prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

bool platform_own_console() { return false; }
const char* platform_current_folder_unfit() { return access(".", W_OK) == 0 ? nullptr : "cannot be written"; }
void platform_wait_for_enter() {}
void platform_console_aside(bool) {}
bool platform_add_font(const char*) { return false; }  // fontconfig finds the system's fonts
void platform_show_folder(const char*) {}

// The terminal opened anew without blocking: one held by flow control (Ctrl+S) loses an update
// instead of stopping the run.
int platform_open_terminal() {
  if (!isatty(STDERR_FILENO)) return -1;
  const char* name = ttyname(STDERR_FILENO);
  return name ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
}

int platform_terminal_columns(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}
