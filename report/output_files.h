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
  const char* kind;                     // what it is, for the messages: "an SVG picture", "this table"
  std::vector<std::string> opens_with;  // how a file of its kind begins; empty: as its own first line
};

// Writes every output. A failure leaves every earlier file as it was, tells
// err in one line and returns false. "-", /dev/stdout, /dev/fd/N and any name
// of something that is not a regular file (a pipe, a terminal, a device) are
// written straight into. A regular file is replaced (through a temporary
// beside it) only when it is empty or holds output of the same kind; one of
// the inputs, a result file, a file that may not be written or another kind
// of file is refused, before anything is written.
bool report_write_outputs(const std::vector<report_output>& outputs, const std::vector<std::string>& inputs,
                          std::FILE* err);

// SIGINT, SIGTERM and SIGHUP remove the temporary files and end sumchart with 130.
void report_catch_stops();
