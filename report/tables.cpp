// The two CSV tables: every answer of one file in long format, and the
// figures of many files, one line each. RFC 4180: CR LF line ends, fields
// quoted where they need it, UTF-8 without a byte-order mark, so that R's
// read.csv and Python's csv module take them as they stand.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "report/figures.h"
#include "report/outputs.h"
#include "report/subject.h"

namespace {

void csv_line(std::FILE* out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) std::fputc(',', out);
    std::fputs(fields[i].c_str(), out);
  }
  std::fputs("\r\n", out);
}

// An undefined figure is an empty field, which both readers take as missing.
std::string csv_decimal(const std::optional<double>& value) {
  if (!value) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *value);
  return text;
}

const char* const figure_names[] = {"rows", "answers", "wrong", "mean", "sd", "error_pct"};

void add_figures(std::vector<std::string>& fields, const report_figures& figures) {
  fields.push_back(std::to_string(figures.rows));
  fields.push_back(std::to_string(figures.answers));
  fields.push_back(std::to_string(figures.wrong));
  fields.push_back(csv_decimal(figures.mean));
  fields.push_back(csv_decimal(figures.sd));
  fields.push_back(csv_decimal(figures.error_percent));
}

// The summary's columns are the same for every file, so that each line can
// be written as soon as its file is read and memory stays bounded whatever the
// files hold: the three blocks of a test, all
// blocks together, and how many blocks a file holds past the third.
constexpr int summary_blocks = 3;

std::vector<std::string> summary_heading() {
  std::vector<std::string> heading = {"file", "error", "date", "name", "age", "sex", "attempt"};
  for (int block = 1; block <= summary_blocks + 1; ++block) {
    const std::string prefix = block <= summary_blocks ? report_block_name(block) : "total";
    for (const char* figure : figure_names) heading.push_back(prefix + "_" + figure);
  }
  heading.push_back("further_blocks");
  return heading;
}

std::vector<std::string> summary_fields(const std::string& argument) {
  const std::string name = report_file_name(argument.c_str());
  report_result result;
  const std::string error = report_load(name, result);
  std::vector<std::string> fields = {report_csv_field(name), report_csv_field(error)};
  if (!error.empty()) {
    fields.resize(summary_heading().size());
    return fields;
  }
  const report_subject subject = report_subject_of(result.header);
  for (const std::string* field : {&subject.date, &subject.name, &subject.age, &subject.sex})
    fields.push_back(report_csv_field(*field));
  fields.push_back(report_csv_field(report_attempt(subject)));

  std::vector<std::optional<report_figures>> blocks(summary_blocks);  // absent: not in the file
  std::vector<std::size_t> every_row;
  long long further = 0;
  for (const report_block& block : result.blocks) {
    every_row.insert(every_row.end(), block.slots.begin(), block.slots.end());
    if (block.number == 0) continue;  // rows before any S record count in the total only
    if (block.number > summary_blocks)
      ++further;
    else
      blocks[block.number - 1] = report_figures_of(result, block.slots);
  }
  for (const std::optional<report_figures>& figures : blocks) {
    if (figures)
      add_figures(fields, *figures);
    else
      fields.resize(fields.size() + std::size(figure_names));
  }
  add_figures(fields, report_figures_of(result, every_row));
  fields.push_back(std::to_string(further));
  return fields;
}

}  // namespace

std::string report_csv_field(const std::string& bytes) {
  std::string text = report_utf8(bytes);
  // A spreadsheet runs a cell that begins so as a formula: the "'" keeps it
  // text (OWASP's advice for CSV injection).
  if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos) text = "'" + text;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void report_write_answers(std::FILE* out, const report_result& result) {
  csv_line(out, {"block", "row", "pair", "correct", "given", "right", "time", "interval"});
  for (const report_block& block : result.blocks) {
    const std::string name = report_block_name(block.number);
    for (std::size_t slot : block.slots) {
      int previous = 0;  // the row's start
      const chart_slot& line = result.slots[slot];
      for (std::size_t i = line.first_answer; i < line.first_answer + static_cast<std::size_t>(line.amount); ++i) {
        const chart_answer& answer = result.answers[i];
        std::fprintf(out, "%s,%d,%d,%d,%d,%d,%d,%d\r\n", name.c_str(), answer.row, answer.pair, answer.correct,
                     answer.given, answer.given == answer.correct ? 1 : 0, answer.time, answer.time - previous);
        previous = answer.time;
      }
    }
  }
}

void report_write_summary(std::FILE* out, const std::vector<std::string>& names) {
  csv_line(out, summary_heading());
  for (const std::string& name : names) csv_line(out, summary_fields(name));
}
