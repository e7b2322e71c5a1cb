// The printed report of a loaded result file: the printer command, the
// banner, the header text, the table part with its work-curve chart and
// figures, and the average line. Every "\n" goes out as CR LF.
#pragma once

#include <cstdio>

#include "report/result.h"

// The report shows at least this many slots: the table part all but the
// last, the average line the last.
inline constexpr int chart_table_slots = 36;

// Prints the whole report of result on out; without printer, for a text file, no printer command.
void report_print(std::FILE* out, const report_result& result, bool printer = true);
