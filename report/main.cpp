// sumchart: prints the summary report of one digisum result file, and writes
// the pictures and tables of one file or of a study.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "report/command_line.h"
#include "report/output_files.h"

int main(int argc, char** argv) {
  // A file size limit makes a write fail with a message, not kill the program.
  platform_ignore_file_size_signal();
  platform_binary_streams();
  report_catch_stops();
  if (!platform_own_console()) return report_main(argc, argv, stdout, stderr);
  // changed: with a console of its own (Windows: result files dropped on sumchart.exe, a double
  // click, a shortcut) there is no prompt to read a report in: names alone are taken as --beside,
  // which writes each report beside its file, the folder is opened after, and after a failure the
  // console stays until Enter.
  std::vector<char*> arguments(argv, argv + argc);
  bool options = false, beside = false;
  const char* first = nullptr;
  for (int i = 1; i < argc; ++i) {
    options = options || argv[i][0] == '-';
    beside = beside || std::strcmp(argv[i], "--beside") == 0;
    if (!first && argv[i][0] != '-') first = argv[i];
  }
  static char beside_option[] = "--beside";
  if (!options) arguments.insert(arguments.begin() + 1, beside_option);
  beside = beside || !options;
  arguments.push_back(nullptr);
  const int status = report_main(static_cast<int>(arguments.size()) - 1, arguments.data(), stdout, stderr);
  if (beside && status != 255) {
    const std::string folder = first ? std::filesystem::path(first).parent_path().string() : "";
    platform_show_folder(platform_absolute_path(folder.empty() ? "." : folder.c_str()).c_str());
  }
  if (status != 0) platform_wait_for_enter();
  return status;
}
