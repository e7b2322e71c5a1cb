// What sumchart writes besides the report: the work curve of a loaded result
// file as an SVG picture, its answers as a CSV table, and the CSV summary of
// many result files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/result.h"

// The work curve as a standalone SVG document in UTF-8.
void report_write_plot(std::FILE* out, const report_result& result);

// One CSV line per answer, after a heading line.
void report_write_answers(std::FILE* out, const report_result& result);

// Reads the result files named (each name as on the command line) one at a
// time and writes one CSV line per file, after a heading line; a file that
// cannot be read gets a line that says why.
void report_write_summary(std::FILE* out, const std::vector<std::string>& names);

// A text field as RFC 4180 has it, in UTF-8: quoted, with its quotes doubled,
// when it holds a comma, a quote or a line end; led by "'" when it begins as
// a spreadsheet formula would.
std::string report_csv_field(const std::string& bytes);
