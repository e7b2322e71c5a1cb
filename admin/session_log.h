// The session log: digisum.log in the current folder, beside the result file, one JSON object a
// line appended as each event happens (start, file, each block, end), so that a study can tell
// afterwards how each result file was obtained. A log that cannot be written is said once on
// stderr and changes nothing else.
#pragma once
#include <cstdint>

struct session_window {
  int width, height;  // the window's pixels
  double scale;       // the picture's scale: whole while the screen fits, else below 1
};

// The run's settings and data files, once the subject has said yes at the start question; window
// nullptr under the script front, sound nullptr for none.
void session_log_start(int row_limit, const char* front, const session_window* window, const char* sound);
void session_log_file(const char* result_file, const char* backup, const char* header);  // backup nullptr: none
void session_log_block(int rows, int digits);  // a block begins, its S record written
void session_log_row(int row);                 // row (from 0) of the block begins
void session_log_page(const char* what,
                      std::int64_t at_ms);  // the page hidden, shown, focused...: its moment in the run's ms
// The picture's new size (CSS pixels) and scale in the page, at its moment in the run's ms.
void session_log_page_size(int width, int height, double scale, std::int64_t at_ms);
void session_log_end(int status);  // once, at any end after the start; the abort's reason from host
const char* session_log_run();     // the run's id, once the start line is written
