// The few calls that differ between the systems the programs run on; each has a POSIX form
// (platform_posix.cpp: Linux, and the browser's C library) and a Windows form beside it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

enum class platform_stop { interrupt, terminate, hang_up };

void platform_catch_stops(void (*on_stop)(platform_stop why));  // SIGINT, SIGTERM, SIGHUP; may only set a flag
                                                                // (or remove files and exit at once)
const char* platform_stop_name(platform_stop why);              // "SIGINT"...; Windows: "Ctrl+C", "console closed"
void platform_binary_streams();           // stdout and stderr pass bytes as written (Windows' text mode adds CRs)
void platform_ignore_file_size_signal();  // a file too big fails its write, not the process
int platform_rename_no_replace(const char* from, const char* to);  // 0, or -1 and errno: EEXIST, ENOENT, ENOSYS...
bool platform_sync(int fd);                                        // data on disk; true for what cannot be synced
void platform_discard_buffered(std::FILE* file);                   // what stdio holds unwritten is dropped
std::tm platform_local_time(std::time_t when);                     // broken down in the local zone
std::tm platform_utc_time(std::time_t when);                       // broken down as UTC
std::time_t platform_from_utc(std::tm when);                       // a UTC date and time as seconds
long platform_utc_offset(std::time_t when);                        // seconds east of UTC in the local zone then

// Files, by descriptor, never inherited by a child; -1 and errno on failure.
int platform_create_new(const char* path);  // a new file, never replacing nor following anything there
int platform_write(int fd, const void* bytes, std::size_t size);  // as much as one write takes; -1 and errno
int platform_truncate(int fd, std::int64_t size);                 // cut to size; 0, or -1 and errno
std::vector<std::string> platform_names_in(const char* folder);   // its entries' names; empty when it cannot be read
int platform_remove(const char* path);  // the name taken away (never a folder); 0, or -1 and errno; signal-safe
// Bytes read from `at` (0 at the end), or -1 and errno.
int platform_read_at(int fd, std::int64_t at, void* bytes, std::size_t size);
// The file held for this descriptor alone, without waiting; false when another process holds it.
bool platform_try_lock(int fd);

// The program's own files (its data, the font, the script, a log), opened so that neither the open
// nor a read can block on a FIFO or a device; -1 and errno when the name holds no regular file:
// EISDIR a folder, platform_not_regular anything else, platform_too_large a file over `largest`.
constexpr int platform_not_regular = 10001;  // errno values of the platform's own
constexpr int platform_too_large = 10002;
constexpr int platform_a_link = 10003;
const char* platform_error_text(int error);  // strerror, and words for the platform's own values
int platform_open_own(const char* path, std::int64_t largest);
// The whole of an open regular file mapped read-only (the descriptor may be closed), its pages read
// as they are first touched: nullptr and errno on failure. Let go with platform_unmap_whole.
const char* platform_map_whole(int fd, std::size_t* size);
void platform_unmap_whole(const char* bytes, std::size_t size);
// For appending whole lines, created when missing, never through a symbolic link (platform_a_link);
// a name that holds something other than a regular file is refused (platform_not_regular) at once.
int platform_open_append(const char* path);
bool platform_ends_in_line_end(int fd);  // the file is empty or its last byte is a line feed

// The outputs of sumchart.
int platform_descriptor_named(const char* path);  // N for /dev/fd/N, /dev/stdout...; else -1
bool platform_is_regular(const char* path);       // a regular file is there, links followed
bool platform_may_write(const char* path);        // the user may write the file there
// A temporary file in the folder of `target`: a name that no file is likely to have, then the file
// made new under it (nothing replaced or followed; EEXIST when the name is taken) with the
// permissions that `target` has (a new file's when there is none); -1 and errno on failure.
std::string platform_temporary_name(const char* target);
int platform_create_temporary(const char* name, const char* target);
[[noreturn]] void platform_exit_at_once(int status);     // no handlers, no buffers flushed; signal-safe
bool platform_was_removed(int fd);                       // the open file has no name left (removed, or its folder)
int platform_replace(const char* from, const char* to);  // rename over whatever `to` names; 0, or -1 and errno
int platform_link(const char* from, const char* to);     // a second name of the file; 0, or -1 and errno

// What lstat tells of a name: not followed when it is a symbolic link.
struct platform_entry {
  bool file_or_link;    // a regular file or a symbolic link
  unsigned long links;  // its hard links
  std::uint64_t id[2];  // device and file number: equal for names of one file
};
bool platform_look_at(const char* path, platform_entry* out);  // false and errno when nothing is there

std::string platform_absolute_path(const char* path);  // with links resolved where it exists; as given when absolute
std::string platform_program_folder();                 // the folder the running program's file is in
const char* platform_name_stops();  // the bytes a result file name cannot hold (Windows has more than "/\\:")
std::int64_t platform_wall_ms();    // milliseconds since 1970
long platform_process_id();

// The process's start: closed standard descriptors held by the null device, a dead pipe a failed write.
void platform_prepare_process();
// Windows: true when the program has a console of its own, opened for it (a double click, a shortcut),
// not the prompt it was typed at; elsewhere false.
bool platform_own_console();
// Why the current folder should not take the run's files: it is the system's own (where Windows
// starts a program run as administrator), or it cannot be written; nullptr when it can take them.
// The test of writing leaves nothing behind.
const char* platform_current_folder_unfit();
void platform_wait_for_enter();  // the console stays until Enter, so a last message can be read
// Windows: the console minimised (true) while the test's window is shown, and back (false) after;
// the second call does nothing unless the first minimised it. Elsewhere nothing.
void platform_console_aside(bool aside);
bool platform_add_font(const char* path);     // Windows: a font file this process alone may draw with; false elsewhere
void platform_show_folder(const char* path);  // Windows: the folder opened in Explorer; elsewhere nothing

// The operator's terminal, when standard error is one: a descriptor to write it without blocking,
// and its width in columns (0 unknown); -1 when there is none.
int platform_open_terminal();
int platform_terminal_columns(int fd);
