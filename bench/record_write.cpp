// Figure 8: what writing an answer's record costs the answer loop now that each record is made
// durable (flushed before the click sound, fdatasync'd after it). result_write (both), on a result file
// in the current folder (bench/run.sh runs in a temporary folder on this machine's disk), for the
// records of a whole test: 33 rows of 80 answers, and a block record at each block's start.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "admin/registration.h"
#include "bench/bench_common.h"

int main() {
  std::snprintf(result_file_name, sizeof result_file_name, "BEN1.exp");
  result_file = std::fopen(result_file_name, "wb");
  if (!result_file) {
    std::perror("bench_record_write: BEN1.exp");
    return 1;
  }
  std::vector<double> costs;
  const int blocks[] = {3, 15, 15};
  for (int rows : blocks) {
    std::snprintf(record_line, sizeof record_line, "S:%2d,%3d\n", rows, 81);
    result_write(record_line);
    for (int row = 1; row <= rows; ++row) {
      for (int pair = 1; pair <= 80; ++pair) {
        std::snprintf(record_line, sizeof record_line, "E:%2d%2d%1d%1d%4u\n", row, pair, pair % 10, pair % 10,
                      static_cast<unsigned>(pair * 70));
        double start = monotonic_ms();
        result_write(record_line);
        costs.push_back(monotonic_ms() - start);
      }
    }
  }
  result_close();
  std::remove("BEN1.exp");
  double median = percentile(costs, 0.5);
  print_figure("8  answer record written, fdatasync'd", "median under 1 ms", median < 1,
               "median %.3f ms, 99th %.3f ms, max %.3f ms (%zu records)", median, percentile(costs, 0.99),
               percentile(costs, 1), costs.size());
  return 0;
}
