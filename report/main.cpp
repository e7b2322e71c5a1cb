// sumchart: prints the summary report of one digisum result file, and writes
// the pictures and tables of one file or of a study.
#include <cstdio>

#include "platform/platform.h"
#include "report/command_line.h"
#include "report/output_files.h"

int main(int argc, char** argv) {
  // A file size limit makes a write fail with a message, not kill the program.
  platform_ignore_file_size_signal();
  platform_binary_streams();
  report_catch_stops();
  return report_main(argc, argv, stdout, stderr);
}
