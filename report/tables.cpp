// The two CSV tables: every answer of one file in long format, and the
// figures of many files, one line each. RFC 4180: CR LF line ends, fields
// quoted where they need it, UTF-8 without a byte-order mark, so that R's
// read.csv and Python's csv module take them as they stand.
#include <algorithm>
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

// One file of the summary, kept until every file is read, because the
// columns cover the most blocks that any file holds.
struct summary_line {
  std::vector<std::string> fields;                    // file, error and the subject's details
  std::vector<std::optional<report_figures>> blocks;  // blocks 1 and on; absent: not in the file
  std::optional<report_figures> total;                // absent: the file was not read
};

summary_line summary_of(const std::string& argument) {
  const std::string name = report_file_name(argument.c_str());
  summary_line line;
  report_result result;
  const std::string error = report_load(name, result);
  line.fields = {report_csv_field(name), report_csv_field(error)};
  if (!error.empty()) {
    line.fields.resize(7);
    return line;
  }
  const report_subject subject = report_subject_of(result.header);
  for (const std::string* field : {&subject.date, &subject.name, &subject.age, &subject.sex})
    line.fields.push_back(report_csv_field(*field));
  line.fields.push_back(report_csv_field(report_attempt(subject)));

  std::vector<std::size_t> every_row;
  for (const report_block& block : result.blocks) {
    every_row.insert(every_row.end(), block.slots.begin(), block.slots.end());
    if (block.number == 0) continue;  // rows before any S record count in the total only
    if (line.blocks.size() < static_cast<std::size_t>(block.number)) line.blocks.resize(block.number);
    line.blocks[block.number - 1] = report_figures_of(result, block.slots);
  }
  line.total = report_figures_of(result, every_row);
  return line;
}

}  // namespace

std::string report_csv_field(const std::string& bytes) {
  const std::string text = report_utf8(bytes);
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
      for (const chart_answer& answer : result.slots[slot].answers) {
        std::fprintf(out, "%s,%d,%d,%d,%d,%d,%d,%d\r\n", name.c_str(), answer.row, answer.pair, answer.correct,
                     answer.given, answer.given == answer.correct ? 1 : 0, answer.time, answer.time - previous);
        previous = answer.time;
      }
    }
  }
}

void report_write_summary(std::FILE* out, const std::vector<std::string>& names) {
  std::vector<summary_line> lines;
  lines.reserve(names.size());
  std::size_t blocks = 3;  // practice and the two halves, whatever the files hold
  for (const std::string& name : names) {
    lines.push_back(summary_of(name));
    blocks = std::max(blocks, lines.back().blocks.size());
  }

  std::vector<std::string> heading = {"file", "error", "date", "name", "age", "sex", "attempt"};
  for (std::size_t block = 1; block <= blocks + 1; ++block) {
    const std::string prefix = block <= blocks ? report_block_name(static_cast<int>(block)) : "total";
    for (const char* figure : figure_names) heading.push_back(prefix + "_" + figure);
  }
  csv_line(out, heading);

  for (summary_line& line : lines) {
    line.blocks.resize(blocks);
    for (const std::optional<report_figures>& figures : line.blocks) {
      if (figures)
        add_figures(line.fields, *figures);
      else
        line.fields.resize(line.fields.size() + std::size(figure_names));
    }
    if (line.total)
      add_figures(line.fields, *line.total);
    else
      line.fields.resize(line.fields.size() + std::size(figure_names));
    csv_line(out, line.fields);
  }
}
