/*
 * Adds up the answers and wrong answers of the chosen slots, then derives the mean, sample
 * deviation and error percentage, leaving each unset where its divisor would be zero.
 */
#include "report/figures.h"

#include <cmath>

std::string report_block_name(int number) {
  switch (number) {
    case 1: return "practice";
    case 2: return "first";
    case 3: return "second";
    default: return "block" + std::to_string(number);
  }
}

report_figures report_figures_of(const report_result& result, const std::vector<std::size_t>& slots) {
  report_figures figures;
  figures.rows = static_cast<long long>(slots.size());
  for (std::size_t slot : slots) {
    figures.answers += result.slots[slot].amount;
    figures.wrong += result.slots[slot].errors;
  }
  if (figures.rows > 0) figures.mean = static_cast<double>(figures.answers) / static_cast<double>(figures.rows);
  // Needs the mean set above. Rows of 10, 12 and 14 have mean 12 and squares 8, so the deviation
  // is sqrt(8 / 2) = 2.
  if (figures.rows > 1) {
    double squares = 0;
    for (std::size_t slot : slots) {
      const double deviation = static_cast<double>(result.slots[slot].amount) - *figures.mean;
      squares += deviation * deviation;
    }
    figures.sd = std::sqrt(squares / static_cast<double>(figures.rows - 1));
  }
  if (figures.answers > 0)
    figures.error_percent = 100.0 * static_cast<double>(figures.wrong) / static_cast<double>(figures.answers);
  return figures;
}
