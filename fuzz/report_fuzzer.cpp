// A result file of any bytes through the whole of sumchart, the report with its picture and answer
// table, and the summary of many files: each run gives its output or status 255, and never crashes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/command_line.h"

namespace {
// sumchart opens its file by name; each fuzzing process writes its inputs to a file of its own.
struct input_file {
  std::string path =
      (std::filesystem::temp_directory_path() / ("sumchart-fuzz-" + std::to_string(getpid()) + ".exp")).string();
  ~input_file() { std::remove(path.c_str()); }
};

const std::string& input_path() {
  static const input_file file;
  return file.path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream file(input_path(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) std::abort();
  }
  static std::FILE* sink = std::fopen("/dev/null", "w");
  const std::vector<std::vector<std::string>> runs = {
      {"sumchart", "--plot", "/dev/null", "--csv", "/dev/null", input_path()},
      {"sumchart", "--summary", "/dev/null", input_path()},
  };
  for (std::vector<std::string> arguments : runs) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int status = report_main(static_cast<int>(arguments.size()), argv.data(), sink, sink);
    if (status != 0 && status != 255) std::abort();
  }
  return 0;
}
