#include "report/output_files.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// One output on its way: where it goes, and either the descriptor it is written straight into or
// the temporary file that holds it until it is renamed there.
struct staged_output {
  const report_output* output;
  std::string target;
  int straight = -1;      // a descriptor of the output's own (a pipe, a terminal, a device, stdout)
  std::string temporary;  // beside a regular file
  bool existing = false;  // a regular file is there, to be replaced
};

// The temporaries, for a stop: a signal handler may touch only these fixed buffers. A name is
// held before its file is made, and its first byte set last, so that the handler never sees part
// of one.
constexpr int most_temporaries = 16;
char stop_names[most_temporaries][4096];
volatile std::sig_atomic_t stop_count = 0;

void on_stop(platform_stop) {
  for (int i = 0; i < stop_count; ++i)
    if (stop_names[i][0]) platform_remove(stop_names[i]);
  platform_exit_at_once(130);
}

void hold_for_stop(const std::string& name) {
  if (name.empty() || name.size() >= sizeof stop_names[0]) return;
  int slot = 0;
  while (slot < stop_count && stop_names[slot][0]) ++slot;
  if (slot == most_temporaries) return;
  std::memcpy(stop_names[slot] + 1, name.c_str() + 1, name.size());
  stop_names[slot][0] = name[0];
  if (slot == stop_count) stop_count = stop_count + 1;
}

void drop_for_stop(const std::string& name) {
  for (int i = 0; i < stop_count; ++i)
    if (name == stop_names[i]) stop_names[i][0] = '\0';
}

// A temporary beside the target, named to the stop handler before it exists.
int create_temporary(staged_output& staged) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    staged.temporary = platform_temporary_name(staged.target.c_str());
    hold_for_stop(staged.temporary);
    const int fd = platform_create_temporary(staged.temporary.c_str(), staged.target.c_str());
    if (fd >= 0) return fd;
    drop_for_stop(staged.temporary);
    staged.temporary.clear();
    if (errno != EEXIST) break;
  }
  return -1;
}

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
  for (const std::string& input : inputs)
    if (fs::equivalent(target, input, error)) return true;
  return false;
}

// The first bytes of a regular file, read without blocking on anything else put there meanwhile.
std::string opening_of(const std::string& target, std::size_t size) {
  const int fd = platform_open_own(target.c_str(), -1);
  if (fd < 0) return "";
  std::string bytes(size, '\0');
  std::size_t got = 0;
  for (ssize_t n; got < size && (n = read(fd, &bytes[got], size - got)) > 0;) got += static_cast<std::size_t>(n);
  close(fd);
  bytes.resize(got);
  return bytes;
}

std::string first_line(const std::string& bytes) { return bytes.substr(0, bytes.find('\n') + 1); }

// changed: a regular file is replaced only when it is empty or holds output of the same kind (as a
// shell's ">" replaces, but never a session log, a number sheet or a file the user may not write).
bool refused(const staged_output& staged, const std::vector<std::string>& inputs, std::FILE* err) {
  const report_output& output = *staged.output;
  if (!staged.existing) return false;
  if (is_an_input(staged.target, inputs)) {
    std::fprintf(err, "sumchart: %s %s would write over a result file that it reads\n", output.option, output.path);
    return true;
  }
  const std::string opening = opening_of(staged.target, 4096);
  if (opening.compare(0, 2, "H:") == 0) {
    std::fprintf(err, "sumchart: %s %s would write over a result file (its first line is an H record)\n", output.option,
                 output.path);
    return true;
  }
  if (!platform_may_write(staged.target.c_str())) {
    std::fprintf(err, "sumchart: %s %s is a file that may not be written: it is not replaced\n", output.option,
                 output.path);
    return true;
  }
  if (opening.empty() || output.opens_with.empty()) return false;  // a table's heading is known once written
  bool same_kind = false;
  for (const std::string& opens : output.opens_with)
    same_kind = same_kind || (!opens.empty() && opening.compare(0, opens.size(), opens) == 0);
  if (!same_kind) {
    std::fprintf(err, "sumchart: %s %s holds something other than %s: it is not replaced\n", output.option, output.path,
                 output.kind);
    return true;
  }
  return false;
}

// Where the output goes: "-" and the names of open descriptors are those descriptors, with their
// own mode (an append stays an append); anything there that is not a regular file (a pipe, a FIFO,
// a terminal, a device) is opened and written straight into, never read nor renamed over.
bool place(staged_output& staged, std::FILE* err) {
  const report_output& output = *staged.output;
  const int named = std::strcmp(output.path, "-") == 0 ? 1 : platform_descriptor_named(output.path);
  if (named >= 0) {
    staged.straight = dup(named);
  } else {
    staged.target = target_of(output.path);
    std::error_code error;
    const bool there = fs::exists(staged.target, error);
    if (!there || platform_is_regular(staged.target.c_str())) {
      staged.existing = there;
      return true;
    }
    if (fs::is_directory(staged.target, error)) {
      errno = EISDIR;
    } else {
      std::FILE* file = std::fopen(staged.target.c_str(), "ab");
      staged.straight = file ? dup(fileno(file)) : -1;
      if (file) std::fclose(file);
    }
  }
  if (staged.straight >= 0) return true;
  std::fprintf(err, "sumchart: cannot create %s: %s\n", output.path, std::strerror(errno));
  return false;
}

// Writes one output into its temporary file (or straight) and makes a temporary durable.
bool write_staged(staged_output& staged, std::FILE* err) {
  const report_output& output = *staged.output;
  int descriptor = staged.straight;
  staged.straight = -1;
  if (descriptor < 0) descriptor = create_temporary(staged);
  std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
  if (!file) {
    if (descriptor >= 0) close(descriptor);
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
  for (staged_output& output : staged) {
    if (output.straight >= 0) close(output.straight);
    output.straight = -1;
    if (output.temporary.empty()) continue;
    platform_remove(output.temporary.c_str());
    drop_for_stop(output.temporary);
    output.temporary.clear();
  }
}

// Every file output into its temporary, then the straight ones: nothing reaches a pipe or a
// terminal before every file is complete. A table that would replace another kind of CSV is
// refused once its own heading is known.
bool write_all(std::vector<staged_output>& staged, const std::vector<std::string>& inputs, std::FILE* err) {
  for (staged_output& output : staged)
    if (output.straight < 0 && !write_staged(output, err)) return false;
  for (staged_output& output : staged) {
    if (!output.existing || !output.output->opens_with.empty()) continue;
    report_output heading = *output.output;
    heading.opens_with = {first_line(opening_of(output.temporary, 1 << 16))};
    if (refused({&heading, output.target, -1, "", true}, inputs, err)) return false;
  }
  for (staged_output& output : staged)
    if (output.straight >= 0 && !write_staged(output, err)) return false;
  for (staged_output& output : staged) {
    if (output.temporary.empty()) continue;
    // A result file may have come since the check.
    if (refused(output, inputs, err)) return false;
    if (platform_replace(output.temporary.c_str(), output.target.c_str()) != 0) {
      std::fprintf(err, "sumchart: cannot write %s: %s\n", output.output->path, std::strerror(errno));
      return false;
    }
    drop_for_stop(output.temporary);
    output.temporary.clear();
  }
  return true;
}

}  // namespace

void report_catch_stops() { platform_catch_stops(on_stop); }

bool report_write_outputs(const std::vector<report_output>& outputs, const std::vector<std::string>& inputs,
                          std::FILE* err) {
  std::vector<staged_output> staged;
  bool placed = true;
  for (const report_output& output : outputs) {
    staged.push_back({&output, "", -1, "", false});
    placed = placed && place(staged.back(), err) && !refused(staged.back(), inputs, err);
  }
  bool written = false;
  try {
    written = placed && write_all(staged, inputs, err);
  } catch (...) {
    remove_temporaries(staged);  // out of memory while writing: no part-written file stays
    throw;
  }
  remove_temporaries(staged);
  return written;
}
