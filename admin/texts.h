// The words the subject meets, each with its cell and colour: one text set per language. The
// Japanese set is built in and is the default; others are checked UTF-8 files (docs/texts.md).
#pragma once
#include <string>

// Every text of the set, in the order of the file and of the test.
enum class text_id {
  start_duration,
  start_question,
  reg_name,
  reg_name_field,
  reg_age,
  reg_age_field,
  reg_sex,
  reg_sex_field,
  reg_attempt,
  reg_attempt_field,
  page1_title,
  page1_1,
  page1_2,
  page1_3,
  page1_4,
  page1_5,
  page1_6,
  page2_title,
  page2_1,
  page2_2,
  page2_3,
  page2_4,
  page2_5,
  page2_6,
  page2_row,
  page2_7,
  page2_next,
  page3_title,
  page3_1,
  page3_2,
  page3_3,
  page3_notice,
  page3_row,
  page3_answers,
  page3_4,
  page3_next,
  block_practice,
  row_label,
  row_time_up,
  practice_end_title,
  practice_end_1,
  practice_end_2,
  rest_title,
  rest_1,
  rest_countdown,
  second_title,
  second_1,
  thanks,
  button,
  count
};

struct placed_text {
  int column, row, attribute;
  std::string words;  // UTF-8; "{name}", "{seconds}" ... where the program puts a value
};

// Chooses the set: "" for the built-in one, a NAME (share/digisum/texts/NAME.txt, or texts/NAME.txt
// in the current folder) or a FILE (a name with a "/" or ending in ".txt"). A set that cannot be
// read or fails a check ends the run with status 1, naming the file's line and the key.
void texts_choose(const char* choice);
// Reads and checks a set's bytes, making it the one in use; false with the fault said in *fault.
bool texts_read(const std::string& bytes, const std::string& file, std::string* fault);
void texts_use_builtin();
std::string texts_builtin_file();  // the built-in set written in the file's format
const char* texts_name();          // "ja", the NAME given, or the FILE's name
const char* texts_path();          // the file read, nullptr for the built-in set
std::string texts_sha256();        // of the set's file (the built-in one's as texts_builtin_file writes it)

const placed_text& text_of(text_id id);
int text_field_width(text_id id);                      // a registration field's bytes (the result file's width)
void text_say(text_id id);                             // at its cell, in its colour; the colour stays set
void text_say(text_id id, const char* name);           // "{name}" as the name, in the name's colour
void text_say(text_id id, int first, int second = 0);  // "{seconds}" (or "{minutes}", "{seconds}") as %2d
int text_value_column(text_id id, const char* value);  // the column where "{value}" starts on the screen
std::string text_row_label(int row);                   // the row's label in two-column units, 8 columns wide
