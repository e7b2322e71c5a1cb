#include "admin/session_log.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "admin/collect_queue.h"
#include "admin/data_files.h"
#include "admin/sha256.h"
#include "admin/texts.h"
#include "admin/utf8.h"
#include "pc98/host.h"
#include "pc98/message.h"
#include "pc98/ticks.h"
#include "platform/platform.h"

// changed: what a study needs beyond the result file goes here, beside it; the result file stays as it was.
namespace {
constexpr const char* log_name = "digisum.log";
constexpr std::size_t largest_client = 1024;  // a user agent's 512 and the rest; the server takes a line under 4 KB

int log_fd = -1;
bool started = false, ended = false, failed = false;
bool after_broken_line = false;  // the log ended in part of a line when it was opened
std::string run_id;
int block_number = 0, row_number = 0;
std::vector<std::string> early_pages;  // page lines from before the start line, written after it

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

// JSON text in UTF-8, as every JSON reader takes it: UTF-8 as itself, the control characters
// escaped, and each byte that is not UTF-8 as U+FFFD. Sets *lossy when a byte was so replaced.
std::string quoted(const std::string& text, bool* lossy = nullptr) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_length(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      if (lossy) *lossy = true;
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out + "\"";
}

// "key":"text", and where the text's bytes are not all UTF-8 (a name typed in another encoding, a
// path of such a name), "key_hex" beside it with the very bytes, so that a reader gets them back.
// changed: names are UTF-8 text in the log, where each byte was written as \u00XX of its value
// and every JSON reader read a UTF-8 name as other characters.
std::string text_member(const char* key, const std::string& text) {
  bool lossy = false;
  std::string member = quoted(key) + ":" + quoted(text, &lossy);
  if (lossy) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
      hex += digits[c >> 4];
      hex += digits[c & 0x0F];
    }
    member += "," + quoted(std::string(key) + "_hex") + ":" + quoted(hex);
  }
  return member;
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
  if (written > 0) collect_put(log_name, line.substr(0, written));  // what the log holds, for the server too
  if (written != static_cast<int>(line.size())) return give_up(written < 0 ? errno : ENOSPC);
  if (!platform_sync(log_fd)) return give_up(errno);
  collect_sync();
}

std::string data_file(const char* path) {
  std::string hex;
  bool read = sha256_file_hex(path, largest_data_file, &hex);
  return "{" + text_member("path", platform_absolute_path(path)) + ",\"sha256\":" + (read ? quoted(hex) : "null") + "}";
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value == static_cast<long long>(value) ? "%.0f" : "%.3f", value);
  return text;
}

// The subject's text set: its name, the file read (null for the built-in one) and the SHA-256 of its bytes.
std::string texts_set() {
  const char* path = texts_path();
  return "{" + text_member("name", texts_name()) + "," +
         (path ? text_member("path", platform_absolute_path(path)) : std::string("\"path\":null")) +
         ",\"sha256\":" + quoted(texts_sha256()) + "}";
}

std::string window_text(const session_window& window) {
  return "{\"width\":" + std::to_string(window.width) + ",\"height\":" + std::to_string(window.height) +
         ",\"scale\":" + number(window.scale) + "}";
}

// A JSON value's text from at, copied into out without the blanks between its tokens; false where
// the text is not one (or nests deeper than any client's description needs).
bool json_value(const std::string& text, std::size_t& at, std::string& out, int depth);
void skip_blanks(const std::string& text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
}
bool json_string(const std::string& text, std::size_t& at, std::string& out) {
  out += text[at++];  // the opening quote
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '"') return out += text[at++], true;
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '\\') {
      if (at + 1 >= text.size()) return false;
      const char escaped = text[at + 1];
      std::size_t length = escaped == 'u' ? 6 : std::strchr("\"\\/bfnrt", escaped) && escaped ? 2 : 0;
      if (length == 0 || at + length > text.size()) return false;
      for (std::size_t i = 2; i < length; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[at + i]))) return false;
      out.append(text, at, length);
      at += length;
      continue;
    }
    const std::size_t length = utf8_length(text, at);
    if (length == 0) return false;
    out.append(text, at, length);
    at += length;
  }
  return false;
}
bool json_number(const std::string& text, std::size_t& at, std::string& out) {
  const std::size_t begin = at;
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > from;
  };
  if (text[at] == '-') ++at;
  if (at < text.size() && text[at] == '0')
    ++at;
  else if (!digits())
    return false;
  if (at < text.size() && text[at] == '.' && (++at, !digits())) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return false;
  }
  out.append(text, begin, at - begin);
  return true;
}
// The members of an object or the items of an array, from its opening bracket to its closing one.
bool json_members(const std::string& text, std::size_t& at, std::string& out, int depth, bool object) {
  const char close = object ? '}' : ']';
  out += text[at++];
  skip_blanks(text, at);
  if (at < text.size() && text[at] == close) return out += text[at++], true;
  while (at < text.size()) {
    if (object) {
      if (text[at] != '"' || !json_string(text, at, out)) return false;
      skip_blanks(text, at);
      if (at >= text.size() || text[at] != ':') return false;
      out += text[at++];
      skip_blanks(text, at);
    }
    if (!json_value(text, at, out, depth + 1)) return false;
    skip_blanks(text, at);
    if (at >= text.size()) return false;
    if (text[at] == close) return out += text[at++], true;
    if (text[at] != ',') return false;
    out += text[at++];
    skip_blanks(text, at);
  }
  return false;
}
bool json_value(const std::string& text, std::size_t& at, std::string& out, int depth) {
  if (at >= text.size() || depth > 8) return false;
  const char c = text[at];
  if (c == '{' || c == '[') return json_members(text, at, out, depth, c == '{');
  if (c == '"') return json_string(text, at, out);
  for (const char* word : {"true", "false", "null"})
    if (text.compare(at, std::strlen(word), word) == 0) return out += word, at += std::strlen(word), true;
  return json_number(text, at, out);
}

// changed: new. A run begun from a study link names it, the participant's ID the link carried and
// the browser it ran in (DIGISUM_STUDY, DIGISUM_PARTICIPANT, DIGISUM_CLIENT, set by the page), so
// that the log alone tells whose run it was. The client is taken only as one JSON object, on one
// line and of a bounded size; anything else is left out.
std::string study_members() {
  std::string out;
  const char* study = std::getenv("DIGISUM_STUDY");
  if (study && *study) out += "," + text_member("study", study);
  const char* participant = std::getenv("DIGISUM_PARTICIPANT");
  if (participant && *participant) out += "," + text_member("participant", participant);
  const char* client = std::getenv("DIGISUM_CLIENT");
  const std::string given = client ? client : "";
  std::size_t at = 0;
  std::string object;
  skip_blanks(given, at);
  if (at < given.size() && given[at] == '{' && json_value(given, at, object, 0)) {
    skip_blanks(given, at);
    if (at == given.size() && object.size() <= largest_client) out += ",\"client\":" + object;
  }
  return out;
}

void on_end(int status) { session_log_end(status); }

// A page line; at the start question, before the log is opened, kept for right after the start line.
void page_line(const std::string& fields) {
  if (!started) return early_pages.push_back(fields);
  write_line("page", fields);
}
}  // namespace

void session_log_start(int row_limit, const char* front, const session_window* window, const char* sound) {
  // changed: whoever starts the run may name it (the page gives its random id, which its kept runs
  // and the collection use too; every browser's pid is the same).
  const char* given = std::getenv("DIGISUM_RUN");
  run_id = given && *given ? given : std::to_string(platform_wall_ms()) + "-" + std::to_string(platform_process_id());
  log_fd = platform_open_append(log_name);
  if (log_fd < 0) give_up(errno);
  after_broken_line = log_fd >= 0 && !platform_ends_in_line_end(log_fd);
  started = true;
  host_watch(nullptr, on_end);
  std::string fields =
      ",\"version\":" + quoted(DIGISUM_VERSION) + ",\"row_limit\":" + std::to_string(row_limit) +
      ",\"front\":" + quoted(front) + ",\"sheet\":" + data_file(sheet_path) + ",\"panels\":" + data_file(panels_path) +
      "," + text_member("font", platform_absolute_path(font_path)) + ",\"texts\":" + texts_set() + ",\"window\":";
  fields += window ? window_text(*window) : "null";
  fields += ",\"sound\":" + (sound ? quoted(sound) : std::string("null")) + study_members();
  write_line("start", fields);
  for (const std::string& page : early_pages) write_line("page", page);
  early_pages.clear();
}

void session_log_file(const char* result_file, const char* backup, const char* header) {
  write_line("file", "," + text_member("result_file", result_file) + "," +
                         (backup ? text_member("backup", backup) : std::string("\"backup\":null")) + "," +
                         text_member("header", header));
}

void session_log_block(int rows, int digits) {
  ++block_number;
  row_number = 0;
  write_line("block", ",\"block\":" + std::to_string(block_number) + ",\"rows\":" + std::to_string(rows) +
                          ",\"digits\":" + std::to_string(digits));
}

void session_log_row(int row) { row_number = row + 1; }

const char* session_log_run() { return run_id.c_str(); }

// changed: new. In the browser the subject can switch away from the test: when, and for how long, is what a study asks
// first.
void session_log_page(const char* what, std::int64_t at_ms) {
  page_line(",\"what\":" + quoted(what) + ",\"ms\":" + std::to_string(at_ms) +
            ",\"block\":" + std::to_string(block_number) + ",\"row\":" + std::to_string(row_number));
}

// changed: new. The rows run at the picture's size of the moment, not only the start's (a phone
// turned, its keyboard shown, a window resized).
void session_log_page_size(int width, int height, double scale, std::int64_t at_ms) {
  page_line(",\"what\":\"size\",\"window\":" + window_text(session_window{width, height, scale}) +
            ",\"ms\":" + std::to_string(at_ms) + ",\"block\":" + std::to_string(block_number) +
            ",\"row\":" + std::to_string(row_number));
}

void session_log_end(int status) {
  if (!started || ended) return;
  ended = true;
  const char* reason = host_abort_reason();
  write_line("end", ",\"status\":" + std::to_string(status) +
                        ",\"abort\":" + (reason ? quoted(reason) : std::string("null")) +
                        ",\"message\":" + (msg_failure() ? quoted(msg_failure()) : std::string("null")) +
                        ",\"block\":" + std::to_string(block_number) + ",\"row\":" + std::to_string(row_number) +
                        ",\"tick_late_ms_max\":" + std::to_string(tick_late_ms_max()) +
                        ",\"delay_late_ms_max\":" + std::to_string(delay_late_ms_max()));
  if (log_fd >= 0) close(log_fd);
  log_fd = -1;
}
