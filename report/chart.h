// sumchart's chart table: the work curve of a result file, one slot per
// ruler line or row, and the table and average line printed from it.
#pragma once

#include <string>
#include <vector>

// Column k holds the last digit of k / 10 at multiples of 10, "+" at odd
// multiples of 5 and "-" elsewhere, so that it counts a row's answers.
inline constexpr char chart_ruler[] =
    "0----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8----+----9----+----0";
inline constexpr int chart_ruler_length = sizeof chart_ruler - 1;

// The report shows at least this many slots: the table part all but the
// last, the average line the last.
inline constexpr int chart_table_slots = 36;

// The slots filled so far, in order. A ruler line is a prefix of chart_ruler
// with amount and errors 0; an answer line holds a blank per right answer and
// an "E" per wrong one, then the end mark ".", with the number of marks as
// amount and of "E" marks as errors. Slots past the filled ones are empty.
extern std::vector<std::string> chart_slots;
extern std::vector<long long> chart_amount;
extern std::vector<long long> chart_errors;

// One E record as the collection took it in.
struct chart_answer {
    int row;      // columns 3-4
    int pair;     // columns 5-6
    int correct;  // column 7
    int given;    // column 8
    int time;     // columns 9 on: ticks since the row's start
};

// The E records of each slot's answer line, in the order of the file; none
// for a ruler line. The picture and the tables are made from these, so they
// never disagree with the report.
extern std::vector<std::vector<chart_answer>> chart_answers;

// Reads every record after the header and fills the chart table. The last
// slot filled is always the final ruler.
int report_collect();

// An answer line, as told from a ruler line by its end mark: no ruler holds a ".".
bool chart_is_answer_line(std::size_t slot);

// Prints the whole report from the header text and the chart table: the
// opening lines, the table part and the average line.
int report_print();

// Prints the table part and the average line.
int report_print_table();
