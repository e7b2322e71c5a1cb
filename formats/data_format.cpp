#include "formats/data_format.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "formats/dos_text.h"

namespace {

constexpr int line_capacity = sheet_line_bytes - 1;  // characters a read stores at most
constexpr int max_row_digits = line_capacity - 1;    // a row's digits and its line feed fit
constexpr int blocks_per_run = 3;                    // practice, first half, second half
// The answer and block records give row and pair numbers two columns: wider numbers would push the
// digits that the report reads out of their columns, so such a sheet cannot serve a run.
constexpr int max_recorded_digits = 100;
constexpr int max_recorded_rows = 99;

const char* block_name(int block) {
  static const char* const names[blocks_per_run] = {"the practice block", "the first half", "the second half"};
  return names[block];
}

// What is wrong with a row line of a block whose rows have `digits` digits, or "" when nothing is.
std::string row_fault(const char* line, int stored, int digits) {
  int length = stored > 0 && line[stored - 1] == '\n' ? stored - 1 : stored;
  for (int k = 0; k < length; ++k) {
    if (line[k] < '0' || line[k] > '9') {
      return "character " + std::to_string(k + 1) + " of the row is not a digit";
    }
  }
  if (length > max_row_digits) return "row longer than " + std::to_string(max_row_digits) + " digits";
  if (length < digits) {
    return "row of " + std::to_string(length) + " digits, its block header says " + std::to_string(digits);
  }
  return "";
}

}  // namespace

int sheet_read_line(std::FILE* file, char* line) {
  int stored = 0;
  while (stored < line_capacity) {
    int c = dos_getc(file);
    if (c == EOF) break;
    line[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[stored] = '\0';
  return stored;
}

bool sheet_find_fault(std::FILE* file, int* line, std::string* what) {
  char text[sheet_line_bytes];
  int number = 0;
  auto fault = [&](std::string message) {
    *line = number;
    *what = std::move(message);
    return true;
  };
  for (int block = 0; block < blocks_per_run; ++block) {
    ++number;
    int stored = sheet_read_line(file, text);
    if (stored == 0) {
      return fault(std::string("the sheet ends where the header of ") + block_name(block) + " belongs");
    }
    // Held to one line, so that every later line number is the line's place in the file.
    if (stored == line_capacity && text[stored - 1] != '\n') {
      return fault("block header longer than " + std::to_string(line_capacity - 1) + " characters");
    }
    // Wide numbers parse as long and are then held to 16 bits, so no value wraps into range.
    long rows = 0;
    long digits = 0;
    if (std::sscanf(text, "%ld %ld", &rows, &digits) != 2 || rows < INT16_MIN || rows > INT16_MAX) {
      return fault("block header is not two 16-bit numbers (rows, digits per row)");
    }
    if (digits < 2 || digits > max_recorded_digits) {
      return fault(std::to_string(digits) + " digits per row, outside 2 to " + std::to_string(max_recorded_digits));
    }
    // A negative count would run no rows, and its block record would widen past the columns read.
    if (rows < 0) return fault(std::to_string(rows) + " rows, a count below 0");
    if (rows > max_recorded_rows) {
      return fault(std::to_string(rows) + " rows, more than the " + std::to_string(max_recorded_rows) +
                   " that the records can number");
    }
    for (long row = 1; row <= rows; ++row) {
      ++number;
      stored = sheet_read_line(file, text);
      if (stored == 0) {
        return fault("the sheet ends before row " + std::to_string(row) + " of " + std::to_string(rows) + " of " +
                     block_name(block));
      }
      std::string problem = row_fault(text, stored, static_cast<int>(digits));
      if (!problem.empty()) return fault(problem);
    }
  }
  return false;
}

std::string sheet_refusal(std::FILE* file, const char* path) {
  int line = 0;
  std::string what;
  bool faulty = sheet_find_fault(file, &line, &what);
  if (std::ferror(file)) return std::string("cannot read ") + path + ": " + std::strerror(errno);
  if (faulty) return std::string(path) + " line " + std::to_string(line) + ": " + what;
  return "";
}

bool text_set_name_valid(const std::string& name) {
  for (char c : name)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-' && c != '_')
      return false;
  return !name.empty();
}
