#include "quiet_machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "pc98/beeper.h"
#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/host.h"
#include "pc98/mouse.h"
#include "pc98/ticks.h"

void quiet_machine_start() {
  static bool opened = false;
  if (!opened) {
    char path[] = "/tmp/digisum-idle-script-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    // A subject whose hand rests: every input poll takes one more release of an unpressed button.
    std::string rests;
    for (int i = 0; i < 100000; ++i) rests += "up\n";
    if (write(fd, rests.data(), rests.size()) != static_cast<ssize_t>(rests.size())) std::abort();
    close(fd);
    host_open_script(path);
    unlink(path);
    opened = true;
  }
  con_reset();
  gr_reset();
  mouse_reset();
  tick_reset();
  beep_reset();
}
