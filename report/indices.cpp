/*
 * Turns the rows of blocks 2 and 3 into work-curve indices, and judges how each row ended. half_of
 * works out one half by itself, and report_indices_of compares the two and pools their errors.
 * report_complete checks the blocks' row counts first and then needs only the last of the endings
 * from report_row_endings.
 */
#include "report/indices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The range excludes to and must not be empty, or this divides by zero; half_of returns early to
// ensure that.
double mean_of(const std::vector<long long>& values, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(values[i]);
  return sum / static_cast<double>(to - from);
}

report_half_indices half_of(const report_result& result, int number) {
  report_half_indices half;
  std::vector<long long> rows;
  for (const report_block& block : result.blocks) {
    if (block.number != number) continue;
    for (std::size_t slot : block.slots) {
      rows.push_back(result.slots[slot].amount);
      half.answers += result.slots[slot].amount;
      half.wrong += result.slots[slot].errors;
      if (result.slots[slot].errors > 0) ++half.rows_with_wrong;
    }
    break;  // a file holds one block of each number
  }
  const std::size_t n = rows.size();
  half.rows = static_cast<long long>(n);
  if (half.answers > 0)
    half.error_percent = 100.0 * static_cast<double>(half.wrong) / static_cast<double>(half.answers);
  if (n == 0) return half;
  half.mean = mean_of(rows, 0, n);
  half.most = *std::max_element(rows.begin(), rows.end());
  half.least = *std::min_element(rows.begin(), rows.end());
  half.range = *half.most - *half.least;
  if (n < 2) return half;
  double squares = 0;
  for (long long row : rows)
    squares += (static_cast<double>(row) - *half.mean) * (static_cast<double>(row) - *half.mean);
  half.sd = std::sqrt(squares / static_cast<double>(n - 1));
  // Rows of 10, 12 and 14 give an initial effort of 10 - 13 = -3 and an end spurt of 14 - 11 = 3.
  half.initial_effort = static_cast<double>(rows.front()) - mean_of(rows, 1, n);
  half.end_spurt = static_cast<double>(rows.back()) - mean_of(rows, 0, n - 1);
  return half;
}

}  // namespace

report_indices report_indices_of(const report_result& result) {
  report_indices indices;
  indices.first = half_of(result, 2);
  indices.second = half_of(result, 3);
  if (indices.first.mean && indices.second.mean) {
    indices.rest_effect = *indices.second.mean - *indices.first.mean;
    // A first mean of 0 leaves the ratio unset, while the difference still stands. Means of 40 and
    // 44 give 4 and 1.1.
    if (*indices.first.mean > 0) indices.rest_ratio = *indices.second.mean / *indices.first.mean;
  }
  // Pooled, not the average of two percentages: 1 wrong of 100 and 9 of 300 give 2.5, not 2.
  const long long answers = indices.first.answers + indices.second.answers;
  if (answers > 0)
    indices.error_percent =
        100.0 * static_cast<double>(indices.first.wrong + indices.second.wrong) / static_cast<double>(answers);
  indices.rows_with_wrong = indices.first.rows_with_wrong + indices.second.rows_with_wrong;
  return indices;
}

std::vector<const char*> report_row_endings(const report_result& result, std::optional<long long> row_limit) {
  std::vector<const char*> endings;
  for (std::size_t b = 0; b < result.blocks.size(); ++b) {
    const report_block& block = result.blocks[b];
    for (std::size_t r = 0; r < block.slots.size(); ++r) {
      const chart_slot& row = result.slots[block.slots[r]];
      // Later blocks without rows do not count, so the last row present is found even when empty
      // blocks follow it.
      const bool last_of_file = r + 1 == block.slots.size() &&
                                std::all_of(result.blocks.begin() + static_cast<long>(b) + 1, result.blocks.end(),
                                            [](const report_block& later) { return later.slots.empty(); });
      // kept: a line of another kind makes a row without answers.
      const int last_time =
          row.amount > 0 ? result.answers[row.first_answer + static_cast<std::size_t>(row.amount) - 1].time : 0;
      // Ten digits make nine pairs, so nine answers complete the row. Without the test for more
      // than one digit, a row with no answers would pass as complete.
      const bool every_pair = block.digits > 1 && row.amount >= block.digits - 1;
      // Tested first, so a row that answers its last pair at the limit counts as "limit", not
      // "all_pairs".
      if (row_limit && last_time >= *row_limit)
        endings.push_back("limit");
      else if (every_pair)
        endings.push_back("all_pairs");
      else if (row_limit || (last_of_file && static_cast<long long>(block.slots.size()) < block.declared_rows))
        endings.push_back("cut_off");
      else
        endings.push_back("limit");
    }
  }
  return endings;
}

bool report_complete(const report_result& result, std::optional<long long> row_limit) {
  if (result.blocks.size() < 3 || result.blocks.front().number == 0) return false;
  for (const report_block& block : result.blocks)
    if (static_cast<long long>(block.slots.size()) != block.declared_rows) return false;
  const std::vector<const char*> endings = report_row_endings(result, row_limit);
  // The list is empty when every block declares no rows and has none; back() must not be called
  // then.
  return endings.empty() || std::strcmp(endings.back(), "cut_off") != 0;
}
