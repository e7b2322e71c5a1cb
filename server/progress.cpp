/*
 * Turns a run's writes, which may arrive out of order, into where the run stands. progress_take
 * holds writes back until their seq is next, then take_lines joins their bytes into whole lines,
 * file by file, and hands each to take_log_line or take_record. These update the one run_progress,
 * which progress_stage and progress_row_left_ms read without changing it.
 */
#include "server/progress.h"

#include <boost/json.hpp>

#include <algorithm>

namespace server {
namespace {

bool ends_with(const std::string& s, const char* tail) {
  std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The fixed columns of a record, from 1: the number written there, 0 when none.
int field(const std::string& record, std::size_t column, std::size_t width) {
  // Bytes other than digits are skipped, so " 5" and "05" both give 5; a record that ends early
  // gives the digits it has.
  int n = 0;
  for (std::size_t i = column - 1; i < column - 1 + width && i < record.size(); ++i)
    if (record[i] >= '0' && record[i] <= '9') n = n * 10 + (record[i] - '0');
  return n;
}

void take_record(run_progress& p, const std::string& record) {
  if (record.rfind("H:", 0) == 0) {
    p.header = true;
  } else if (record.rfind("S:", 0) == 0) {
    ++p.block;
    p.block_rows = field(record, 3, 2);
    // No answer in this block yet; progress_stage shows 0 as row 1.
    p.row = 0;
  } else if (record.rfind("E:", 0) == 0 && record.size() >= 9) {
    p.row = field(record, 3, 2);
    p.row_ticks = field(record, 9, 5);
    ++p.answers;
    if (record[6] != record[7]) ++p.wrong;  // the correct digit, column 7, against the one given
  }
}

void take_log_line(run_progress& p, const std::string& line) {
  boost::json::error_code ec;
  auto v = boost::json::parse(line, ec);
  const auto* o = ec ? nullptr : v.if_object();
  const auto* event = o && o->contains("event") ? o->at("event").if_string() : nullptr;
  if (!event) return;
  if (*event == "start") {
    p.log_started = true;
    if (o->contains("row_limit") && o->at("row_limit").is_int64()) p.row_limit = o->at("row_limit").as_int64();
  } else if (*event == "end") {
    p.log_ended = true;
  }
}

void take_lines(run_progress& p, const write_row& w) {
  if (std::find(p.files.begin(), p.files.end(), w.file) == p.files.end()) p.files.push_back(w.file);
  bool log = w.file == "digisum.log", result = ends_with(w.file, ".exp");
  if (!log && !result) return;
  // A write may end in the middle of a line, so the rest is kept here until a later write of the
  // same file brings the line feed.
  std::string& tail = p.tails[w.file];
  tail += w.bytes;
  std::size_t at = 0;
  for (std::size_t end; (end = tail.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = tail.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (log)
      take_log_line(p, line);
    else
      take_record(p, line);
  }
  tail.erase(0, at);
}

}  // namespace

void progress_take(run_progress& p, const write_row& w) {
  if (w.seq <= p.taken) return;
  p.waiting.emplace(w.seq, w);
  // With taken at 3, seq 5 waits; when 4 comes, both are read and taken becomes 5.
  for (auto next = p.waiting.find(p.taken + 1); next != p.waiting.end(); next = p.waiting.find(p.taken + 1)) {
    take_lines(p, next->second);
    p.taken = next->first;
    p.waiting.erase(next);
  }
}

std::string progress_stage(const run_progress& p, bool ended, bool rest_due) {
  if (ended || p.log_ended) return "ended";
  // The result file's records tell the most; the log's start line comes before any of them.
  if (p.block == 0) return p.header ? "pages" : p.log_started ? "registration" : "start question";
  if (rest_due && p.block == 2) return "rest";
  static const char* const names[] = {"practice", "first half", "second half"};
  std::string name = p.block <= 3 ? names[p.block - 1] : "block " + std::to_string(p.block);
  return name + ", row " + std::to_string(p.row ? p.row : 1) + " of " + std::to_string(p.block_rows);
}

std::optional<std::int64_t> progress_row_left_ms(const run_progress& p) {
  if (p.block != 2 || !p.row_limit || p.row < p.block_rows || p.log_ended) return std::nullopt;
  // A tick is 10 ms: with a limit of 6000 and the last answer at 5900, 1000 ms are left. An answer
  // past the limit gives 0, not a negative time.
  return std::max<std::int64_t>(0, (*p.row_limit - p.row_ticks) * 10);
}

}  // namespace server
