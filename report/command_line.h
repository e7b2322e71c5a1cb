// sumchart's command line.
#pragma once

#include <cstdio>

// Runs sumchart with its command line (getopt_long's conventions); the report
// goes to out, messages to err. Returns the exit status: 0; 64 for a usage
// error; 255 for any other failure. A failure leaves out untouched.
int report_main(int argc, char** argv, std::FILE* out, std::FILE* err);
