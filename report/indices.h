// The work-curve indices of a loaded result file's two halves, how each row
// ended, and whether the file holds the whole test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/result.h"

// One half's figures over its answers per row. Each is absent where it is
// not defined: the SD, initial effort and end spurt need two rows.
struct report_half_indices {
  long long rows = 0;
  long long answers = 0;
  long long wrong = 0;
  std::optional<double> mean;
  std::optional<double> sd;              // n - 1
  std::optional<long long> most;         // the largest row
  std::optional<long long> least;        // the smallest row
  std::optional<long long> range;        // most - least
  std::optional<double> initial_effort;  // the first row - the mean of the other rows
  std::optional<double> end_spurt;       // the last row - the mean of the rows before it
  std::optional<double> error_percent;   // 100 * wrong / answers
  long long rows_with_wrong = 0;         // rows with at least one wrong answer
};

struct report_indices {
  report_half_indices first;            // block 2
  report_half_indices second;           // block 3
  std::optional<double> rest_effect;    // second mean - first mean
  std::optional<double> rest_ratio;     // second mean / first mean
  std::optional<double> error_percent;  // both halves' wrong per 100 answers
  long long rows_with_wrong = 0;        // in both halves
};

report_indices report_indices_of(const report_result& result);

// How a row ended: "limit" (its time ran out), "all_pairs" (every pair of its
// row of digits answered) or "cut_off" (the file ends inside it). With the
// run's row limit known, a row whose last answer came at or after it ended
// by the limit; without it, a row that did not answer every pair ended by the
// limit unless it is the file's last row and its block holds fewer rows than
// its S record says. One per answer line, the blocks in order.
std::vector<const char*> report_row_endings(const report_result& result, std::optional<long long> row_limit);

// The whole test is in the file: no rows before the first S record, at least
// three blocks, each with as many rows as its S record says, and the last row
// not cut off.
bool report_complete(const report_result& result, std::optional<long long> row_limit);
