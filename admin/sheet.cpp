#include "admin/sheet.h"

#include "admin/data_files.h"
#include "formats/data_format.h"
#include "pc98/message.h"

std::int16_t block_rows;
std::int16_t row_digits;
char sheet_line[sheet_line_bytes];
std::FILE* number_file;

void sheet_read_header() {
  sheet_read_line(number_file, sheet_line);
  int rows = 0;
  int digits = 0;
  int parsed = std::sscanf(sheet_line, "%d %d\n", &rows, &digits);
  // kept: what does not parse leaves the previous block's values, a lone first number sets the rows only.
  if (parsed >= 1) block_rows = static_cast<std::int16_t>(rows);
  if (parsed >= 2) row_digits = static_cast<std::int16_t>(digits);
}

void sheet_read_row() { sheet_read_line(number_file, sheet_line); }

// changed: the whole sheet is checked before the test, so a faulty one cannot spoil a session half-way.
void sheet_check(const char* path) {
  std::FILE* file = data_open(path, largest_data_file, 1);
  std::string refusal = sheet_refusal(file, path);
  std::fclose(file);
  if (!refusal.empty()) msg_fail(1, "%s", refusal.c_str());
}
