#include "tests/support/memory_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace {
// Windows' tmpfile names its files from a count of the process's own, so test processes running
// side by side share them: each file here has the process's number in its name, and goes at close.
std::FILE* temporary_file() {
#ifdef _WIN32
  static int count = 0;
  const std::string name =
      (std::filesystem::temp_directory_path() / ("stream-" + std::to_string(getpid()) + "-" + std::to_string(++count)))
          .string();
  const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
  return fd < 0 ? nullptr : _fdopen(fd, "wb+");
#else
  return std::tmpfile();
#endif
}
}  // namespace

std::FILE* memory_file(const std::string& text) {
  std::FILE* file = temporary_file();
  if (!file) return nullptr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  return file;
}

std::string written_text(std::FILE* file) {
  std::string text;
  std::fflush(file);
  std::rewind(file);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  return text;
}
