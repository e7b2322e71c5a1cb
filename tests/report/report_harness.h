// Runs sumchart in-process on a command line or on the bytes of a result file
// and captures what it writes.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct report_run {
  int status;
  std::string out;
  std::string err;
};

// sumchart with these arguments after the program's name.
report_run run_report(const std::vector<std::string>& arguments);

// sumchart on a result file holding exactly these bytes.
report_run run_report_on(const std::string& bytes);

// The lines of a report, split at CR LF; a bare CR or LF fails the test.
std::vector<std::string> report_lines(const std::string& out);

// The bytes of a file under tests/report/fixtures.
std::string read_fixture(const std::string& name);

// A folder of this test process's own, removed with the process's files.
std::filesystem::path scratch_folder();

void write_file(const std::filesystem::path& path, const std::string& bytes);

using table = std::vector<std::vector<std::string>>;

// The bytes of a file; a missing one fails the test.
std::string read_file(const std::filesystem::path& path);

// RFC 4180: fields split at commas, quoted fields with doubled quotes, every
// line ended by CR LF; anything else fails the test.
table csv_rows(const std::string& text);

// A table's line by its column names.
std::map<std::string, std::string> by_heading(const table& rows, std::size_t line);
