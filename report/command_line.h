// sumchart's command line.
#pragma once

#include <cstdio>

// Runs sumchart with its command line; the report goes to out, messages to
// err. Returns the exit status: 0, or 255 on any failure; a failure leaves out
// untouched.
int report_main(int argc, char** argv, std::FILE* out, std::FILE* err);
