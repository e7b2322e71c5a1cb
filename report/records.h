// sumchart's record reader: a result file in DOS text mode, one line at a
// time, and the fixed-column fields of its records.
#pragma once

#include <cstdio>

// The line buffer holds 79 characters and a terminator; a longer line is read
// in parts, each part a line of its own.
inline constexpr int report_record_size = 80;

// No test writes a result file this large; reading stops past it.
inline constexpr long long report_largest_file = 16LL << 20;

// One result file being read, with the fields of the records read so far,
// each kept until the next record of its kind; all 0 before the first record.
struct report_reader {
  std::FILE* file = nullptr;
  char record[report_record_size] = {};  // the line read last
  int length = 0;                        // its characters
  char kind = 0;                         // first character of every line read
  int width = 0;                         // S record, columns 6-8
  int block_rows = 0;                    // S record, columns 3-4
  int row = 0;                           // E record, columns 3-4
  int correct = 0;                       // E record, column 7 minus '0'
  int given = 0;                         // E record, column 8 minus '0'
  int pair = 0;                          // E record, columns 5-6
  int time = 0;                          // E record, columns 9-13: four, or five for 10000 ticks and more
  long long bytes = 0;                   // bytes taken from the file so far
  int error = 0;                         // errno of a failed read; 0 while none failed
  bool too_large = false;                // more than report_largest_file bytes were offered
};

// Reads the next line into reader.record and sets reader.kind and the fields
// of its kind. Returns 1 when a line of at least one character was read, 0 at
// an empty line, the end of the file, a read error or the size limit.
int report_read_record(report_reader& reader);

// Reads at most n - 1 characters of one line into buffer, in DOS text mode,
// and terminates them. Returns the number of characters stored.
int report_read_line(report_reader& reader, char* buffer, int n);

// The value of the number written in the width characters of the record from
// column (counted from 1); 0 when they hold no digit.
int report_field(const report_reader& reader, int column, int width);
