// The CSV tables: every answer of one file in long format; every answer and
// every row of many files, with the file and subject on each line; and the
// figures of many files, one line each. RFC 4180: CR LF line ends, fields
// quoted where they need it, UTF-8 without a byte-order mark, so that R's
// read.csv and Python's csv module take them as they stand.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "report/figures.h"
#include "report/indices.h"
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
std::string csv_decimal(const std::optional<double>& value, const char* format = "%.2f") {
  if (!value) return "";
  char text[32];
  std::snprintf(text, sizeof text, format, *value);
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

// The columns of one half's indices, after the figures of every block, so
// that readers of the earlier columns by position keep working.
const char* const half_index_names[] = {"max", "min", "range", "initial_effort", "end_spurt", "rows_with_wrong"};

std::vector<std::string> summary_heading() {
  std::vector<std::string> heading = {"file", "error", "date", "name", "age", "sex", "attempt"};
  for (int block = 1; block <= summary_blocks + 1; ++block) {
    const std::string prefix = block <= summary_blocks ? report_block_name(block) : "total";
    for (const char* figure : figure_names) heading.push_back(prefix + "_" + figure);
  }
  heading.push_back("further_blocks");
  for (const char* column : {"datetime", "complete", "row_limit", "version", "sheet_sha256", "run_end"})
    heading.push_back(column);
  for (const char* half : {"first", "second"})
    for (const char* index : half_index_names) heading.push_back(std::string(half) + "_" + index);
  for (const char* column : {"rest_effect", "rest_ratio", "halves_error_pct", "halves_rows_with_wrong", "utc_offset"})
    heading.push_back(column);
  return heading;
}

std::string csv_count(const std::optional<long long>& value) { return value ? std::to_string(*value) : ""; }

void add_half_indices(std::vector<std::string>& fields, const report_half_indices& half) {
  fields.push_back(csv_count(half.most));
  fields.push_back(csv_count(half.least));
  fields.push_back(csv_count(half.range));
  fields.push_back(csv_decimal(half.initial_effort));
  fields.push_back(csv_decimal(half.end_spurt));
  fields.push_back(std::to_string(half.rows_with_wrong));
}

std::vector<std::string> summary_fields(const std::string& argument, const report_options& options) {
  report_study_file file;
  report_open_study_file(argument, options, file);
  std::vector<std::string> fields = {report_csv_field(file.name), report_csv_field(file.error)};
  if (!file.error.empty()) {
    fields.resize(summary_heading().size());
    return fields;
  }
  const report_result& result = file.result;
  const report_subject& subject = file.subject;
  for (const std::string* field : {&subject.date, &subject.name, &subject.age, &subject.sex})
    fields.push_back(report_csv_field(*field));
  fields.push_back(report_csv_field(file.attempt));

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

  const report_session& session = file.session;
  // changed: the H record's date is the local time; the log's line of the same moment gives its zone.
  const std::string datetime = report_iso_datetime(subject.date);
  fields.push_back(datetime.empty() ? "" : datetime + session.utc_offset);
  fields.push_back(report_complete(result, session.row_limit) ? "1" : "0");
  fields.push_back(csv_count(session.row_limit));
  fields.push_back(report_csv_field(session.version));
  fields.push_back(report_csv_field(session.sheet_sha256));
  fields.push_back(!session.ended ? "" : session.abort.empty() ? "normal" : report_csv_field(session.abort));
  const report_indices indices = report_indices_of(result);
  add_half_indices(fields, indices.first);
  add_half_indices(fields, indices.second);
  fields.push_back(csv_decimal(indices.rest_effect));
  fields.push_back(csv_decimal(indices.rest_ratio, "%.3f"));
  fields.push_back(csv_decimal(indices.error_percent));
  fields.push_back(std::to_string(indices.rows_with_wrong));
  fields.push_back(session.utc_offset);
  return fields;
}

// Each file of the batch that can be read, in order; the others fail.
template <typename Each>
void each_study_file(report_batch& batch, Each each) {
  for (const std::string& argument : batch.names) {
    report_study_file file;
    report_open_study_file(argument, batch.options, file);
    if (file.error.empty())
      each(file);
    else
      batch.failed(file.error);
  }
}

std::vector<std::string> unit_fields(const report_study_file& file, const std::string& block) {
  return {report_csv_field(file.name), report_csv_field(file.subject.name), report_csv_field(file.attempt), block};
}

}  // namespace

std::vector<std::string> report_table_columns(const std::string& table) {
  if (table == "summary") return summary_heading();
  if (table == "answers")
    return {"file",    "name",  "attempt", "block",      "row",     "pair",
            "correct", "given", "right",   "time_ticks", "time_ms", "interval_ms"};
  if (table == "rows") return {"file", "name", "attempt", "block", "row", "answers", "wrong", "ended"};
  return {"block", "row", "pair", "correct", "given", "right", "time", "interval"};
}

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
  csv_line(out, report_table_columns("csv"));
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

void report_write_summary(std::FILE* out, report_batch& batch) {
  csv_line(out, summary_heading());
  for (const std::string& name : batch.names) csv_line(out, summary_fields(name, batch.options));
}

void report_write_answer_table(std::FILE* out, report_batch& batch) {
  csv_line(out, report_table_columns("answers"));
  each_study_file(batch, [&](const report_study_file& file) {
    for (const report_block& block : file.result.blocks) {
      const std::vector<std::string> unit = unit_fields(file, report_block_name(block.number));
      for (std::size_t slot : block.slots) {
        int previous = 0;  // the row's start
        const chart_slot& line = file.result.slots[slot];
        for (std::size_t i = line.first_answer; i < line.first_answer + static_cast<std::size_t>(line.amount); ++i) {
          const chart_answer& answer = file.result.answers[i];
          std::vector<std::string> fields = unit;
          for (long long value : {static_cast<long long>(answer.row), static_cast<long long>(answer.pair),
                                  static_cast<long long>(answer.correct), static_cast<long long>(answer.given),
                                  answer.given == answer.correct ? 1LL : 0LL, static_cast<long long>(answer.time),
                                  10LL * answer.time, 10LL * (answer.time - previous)})
            fields.push_back(std::to_string(value));
          csv_line(out, fields);
          previous = answer.time;
        }
      }
    }
  });
}

void report_write_row_table(std::FILE* out, report_batch& batch) {
  csv_line(out, report_table_columns("rows"));
  each_study_file(batch, [&](const report_study_file& file) {
    const std::vector<const char*> endings = report_row_endings(file.result, file.session.row_limit);
    std::size_t next = 0;
    for (const report_block& block : file.result.blocks) {
      const std::vector<std::string> unit = unit_fields(file, report_block_name(block.number));
      for (std::size_t r = 0; r < block.slots.size(); ++r) {
        const chart_slot& line = file.result.slots[block.slots[r]];
        std::vector<std::string> fields = unit;
        fields.push_back(std::to_string(r + 1));
        fields.push_back(std::to_string(line.amount));
        fields.push_back(std::to_string(line.errors));
        fields.push_back(endings[next++]);
        csv_line(out, fields);
      }
    }
  });
}

void report_batch::failed(const std::string& message) {
  if (std::find(failures.begin(), failures.end(), message) == failures.end()) failures.push_back(message);
}

void report_open_study_file(const std::string& argument, const report_options& options, report_study_file& file) {
  file.name = report_file_name(argument.c_str());
  file.error = report_load(file.name, file.result, options.regular_only);
  if (!file.error.empty()) return;
  file.subject = report_subject_of(file.result.header);
  file.attempt = report_attempt(file.subject);
  file.session = report_session_of(file.name, file.result.header);
  if (options.no_name) {
    file.anonymous = true;
    file.subject.name.clear();
    file.subject.sex.clear();
    file.result.header = report_header_without_name(file.result.header);
  }
}
