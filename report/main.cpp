// sumchart: prints the summary report of one digisum result file.
#include <cstdio>

#include "report/command_line.h"

int main(int argc, char** argv) { return report_main(argc, argv, stdout, stderr); }
