// The Windows forms of the platform calls. Files are opened through CreateFile, for what the C
// runtime's open cannot say (a new file that replaces nothing, sharing that lets another run move
// an open result file aside), then handed to the C runtime as descriptors, always in binary mode:
// the result file's CR LF are its own, never a translation.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {
void (*stop_handler)(platform_stop) = nullptr;

// changed: Ctrl+C, Ctrl+Break, the console closed, a log off and a shut down stop the run as signals do.
// The console's events arrive on a thread of their own. Ctrl+C and Ctrl+Break are handled here:
// the run takes the stop at its next poll or delay, as it takes a signal. A closed console, a log
// off or a shut down end the process once the handler returns, so the handler waits for the run to
// end itself (exit ends this thread too); the system allows it some seconds, and the run polls at
// least ten times a second.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: stop_handler(platform_stop::interrupt); return TRUE;
    case CTRL_CLOSE_EVENT: stop_handler(platform_stop::hang_up); break;
    default: stop_handler(platform_stop::terminate); break;
  }
  Sleep(INFINITE);
  return TRUE;
}

// The errno of a failed Windows call, for the messages that strerror gives.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return EINVAL;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOSYS;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EACCES;  // access denied, sharing and lock violations, a file being deleted
  }
}

int failed(DWORD error = GetLastError()) {
  errno = errno_of(error);
  return -1;
}

bool not_there(DWORD error = GetLastError()) {
  failed(error);
  return false;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The handle as a C runtime descriptor in binary mode; -1 and errno when it is none.
int descriptor_of(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) return failed();
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// changed: a result file's name that is a device's is refused (its records would go to the device).
// The names Windows keeps for its devices in every folder, whatever ending follows (COM1.exp is
// the serial port), whether the device is there or not.
bool device_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  std::size_t stem = std::strcspn(name, ".");
  while (stem > 0 && name[stem - 1] == ' ') --stem;
  char upper[5] = {};
  if (stem < 3 || stem > 4) return false;
  for (std::size_t i = 0; i < stem; ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  if (stem == 3)
    return !std::strcmp(upper, "CON") || !std::strcmp(upper, "PRN") || !std::strcmp(upper, "AUX") ||
           !std::strcmp(upper, "NUL");
  return (!std::strncmp(upper, "COM", 3) || !std::strncmp(upper, "LPT", 3)) && upper[3] >= '0' && upper[3] <= '9';
}

// What lstat gives: the name itself, not what a link there names. A device's name is there, and
// no file.
bool look_at(const char* path, platform_entry* out) {
  if (device_name(path)) {
    *out = platform_entry{false, 1, {0, 0}};
    return true;
  }
  HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return not_there();
  BY_HANDLE_FILE_INFORMATION info{};
  bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  bool got = disk && GetFileInformationByHandle(handle, &info);
  DWORD error = GetLastError();
  CloseHandle(handle);
  if (disk && !got) return not_there(error);
  bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  out->file_or_link = disk && (link || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
  out->links = disk ? info.nNumberOfLinks : 1;
  out->id[0] = info.dwVolumeSerialNumber;
  out->id[1] = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}
}  // namespace

void platform_catch_stops(void (*on_stop)(platform_stop why)) {
  stop_handler = on_stop;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

const char* platform_stop_name(platform_stop why) {
  return why == platform_stop::hang_up ? "console closed" : why == platform_stop::terminate ? "shutdown" : "Ctrl+C";
}

void platform_ignore_file_size_signal() {}  // there is no such signal: a write that cannot grow the file fails

// MoveFileEx without MOVEFILE_REPLACE_EXISTING: atomic, and refused when the name is taken.
int platform_rename_no_replace(const char* from, const char* to) { return MoveFileExA(from, to, 0) ? 0 : failed(); }

// Pipes and the console cannot be flushed to a disk; they count as synced, as on POSIX.
bool platform_sync(int fd) {
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  if (FlushFileBuffers(handle)) return true;
  failed();
  return false;
}

// The C runtime drops a stream's buffer when its write fails, so nothing of it is written later.
void platform_discard_buffered(std::FILE*) {}

std::tm platform_local_time(std::time_t when) {
  std::tm out = {};
  localtime_s(&out, &when);
  return out;
}

std::tm platform_utc_time(std::time_t when) {
  std::tm out = {};
  gmtime_s(&out, &when);
  return out;
}

std::time_t platform_from_utc(std::tm when) { return _mkgmtime(&when); }

long platform_utc_offset(std::time_t when) {
  std::tm local = platform_local_time(when);
  return static_cast<long>(_mkgmtime(&local) - when);
}

// CREATE_NEW fails on any name that is there, a link included, so nothing is replaced or followed.
// A device's name (NUL, CON, COM1, with any ending) names no file: refused, as a folder would be.
int platform_create_new(const char* path) {
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    errno = EEXIST;
    return -1;
  }
  return descriptor_of(handle, _O_WRONLY);
}

const char* platform_error_text(int error) {
  if (error == platform_not_regular) return "it is not a regular file (a device or a pipe)";
  if (error == platform_too_large) return "it is larger than any such file";
  if (error == platform_a_link) return "it is a symbolic link, which is never written through";
  return std::strerror(error);
}

namespace {
// The handle as a descriptor when it holds a regular file of at most `largest` bytes (any size for
// -1); else closed, -1 and errno.
int only_regular(HANDLE handle, std::int64_t largest, int flags) {
  if (handle == INVALID_HANDLE_VALUE) return failed();
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  int error = 0;
  if (GetFileType(handle) != FILE_TYPE_DISK)
    error = platform_not_regular;
  else if (!GetFileInformationByHandle(handle, &info) || !GetFileSizeEx(handle, &size))
    error = errno_of(GetLastError());
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    error = EISDIR;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    error = platform_a_link;  // opened as itself: never written through
  else if (largest >= 0 && size.QuadPart > largest)
    error = platform_too_large;
  if (error == 0) return descriptor_of(handle, flags);
  CloseHandle(handle);
  errno = error;
  return -1;
}

int refuse_device() {
  errno = platform_not_regular;
  return -1;
}
}  // namespace

// Links are followed for reading; a folder opens (FILE_FLAG_BACKUP_SEMANTICS), so that it can be
// told from a file that is missing.
int platform_open_own(const char* path, std::int64_t largest) {
  if (device_name(path)) return refuse_device();
  return only_regular(CreateFileA(path, GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                      largest, _O_RDONLY);
}

const char* platform_map_whole(int fd, std::size_t* size) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  LARGE_INTEGER length{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &length)) {
    failed();
    return nullptr;
  }
  *size = static_cast<std::size_t>(length.QuadPart);
  if (*size == 0) return "";
  HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    failed();
    return nullptr;
  }
  const void* whole = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (!whole) failed();
  CloseHandle(mapping);  // the view keeps the mapping
  return static_cast<const char*>(whole);
}

void platform_unmap_whole(const char* bytes, std::size_t size) {
  if (size > 0) UnmapViewOfFile(bytes);
}

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end as one, so runs sharing the
// log never mix lines. FILE_READ_DATA for its last byte; a link is opened as itself, and refused.
int platform_open_append(const char* path) {
  if (device_name(path)) return refuse_device();
  return only_regular(CreateFileA(path, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES, share_all, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                      -1, _O_RDWR | _O_APPEND);
}

bool platform_ends_in_line_end(int fd) {
  HANDLE handle = handle_of(fd);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart == 0) return true;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
  char last = 0;
  DWORD got = 0;
  return !ReadFile(handle, &last, 1, &got, &at) || got != 1 || last == '\n';
}

int platform_write(int fd, const void* bytes, std::size_t size) {
  return _write(fd, bytes, static_cast<unsigned>(size));
}

int platform_truncate(int fd, std::int64_t size) {
  const errno_t error = _chsize_s(fd, size);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int platform_read_at(int fd, std::int64_t at, void* bytes, std::size_t size) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD got = 0;
  if (ReadFile(handle_of(fd), bytes, static_cast<DWORD>(size), &got, &where)) return static_cast<int>(got);
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : failed();
}

bool platform_try_lock(int fd) {
  OVERLAPPED whole{};
  return LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
}

int platform_remove(const char* path) { return DeleteFileA(path) ? 0 : failed(); }

std::vector<std::string> platform_names_in(const char* folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE listing = FindFirstFileA((std::string(folder) + "\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(listing, &found));
  FindClose(listing);
  return names;
}

int platform_descriptor_named(const char*) { return -1; }  // Windows names no descriptor

bool platform_is_regular(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return !device_name(path) && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool platform_may_write(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

std::string platform_temporary_name(const char* target) {
  static unsigned count = 0;
  const std::string path = target;
  const std::size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return folder + "." + path.substr(folder.size()) + "." + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++count) + "-" + std::to_string(GetTickCount64());
}

// Shared with delete, so that a stop can remove it while it is open. A file's rights come from its
// folder.
int platform_create_temporary(const char* name, const char*) {
  return descriptor_of(CreateFileA(name, GENERIC_WRITE, share_all, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                       _O_WRONLY);
}

void platform_exit_at_once(int status) { _exit(status); }

// A removed file that is still open waits for its last handle with its delete pending.
bool platform_was_removed(int fd) {
  FILE_STANDARD_INFO info;
  return GetFileInformationByHandleEx(handle_of(fd), FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

int platform_replace(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : failed();
}

int platform_link(const char* from, const char* to) { return CreateHardLinkA(to, from, nullptr) ? 0 : failed(); }

bool platform_look_at(const char* path, platform_entry* out) { return look_at(path, out); }

std::string platform_absolute_path(const char* path) {
  char full[MAX_PATH * 4];
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full, length) : std::string(path);
}

std::string platform_program_folder() {
  char path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return ".";
  std::string out(path, length);
  std::size_t slash = out.find_last_of("\\/");
  return slash == std::string::npos ? "." : out.substr(0, slash);
}

// The characters Windows refuses in a name, besides the folder separators and the drive's colon.
const char* platform_name_stops() { return "/\\:<>\"|?*"; }

std::int64_t platform_wall_ms() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>((ticks - 116444736000000000ULL) / 10000);  // 100 ns since 1601
}

long platform_process_id() { return static_cast<long>(GetCurrentProcessId()); }

// The report's CR LF are its own: text mode would make them CR CR LF.
void platform_binary_streams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// A standard descriptor without a handle (a program started without a console) is held by NUL, so
// that no file opened later takes its number.
void platform_prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    int held = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (held >= 0 && held != fd) {
      _dup2(held, fd);
      _close(held);
    }
  }
}

// A console made for this process alone lists only it.
bool platform_own_console() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

namespace {
bool same_folder(const wchar_t* folder, UINT(WINAPI* known)(LPWSTR, UINT)) {
  wchar_t path[MAX_PATH];
  UINT length = known(path, MAX_PATH);
  return length > 0 && length < MAX_PATH && CompareStringOrdinal(folder, -1, path, -1, TRUE) == CSTR_EQUAL;
}
}  // namespace

// changed: a console run works in the current folder unless it is the system's own or cannot be written.
const char* platform_current_folder_unfit() {
  wchar_t here[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, here);
  if (length == 0 || length >= MAX_PATH) return "cannot be written";
  if (same_folder(here, GetSystemDirectoryW) || same_folder(here, GetSystemWow64DirectoryW) ||
      same_folder(here, GetWindowsDirectoryW))
    return "is the system's own";
  // A new file, deleted as it closes: what the folder's rights allow, which its attributes do not say.
  wchar_t probe[64];
  std::swprintf(probe, 64, L"digisum-%lu.tmp", GetCurrentProcessId());
  HANDLE file = CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "cannot be written";
  CloseHandle(file);
  return nullptr;
}

void platform_wait_for_enter() {
  std::fputs("Press Enter to close this window.\n", stderr);
  HANDLE input =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  FlushConsoleInputBuffer(input);
  char line[64];
  DWORD got = 0;
  ReadConsoleA(input, line, sizeof line, &got, nullptr);
  CloseHandle(input);
}

namespace {
HWND console_aside = nullptr;
}

// changed: a console of its own is minimised while the test's window shows, so it stands not on the
// subject's screen, and comes back at the end.
void platform_console_aside(bool aside) {
  if (aside) {
    console_aside = GetConsoleWindow();
    if (console_aside) ShowWindow(console_aside, SW_MINIMIZE);
  } else if (console_aside) {
    ShowWindow(console_aside, SW_RESTORE);
    SetForegroundWindow(console_aside);
    console_aside = nullptr;
  }
}

bool platform_add_font(const char* path) { return AddFontResourceExA(path, FR_PRIVATE, nullptr) > 0; }

void platform_show_folder(const char* path) { ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL); }

// The console shows the status line's escapes (carriage return, erase to the line's end) once it is
// asked to; a console that cannot (before Windows 10) gets no status line.
int platform_open_terminal() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) return -1;
  if (!SetConsoleMode(error, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return -1;
  int fd = _dup(_fileno(stderr));
  if (fd >= 0) _setmode(fd, _O_BINARY);
  return fd;
}

int platform_terminal_columns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle_of(fd), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}
