// sumchart --beside: each result file's report and picture written beside it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/outputs.h"

// For each result file named (as on the command line; none: every .exp file of the current folder),
// NAME.txt, the printed report without the printer's command, and NAME.png, its work curve; a line
// on out for each. Returns 0; 1 when a file could not be read (the others are written); 255 when
// an output could not be written.
int report_beside(const std::vector<std::string>& names, const report_options& options, std::FILE* out, std::FILE* err);
