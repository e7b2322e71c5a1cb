#include "report/study_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "platform/platform.h"
#include "report/subject.h"

namespace {

namespace fs = std::filesystem;

// A result file's name and where it stands among the name's files: N of a
// backup NAME.exp.~N~, or -1 for NAME.exp itself (the newest).
struct result_name {
  std::string base;  // NAME.exp
  long long backup = -1;
};

bool result_name_of(const std::string& file, result_name& out) {
  const std::size_t exp = file.find(".exp");
  if (exp == std::string::npos || exp == 0) return false;
  const std::string rest = file.substr(exp + 4);
  out.base = file.substr(0, exp + 4);
  out.backup = -1;
  if (rest.empty()) return true;
  if (rest.size() < 4 || !rest.starts_with(".~") || !rest.ends_with("~")) return false;
  const std::string number = rest.substr(2, rest.size() - 3);
  if (number.size() > 18 || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out.backup = std::atoll(number.c_str());
  return true;
}

// Oldest first: the backups by N, then the file under the name.
bool earlier(const std::pair<result_name, std::string>& a, const std::pair<result_name, std::string>& b) {
  const auto rank = [](const result_name& n) {
    return n.backup < 0 ? std::numeric_limits<long long>::max() : n.backup;
  };
  return std::make_tuple(a.first.base, rank(a.first), a.second) <
         std::make_tuple(b.first.base, rank(b.first), b.second);
}

std::string joined(const std::string& folder, const std::string& file) {
  if (folder == "." || folder == "./") return file;
  return (fs::path(folder) / file).string();
}

// The H record after "H:", read from the file's first line; empty when it has none.
std::string header_of(const std::string& path) {
  // A regular file alone: a FIFO among the names is never waited on.
  const int fd = platform_open_own(path.c_str(), -1);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fd < 0 ? nullptr : fdopen(fd, "rb"), std::fclose);
  if (!file) return "";
  std::string line;
  for (int c; line.size() < 4096 && (c = std::fgetc(file.get())) != EOF && c != '\n';) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.starts_with("H:") ? line.substr(2) : "";
}

}  // namespace

// changed: a folder stands for its result files and their backups, so no subject drops out unseen.
std::vector<std::string> report_study_names(const std::vector<std::string>& arguments) {
  std::vector<std::string> names;
  for (const std::string& argument : arguments) {
    std::error_code error;
    if (!fs::is_directory(argument, error)) {
      names.push_back(argument);
      continue;
    }
    std::vector<std::pair<result_name, std::string>> found;
    for (fs::directory_iterator entry(argument, error), end; !error && entry != end; entry.increment(error)) {
      const std::string file = entry->path().filename().string();
      result_name name;
      std::error_code unread;  // a link to nothing is no result file, and the others go on
      if (file.starts_with(".") || !result_name_of(file, name) || !entry->is_regular_file(unread)) continue;
      found.emplace_back(name, file);
    }
    // A folder that cannot be listed is named as a file that cannot be read, so its error is said.
    if (error) {
      names.push_back(argument);
      continue;
    }
    std::sort(found.begin(), found.end(), earlier);
    for (const auto& [name, file] : found) names.push_back(joined(argument, file));
  }
  return names;
}

void report_warn_of_shared_names(const std::vector<std::string>& names, bool no_name, std::FILE* err) {
  // Per folder and name: its files among the names, in order.
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> files_of;
  std::set<std::string> given(names.begin(), names.end());
  for (const std::string& path : names) {
    result_name name;
    const fs::path place(path);
    if (!result_name_of(place.filename().string(), name)) continue;
    files_of[{place.parent_path().string(), name.base}].push_back(path);
  }
  for (const auto& [where, files] : files_of) {
    // Subjects by the H record: the file name it was written under, the name typed.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> subjects;
    for (const std::string& path : files) {
      const report_subject subject = report_subject_of(header_of(path));
      subjects[subject.file].emplace_back(path, subject.name);
    }
    for (const auto& [written_as, held] : subjects) {
      std::set<std::string> who;
      for (const auto& [path, name] : held) who.insert(name);
      if (who.size() < 2) continue;
      std::string list, people;
      for (const auto& [path, name] : held) list += (list.empty() ? "" : ", ") + path;
      for (const std::string& name : who) people += (people.empty() ? "" : ", ") + report_utf8(name);
      std::fprintf(err, "sumchart: warning: %s were all written as %s, by different subjects%s; each is read\n",
                   report_utf8(list).c_str(), report_utf8(written_as).c_str(),
                   no_name ? "" : (" (" + people + ")").c_str());
    }
    // Backups beside a file named alone that are not read.
    const fs::path folder = where.first.empty() ? fs::path(".") : fs::path(where.first);
    std::vector<std::pair<result_name, std::string>> beside;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
      const std::string file = entry->path().filename().string();
      result_name name;
      if (!result_name_of(file, name) || name.base != where.second || name.backup < 0) continue;
      const std::string path = where.first.empty() ? file : (fs::path(where.first) / file).string();
      if (!given.count(path)) beside.emplace_back(name, path);
    }
    std::sort(beside.begin(), beside.end(), earlier);
    for (const auto& [name, path] : beside)
      std::fprintf(err, "sumchart: warning: %s, an earlier file of %s, is not read (name the folder to read it)\n",
                   report_utf8(path).c_str(), report_utf8(where.second).c_str());
  }
}
