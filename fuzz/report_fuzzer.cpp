// A result file of any bytes through the whole of sumchart: the report with its picture (SVG, PNG,
// PDF) and answer table, and the batch outputs (summary, answers, rows, the study's curve). The same
// bytes stand as the session log beside it, so that the log's reader sees them too. Each run gives
// its outputs, status 1 or status 255, and never crashes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/command_line.h"

namespace {
// sumchart opens its file by name; each fuzzing process works in a folder of its own.
struct fuzz_folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("sumchart-fuzz-" + std::to_string(getpid()));
  fuzz_folder() { std::filesystem::create_directories(path); }
  ~fuzz_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& folder() {
  static const fuzz_folder made;
  return made.path;
}

void write_bytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!file) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = (folder() / "TAN2.exp").string();
  write_bytes(input, data, size);
  write_bytes(folder() / "digisum.log", data, size);
  static std::FILE* sink = std::fopen("/dev/null", "w");
  const std::string png = (folder() / "curve.png").string(), pdf = (folder() / "study.pdf").string();
  std::vector<std::vector<std::string>> runs = {
      {"sumchart", "--plot", "/dev/null", "--csv", "/dev/null", input},
      {"sumchart", "--summary", "/dev/null", "--answers", "/dev/null", "--rows", "/dev/null", input, input},
      {"sumchart", "--no-name", "--plot", "/dev/null", "--group", input, input},
  };
  // A picture through cairo takes a tenth of a second: one input in eight draws it, so that the
  // readers keep most of the fuzzing time.
  if (size % 8 == 0) {
    runs.push_back({"sumchart", "--plot", png, input});
    runs.push_back({"sumchart", "--no-name", "--plot", pdf, "--group", input, input});
  }
  for (std::vector<std::string> arguments : runs) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int status = report_main(static_cast<int>(arguments.size()), argv.data(), sink, sink);
    if (status != 0 && status != 1 && status != 255) std::abort();
  }
  return 0;
}
