// A result file loaded into one value: its header text, the chart table's
// slots (one per ruler line or row, each answer line with its E records) and
// its row blocks. The printed report, the picture and both tables read this
// value, so they never disagree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Column k holds the last digit of k / 10 at multiples of 10, "+" at odd
// multiples of 5 and "-" elsewhere, so that it counts a row's answers.
inline constexpr char chart_ruler[] =
    "0----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8----+----9----+----0";
inline constexpr int chart_ruler_length = sizeof chart_ruler - 1;

// One E record as the collection took it in; small, since a file may hold a
// million of them.
struct chart_answer {
  short row;      // columns 3-4
  short pair;     // columns 5-6
  short correct;  // column 7
  short given;    // column 8
  int time;       // columns 9 on: ticks since the row's start
};

// A ruler line is the first `width` characters of chart_ruler, with amount
// and errors 0; an answer line holds a blank per right answer and an "E" per
// wrong one, then the end mark ".", with the number of marks as amount and of
// "E" marks as errors, and its E records in the result's answers from
// first_answer on, amount of them.
struct chart_slot {
  bool ruler = false;
  int width = 0;     // a ruler's
  std::string text;  // an answer line's; changed: of any length, so a row over 100 answers shows whole
  long long amount = 0;
  long long errors = 0;
  std::size_t first_answer = 0;
};

// The text a slot shows in the chart column.
inline std::string_view chart_text(const chart_slot& slot) {
  return slot.ruler ? std::string_view(chart_ruler, slot.width) : std::string_view(slot.text);
}

// The answer lines between one S record and the next. Block 1 is the first S
// record's (the practice), 2 and 3 the halves; answer lines before any S
// record form block 0.
struct report_block {
  int number;
  std::vector<std::size_t> slots;  // its answer lines in the chart table, in order
  int declared_rows = 0;           // its S record's rows (columns 3-4); 0 for block 0
  int digits = 0;                  // its S record's digits a row (columns 6-8)
};

struct report_result {
  std::string header;                 // the first record from its third character on
  std::vector<chart_slot> slots;      // filled in order; the last is always the final ruler
  int width = 0;                      // the last S record's: the blanks after every chart follow it
  std::vector<report_block> blocks;   // in the order of the file, an S record that no row follows included
  std::vector<chart_answer> answers;  // every E record, in the order of the file
};

// The name rule of the command line: a name that exists is taken as it is;
// otherwise ".exp" is added unless the fourth character from the end is ".",
// and a name of fewer than four characters gets it.
std::string report_file_name(const char* argument);

// Reads the result file of that name whole into result, and closes it.
// Returns the reason it could not, as a message without the program's name;
// empty when it was read.
std::string report_load(const std::string& name, report_result& result);
