// sumchart's record reader: the result file in DOS text mode, the
// fixed-column fields of its records, and the report's output stream; and
// sumchart's entry point, whose driver is in driver.cpp.
#pragma once

#include <cstdio>
#include <string>

// The line buffer holds 79 characters and a terminator; a longer line is read
// in parts, each part a line of its own.
inline constexpr int report_record_size = 80;

// The result file, open from the start of the report until report_print.
extern std::FILE *report_file;
// The line read last; report_length counts its characters.
extern char report_record[report_record_size];
extern int report_length;

// The fields of the records read so far, each kept until the next record of
// its kind; all 0 before the first record.
extern char report_kind;    // first character of every line read
extern int report_width;    // S record, columns 6-8
extern int report_row;      // E record, columns 3-4
extern int report_correct;  // E record, column 7 minus '0'
extern int report_given;    // E record, column 8 minus '0'
extern int report_pair;     // E record, columns 5-6
extern int report_time;     // E record, columns 9-13: four, or five for 10000 ticks and more

// The header text: the first record from its third character on.
extern std::string report_header;

// Where the report goes.
extern std::FILE *report_out;

// Runs sumchart with its command line; the report goes to out, messages to
// err. Returns the exit status: 0, or 255 on any failure; a failure leaves out
// untouched.
int report_main(int argc, char **argv, std::FILE *out, std::FILE *err);

// The name rule of the command line: ".exp" is added unless the fourth
// character from the end is "."; a name of fewer than four characters gets it.
std::string report_file_name(const char *argument);

// Reads the result file of that name whole into the header text and the chart
// table (report_collect), with every field starting afresh, and closes it.
// Returns the reason it could not, as a message without the program's name;
// empty when it was read.
std::string report_load(const std::string &name);

// Reads the first record; returns 0 and keeps its text in report_header when
// it is an H record, else returns 255.
int report_read_header();

// Prints the report's opening lines: the printer command, the banner and the
// header text.
void report_print_opening();

// Reads the next line into report_record and sets report_kind and the fields
// of its kind. Returns 1 when a line of at least one character was read, 0 at
// an empty line or the end of the file.
int report_read_record();

// Reads at most n - 1 characters of one line of file into buffer, in DOS text
// mode, and terminates them. Returns the number of characters stored.
int report_read_line(std::FILE *file, char *buffer, int n);

// The value of the number written in the width characters of report_record
// from column (counted from 1); 0 when they hold no digit.
int report_field(int column, int width);

// Prints n blanks; nothing when n is 0 or less.
int report_spaces(long long n);

// Formatted output to report_out, every "\n" written as CR LF.
void report_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
