// sumchart's command line: the report of one result file, with the picture
// and the answer table beside it when asked, or the summary of many files.
// Every output file is written before the report is printed, so that a
// failure leaves standard output empty.
#include "report/command_line.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "report/output_files.h"
#include "report/outputs.h"
#include "report/printed_report.h"
#include "report/result.h"

namespace {

// The first line alone goes to standard error when no result file is named.
const char report_usage[] =
    "usage: sumchart [--plot FILE.svg] [--csv FILE] RESULT-FILE | --summary FILE.csv RESULT-FILE...\n"
    "Prints the summary report of a result file on standard output (\".exp\" is added\n"
    "to RESULT-FILE unless its fourth character from the end is \".\").\n"
    "  --plot FILE.svg     also draw the work curve as an SVG picture into FILE.svg\n"
    "  --csv FILE          also write every answer into FILE as a CSV table\n"
    "  --summary FILE.csv  write one CSV line per result file into FILE.csv and\n"
    "                      print no report; a file that cannot be read gets a line\n"
    "                      that says why\n"
    "  --help, --version   print this text or the version and stop\n"
    "With --plot or --csv the report is still printed on standard output.\n";
const char report_version[] = "sumchart " DIGISUM_VERSION "\n";

struct command_line {
  const char* plot = nullptr;
  const char* csv = nullptr;
  const char* summary = nullptr;
  std::vector<std::string> names;
};

// Text for standard output in the report's line ends.
void report_print_text(std::FILE* out, const char* text) {
  for (; *text; ++text) {
    if (*text == '\n') std::fputc('\r', out);
    std::fputc(*text, out);
  }
}

}  // namespace

static int report_run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  command_line command;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strncmp(argument, "--", 2) != 0) {
      command.names.push_back(argument);
    } else if (std::strcmp(argument, "--help") == 0) {
      report_print_text(out, report_usage);
      return 0;
    } else if (std::strcmp(argument, "--version") == 0) {
      report_print_text(out, report_version);
      return 0;
    } else if (std::strcmp(argument, "--plot") == 0 || std::strcmp(argument, "--csv") == 0 ||
               std::strcmp(argument, "--summary") == 0) {
      if (i + 1 == argc) {
        std::fprintf(err, "sumchart: %s needs a file name after it\n", argument);
        return 255;
      }
      const char* file = argv[++i];
      if (argument[2] == 'p')
        command.plot = file;
      else if (argument[2] == 'c')
        command.csv = file;
      else
        command.summary = file;
    } else {
      std::fprintf(err, "sumchart: unknown option %s (try --help)\n", argument);
      return 255;
    }
  }
  if (command.names.empty()) {
    std::fwrite(report_usage, 1, std::strchr(report_usage, '\n') + 1 - report_usage, err);
    return 0;
  }

  if (command.summary) {
    if (command.plot || command.csv) {
      std::fprintf(err, "sumchart: --summary prints no report and takes no --plot or --csv\n");
      return 255;
    }
    std::vector<std::string> inputs;
    for (const std::string& name : command.names) inputs.push_back(report_file_name(name.c_str()));
    const auto summary = [&](std::FILE* file) { report_write_summary(file, command.names); };
    return report_write_outputs({{"--summary", command.summary, summary}}, inputs, err) ? 0 : 255;
  }

  // The report reads the first name; later names are ignored.
  const std::string name = report_file_name(command.names.front().c_str());
  report_result result;
  const std::string error = report_load(name, result);
  if (!error.empty()) {
    std::fprintf(err, "sumchart: %s\n", error.c_str());
    return 255;
  }
  const auto plot = [&](std::FILE* file) { report_write_plot(file, result); };
  const auto answers = [&](std::FILE* file) { report_write_answers(file, result); };
  std::vector<report_output> outputs;
  if (command.plot) outputs.push_back({"--plot", command.plot, plot});
  if (command.csv) outputs.push_back({"--csv", command.csv, answers});
  if (!report_write_outputs(outputs, {name}, err)) return 255;
  report_print(out, result);

  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "sumchart: cannot write the report: %s\n", std::strerror(errno));
    return 255;
  }
  return 0;
}

int report_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  try {
    return report_run(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "sumchart: out of memory\n");
    return 255;
  }
}
