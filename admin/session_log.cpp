#include "admin/session_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "admin/data_files.h"
#include "admin/sha256.h"
#include "pc98/host.h"
#include "pc98/message.h"
#include "platform/platform.h"
#include "pc98/ticks.h"

// changed: what a study needs beyond the result file goes here, beside it; the result file stays as it was.
namespace {
constexpr const char* log_name = "digisum.log";

int log_fd = -1;
bool started = false, ended = false, failed = false;
bool after_broken_line = false;  // the log ended in part of a line when it was opened
std::string run_id;
int block_number = 0, row_number = 0;

// The log is a help to the study, never a need of the run: its first failure is said once and
// nothing more is written, so that a log line is never left half-written behind a later one.
void give_up(int error) {
  if (!failed) {
    msg_say("cannot write %s: %s", log_name, platform_error_text(error));
  }
  failed = true;
  if (log_fd >= 0) close(log_fd);
  log_fd = -1;
}

// JSON text; every byte that is not printable ASCII as \u00XX of its value, so that a reader gets
// back the very bytes (a name's, a path's) whatever their encoding.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The program's local time (the script's clock under the script front) with the zone's offset.
std::string local_time_text() {
  std::tm when = host_local_time();
  std::tm zone = when;
  zone.tm_isdst = -1;
  std::time_t seconds = mktime(&zone);
  long offset = seconds == -1 ? 0 : platform_utc_offset(seconds);
  long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

// One whole line with one write on the O_APPEND descriptor: lines of runs sharing the folder never
// interleave. Synced like the result file's records, so the end of a run survives a power loss.
// changed: a log left ending in part of a line (a full disk) gets its line feed first, so that the
// broken line stays alone and the start line after it reads.
void write_line(const std::string& event, const std::string& fields) {
  if (log_fd < 0) return;
  std::string line = std::string(after_broken_line ? "\n" : "") + "{\"event\":" + quoted(event) +
                     ",\"run\":" + quoted(run_id) + ",\"time\":" + quoted(local_time_text()) + fields + "}\n";
  after_broken_line = false;
  const int written = platform_write(log_fd, line.data(), line.size());
  if (written != static_cast<int>(line.size())) return give_up(written < 0 ? errno : ENOSPC);
  if (!platform_sync(log_fd)) give_up(errno);
}

std::string data_file(const char* path) {
  std::string hex;
  bool read = sha256_file_hex(path, largest_data_file, &hex);
  return "{\"path\":" + quoted(platform_absolute_path(path)) + ",\"sha256\":" + (read ? quoted(hex) : "null") + "}";
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value == static_cast<long long>(value) ? "%.0f" : "%.3f", value);
  return text;
}

void on_end(int status) { session_log_end(status); }
}  // namespace

void session_log_start(int limit, const char* front, const session_window* window, const char* sound) {
  run_id = std::to_string(platform_wall_ms()) + "-" + std::to_string(platform_process_id());
  log_fd = platform_open_append(log_name);
  if (log_fd < 0) give_up(errno);
  after_broken_line = log_fd >= 0 && !platform_ends_in_line_end(log_fd);
  started = true;
  host_watch(nullptr, on_end);
  std::string fields = ",\"version\":" + quoted(DIGISUM_VERSION) + ",\"row_limit\":" + std::to_string(limit) +
                       ",\"front\":" + quoted(front) + ",\"sheet\":" + data_file(sheet_path) +
                       ",\"panels\":" + data_file(panels_path) +
                       ",\"font\":" + quoted(platform_absolute_path(font_path)) + ",\"window\":";
  fields += window ? "{\"width\":" + std::to_string(window->width) + ",\"height\":" + std::to_string(window->height) +
                         ",\"scale\":" + number(window->scale) + "}"
                   : "null";
  fields += ",\"sound\":" + (sound ? quoted(sound) : std::string("null"));
  write_line("start", fields);
}

void session_log_file(const char* result_file, const char* backup, const char* header) {
  write_line("file", ",\"result_file\":" + quoted(result_file) + ",\"backup\":" +
                         (backup ? quoted(backup) : std::string("null")) + ",\"header\":" + quoted(header));
}

void session_log_block(int rows, int digits) {
  ++block_number;
  row_number = 0;
  write_line("block", ",\"block\":" + std::to_string(block_number) + ",\"rows\":" + std::to_string(rows) +
                          ",\"digits\":" + std::to_string(digits));
}

void session_log_row(int row) { row_number = row + 1; }

// changed: new. In the browser the subject can switch away from the test: when, and for how long, is what a study asks
// first.
void session_log_page(const char* what, std::int64_t at_ms) {
  write_line("page", ",\"what\":" + quoted(what) + ",\"ms\":" + std::to_string(at_ms) +
                         ",\"block\":" + std::to_string(block_number) + ",\"row\":" + std::to_string(row_number));
}

void session_log_end(int status) {
  if (!started || ended) return;
  ended = true;
  const char* reason = host_abort_reason();
  write_line("end", ",\"status\":" + std::to_string(status) +
                        ",\"abort\":" + (reason ? quoted(reason) : std::string("null")) +
                        ",\"block\":" + std::to_string(block_number) + ",\"row\":" + std::to_string(row_number) +
                        ",\"tick_late_ms_max\":" + std::to_string(tick_late_ms_max()) +
                        ",\"delay_late_ms_max\":" + std::to_string(delay_late_ms_max()));
  if (log_fd >= 0) close(log_fd);
  log_fd = -1;
}
