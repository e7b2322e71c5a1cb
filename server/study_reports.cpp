// What report/'s code makes of a study's runs: the study as one zip with sumchart's summary table,
// and a run's work curve. Both read the runs as the export writes them, in a folder of their own
// that is removed again, so they give what sumchart gives on the export.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "report/outputs.h"
#include "report/study_folder.h"
#include "server/api.h"
#include "server/export.h"
#include "server/zip.h"

namespace server {
namespace {

namespace fs = std::filesystem;

struct scratch {
  std::string path;
  scratch() {
    std::string pattern = (fs::temp_directory_path() / "digisum-server-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
  }
  ~scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What report/'s code writes to a FILE*, kept.
template <class Write>
std::string captured(Write write) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (!out) throw std::runtime_error("cannot capture a report");
  write(out);
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

std::string without(std::string text, const std::string& part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

}  // namespace

std::string study_zip(storage& s, const std::string& study) {
  scratch place;
  std::string folder = place.path + "/study";
  export_runs(s, folder, study);
  std::vector<zip_entry> entries;
  std::vector<std::string> run_folders;
  for (const run_row& run : s.runs(study)) {
    if (!fs::is_directory(folder + "/" + run.run)) continue;
    run_folders.push_back(folder + "/" + run.run);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder + "/" + run.run)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
      entries.push_back({run.run + "/" + name, read_file(folder + "/" + run.run + "/" + name)});
  }
  entries.push_back({"runs.tsv", read_file(folder + "/runs.tsv")});
  // sumchart --summary summary.csv RUN... in the export's folder: its names are RUN/NAME.exp.
  report_batch batch{report_study_names(run_folders), {}, {}};
  batch.options.regular_only = true;
  std::string summary = captured([&](std::FILE* out) { report_write_summary(out, batch); });
  entries.push_back({"summary.csv", without(summary, folder + "/")});
  return zip_archive(entries, std::time(nullptr));
}

std::string run_work_curve(storage& s, const std::string& run) {
  std::map<std::string, std::string> files;
  for (const write_row& w : s.writes(run)) files[w.file] += w.bytes;
  std::string result;
  for (const auto& [name, bytes] : files)
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exp") == 0 && result.empty()) result = name;
  if (result.empty() || !valid_file_name(result)) return {};
  scratch place;
  for (const auto& [name, bytes] : files) {
    if (!valid_file_name(name)) continue;
    std::ofstream out(place.path + "/" + name, std::ios::binary);
    out << bytes;
  }
  report_study_file file;
  report_open_study_file(place.path + "/" + result, report_options{false, true}, file);
  if (!file.error.empty()) return {};
  return captured(
      [&](std::FILE* out) { report_write_plot(out, file, report_picture_format::svg, report_plot_options{}); });
}

}  // namespace server
