// The POSIX forms of the platform calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// goes on rather than fail. The stops are unblocked once caught: one that a parent held back until
// then (or that came while it was blocked) is taken now, by the handler.
void platform_catch_stops(void (*on_stop)(platform_stop why)) {
  stop_handler = on_stop;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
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

namespace {
// The descriptor when it holds a regular file, made blocking again; else closed, -1 and errno.
int only_regular(int fd, std::int64_t largest) {
  if (fd < 0) return -1;
  struct stat status;
  int error = 0;
  if (fstat(fd, &status) != 0)
    error = errno;
  else if (S_ISDIR(status.st_mode))
    error = EISDIR;
  else if (!S_ISREG(status.st_mode))
    error = platform_not_regular;
  else if (largest >= 0 && status.st_size > largest)
    error = platform_too_large;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  close(fd);
  errno = error;
  return -1;
}
}  // namespace

const char* platform_error_text(int error) {
  if (error == platform_not_regular) return "it is not a regular file (a FIFO, a device or a socket)";
  if (error == platform_too_large) return "it is larger than any such file";
  if (error == platform_a_link) return "it is a symbolic link, which is never written through";
  return std::strerror(error);
}

// O_NONBLOCK: a FIFO opens at once (for writing it fails with ENXIO when nobody reads it), a
// device's open does not wait for it; the descriptor is refused before anything reads or writes.
int platform_open_own(const char* path, std::int64_t largest) {
  return only_regular(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), largest);
}

const char* platform_map_whole(int fd, std::size_t* size) {
  struct stat status;
  if (fstat(fd, &status) != 0) return nullptr;
  *size = static_cast<std::size_t>(status.st_size);
  if (*size == 0) return "";
  void* whole = mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd, 0);
  return whole == MAP_FAILED ? nullptr : static_cast<const char*>(whole);
}

void platform_unmap_whole(const char* bytes, std::size_t size) {
  if (size > 0) munmap(const_cast<char*>(bytes), size);
}

// changed: the log is never written through a link, nor into a FIFO or a device.
// Read as well as written, so that its last byte can be looked at. A FIFO with no reader (ENXIO)
// is no regular file either; O_NOFOLLOW's ELOOP is the name being a link.
int platform_open_append(const char* path) {
  int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0 && errno == ENXIO) errno = platform_not_regular;
  if (fd < 0 && errno == ELOOP) errno = platform_a_link;
  return only_regular(fd, -1);
}

bool platform_ends_in_line_end(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0 || status.st_size == 0) return true;
  char last = 0;
  return pread(fd, &last, 1, status.st_size - 1) != 1 || last == '\n';
}

int platform_write(int fd, const void* bytes, std::size_t size) {
  ssize_t written;
  do written = write(fd, bytes, size);
  while (written < 0 && errno == EINTR);
  return static_cast<int>(written);
}

int platform_truncate(int fd, std::int64_t size) { return ftruncate(fd, static_cast<off_t>(size)); }

int platform_read_at(int fd, std::int64_t at, void* bytes, std::size_t size) {
  ssize_t got;
  do got = pread(fd, bytes, size, static_cast<off_t>(at));
  while (got < 0 && errno == EINTR);
  return static_cast<int>(got);
}

// flock: held by the open file, so that another process (or another open of the name) is kept out.
bool platform_try_lock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }
int platform_remove(const char* path) { return unlink(path); }

std::vector<std::string> platform_names_in(const char* folder) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder)) {
    while (dirent* entry = readdir(listing)) names.push_back(entry->d_name);
    closedir(listing);
  }
  return names;
}

// The names Linux gives the open descriptors.
int platform_descriptor_named(const char* path) {
  if (!std::strcmp(path, "/dev/stdin")) return 0;
  if (!std::strcmp(path, "/dev/stdout")) return 1;
  if (!std::strcmp(path, "/dev/stderr")) return 2;
  for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t length = std::strlen(folder);
    if (std::strncmp(path, folder, length) != 0 || !path[length]) continue;
    char* end = nullptr;
    const long n = std::strtol(path + length, &end, 10);
    if (*end == '\0' && path[length] >= '0' && path[length] <= '9' && n < 1 << 20) return static_cast<int>(n);
  }
  return -1;
}

bool platform_is_regular(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool platform_may_write(const char* path) { return access(path, W_OK) == 0; }

std::string platform_temporary_name(const char* target) {
  static unsigned count = 0;
  const std::string path = target;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return folder + "." + path.substr(folder.size()) + "." + std::to_string(getpid()) + "-" + std::to_string(++count) +
         "-" + std::to_string(now.tv_nsec);
}

// The mode of the file it replaces, or the mode a new file gets from the umask.
int platform_create_temporary(const char* name, const char* target) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat status;
  mode_t mode;
  if (stat(target, &status) == 0) {
    mode = status.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  return fd;
}

void platform_exit_at_once(int status) { _exit(status); }

bool platform_was_removed(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_nlink == 0;
}

int platform_replace(const char* from, const char* to) { return std::rename(from, to); }
int platform_link(const char* from, const char* to) { return link(from, to); }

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

// changed: closed standard descriptors are held by /dev/null, and SIGPIPE is ignored.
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
