// The operator's status line: on standard error when it is a terminal, the stage of the run and
// the row's figures, rewritten in place at most four times a second; a summary line at the end.
// Nothing of it reaches the subject's screen.
#pragma once

void operator_open(bool quiet);          // on when stderr is a terminal and not quiet
void operator_stage(const char* stage);  // "question", "registration", "page 2", "thanks"
void operator_file(const char* name, const char* backup);  // the result file, once it is open, and the
                                                           // name an earlier one was kept under (or null)
void operator_block(int rows);           // a row block begins: practice, then the halves
void operator_row(int row);              // row (from 0) of the block begins
void operator_answer(bool wrong);        // an answer is taken in the row
void operator_rest(int seconds_left);    // the rest's countdown
void operator_clear();                   // the line wiped before another line on stderr
void operator_end(int status);           // the summary line; the status line ends
