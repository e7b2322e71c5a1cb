// The figures of a loaded result file's row blocks, as the picture and the
// tables show them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/result.h"

// practice, first, second; block0, block4, block5 and so on for the others.
std::string report_block_name(int number);

// The figures of a run of answer lines. The mean, the standard deviation (with
// n - 1) and the error percentage are absent where they are not defined.
struct report_figures {
  long long rows = 0;
  long long answers = 0;
  long long wrong = 0;
  std::optional<double> mean;
  std::optional<double> sd;
  std::optional<double> error_percent;
};

// The figures of these answer lines of result.
report_figures report_figures_of(const report_result& result, const std::vector<std::size_t>& slots);
