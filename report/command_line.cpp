// sumchart's command line: the report of one result file, with the picture
// and the answer table beside it when asked, or the summary of many files.
// Every output file is written before the report is printed, so that a
// failure leaves standard output empty.
#include "report/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "report/beside.h"
#include "report/output_files.h"
#include "report/outputs.h"
#include "report/picture.h"
#include "report/printed_report.h"
#include "report/result.h"
#include "report/study_folder.h"

namespace {

// The first line alone goes to standard error when no result file is named.
// Help and version use plain line ends; only the report keeps the printer's CR LF.
const char report_usage[] =
    "usage: sumchart [--plot FILE] [--csv FILE] [--no-name] RESULT-FILE\n"
    "       sumchart [--summary FILE.csv] [--answers FILE.csv] [--rows FILE.csv] [--plot FILE --group]\n"
    "                [--codebook FOLDER] [--no-name] RESULT-FILE|FOLDER...\n"
    "Prints the summary report of a result file on standard output (\".exp\" is added\n"
    "to a RESULT-FILE that is not there, unless its fourth character from the end is \".\").\n"
    "An output named -, /dev/stdout or a pipe is written into; a file is replaced only\n"
    "when it is empty or holds an output of the same kind.\n"
    "  --plot FILE         also draw the work curve into FILE: PNG for a name ending\n"
    "                      in .png, PDF for .pdf, SVG otherwise\n"
    "  --csv FILE          also write every answer of the file into FILE as a CSV table\n"
    "  --no-name           leave the subject's name and sex out of every output\n"
    "  --style paper       with --plot: a figure for a paper: no title, grey, laid out\n"
    "                      on a page (--style screen, the default: the screen's picture)\n"
    "  --size WxH          with --style paper: the page in mm (160x100 unless given)\n"
    "  --font-size PT      with --style paper: the texts' size in points (9 unless given)\n"
    "  --y-max N           with --plot: the answers' axis up to N; by default up to the\n"
    "                      most pairs a row of the sheet holds, alike for every file\n"
    "  --band ci|sd        with --group: the band of the mean's 95 % confidence\n"
    "                      interval (ci, the default) or one SD either side (sd)\n"
    "  --texts NAME|FILE   with --plot: the picture's words from a text set, as\n"
    "                      digisum --texts finds it (en, de, ja, or a FILE)\n"
    "Over any number of result files, printing no report (a FOLDER stands for every\n"
    "result file in it, NAME.exp and its backups NAME.exp.~N~):\n"
    "  --summary FILE.csv  one line per result file; a file that cannot be read gets\n"
    "                      a line that says why\n"
    "  --answers FILE.csv  one line per answer of every file\n"
    "  --rows FILE.csv     one line per row of every file, with how it ended\n"
    "  --group             with --plot: the study's curve, the mean per row and its band\n"
    "  --codebook FOLDER   write codebook.csv and codebook.json into FOLDER: every\n"
    "                      column's type, unit, meaning and codes; no result file needed\n"
    "  --beside            for each RESULT-FILE (none: each .exp file here), the report\n"
    "                      into NAME.txt and the work curve into NAME.png beside it\n"
    "  -h, --help          print this text and stop\n"
    "  -V, --version       print the version and stop\n"
    "With --plot or --csv alone the report is still printed on standard output. An\n"
    "option's file may also follow it as --plot=FILE.svg; \"--\" ends the options.\n"
    "Exit status: 0 done; 1 the outputs are written but a result file could not be\n"
    "read and is left out of --answers, --rows or --group; 64 a usage error; 255 any\n"
    "other failure.\n";
// DIGISUM_VERSION has to be a macro that expands to a string literal: the compiler joins it to the
// two literals beside it, which a variable would not allow.
const char report_version[] = "sumchart " DIGISUM_VERSION "\n";

constexpr int usage_error = 64;  // EX_USAGE

// A picture output, known by the bytes its format begins with.
report_output picture_output(const char* path, std::function<void(std::FILE*)> write) {
  // The name alone chooses the format; the file is not opened here. The last field lists the
  // openings that let report_write_outputs replace an existing file: an SVG may begin with either
  // of two, a PNG or PDF with its one signature.
  switch (report_picture_format_of(path)) {
    case report_picture_format::png: return {"--plot", path, write, "a PNG picture", {"\x89PNG\r\n\x1a\n"}};
    case report_picture_format::pdf: return {"--plot", path, write, "a PDF picture", {"%PDF-"}};
    default: return {"--plot", path, write, "an SVG picture", {"<?xml", "<svg"}};
  }
}

// What parse_command_line found. The char pointers point into argv and are not owned, so argv must
// outlive the struct. A null pointer means the option was not given, which differs from an option
// given with an empty value.
struct command_line {
  const char* plot = nullptr;
  const char* csv = nullptr;
  const char* summary = nullptr;
  const char* answers = nullptr;
  const char* rows = nullptr;
  const char* codebook = nullptr;
  const char* texts = nullptr;
  report_plot_options plot_options;
  // These remember that an option was typed, whatever its value. The value cannot tell: "--style
  // screen" leaves paper false, just as no --style does, yet without --plot it is refused.
  bool plot_options_given = false, page_given = false, band_given = false;
  bool group = false;
  bool beside = false;
  bool no_name = false;
  std::vector<std::string> names;
  bool help = false;
  bool version = false;
};

// A number and nothing after it, within the bounds.
bool number_in(const char* text, double low, double high, double& value) {
  // strtod sets end to the first character it did not use, which shows both an empty number and
  // trailing text.
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  // end == text refuses text without a number, *end refuses "9pt", and errno refuses a value out
  // of a double's range. "nan" parses, but fails both comparisons with the bounds.
  return end != text && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// --style, --size, --font-size, --y-max, --band; false after one line on err.
bool take_plot_option(int option, const char* value, command_line& command, std::FILE* err) {
  report_plot_options& plot = command.plot_options;
  // Set before the value is checked, which does no harm: a bad value returns false and ends the
  // parse.
  command.plot_options_given = true;
  double number = 0;
  // A good value returns true from inside its case. A bad one breaks, so the code after the switch
  // is reached only on failure.
  switch (option) {
    case 't':
      if (std::strcmp(value, "paper") != 0 && std::strcmp(value, "screen") != 0) break;
      plot.paper = std::strcmp(value, "paper") == 0;
      return true;
    case 'z': {
      // Splits at the first x: "160x100" gives 160 and 100. In "160x100x2" the second part is
      // "100x2", which number_in refuses for its trailing text.
      const char* by = std::strchr(value, 'x');
      double height = 0;
      if (!by || !number_in(std::string(value, by).c_str(), 20, 1000, number) || !number_in(by + 1, 20, 1000, height))
        break;
      // Stored only after both sides have passed, so a half-valid size changes nothing.
      plot.width_mm = number;
      plot.height_mm = height;
      command.page_given = true;
      return true;
    }
    case 'f':
      if (!number_in(value, 4, 24, number)) break;
      plot.font_points = number;
      command.page_given = true;
      return true;
    case 'y':
      // The bounds come first, so the cast below always gets a whole number that fits. "1e3" is
      // taken as 1000, while "10.5" differs from its floor and is refused.
      if (!number_in(value, 1, 10000, number) || number != std::floor(number)) break;
      plot.y_max = static_cast<long long>(number);
      return true;
    case 'b':
      if (std::strcmp(value, "ci") != 0 && std::strcmp(value, "sd") != 0) break;
      plot.band_sd = std::strcmp(value, "sd") == 0;
      command.band_given = true;
      return true;
  }
  // Keyed by the same letters as the switch above. A new case needs a row here too, or its bad
  // value would end the program with status 64 and no message.
  static const struct {
    int option;
    const char* name;
    const char* wanted;
  } words[] = {{'t', "--style", "paper or screen"},
               {'z', "--size", "WxH in mm, each 20 to 1000 (160x100)"},
               {'f', "--font-size", "points from 4 to 24"},
               {'y', "--y-max", "a whole number from 1 to 10000"},
               {'b', "--band", "ci or sd"}};
  for (const auto& word : words)
    if (word.option == option) std::fprintf(err, "sumchart: %s takes %s, not %s\n", word.name, word.wanted, value);
  return false;
}

// Reads the options as getopt_long does, names and options in any order.
// changed: an argument that begins with "-" is an option wherever it stands, after the file name too
// ("sumchart TAN2 -x" is a usage error), where every argument after the first was ignored: the
// options are new, and getopt's order is what a command line is expected to take.
// Returns 0, or the usage error after one line on err.
int parse_command_line(int argc, char** argv, command_line& command, std::FILE* err) {
  // The null third field makes getopt_long return the letter in the fourth, which the switch below
  // tests. Only h and V are also in the short option string, so "-p" is an unknown option although
  // --plot returns 'p'. The entry of nulls ends the table.
  static const option options[] = {
      {"plot", required_argument, nullptr, 'p'},      {"csv", required_argument, nullptr, 'c'},
      {"summary", required_argument, nullptr, 's'},   {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},         {"answers", required_argument, nullptr, 'a'},
      {"rows", required_argument, nullptr, 'r'},      {"group", no_argument, nullptr, 'g'},
      {"no-name", no_argument, nullptr, 'n'},         {"codebook", required_argument, nullptr, 'k'},
      {"style", required_argument, nullptr, 't'},     {"size", required_argument, nullptr, 'z'},
      {"font-size", required_argument, nullptr, 'f'}, {"y-max", required_argument, nullptr, 'y'},
      {"band", required_argument, nullptr, 'b'},      {"beside", no_argument, nullptr, 'e'},
      {"texts", required_argument, nullptr, 'x'},     {nullptr, 0, nullptr, 0}};
  optind = 0;  // GNU getopt starts afresh, for every call in one process
  // Silences getopt's own messages, which would go to stderr and not to err, beside the line
  // printed here.
  opterr = 0;
  // The leading colon in ":hV" makes a missing value come back as ':' instead of '?', so that it
  // gets a message of its own.
  for (int option; (option = getopt_long(argc, argv, ":hV", options, nullptr)) != -1;) {
    switch (option) {
      // An option given twice keeps its last value, here and in the cases below.
      case 'p': command.plot = optarg; break;
      case 'c': command.csv = optarg; break;
      case 's': command.summary = optarg; break;
      case 'a': command.answers = optarg; break;
      case 'r': command.rows = optarg; break;
      case 'g': command.group = true; break;
      case 'k': command.codebook = optarg; break;
      case 'x': command.texts = optarg; break;
      case 't':
      case 'z':
      case 'f':
      case 'y':
      case 'b':
        if (!take_plot_option(option, optarg, command, err)) return usage_error;
        break;
      case 'n': command.no_name = true; break;
      case 'e': command.beside = true; break;
      case 'h': command.help = true; break;
      case 'V': command.version = true; break;
      case ':':
        // BSD's getopt_long (MinGW's) says so of a value given to an option that takes none, too.
        if (!std::strchr(argv[optind - 1], '=')) {
          std::fprintf(err, "sumchart: %s needs a file name after it\n", argv[optind - 1]);
          return usage_error;
        }
        // An argument with "=" did carry a value, so "needs a file name" would be untrue; it gets
        // the message for unknown options.
        [[fallthrough]];
      default: std::fprintf(err, "sumchart: unknown option %s (try --help)\n", argv[optind - 1]); return usage_error;
    }
  }
  // By now getopt_long has moved the names behind the options, so everything from optind on is a
  // name, as is whatever follows "--", even if it begins with "-".
  for (int i = optind; i < argc; ++i) command.names.push_back(argv[i]);
  // Leaves before the checks on combinations, so --help works beside options that would contradict
  // each other. An unknown option or a bad value has already been refused in the loop.
  if (command.help || command.version) return 0;
  // --plot has two meanings: alone it is the picture of one file, printed with the report; with
  // --group it is one more output over many files. Only the first clashes with --summary,
  // --answers, --rows and --codebook.
  const bool single_plot = command.plot && !command.group;
  if (command.summary && (single_plot || command.csv)) {
    std::fprintf(err, "sumchart: --summary prints no report and takes no --plot or --csv\n");
    return usage_error;
  }
  if ((command.answers || command.rows) && (single_plot || command.csv)) {
    std::fprintf(err, "sumchart: --answers and --rows print no report and take no --csv, nor --plot without --group\n");
    return usage_error;
  }
  if (command.codebook && (single_plot || command.csv)) {
    std::fprintf(err, "sumchart: --codebook prints no report and takes no --csv, nor --plot without --group\n");
    return usage_error;
  }
  if (command.group && (!command.plot || command.csv)) {
    std::fprintf(err, "sumchart: --group draws the study's curve into the file of --plot and takes no --csv\n");
    return usage_error;
  }
  // --group need not be listed: the check above has made sure that it comes with --plot, which is
  // refused here.
  if (command.beside &&
      (command.plot || command.csv || command.summary || command.answers || command.rows || command.codebook)) {
    std::fprintf(err, "sumchart: --beside writes each file's report and picture, and takes no other output\n");
    return usage_error;
  }
  if (command.plot_options_given && !command.plot) {
    std::fprintf(err, "sumchart: --style, --size, --font-size, --y-max and --band go with --plot\n");
    return usage_error;
  }
  // Stands before the next check so that an empty value, as in "--texts=", is named as the fault
  // even when --plot is missing too.
  if (command.texts && !*command.texts) {
    std::fprintf(err, "sumchart: --texts needs a NAME or a FILE\n");
    return usage_error;
  }
  if (command.texts && !command.plot) {
    std::fprintf(err, "sumchart: --texts goes with --plot (the report and the tables keep their words)\n");
    return usage_error;
  }
  // Checked after the loop because --size may come before --style paper. The last --style counts:
  // "--style paper --size 100x80 --style screen" is refused.
  if (command.page_given && !command.plot_options.paper) {
    std::fprintf(err, "sumchart: --size and --font-size go with --style paper\n");
    return usage_error;
  }
  if (command.band_given && !command.group) {
    std::fprintf(err, "sumchart: --band goes with --group\n");
    return usage_error;
  }
  return 0;
}

// The outputs over many files. Files that cannot be read are named once each
// on err after the outputs are written with the others.
int run_batch(const command_line& command, report_options options, std::FILE* err) {
  // options is this function's own copy, so the caller's stays as it was.
  options.regular_only = true;  // changed: a FIFO or a device among the inputs is left out, not waited on
  report_batch batch{report_study_names(command.names), options, {}};
  std::vector<std::string> inputs;
  // The names of the files to be read go to report_write_outputs, which refuses to replace any of
  // them with an output.
  for (const std::string& name : batch.names) inputs.push_back(report_file_name(name.c_str()));
  std::vector<report_output> outputs;
  // Named strings and not temporaries, because report_output keeps only the pointer from c_str().
  // They must live until report_write_outputs has returned.
  const std::string codebook_csv =
      command.codebook ? (std::filesystem::path(command.codebook) / "codebook.csv").string() : "";
  const std::string codebook_json =
      command.codebook ? (std::filesystem::path(command.codebook) / "codebook.json").string() : "";
  if (command.codebook) {
    // The empty last field, here and for the tables below, means that the opening is not known
    // beforehand. An existing file is then compared with the first line of the newly written
    // output, and replaced only if it is empty or begins with that line.
    outputs.push_back({"--codebook", codebook_csv.c_str(), report_write_codebook_csv, "a codebook table", {}});
    outputs.push_back({"--codebook", codebook_json.c_str(), report_write_codebook_json, "a JSON codebook", {}});
  }
  // The writers below hold batch and command by reference and run only inside
  // report_write_outputs, while both are still alive.
  if (command.summary)
    outputs.push_back(
        {"--summary", command.summary, [&](std::FILE* f) { report_write_summary(f, batch); }, "a --summary table", {}});
  if (command.answers)
    outputs.push_back({"--answers",
                       command.answers,
                       [&](std::FILE* f) { report_write_answer_table(f, batch); },
                       "an --answers table",
                       {}});
  if (command.rows)
    outputs.push_back(
        {"--rows", command.rows, [&](std::FILE* f) { report_write_row_table(f, batch); }, "a --rows table", {}});
  // command.plot cannot be null here: parse_command_line refuses --group without it.
  if (command.group)
    outputs.push_back(picture_output(command.plot, [&](std::FILE* f) {
      report_write_group_plot(f, batch, report_picture_format_of(command.plot), command.plot_options);
    }));
  // One call for all outputs, so that every file is complete in its temporary before the first one
  // replaces its target.
  const bool written = report_write_outputs(outputs, inputs, err);
  report_warn_of_shared_names(inputs, options.no_name, err);
  // Must stay after report_write_outputs, which runs the writers that work on batch; before that
  // the list would not yet tell what they left out.
  for (const std::string& failure : batch.failures) std::fprintf(err, "sumchart: %s: left out\n", failure.c_str());
  // A failed output outranks unreadable inputs: with both, the status is 255 and not 1, though the
  // inputs left out have still been named.
  if (!written) return 255;
  return batch.failures.empty() ? 0 : 1;
}

// The order of the tests decides what runs: help or version, then --beside, then --codebook
// without names, then the short usage line, then the batch, and last the report of one file. Each
// step returns, so a later one may rely on the earlier conditions being false.
int report_run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  command_line command;
  if (const int status = parse_command_line(argc, argv, command, err)) return status;
  if (command.help || command.version) {
    // With both options given, help wins. The flush brings out a write error, such as a full disk,
    // that buffering would hide until after the status was chosen.
    std::fputs(command.help ? report_usage : report_version, out);
    return std::fflush(out) == 0 ? 0 : 255;
  }
  std::string fault;
  // The words are read before any output is begun, so a text set that cannot be read costs no
  // file. They go into plot_options, which both the single picture and the group's curve are
  // given.
  if (command.texts && !report_read_picture_words(command.texts, command.plot_options.words, &fault)) {
    std::fprintf(err, "sumchart: %s\n", fault.c_str());
    return 255;
  }
  const report_options options{command.no_name};
  // Must come before the test for no names, since --beside without names is a valid call that
  // takes the .exp files of the current folder.
  if (command.beside) return report_beside(command.names, options, out, err);
  const bool batch = command.summary || command.answers || command.rows || command.group || command.codebook;
  if (command.names.empty() && command.codebook) return run_batch(command, options, err);  // it needs no result file
  if (command.names.empty()) {  // kept: no result file named is not a failure
    // Writes the usage up to and including its first line end; the + 1 takes in the newline
    // itself.
    std::fwrite(report_usage, 1, std::strchr(report_usage, '\n') + 1 - report_usage, err);
    return 0;
  }

  if (batch) return run_batch(command, options, err);

  // kept: the report alone reads the first name and ignores the others.
  // changed: the picture and the answer table refuse a second name instead
  // of leaving its file out unseen.
  if (command.names.size() > 1 && (command.plot || command.csv)) {
    // With both --csv and --plot given, the message speaks of --csv and points to --answers.
    std::fprintf(err, "sumchart: %s takes one result file, and %s would be left out (for many: %s)\n",
                 command.csv ? "--csv" : "--plot", command.names[1].c_str(), command.csv ? "--answers" : "--group");
    return 255;
  }
  // Has to stay alive to the end of the function: result and both writers below refer to it.
  report_study_file file;
  report_open_study_file(command.names.front(), options, file);
  // An unreadable file stops here, before any output is placed, so existing pictures and tables
  // stay as they are.
  if (!file.error.empty()) {
    std::fprintf(err, "sumchart: %s\n", file.error.c_str());
    return 255;
  }
  const report_result& result = file.result;
  const auto plot = [&](std::FILE* out_file) {
    report_write_plot(out_file, file, report_picture_format_of(command.plot), command.plot_options);
  };
  const auto answers = [&](std::FILE* out_file) { report_write_answers(out_file, result); };
  std::vector<report_output> outputs;
  if (command.plot) outputs.push_back(picture_output(command.plot, plot));
  if (command.csv) outputs.push_back({"--csv", command.csv, answers, "a --csv table", {}});
  // Without --plot and --csv the list is empty and the call succeeds at once. With "--csv -" the
  // table is written to standard output here, and so comes before the report.
  if (!report_write_outputs(outputs, {file.name}, err)) return 255;
  report_print(out, result);

  // fflush reports what fails while the last bytes go out; ferror also catches a write that failed
  // earlier, inside report_print.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "sumchart: cannot write the report: %s\n", std::strerror(errno));
    return 255;
  }
  return 0;
}

}  // namespace

// changed: every failure prints one line on err (status 255, usage errors 64), where none was printed.
int report_main(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // Only the message and the status are left to do here: report_write_outputs removes its
  // temporaries before it passes the exception on.
  try {
    return report_run(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "sumchart: out of memory\n");
    return 255;
  }
}
