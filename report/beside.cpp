// changed: new. sumchart --beside: the reports of a lab without a command prompt at hand (a shortcut, result files
// dropped on the program). Each result file's printed report goes into NAME.txt and its work curve
// into NAME.png beside it, written as every output is.
#include "report/beside.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "report/output_files.h"
#include "report/outputs.h"
#include "report/printed_report.h"

namespace {

// The result files of the current folder: names ending in ".exp" in any case, in order.
std::vector<std::string> result_files_here() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    std::string name = entry.path().filename().string();
    std::string ending = name.size() > 4 ? name.substr(name.size() - 4) : "";
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending == ".exp" && entry.is_regular_file(error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// NAME.exp's NAME: the name but for the four characters that the name rule takes as its ending.
std::string stem_of(const std::string& name) { return name.substr(0, name.size() - 4); }

}  // namespace

int report_beside(const std::vector<std::string>& arguments, const report_options& options, std::FILE* out,
                  std::FILE* err) {
  const std::vector<std::string> names = arguments.empty() ? result_files_here() : arguments;
  if (names.empty()) {
    std::fprintf(err, "sumchart: no result files (.exp) in %s\n", platform_absolute_path(".").c_str());
    return 1;
  }
  int status = 0;
  for (const std::string& argument : names) {
    report_study_file file;
    report_open_study_file(argument, options, file);
    if (!file.error.empty()) {
      std::fprintf(err, "sumchart: %s\n", file.error.c_str());
      status = std::max(status, 1);
      continue;
    }
    const std::string text = stem_of(file.name) + ".txt";
    const std::string picture = stem_of(file.name) + ".png";
    const auto report = [&](std::FILE* f) { report_print(f, file.result, false); };
    const auto curve = [&](std::FILE* f) { report_write_plot(f, file, report_picture_format::png, {}); };
    const std::vector<report_output> outputs{{"--beside", text.c_str(), report}, {"--beside", picture.c_str(), curve}};
    if (!report_write_outputs(outputs, {file.name}, err)) {
      status = 255;
      continue;
    }
    std::fprintf(out, "%s: %s, %s\n", file.name.c_str(), text.c_str(), picture.c_str());
  }
  return status;
}
