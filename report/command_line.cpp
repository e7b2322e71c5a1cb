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

#include "report/beside.h"
#include "report/output_files.h"
#include "report/outputs.h"
#include "report/picture.h"
#include "report/printed_report.h"
#include "report/result.h"

namespace {

// The first line alone goes to standard error when no result file is named.
// Help and version use plain line ends; only the report keeps the printer's CR LF.
const char report_usage[] =
    "usage: sumchart [--plot FILE] [--csv FILE] [--no-name] RESULT-FILE\n"
    "       sumchart [--summary FILE.csv] [--answers FILE.csv] [--rows FILE.csv] [--plot FILE --group]\n"
    "                [--no-name] RESULT-FILE...\n"
    "Prints the summary report of a result file on standard output (\".exp\" is added\n"
    "to RESULT-FILE unless its fourth character from the end is \".\").\n"
    "  --plot FILE         also draw the work curve into FILE: PNG for a name ending\n"
    "                      in .png, PDF for .pdf, SVG otherwise\n"
    "  --csv FILE          also write every answer of the file into FILE as a CSV table\n"
    "  --no-name           leave the subject's name and sex out of every output\n"
    "Over any number of result files, printing no report:\n"
    "  --summary FILE.csv  one line per result file; a file that cannot be read gets\n"
    "                      a line that says why\n"
    "  --answers FILE.csv  one line per answer of every file\n"
    "  --rows FILE.csv     one line per row of every file, with how it ended\n"
    "  --group             with --plot: the study's curve, the mean per row and its SD\n"
    "  --beside            for each RESULT-FILE (none: each .exp file here), the report\n"
    "                      into NAME.txt and the work curve into NAME.png beside it\n"
    "  -h, --help          print this text and stop\n"
    "  -V, --version       print the version and stop\n"
    "With --plot or --csv alone the report is still printed on standard output. An\n"
    "option's file may also follow it as --plot=FILE.svg; \"--\" ends the options.\n"
    "Exit status: 0 done; 1 the outputs are written but a result file could not be\n"
    "read and is left out of --answers, --rows or --group; 64 a usage error; 255 any\n"
    "other failure.\n";
const char report_version[] = "sumchart " DIGISUM_VERSION "\n";

constexpr int usage_error = 64;  // EX_USAGE

struct command_line {
  const char* plot = nullptr;
  const char* csv = nullptr;
  const char* summary = nullptr;
  const char* answers = nullptr;
  const char* rows = nullptr;
  bool group = false;
  bool beside = false;
  bool no_name = false;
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
      {"version", no_argument, nullptr, 'V'},       {"answers", required_argument, nullptr, 'a'},
      {"rows", required_argument, nullptr, 'r'},    {"group", no_argument, nullptr, 'g'},
      {"no-name", no_argument, nullptr, 'n'},       {"beside", no_argument, nullptr, 'b'},
      {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // GNU getopt starts afresh, for every call in one process
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":hV", options, nullptr)) != -1;) {
    switch (option) {
      case 'p': command.plot = optarg; break;
      case 'c': command.csv = optarg; break;
      case 's': command.summary = optarg; break;
      case 'a': command.answers = optarg; break;
      case 'r': command.rows = optarg; break;
      case 'g': command.group = true; break;
      case 'n': command.no_name = true; break;
      case 'b': command.beside = true; break;
      case 'h': command.help = true; break;
      case 'V': command.version = true; break;
      case ':':
        // BSD's getopt_long (MinGW's) says so of a value given to an option that takes none, too.
        if (!std::strchr(argv[optind - 1], '=')) {
          std::fprintf(err, "sumchart: %s needs a file name after it\n", argv[optind - 1]);
          return usage_error;
        }
        [[fallthrough]];
      default: std::fprintf(err, "sumchart: unknown option %s (try --help)\n", argv[optind - 1]); return usage_error;
    }
  }
  for (int i = optind; i < argc; ++i) command.names.push_back(argv[i]);
  if (command.help || command.version) return 0;
  const bool single_plot = command.plot && !command.group;
  if (command.summary && (single_plot || command.csv)) {
    std::fprintf(err, "sumchart: --summary prints no report and takes no --plot or --csv\n");
    return usage_error;
  }
  if ((command.answers || command.rows) && (single_plot || command.csv)) {
    std::fprintf(err, "sumchart: --answers and --rows print no report and take no --csv, nor --plot without --group\n");
    return usage_error;
  }
  if (command.group && (!command.plot || command.csv)) {
    std::fprintf(err, "sumchart: --group draws the study's curve into the file of --plot and takes no --csv\n");
    return usage_error;
  }
  if (command.beside && (command.plot || command.csv || command.summary || command.answers || command.rows)) {
    std::fprintf(err, "sumchart: --beside writes each file's report and picture, and takes no other output\n");
    return usage_error;
  }
  return 0;
}

// The outputs over many files. Files that cannot be read are named once each
// on err after the outputs are written with the others.
int run_batch(const command_line& command, const report_options& options, std::FILE* err) {
  report_batch batch{command.names, options, {}};
  std::vector<std::string> inputs;
  for (const std::string& name : command.names) inputs.push_back(report_file_name(name.c_str()));
  std::vector<report_output> outputs;
  if (command.summary)
    outputs.push_back({"--summary", command.summary, [&](std::FILE* f) { report_write_summary(f, batch); }});
  if (command.answers)
    outputs.push_back({"--answers", command.answers, [&](std::FILE* f) { report_write_answer_table(f, batch); }});
  if (command.rows)
    outputs.push_back({"--rows", command.rows, [&](std::FILE* f) { report_write_row_table(f, batch); }});
  if (command.group)
    outputs.push_back({"--plot", command.plot, [&](std::FILE* f) {
                         report_write_group_plot(f, batch, report_picture_format_of(command.plot));
                       }});
  const bool written = report_write_outputs(outputs, inputs, err);
  for (const std::string& failure : batch.failures) std::fprintf(err, "sumchart: %s: left out\n", failure.c_str());
  if (!written) return 255;
  return batch.failures.empty() ? 0 : 1;
}

int report_run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  command_line command;
  if (const int status = parse_command_line(argc, argv, command, err)) return status;
  if (command.help || command.version) {
    std::fputs(command.help ? report_usage : report_version, out);
    return std::fflush(out) == 0 ? 0 : 255;
  }
  const report_options options{command.no_name};
  if (command.beside) return report_beside(command.names, options, out, err);
  if (command.names.empty()) {  // kept: no result file named is not a failure
    std::fwrite(report_usage, 1, std::strchr(report_usage, '\n') + 1 - report_usage, err);
    return 0;
  }

  if (command.summary || command.answers || command.rows || command.group) return run_batch(command, options, err);

  // kept: the report alone reads the first name and ignores the others.
  // changed: the picture and the answer table refuse a second name instead
  // of leaving its file out unseen.
  if (command.names.size() > 1 && (command.plot || command.csv)) {
    std::fprintf(err, "sumchart: %s takes one result file, and %s would be left out (for many: %s)\n",
                 command.csv ? "--csv" : "--plot", command.names[1].c_str(), command.csv ? "--answers" : "--group");
    return 255;
  }
  report_study_file file;
  report_open_study_file(command.names.front(), options, file);
  if (!file.error.empty()) {
    std::fprintf(err, "sumchart: %s\n", file.error.c_str());
    return 255;
  }
  const report_result& result = file.result;
  const auto plot = [&](std::FILE* out_file) {
    report_write_plot(out_file, file, report_picture_format_of(command.plot));
  };
  const auto answers = [&](std::FILE* out_file) { report_write_answers(out_file, result); };
  std::vector<report_output> outputs;
  if (command.plot) outputs.push_back({"--plot", command.plot, plot});
  if (command.csv) outputs.push_back({"--csv", command.csv, answers});
  if (!report_write_outputs(outputs, {file.name}, err)) return 255;
  report_print(out, result);

  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "sumchart: cannot write the report: %s\n", std::strerror(errno));
    return 255;
  }
  return 0;
}

}  // namespace

// changed: every failure prints one line on err (status 255, usage errors 64), where none was printed.
int report_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  try {
    return report_run(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "sumchart: out of memory\n");
    return 255;
  }
}
