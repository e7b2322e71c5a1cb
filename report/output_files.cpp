#include "report/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// One output on its way: where it goes, and the temporary file that holds it
// until it is renamed there (empty when it is written straight into its path).
struct staged_output {
  const report_output* output;
  std::string target;
  std::string temporary;
};

// A symbolic link is followed, as opening the path for writing would: the
// file it names is replaced, and the link stays.
std::string target_of(const char* path) {
  std::error_code error;
  if (fs::is_symlink(path, error) && fs::exists(path, error)) {
    const fs::path target = fs::canonical(path, error);
    if (!error) return target.string();
  }
  return path;
}

bool is_an_input(const std::string& target, const std::vector<std::string>& inputs) {
  std::error_code error;
  if (!fs::exists(target, error)) return false;
  for (const std::string& input : inputs)
    if (fs::equivalent(target, input, error)) return true;
  return false;
}

// What a result file begins with, as sumchart reads one.
bool holds_a_result_file(const std::string& target) {
  std::FILE* file = std::fopen(target.c_str(), "rb");
  if (!file) return false;
  char start[2] = {};
  const bool result = std::fread(start, 1, 2, file) == 2 && start[0] == 'H' && start[1] == ':';
  std::fclose(file);
  return result;
}

bool refused(const staged_output& staged, const std::vector<std::string>& inputs, std::FILE* err) {
  const report_output& output = *staged.output;
  if (is_an_input(staged.target, inputs)) {
    std::fprintf(err, "sumchart: %s %s would write over a result file that it reads\n", output.option, output.path);
    return true;
  }
  if (holds_a_result_file(staged.target)) {
    std::fprintf(err, "sumchart: %s %s would write over a result file (its first line is an H record)\n", output.option,
                 output.path);
    return true;
  }
  return false;
}

bool is_special(const std::string& target) {
  struct stat status;
  return stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The mode a new file gets from the umask, or the mode of the file it replaces.
mode_t mode_for(const std::string& target) {
  struct stat status;
  if (stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes one output into its temporary file (or its device) and makes it durable.
bool write_staged(staged_output& staged, std::FILE* err) {
  const report_output& output = *staged.output;
  std::FILE* file = nullptr;
  if (is_special(staged.target)) {
    file = std::fopen(staged.target.c_str(), "wb");
  } else {
    const fs::path target(staged.target);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(name.data());
    if (descriptor >= 0) {
      staged.temporary = name;
      platform_set_mode(descriptor, mode_for(staged.target));
      file = fdopen(descriptor, "wb");
      if (!file) close(descriptor);
    }
  }
  if (!file) {
    std::fprintf(err, "sumchart: cannot create %s: %s\n", output.path, std::strerror(errno));
    return false;
  }
  errno = 0;
  output.write(file);
  bool written = std::fflush(file) == 0 && !std::ferror(file);
  int error = errno;
  if (written && !staged.temporary.empty() && !platform_sync(fileno(file))) {
    written = false;
    error = errno;
  }
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) std::fprintf(err, "sumchart: cannot write %s: %s\n", output.path, std::strerror(error ? error : EIO));
  return written;
}

void remove_temporaries(std::vector<staged_output>& staged) {
  for (staged_output& output : staged)
    if (!output.temporary.empty()) {
      unlink(output.temporary.c_str());
      output.temporary.clear();
    }
}

}  // namespace

bool report_write_outputs(const std::vector<report_output>& outputs, const std::vector<std::string>& inputs,
                          std::FILE* err) {
  std::vector<staged_output> staged;
  for (const report_output& output : outputs) {
    staged.push_back({&output, target_of(output.path), ""});
    if (refused(staged.back(), inputs, err)) return false;
  }
  try {
    for (staged_output& output : staged)
      if (!write_staged(output, err)) {
        remove_temporaries(staged);
        return false;
      }
    for (staged_output& output : staged) {
      if (output.temporary.empty()) continue;
      // A result file may have come since the check.
      if (refused(output, inputs, err)) {
        remove_temporaries(staged);
        return false;
      }
      if (platform_replace(output.temporary.c_str(), output.target.c_str()) != 0) {
        std::fprintf(err, "sumchart: cannot write %s: %s\n", output.output->path, std::strerror(errno));
        remove_temporaries(staged);
        return false;
      }
      output.temporary.clear();
    }
  } catch (...) {
    remove_temporaries(staged);  // out of memory while writing: no part-written file stays
    throw;
  }
  return true;
}
