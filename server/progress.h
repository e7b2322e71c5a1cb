// Where a run stands, read from its writes as they arrive: the result file's records (H, S, E) and
// digisum.log's lines (start, block, end). Kept per run in memory by the board; fed in seq order.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

struct run_progress {
  std::int64_t taken = 0;                     // writes read, seq 1 to taken
  std::map<std::int64_t, write_row> waiting;  // writes past a gap, read once it is filled
  std::map<std::string, std::string> tails;   // per file, a line not yet ended
  std::vector<std::string> files;             // every file written, in the order first written
  bool log_started = false;                   // digisum.log's start line
  bool header = false;                        // the result file's H record
  int block = 0;                              // S records so far: 1 the practice, 2 and 3 the halves
  int block_rows = 0;                         // the last S record's rows
  int row = 0;                                // the last E record's row (from 1 in its block)
  int row_ticks = 0;                          // its time: ticks since its row began
  std::int64_t answers = 0, wrong = 0;
  std::optional<long long> row_limit;  // the start line's, in ticks (1/100 s)
  bool log_ended = false;
};

// Takes one write; one past a gap waits until the gap is filled, a seq already taken is dropped.
void progress_take(run_progress& p, const write_row& w);

// "start question", "registration", "pages", "practice, row 2 of 3", "first half, row 5 of 15",
// "rest", "second half, row 1 of 15", "ended". rest_due: the first half's last row is over by time.
std::string progress_stage(const run_progress& p, bool ended, bool rest_due);

// How long after its last answer the first half's last row runs out, in ms; none unless the run
// is in that row with its limit known.
std::optional<std::int64_t> progress_row_left_ms(const run_progress& p);

}  // namespace server
