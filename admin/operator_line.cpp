#include "admin/operator_line.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "admin/driver.h"
#include "pc98/host.h"
#include "pc98/message.h"
#include "platform/platform.h"
#include "pc98/ticks.h"

namespace {
constexpr std::int64_t min_interval_ms = 250;  // the line is rewritten 4 times a second at most
constexpr const char* block_names[] = {"practice", "first half", "second half"};

int terminal = -1;  // the operator's terminal, written without blocking
std::string stage = "", file_name = "";
int blocks = 0, block_rows = 0;
int row_answers = 0, row_wrong = 0, all_answers = 0, all_wrong = 0, rows_done = 0;
int ticks_left = -1;  // time left in the row; -1 outside a row
std::string written;  // what the terminal shows now
std::int64_t written_at = -min_interval_ms;
bool pending = false;  // a newer line waits for its turn

std::string minutes_seconds(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

// Whole seconds, a part of one counted as one: the row's time is up only at 0:00.
int seconds_up(int ticks) { return (ticks + 99) / 100; }

std::string line_text() {
  std::string text = "digisum: ";  // appended, not "+": GCC 12 warns falsely on the sum
  text += stage;
  if (ticks_left >= 0) {
    text += " | answers " + std::to_string(row_answers) + ", wrong " + std::to_string(row_wrong) + " | ";
    text += minutes_seconds(seconds_up(ticks_left)) + " left";
  }
  if (!file_name.empty()) text += " | " + file_name;
  return text;
}

// At most the terminal's width less one column, so that the line never wraps.
std::string fitted(std::string text) {
  const int columns = platform_terminal_columns(terminal);
  if (columns > 1 && text.size() >= static_cast<std::size_t>(columns)) text.resize(columns - 1);
  return text;
}

void write_now(const std::string& text) {
  std::string out = "\r" + fitted(text) + "\033[K";
  ssize_t n = write(terminal, out.data(), out.size());
  pending = n != static_cast<ssize_t>(out.size());
  if (!pending) written = text;
  written_at = host_now_ms();
}

void refresh() {
  if (terminal < 0) return;
  std::string text = line_text();
  if (text == written) {
    pending = false;
    return;
  }
  if (host_now_ms() - written_at < min_interval_ms) {
    pending = true;
    return;
  }
  write_now(text);
}

// After each input poll: the row's time left, and any line held back for its turn.
void on_poll() {
  int shown_seconds = seconds_up(ticks_left);
  if (ticks_left >= 0) {
    std::int16_t reading = tick_watch(watch_read);
    if (reading >= 0) {
      int left = static_cast<std::uint16_t>(row_limit) - reading;
      ticks_left = left > 0 ? left : 0;
    }
  }
  if (pending || seconds_up(ticks_left) != shown_seconds) refresh();
}

void on_end(int status) { operator_end(status); }
}  // namespace

void operator_open(bool quiet) {
  if (quiet) return;
  terminal = platform_open_terminal();
  if (terminal < 0) return;
  host_watch(on_poll, on_end);
  msg_before(operator_clear);
}

void operator_stage(const char* text) {
  stage = text;
  ticks_left = -1;
  refresh();
}

// The name comes from the subject's keys: a control byte or escape reaching the terminal could
// rewrite what the operator sees, so anything but printable ASCII shows as "?".
void operator_file(const char* name, const char* backup) {
  file_name = name;
  if (backup) file_name += std::string(" (earlier one kept as ") + backup + ")";
  for (char& c : file_name)
    if (c < 0x20 || c > 0x7E) c = '?';
  refresh();
}

void operator_block(int rows) {
  ++blocks;
  block_rows = rows;
}

void operator_row(int row) {
  row_answers = row_wrong = 0;
  ++rows_done;
  stage = blocks <= 3 ? block_names[blocks - 1] : "block " + std::to_string(blocks);
  stage += " row " + std::to_string(row + 1) + " of " + std::to_string(block_rows);
  ticks_left = static_cast<std::uint16_t>(row_limit);
  refresh();
}

void operator_answer(bool wrong) {
  ++row_answers;
  ++all_answers;
  if (wrong) {
    ++row_wrong;
    ++all_wrong;
  }
  refresh();
}

void operator_rest(int seconds_left) { operator_stage(("rest " + minutes_seconds(seconds_left)).c_str()); }

void operator_clear() {
  if (terminal < 0 || written.empty()) return;
  (void)!write(terminal, "\r\033[K", 4);
  written.clear();
}

void operator_end(int status) {
  if (terminal < 0) return;
  operator_clear();
  std::fprintf(stderr, "digisum: %d row%s, %d answer%s, %d wrong, %s, status %d\n", rows_done,
               rows_done == 1 ? "" : "s", all_answers, all_answers == 1 ? "" : "s", all_wrong,
               file_name.empty() ? "no result file" : file_name.c_str(), status);
  close(terminal);
  terminal = -1;
}
