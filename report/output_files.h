// The files that sumchart writes besides the report, written so that no
// data is ever destroyed: each into a temporary file beside it, renamed into
// place only when every one is complete, and never over a result file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct report_output {
  const char* option;  // --plot, --csv or --summary, for the messages
  const char* path;    // as on the command line
  std::function<void(std::FILE*)> write;
};

// Writes every output. A failure leaves every earlier file as it was, tells
// err in one line and returns false. A path that names one of the inputs or
// an existing result file (a first line that is an H record) is refused before
// anything is written. A path that names a device or a pipe is written
// straight into.
bool report_write_outputs(const std::vector<report_output>& outputs, const std::vector<std::string>& inputs,
                          std::FILE* err);
