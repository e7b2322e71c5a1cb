// sumchart's command line: the report of one result file, with the picture
// and the answer table beside it when asked, or the summary of many files.
// Every output file is written before the report is printed, so that a
// failure leaves standard output empty.
#include "report/command_line.h"

#include <getopt.h>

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
// Help and version use plain line ends; only the report keeps the printer's CR LF.
const char report_usage[] =
    "usage: sumchart [--plot FILE.svg] [--csv FILE] RESULT-FILE | --summary FILE.csv RESULT-FILE...\n"
    "Prints the summary report of a result file on standard output (\".exp\" is added\n"
    "to RESULT-FILE unless its fourth character from the end is \".\").\n"
    "  --plot FILE.svg     also draw the work curve as an SVG picture into FILE.svg\n"
    "  --csv FILE          also write every answer into FILE as a CSV table\n"
    "  --summary FILE.csv  write one CSV line per result file into FILE.csv and\n"
    "                      print no report; a file that cannot be read gets a line\n"
    "                      that says why\n"
    "  -h, --help          print this text and stop\n"
    "  -V, --version       print the version and stop\n"
    "With --plot or --csv the report is still printed on standard output. An option's\n"
    "file may also follow it as --plot=FILE.svg; \"--\" ends the options.\n"
    "Exit status: 0 done, 64 a usage error, 255 any other failure.\n";
const char report_version[] = "sumchart " DIGISUM_VERSION "\n";

constexpr int usage_error = 64;  // EX_USAGE

struct command_line {
  const char* plot = nullptr;
  const char* csv = nullptr;
  const char* summary = nullptr;
  std::vector<std::string> names;
  bool help = false;
  bool version = false;
};

// Reads the options as getopt_long does, names and options in any order.
// Returns 0, or the usage error after one line on err.
int parse_command_line(int argc, char** argv, command_line& command, std::FILE* err) {
  static const option options[] = {
      {"plot", required_argument, nullptr, 'p'},    {"csv", required_argument, nullptr, 'c'},
      {"summary", required_argument, nullptr, 's'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},       {nullptr, 0, nullptr, 0}};
  optind = 0;  // GNU getopt starts afresh, for every call in one process
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":hV", options, nullptr)) != -1;) {
    switch (option) {
      case 'p':
        command.plot = optarg;
        break;
      case 'c':
        command.csv = optarg;
        break;
      case 's':
        command.summary = optarg;
        break;
      case 'h':
        command.help = true;
        break;
      case 'V':
        command.version = true;
        break;
      case ':':
        std::fprintf(err, "sumchart: %s needs a file name after it\n", argv[optind - 1]);
        return usage_error;
      default:
        std::fprintf(err, "sumchart: unknown option %s (try --help)\n", argv[optind - 1]);
        return usage_error;
    }
  }
  for (int i = optind; i < argc; ++i) command.names.push_back(argv[i]);
  if (command.summary && (command.plot || command.csv) && !command.help && !command.version) {
    std::fprintf(err, "sumchart: --summary prints no report and takes no --plot or --csv\n");
    return usage_error;
  }
  return 0;
}

int report_run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  command_line command;
  if (const int status = parse_command_line(argc, argv, command, err)) return status;
  if (command.help || command.version) {
    std::fputs(command.help ? report_usage : report_version, out);
    return std::fflush(out) == 0 ? 0 : 255;
  }
  if (command.names.empty()) {  // kept: no result file named is not a failure
    std::fwrite(report_usage, 1, std::strchr(report_usage, '\n') + 1 - report_usage, err);
    return 0;
  }

  if (command.summary) {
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

}  // namespace

int report_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  try {
    return report_run(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "sumchart: out of memory\n");
    return 255;
  }
}
