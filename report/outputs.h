// What sumchart writes besides the report, and what it is made from: the
// chart table's answer lines grouped into row blocks with their figures, the
// subject's details from the header text, and text made fit for UTF-8 output;
// then the work curve as an SVG picture and the two CSV tables. All of it
// comes after the same reading of the result file as the report.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The answer lines between one S record and the next. Block 1 is the first S
// record's (the practice), 2 and 3 the halves; answer lines before any S
// record form block 0.
struct report_block {
    int number;
    std::vector<std::size_t> slots;  // its answer lines in the chart table, in order
};

// The blocks of the chart table in the order of the file, an S record that no
// row follows included.
std::vector<report_block> report_blocks();

// practice, first, second; block0, block4, block5 and so on for the others.
std::string report_block_name(int number);

// The figures of a run of answer lines. The mean, the standard deviation (with
// n - 1) and the error percentage are absent where they are not defined.
struct report_figures {
    long long rows = 0;
    long long answers = 0;
    long long wrong = 0;
    std::optional<double> mean;
    std::optional<double> sd;
    std::optional<double> error_percent;
};

report_figures report_figures_of(const std::vector<std::size_t> &slots);

// The H record's fields. The name may hold commas, so the header is split
// from both ends: the date is the field after the fixed text, the last three
// are age, sex and file name, and the name is everything between; but where
// the name's first three characters hold a comma, the file name does too, and
// the split is the one whose age and sex are digits and whose file name is
// made from the name. A header of fewer than six fields fills them in order.
struct report_subject {
    std::string date;
    std::string name;
    std::string age;
    std::string sex;
    std::string file;
};

report_subject report_subject_of(const std::string &header);

// The attempt as typed: digisum names the file after the first three
// characters of the name (the whole name when it is shorter), the attempt and
// ".exp", so the attempt is the file name less that prefix and ".exp", each
// taken off where it stands.
std::string report_attempt(const report_subject &subject);

// The bytes as valid UTF-8 that XML also takes: every byte of a sequence that
// is not UTF-8, every control character but tab, line feed and carriage
// return, and U+FFFE and U+FFFF become U+FFFD.
std::string report_utf8(const std::string &bytes);

// The picture and the answer table are drawn from the result file that
// report_load read last; the summary reads its files itself.
//
// The work curve of the file read last, as a standalone SVG document in UTF-8.
void report_write_plot(std::FILE *out);

// One CSV line per answer of the file read last, after a heading line.
void report_write_answers(std::FILE *out);

// Reads every result file named (each name as on the command line) and writes
// one CSV line per file, after a heading line; a file that cannot be read gets
// a line that says why.
void report_write_summary(std::FILE *out, const std::vector<std::string> &names);

// A field as RFC 4180 has it, in UTF-8: quoted, with its quotes doubled, when
// it holds a comma, a quote or a line end.
std::string report_csv_field(const std::string &bytes);
