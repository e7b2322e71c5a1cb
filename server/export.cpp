#include "server/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

#include "server/api.h"

namespace server {
namespace {

void make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error(path + ": " + std::strerror(errno));
}

// Written afresh; a link placed where the file goes is not followed.
void write_file(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      throw std::runtime_error(path + ": " + std::strerror(e));
    }
    done += std::size_t(n);
  }
  if (close(fd) != 0) throw std::runtime_error(path + ": " + std::strerror(errno));
}

// The seqs missing below the highest stored: "5-7 9".
std::string gaps_of(const std::vector<write_row>& writes) {
  std::string out;
  std::int64_t expected = 1;
  for (const write_row& w : writes) {
    if (w.seq > expected) {
      if (!out.empty()) out += ' ';
      out += std::to_string(expected);
      if (w.seq - 1 > expected) out += "-" + std::to_string(w.seq - 1);
    }
    expected = w.seq + 1;
  }
  return out;
}

}  // namespace

void export_runs(storage& s, const std::string& folder) {
  make_folder(folder);
  std::string list = "run\tstudy\tparticipant\tstarted\tended\tstatus\twrites\tgaps\n";
  for (const run_row& run : s.runs("")) {
    auto writes = s.writes(run.run);
    std::map<std::string, std::string> files;  // the run's names are checked as they arrive
    std::vector<std::string> order;
    for (const write_row& w : writes) {
      if (!files.count(w.file)) order.push_back(w.file);
      files[w.file] += w.bytes;
    }
    // Names the API checked on the way in are checked again on the way out: a database changed by
    // other hands names no path outside the folder.
    if (!valid_id(run.run)) throw std::runtime_error("a run of the database has an unsafe id");
    for (const std::string& name : order)
      if (!valid_file_name(name)) throw std::runtime_error("run " + run.run + " has an unsafe file name");
    std::string at = folder + "/" + run.run;
    make_folder(at);
    for (const std::string& name : order) write_file(at + "/" + name, files[name]);
    std::string gaps = gaps_of(writes);
    list += run.run + "\t" + run.study + "\t" + run.participant + "\t" + run.started + "\t" +
            (run.ended.empty() ? "cut short" : run.ended) + "\t" + (run.status ? std::to_string(*run.status) : "") +
            "\t" + std::to_string(writes.size()) + "\t" + gaps + "\n";
  }
  write_file(folder + "/runs.tsv", list);
}

}  // namespace server
