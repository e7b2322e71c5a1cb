// The row runner: a block's start, then one row at a time, every answer timed and recorded.
#pragma once

void block_start(bool practice);
void row_run(int i);

// The two display lines are held as text ending in "$": blanks and two-column characters, so every
// part appended takes an even number of columns.
char* line_append(char* end, const char* text);   // copies two columns at a time up to a "$" or the end
char* line_append_fullwidth(char* end, char ch);  // the full-width form of a digit, else "　"
char* line_append_spaces(char* end, int count);
char* line_number(char* at, unsigned number);      // decimal digits, then "$"; returns behind the digits
char* line_skip_columns(char* line, int columns);  // where column `columns` of the line begins
int line_columns(const char* line);                // columns before the "$"
