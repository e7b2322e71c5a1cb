// sumchart: prints the summary report of one digisum result file, and writes
// the pictures and tables of one file or of a study.
#include <csignal>
#include <cstdio>

#include "report/command_line.h"

int main(int argc, char** argv) {
  // A file size limit makes a write fail with a message, not kill the program.
  std::signal(SIGXFSZ, SIG_IGN);
  return report_main(argc, argv, stdout, stderr);
}
