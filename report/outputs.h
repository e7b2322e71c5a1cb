// What sumchart writes besides the report: the work curve of one result file
// or of a study as a picture, a file's answers as a CSV table, and the CSV
// tables of many result files (answers, rows, the summary), each read one
// file at a time.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/picture_words.h"
#include "report/result.h"
#include "report/session_log.h"
#include "report/subject.h"

struct report_options {
  bool no_name = false;       // the name and sex left out of every output
  bool regular_only = false;  // the inputs of a batch: regular files alone, never waited on
};

// One result file as the outputs show it.
struct report_study_file {
  std::string name;   // as read: ".exp" added by the name rule
  std::string error;  // why it could not be read; empty when it was
  report_result result;
  report_subject subject;  // name and sex empty under no_name
  bool anonymous = false;  // no_name was given
  std::string attempt;
  report_session session;  // from the digisum.log beside it
};

// Loads the result file named by argument (as on the command line) with its
// session log's entry.
void report_open_study_file(const std::string& argument, const report_options& options, report_study_file& file);

// Many result files, read one at a time by each output. A file that cannot
// be read adds its message to failures, once whatever the outputs.
struct report_batch {
  std::vector<std::string> names;
  report_options options;
  std::vector<std::string> failures;
  void failed(const std::string& message);
};

enum class report_picture_format { svg, png, pdf };

// By the file name's ending, in any case: ".png", ".pdf", else SVG.
report_picture_format report_picture_format_of(const std::string& path);

// How a picture is drawn (--style, --size, --font-size, --y-max, --band).
struct report_plot_options {
  bool paper = false;  // no title, grey, laid out in points on a page of the size and font size below
  double width_mm = 160, height_mm = 100;
  double font_points = 9;
  long long y_max = 0;         // the answers' axis up to this; 0: up to the most pairs a row of the sheet holds
  bool band_sd = false;        // the study's band one SD either side, not the mean's 95 % confidence interval
  report_picture_words words;  // --texts: the picture's words; none given, English
};

// The work curve of one file.
void report_write_plot(std::FILE* out, const report_study_file& file, report_picture_format format,
                       const report_plot_options& options);

// The study's curve: per block and row the mean of every file read, a band of
// its 95 % confidence interval (t, n - 1) or of one SD either side, and each
// file's own curve faint behind.
void report_write_group_plot(std::FILE* out, report_batch& batch, report_picture_format format,
                             const report_plot_options& options);

// One CSV line per answer of one file, after a heading line (--csv).
void report_write_answers(std::FILE* out, const report_result& result);

// One CSV line per answer of every file, with the file and subject (--answers).
void report_write_answer_table(std::FILE* out, report_batch& batch);

// One CSV line per row of every file, with how it ended (--rows).
void report_write_row_table(std::FILE* out, report_batch& batch);

// One CSV line per file, after a heading line; a file that cannot be read
// gets a line that says why (--summary).
void report_write_summary(std::FILE* out, report_batch& batch);

// The heading of a table: "summary", "answers", "rows" or "csv" (--csv's).
std::vector<std::string> report_table_columns(const std::string& table);

// The codebook of every table (--codebook): a line per table and column with
// its type (text, integer, decimal, datetime, category), unit, meaning and
// codes ("0=female;1=male;2=other"), as CSV; the same as a JSON array.
void report_write_codebook_csv(std::FILE* out);
void report_write_codebook_json(std::FILE* out);

// A text field as RFC 4180 has it, in UTF-8: quoted, with its quotes doubled,
// when it holds a comma, a quote or a line end; led by "'" when it begins as
// a spreadsheet formula would.
std::string report_csv_field(const std::string& bytes);
