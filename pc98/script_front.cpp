// The script front: no window, no sound; a virtual clock in whole milliseconds from 0. Time passes
// only while the program waits for input or in a delay, so a script gives one outcome, to the tick.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pc98/beeper.h"
#include "pc98/console.h"
#include "pc98/fronts.h"
#include "pc98/host.h"
#include "pc98/message.h"
#include "pc98/mouse.h"
#include "platform/platform.h"
#include "pc98/snapshot.h"

namespace {
enum class kind { key, move, down, up, wait, until, snap, text, beeps, clock };

struct command {
  kind what;
  int line;
  std::string text;  // key bytes, until text, file name
  int x = 0, y = 0;
  std::int64_t ms = 0;
  std::time_t clock = 0;  // clock: the date and time given, read as UTC seconds
};

constexpr std::int64_t until_limit_ms = 10 * 60 * 1000;

std::vector<command> commands;
std::string script_name;
std::size_t next = 0;
std::size_t key_byte = 0;
bool reached = false;
std::int64_t reached_ms = 0;
std::int64_t now = 0;
std::uint64_t until_checked = 0;  // the screen version last searched by an until

std::time_t clock_base;  // local date and time at clock_base_ms, as UTC seconds
std::int64_t clock_base_ms = 0;

bool parse_int(const std::string& word, long min, long max, long* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || v < min || v > max) return false;
  *value = v;
  return true;
}

bool unescape(const std::string& raw, std::string* out) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      *out += raw[i];
      continue;
    }
    if (++i == raw.size()) return false;
    switch (raw[i]) {
      case 'r': *out += '\r'; break;
      case 'b': *out += '\b'; break;
      case '\\': *out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

bool parse_clock(const std::string& rest, std::time_t* out) {
  std::tm when = {};
  char tail;
  if (std::sscanf(rest.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &when.tm_year, &when.tm_mon, &when.tm_mday, &when.tm_hour,
                  &when.tm_min, &when.tm_sec, &tail) != 6)
    return false;
  if (when.tm_mon < 1 || when.tm_mon > 12 || when.tm_mday < 1 || when.tm_mday > 31 || when.tm_hour > 23 ||
      when.tm_min > 59 || when.tm_sec > 59 || when.tm_year < 1900)
    return false;
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  *out = platform_from_utc(when);
  return true;
}

// Adds the commands of one line; returns why the line is bad, or nullptr when it is not.
const char* parse_line(const std::string& line, int number) {
  std::size_t space = line.find(' ');
  std::string word = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  std::string first = rest.substr(0, rest.find(' '));
  std::string second = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
  command c{kind::key, number, ""};
  long x, y, ms;
  if (word == "key") {
    if (rest.empty() || !unescape(rest, &c.text)) return "key needs text (escapes \\r \\b \\\\)";
  } else if (word == "move" || word == "click") {
    if (!parse_int(first, -100000, 100000, &x) || !parse_int(second, -100000, 100000, &y)) return "needs X Y";
    c.what = kind::move;
    c.x = static_cast<int>(x);
    c.y = static_cast<int>(y);
    commands.push_back(c);
    if (word == "move") return nullptr;
    c.what = kind::down;
    commands.push_back(c);
    c.what = kind::up;
  } else if (word == "down" || word == "up") {
    if (!rest.empty()) return "takes nothing";
    c.what = word == "down" ? kind::down : kind::up;
  } else if (word == "wait") {
    if (!parse_int(rest, 0, 1000L * 1000 * 1000, &ms)) return "wait needs MS";
    c.what = kind::wait;
    c.ms = ms;
  } else if (word == "until" || word == "snap" || word == "text" || word == "beeps") {
    if (rest.empty()) return "needs a text or file name";
    c.what = word == "until" ? kind::until : word == "snap" ? kind::snap : word == "text" ? kind::text : kind::beeps;
    c.text = rest;
  } else if (word == "clock") {
    if (!parse_clock(rest, &c.clock)) return "clock needs YYYY-MM-DD HH:MM:SS";
    c.what = kind::clock;
  } else {
    return "unknown command";
  }
  commands.push_back(c);
  return nullptr;
}

void done() {
  ++next;
  key_byte = 0;
  reached = false;
}

void write_file(const command& c, const std::string& content) {
  std::ofstream out(c.text, std::ios::binary);
  out << content;
  if (!out.flush()) {
    host_abort_reason("script ended");
    msg_fail(130, "%s line %d: cannot write %s", script_name.c_str(), c.line, c.text.c_str());
  }
}

std::string screen_text() {
  std::string text;
  for (int r = 0; r < con_rows(); ++r) text += con_row_text(r) + "\n";
  return text;
}

// Carries out, at the present virtual time, every reached command that needs no input poll.
void run_reached() {
  while (next < commands.size()) {
    command& c = commands[next];
    if (!reached) {
      reached = true;
      reached_ms = now;
      until_checked = 0;
    }
    switch (c.what) {
      case kind::key:
      case kind::move:
      case kind::down:
      case kind::up: return;
      case kind::wait:
        if (now < reached_ms + c.ms) return;
        break;
      case kind::until:
        if (until_checked != con_version()) {
          until_checked = con_version();
          if (con_screen_holds(c.text)) break;
        }
        if (now - reached_ms >= until_limit_ms) {
          host_abort_reason("script ended");
          msg_fail(130, "%s line %d: waited 10 minutes for the text", script_name.c_str(), c.line);
        }
        return;
      case kind::snap:
        if (!screen_write_png(c.text.c_str())) {
          host_abort_reason("script ended");
          msg_fail(130, "%s line %d: cannot write %s", script_name.c_str(), c.line, c.text.c_str());
        }
        break;
      case kind::text: write_file(c, screen_text()); break;
      case kind::beeps: write_file(c, beep_log_tsv()); break;
      case kind::clock:
        clock_base = c.clock;
        clock_base_ms = now;
        break;
    }
    done();
  }
}

void take_input(command& c) {
  switch (c.what) {
    case kind::key:
      kbd_push(static_cast<std::uint8_t>(c.text[key_byte]));
      if (++key_byte == c.text.size()) done();
      return;
    case kind::move: mouse_input_move(c.x, c.y); break;
    case kind::down: mouse_input_button(true); break;
    case kind::up: mouse_input_button(false); break;
    default: return;
  }
  done();
}
// The whole script file; the reason it cannot be read (a folder, a read error), or nullptr.
const char* read_script(const char* path, std::string* text) {
  int fd = platform_open_read(path);
  if (fd < 0) return std::strerror(errno);
  if (platform_is_folder(fd)) {
    close(fd);
    return "it is a folder";
  }
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const char* why = std::strerror(errno);
      close(fd);
      return why;
    }
    if (got == 0) break;
    text->append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return nullptr;
}
}  // namespace

bool script_parse(const std::string& text, script_error* error) {
  commands.clear();
  int number = 1;
  for (std::size_t start = 0; start < text.size(); ++number) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (const char* reason = parse_line(line, number)) {
      *error = {number, reason};
      return false;
    }
  }
  return true;
}

namespace {
std::int64_t script_now_ms() { return now; }

// One input poll: what can be done now is done; then one input is taken, or time moves on.
void script_poll() {
  for (;;) {
    run_reached();
    if (next == commands.size()) {
      host_abort_reason("script ended");
      msg_fail(130, "%s: the script has no lines left", script_name.c_str());
    }
    command& c = commands[next];
    if (c.what == kind::wait) {
      now = reached_ms + c.ms;
      continue;
    }
    if (c.what == kind::until) {
      ++now;  // the program runs between polls and may show the text
      return;
    }
    take_input(c);
    return;
  }
}

// The bytes of one key command are typed together: those not yet taken when the keyboard is
// flushed are dropped with it.
void script_drop_typed_keys() {
  if (next < commands.size() && commands[next].what == kind::key && key_byte > 0) done();
}

// A delay: it runs to its end whatever the script holds; other commands are carried out on the way.
void script_wait_until(std::int64_t ms) {
  for (;;) {
    run_reached();
    if (next == commands.size() || commands[next].what != kind::wait) break;
    std::int64_t end = reached_ms + commands[next].ms;
    if (end >= ms) break;
    now = end;
  }
  if (ms > now) now = ms;
  run_reached();
}

void script_sound(bool, double) {}
void script_warp(int, int) {}

std::tm script_local_time() {
  std::time_t when = clock_base + (now - clock_base_ms) / 1000;
  return platform_utc_time(when);
}

void script_close() {}

constexpr front_ops script_ops = {
    .name = "script",
    .now_ms = script_now_ms,
    .poll = script_poll,
    .drop_typed_keys = script_drop_typed_keys,
    .wait_until = script_wait_until,
    .sound = script_sound,
    .warp = script_warp,
    .local_time = script_local_time,
    .close = script_close,
};
}  // namespace

const front_ops* script_front_open(const char* path) {
  script_name = path;
  std::string text;
  if (const char* why = read_script(path, &text)) {
    msg_fail(64, "cannot read the script %s: %s", path, why);
  }
  script_error error;
  if (!script_parse(text, &error)) {
    msg_fail(64, "%s line %d: %s", path, error.line, error.reason.c_str());
  }
  std::time_t real = std::time(nullptr);
  clock_base = platform_from_utc(platform_local_time(real));
  // A clock that the script begins with is reached at the start: the program reads its time from
  // the first moment (the session log's start line), not only from the first poll.
  while (next < commands.size() && commands[next].what == kind::clock) {
    clock_base = commands[next].clock;
    clock_base_ms = now;
    done();
  }
  return &script_ops;
}
