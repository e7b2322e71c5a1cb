#include "report/records.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr int end_of_file_byte = 0x1A;

// One byte of the file, counted against the size limit; a read error is kept
// with its errno at once, before anything else can change errno.
int report_get(report_reader& reader) {
  if (reader.error != 0 || reader.too_large) return EOF;
  const int c = std::getc(reader.file);
  if (c == EOF) {
    if (std::ferror(reader.file)) reader.error = errno != 0 ? errno : EIO;
    return EOF;
  }
  if (++reader.bytes > report_largest_file) {
    reader.too_large = true;
    return EOF;
  }
  return c;
}

// The next character of a text-mode file: carriage returns are dropped and a
// 1Ah byte ends the file. The 1Ah byte is pushed back so that every later read
// ends there too.
int report_next_char(report_reader& reader) {
  int c;
  do c = report_get(reader);
  while (c == '\r');
  if (c == end_of_file_byte) {
    std::ungetc(c, reader.file);
    --reader.bytes;
    return EOF;
  }
  return c;
}

// Column 1 is the line's first character; a column past the line's end
// counts as a blank, whatever an earlier, longer line left in the buffer.
// changed: a short record's missing columns are blanks, not stale bytes.
char report_column(const report_reader& reader, int column) {
  return column <= reader.length ? reader.record[column - 1] : ' ';
}

bool report_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int report_read_record(report_reader& reader) {
  const int count = report_read_line(reader, reader.record, report_record_size);
  if (count == 0) return 0;  // kept: an empty line ends the data as the end of the file does
  reader.length = count;
  reader.kind = reader.record[0];
  if (reader.kind == 'E') {
    reader.row = report_field(reader, 3, 2);
    reader.correct = report_column(reader, 7) - '0';
    reader.given = report_column(reader, 8) - '0';
    reader.pair = report_field(reader, 5, 2);
    reader.time = report_field(reader, 9, 5);
  }
  if (reader.kind == 'S') {
    reader.width = report_field(reader, 6, 3);
    reader.block_rows = report_field(reader, 3, 2);
  }
  return 1;
}

int report_read_line(report_reader& reader, char* buffer, int n) {
  // kept: a longer line is read in parts, the next call going on with the rest.
  int count = 0;
  while (count < n - 1) {
    const int c = report_next_char(reader);
    if (c == EOF || c == '\n') break;
    buffer[count++] = static_cast<char>(c);
  }
  // A line that just fills the buffer is complete when its line feed comes
  // next: the line feed is taken here, so that it does not read as an empty
  // line that would end the data.
  // changed: a line of exactly 79 characters no longer ends the data.
  if (count == n - 1) {
    const int c = report_next_char(reader);
    if (c != '\n' && c != EOF) {
      std::ungetc(c, reader.file);
      --reader.bytes;
    }
  }
  buffer[count] = '\0';
  return count;
}

int report_field(const report_reader& reader, int column, int width) {
  char work[report_record_size] = {};
  for (int i = 0; i < width && column + i <= reader.length; ++i) {
    const char c = reader.record[column - 1 + i];
    if (c == '\0') break;
    work[i] = c;
  }
  const char* p = work;
  while (report_is_space(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return negative ? -value : value;
}
