// digisum: gives the timed addition test to one subject and writes its result file.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver.h"
#include "pc98/fronts.h"
#include "pc98/host.h"
#include "pc98/machine.h"

namespace {
constexpr const char* usage =
    "usage: digisum [--fullscreen] [--script FILE] [LIMIT]\n"
    "  LIMIT          ticks (1/100 s) a row may take; default 6000\n"
    "  --fullscreen   start the window in full screen (Alt+Enter switches back and forth)\n"
    "  --script FILE  run without a window, driven by the script FILE in virtual time\n"
    "Reads DIGISUM.NUM and panels.ptn from the current folder and writes the result file there.\n";
}

int main(int argc, char** argv) {
  const char* script = nullptr;
  bool full_screen = false;
  std::vector<const char*> arguments{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0) {
      arguments.push_back(argv[i]);
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("digisum " DIGISUM_VERSION);
      return 0;
    } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
      full_screen = true;
    } else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else {
      std::fprintf(stderr, "digisum: unknown option %s\n%s", argv[i], usage);
      return 64;
    }
  }
  // A full disk or a file size limit must show as a failed write, not kill the run unseen.
  std::signal(SIGXFSZ, SIG_IGN);
  machine_power_on();
  host_use_front(script ? script_front_open(script) : sdl_front_open(full_screen));
  int status = test_run(static_cast<int>(arguments.size()), arguments.data());
  host_close();
  return status;
}
