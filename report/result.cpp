#include "report/result.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "report/records.h"

namespace {

void chart_add_slot(report_result& result, bool ruler, int width) {
  chart_slot slot;
  slot.ruler = ruler;
  slot.width = width;
  slot.first_answer = result.answers.size();
  result.slots.push_back(std::move(slot));
}

// A ruler line as wide as the last S record says, within the ruler's length.
// changed: a slot is a ruler by its kind, not by a leading "0", so a width of 0 still heads its block.
void chart_add_ruler(report_result& result, int width) {
  chart_add_slot(result, true, std::clamp(width, 0, chart_ruler_length));
}

void chart_close_line(report_result& result, long long answers, long long errors) {
  chart_slot& slot = result.slots.back();
  slot.text += '.';
  slot.amount = answers;
  slot.errors = errors;
}

// Reads every record after the header and fills the chart table. The last
// slot filled is always the final ruler. Every S record's rows and digits go
// to sizes, in order.
void report_collect(report_reader& reader, report_result& result, std::vector<std::pair<int, int>>& sizes) {
  // The open answer line: its row number, answers and wrong answers. Whether
  // a line is open is kept apart from the row number, so that any row number
  // a record holds, -1 included, starts a row of its own.
  // changed: row -1 no longer merges into the line before it.
  bool line_open = false;
  int row = 0;
  long long answers = 0;
  long long errors = 0;

  while (report_read_record(reader)) {
    // kept: a line of another kind compares the row number of the last E
    // record read, so it starts an empty row unless one is open.
    if (reader.kind == 'S' || !line_open || row != reader.row) {
      if (line_open) chart_close_line(result, answers, errors);
      line_open = false;
      if (reader.kind == 'S') {
        chart_add_ruler(result, reader.width);
        sizes.emplace_back(reader.block_rows, reader.width);
      } else {
        chart_add_slot(result, false, 0);
        line_open = true;
        row = reader.row;
        answers = 0;
        errors = 0;
      }
    }
    if (reader.kind == 'E') {
      chart_slot& slot = result.slots.back();
      result.answers.push_back({static_cast<short>(reader.row), static_cast<short>(reader.pair),
                                static_cast<short>(reader.correct), static_cast<short>(reader.given), reader.time});
      ++answers;
      if (reader.given != reader.correct) {
        slot.text += 'E';
        ++errors;
      } else {
        slot.text += ' ';
      }
    }
  }
  if (line_open) chart_close_line(result, answers, errors);
  chart_add_ruler(result, reader.width);  // the final ruler, as wide as the last S record
  result.width = reader.width;
}

// The blocks of the chart table; the final ruler closes the data and heads none.
void report_find_blocks(report_result& result, const std::vector<std::pair<int, int>>& sizes) {
  int rulers = 0;
  for (std::size_t slot = 0; slot + 1 < result.slots.size(); ++slot) {
    if (result.slots[slot].ruler) {
      const std::pair<int, int> size = sizes[static_cast<std::size_t>(rulers)];
      result.blocks.push_back({++rulers, {}, size.first, size.second});
      continue;
    }
    if (result.blocks.empty()) result.blocks.push_back({0, {}});
    result.blocks.back().slots.push_back(slot);
  }
}

std::string report_read(std::FILE* file, const std::string& name, report_result& result) {
  // changed: a file larger than any test writes is refused, so that its
  // reading holds a bounded amount of memory.
  struct stat status;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > report_largest_file)
    return name + " is larger than any result file (16 MB): it is not read";
  report_reader reader;
  reader.file = file;
  report_read_record(reader);
  if (reader.error != 0) return "cannot read " + name + ": " + std::strerror(reader.error);
  if (reader.kind != 'H') return name + " is not a result file: its first line is not an H record";
  // From the third character on, up to a NUL as the report prints it;
  // nothing when the line is shorter.
  // changed: a header shorter than "H:" gives an empty text, not stale bytes.
  result.header = reader.record + std::min(2, reader.length);
  std::vector<std::pair<int, int>> sizes;
  report_collect(reader, result, sizes);
  // changed: a read error fails the report instead of ending its data, so a
  // damaged file never passes for a short one.
  if (reader.error != 0) return "cannot read " + name + ": " + std::strerror(reader.error);
  if (reader.too_large) return name + " is larger than any result file (16 MB): it is not read";
  report_find_blocks(result, sizes);
  return "";
}

}  // namespace

// changed: a name of any length is taken, and one of fewer than 4 characters gets ".exp".
// changed: a name that exists is read as given (a backup NAME.exp.~12~ among them).
std::string report_file_name(const char* argument) {
  std::string name = argument;
  std::error_code error;
  if (std::filesystem::exists(name, error)) return name;
  if (name.size() < 4 || name[name.size() - 4] != '.') name += ".exp";
  return name;
}

std::string report_load(const std::string& name, report_result& result) {
  result = report_result();
  // Closed also when the reading runs out of memory.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), std::fclose);
  if (!file) return "cannot open " + name + ": " + std::strerror(errno);
  std::string error = report_read(file.get(), name, result);
  if (!error.empty()) result = report_result();
  return error;
}
