// Preloaded into digisum to stand for a file system without rename2 (FUSE without it, some network
// file systems): renameat2 fails with EINVAL, as theirs does; plain rename still works. Each refusal
// adds a line to the file NO_RENAME2_LOG names, so a test can tell that the shim was in force.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern "C" int renameat2(int, const char*, int, const char*, unsigned int) {
  if (const char* log = std::getenv("NO_RENAME2_LOG")) {
    if (std::FILE* file = std::fopen(log, "a")) {
      std::fputs("renameat2 refused\n", file);
      std::fclose(file);
    }
  }
  errno = EINVAL;
  return -1;
}
