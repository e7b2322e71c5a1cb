// The codebook of sumchart's tables: for every column its type, unit,
// meaning and, for a coded column, its codes with their labels, in the
// order a factor takes them. Written as CSV and as JSON, so that pandas, R
// and the statistics packages set types, factor orders and value labels
// from it rather than from prose.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/outputs.h"

namespace {

using codes = std::vector<std::pair<std::string, std::string>>;

// What the codebook says of one column, apart from its name. entry_of fills it and both writers
// print it field by field.
struct column_entry {
  // Goes into the CSV without report_csv_field, so a type's name must hold no comma, quote or line
  // break.
  std::string type;  // text, integer, decimal, datetime, category
  std::string unit;
  std::string meaning;
  // Pairs of code and label. The vector keeps them as listed, and that order is the factor order a
  // reader takes over, so sorting them would change the codebook. Empty for a column without
  // codes.
  codes values;
};

// Only the three usual blocks are listed. A reader that builds a factor from these codes alone has
// no level for block0 or block4, which is why block_meaning names them in words.
const codes block_codes = {{"practice", "practice"}, {"first", "first half"}, {"second", "second half"}};
const std::string block_meaning =
    "the row block; rows before any S record are block0, and blocks past the third block4 and on, after these";

// What a column holds; figure columns are known by their block prefix and suffix.
column_entry entry_of(const std::string& table, const std::string& column) {
  // Tests the end of the name only, so a name can satisfy more than one of the suffix tests below,
  // and the first one that holds decides.
  const auto ends = [&](const char* suffix) { return column.ends_with(suffix); };
  // The interval's unit hangs on the table, not on the column's name: ticks in "csv", milliseconds
  // in any other table.
  const bool ticks = table == "csv";
  if (column == "file")
    return {"text", "", "the result file as read: its name as named, or folder/name of a folder", {}};
  if (column == "error") return {"text", "", "why the file could not be read; empty when it was", {}};
  if (column == "date") return {"text", "", "the H record's date as digisum wrote it (local time)", {}};
  if (column == "name") return {"text", "", "the subject's name as typed; empty under --no-name", {}};
  if (column == "age") return {"integer", "years", "the subject's age as typed", {}};
  if (column == "sex")
    return {"category",
            "",
            "the subject's sex as the registration asks it; empty under --no-name",
            {{"0", "female"}, {"1", "male"}, {"2", "other"}}};
  if (column == "attempt") return {"text", "", "the attempt as typed (\"01\" is not \"1\")", {}};
  if (column == "block") return {"category", "", block_meaning, block_codes};
  if (column == "row") return {"integer", "", "the row within its block, from 1", {}};
  if (column == "pair") return {"integer", "", "the pair of digits within the row, as the E record numbers it", {}};
  if (column == "correct") return {"integer", "", "the right answer: the last digit of the pair's sum", {}};
  if (column == "given") return {"integer", "", "the digit the subject gave", {}};
  if (column == "right") return {"category", "", "whether the answer was right", {{"0", "wrong"}, {"1", "right"}}};
  if (column == "time" || column == "time_ticks")
    return {"integer", "ticks (1/100 s)", "the stopwatch at the answer, from the row's start", {}};
  if (column == "time_ms") return {"integer", "ms", "the stopwatch at the answer, from the row's start", {}};
  if (column == "interval" || column == "interval_ms")
    return {"integer",
            ticks ? "ticks (1/100 s)" : "ms",
            "the time since the row's previous answer (for the first, since the row's start)",
            {}};
  // Bound to the table "rows". The same bare name in another table matches no suffix below, as
  // each of those starts with "_", and so ends at the throw.
  if (column == "answers" && table == "rows") return {"integer", "answers", "the row's answers", {}};
  if (column == "wrong" && table == "rows") return {"integer", "answers", "the row's wrong answers", {}};
  if (column == "ended")
    return {"category",
            "",
            "how the row ended: its time ran out, every pair of its row was answered, or the file ends inside it "
            "(the run was broken off)",
            {{"limit", "time ran out"}, {"all_pairs", "all pairs answered"}, {"cut_off", "cut off"}}};
  if (column == "further_blocks") return {"integer", "blocks", "the blocks of the file past the third", {}};
  if (column == "datetime")
    return {"datetime", "", "the H record's date as ISO 8601, with the UTC offset where digisum.log gives it", {}};
  if (column == "utc_offset")
    return {"text", "", "the offset of datetime from UTC (+09:00); empty without the log", {}};
  if (column == "complete")
    return {"category", "", "whether the file holds the whole test", {{"0", "incomplete"}, {"1", "complete"}}};
  if (column == "row_limit") return {"integer", "ticks (1/100 s)", "the time of a row, from digisum.log", {}};
  if (column == "version") return {"text", "", "the version of digisum that ran, from digisum.log", {}};
  if (column == "sheet_sha256")
    return {"text", "", "the number sheet's SHA-256, from digisum.log: runs of one sheet share it", {}};
  if (column == "run_end")
    return {
        "text", "", "how the run ended, from digisum.log: normal, or what broke it off; empty without an end line", {}};
  if (column == "rest_effect") return {"decimal", "answers per row", "second_mean - first_mean", {}};
  if (column == "rest_ratio") return {"decimal", "", "second_mean / first_mean", {}};
  // This column and the next must be tested before the suffixes: "halves_error_pct" also ends in
  // "_error_pct" and would come out as a figure of "the halves half". A new column that ends in
  // one of the suffixes but belongs to no single block needs its own test up here too.
  if (column == "halves_error_pct") return {"decimal", "%", "100 x both halves' wrong answers / their answers", {}};
  if (column == "halves_rows_with_wrong")
    return {"integer", "rows", "first_rows_with_wrong + second_rows_with_wrong", {}};
  // A block's figures (practice_, first_, second_, total_) and a half's indices.
  const std::size_t cut = column.find('_');
  // The part before the first "_" names the block: "first_error_pct" gives "first" and then "the
  // first half", "practice_mean" gives "the practice", and "total_sd" gives "all blocks". Without
  // a "_" the whole name is taken, which does no harm since no suffix can match then.
  const std::string block = column.substr(0, cut);
  const std::string of = block == "total" ? "all blocks" : "the " + block + (block == "practice" ? "" : " half");
  // Has to stand before the test for "_wrong": "first_rows_with_wrong" ends in that as well and
  // would be described as a count of answers instead of rows.
  if (ends("_rows_with_wrong")) return {"integer", "rows", "the rows of " + of + " with a wrong answer", {}};
  if (ends("_rows")) return {"integer", "rows", "the rows of " + of, {}};
  if (ends("_answers")) return {"integer", "answers", "the answers of " + of, {}};
  if (ends("_wrong")) return {"integer", "answers", "the wrong answers of " + of, {}};
  if (ends("_mean")) return {"decimal", "answers per row", "the mean answers per row of " + of, {}};
  if (ends("_sd")) return {"decimal", "answers per row", "the SD (n - 1) of answers per row of " + of, {}};
  if (ends("_error_pct")) return {"decimal", "%", "100 x the wrong answers / the answers of " + of, {}};
  if (ends("_max")) return {"integer", "answers per row", "the most answers of a row of " + of, {}};
  if (ends("_min")) return {"integer", "answers per row", "the fewest answers of a row of " + of, {}};
  if (ends("_range")) return {"integer", "answers per row", "_max - _min of " + of, {}};
  if (ends("_initial_effort"))
    return {"decimal", "answers per row", "the first row of " + of + " less the mean of its other rows", {}};
  if (ends("_end_spurt"))
    return {"decimal", "answers per row", "the last row of " + of + " less the mean of the rows before it", {}};
  // A column without a description stops the codebook rather than being left out or written blank.
  // The exception passes through codebook() and out of whichever writer called it.
  throw std::logic_error("the codebook lacks the column " + table + "." + column);
}

// One line of the codebook. The table is kept with the column because the same column name can
// have another entry in another table.
struct codebook_line {
  std::string table, column;
  column_entry entry;
};

// Takes the columns from report_table_columns, so the codebook follows the tables' own column
// order, and a column added there needs an entry in entry_of before either writer works again.
std::vector<codebook_line> codebook() {
  std::vector<codebook_line> lines;
  // These names are also compared in entry_of ("rows", "csv"), so a table renamed here must be
  // renamed there, or its units and entries change.
  for (const char* table : {"summary", "answers", "rows", "csv"})
    for (const std::string& column : report_table_columns(table))
      lines.push_back({table, column, entry_of(table, column)});
  return lines;
}

// Puts the text in quotes with a backslash before each quote and backslash: ("01" is not "1")
// becomes "(\"01\" is not \"1\")". Other characters pass unchanged, so the text must hold no line
// break or other control character, which JSON wants escaped.
std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// One record per column of each table, ended by CR LF like the heading. The unit, meaning and
// codes go through report_csv_field because their text can hold commas and quotes.
void report_write_codebook_csv(std::FILE* out) {
  std::fputs("table,column,type,unit,meaning,codes\r\n", out);
  for (const codebook_line& line : codebook()) {
    std::string values;
    // Joins the codes into one field: sex gives 0=female;1=male;2=other, and a column without
    // codes an empty field. A code or label must hold no ";" or "=", or the field can't be split
    // again.
    for (const auto& [value, label] : line.entry.values) values += (values.empty() ? "" : ";") + value + "=" + label;
    std::fprintf(out, "%s,%s,%s,%s,%s,%s\r\n", line.table.c_str(), line.column.c_str(), line.entry.type.c_str(),
                 report_csv_field(line.entry.unit).c_str(), report_csv_field(line.entry.meaning).c_str(),
                 report_csv_field(values).c_str());
  }
}

// Writes an array with one object per line, holding the same entries in the same order as the CSV.
void report_write_codebook_json(std::FILE* out) {
  std::fputs("[\n", out);
  const std::vector<codebook_line> lines = codebook();
  // Counted by index because the last object must have no comma after it, which JSON doesn't
  // allow.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const codebook_line& line = lines[i];
    std::string values;
    // Codes are written as strings even when they are digits: right starts with {"value": "0",
    // "label": "wrong"}. A column without codes leaves values empty and gets [].
    for (const auto& [value, label] : line.entry.values)
      values += (values.empty() ? "" : ", ") + std::string("{\"value\": ") + json_text(value) +
                ", \"label\": " + json_text(label) + "}";
    std::fprintf(out,
                 "  {\"table\": %s, \"column\": %s, \"type\": %s, \"unit\": %s, \"meaning\": %s, \"codes\": [%s]}%s\n",
                 json_text(line.table).c_str(), json_text(line.column).c_str(), json_text(line.entry.type).c_str(),
                 json_text(line.entry.unit).c_str(), json_text(line.entry.meaning).c_str(), values.c_str(),
                 i + 1 < lines.size() ? "," : "");
  }
  std::fputs("]\n", out);
}
