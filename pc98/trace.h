// The timing trace (DIGISUM_TRACE=FILE): when, on the system's monotonic clock, each answer's time
// was read and each tone was switched, for a lab that checks its machine against its own response
// box or microphone. Kept in memory while a row runs and written between rows and at the end, so
// that no write can come between a release and its record.
#pragma once
#include <cstdint>

// Starts the trace into path (created or emptied now): false, with errno, when it cannot be
// written. Without a call nothing is kept.
bool trace_open(const char* path);

void trace_block(int rows, int digits);                                  // a block starts: its S record
void trace_row(int row);                                                 // the row's stopwatch started (row from 1)
void trace_release_seen();                                               // the front took a release of the left button
void trace_answer(int row, int position, int key, std::uint16_t ticks);  // the stopwatch was read
void trace_tone(bool on, double hz);                                     // the beeper switched

void trace_write();  // what is kept goes to the file; called between rows and at the end
