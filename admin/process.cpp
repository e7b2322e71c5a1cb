#include "admin/process.h"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

// A closed standard descriptor would be handed to the next file opened: the result file, or the X
// connection, would then take the messages meant for stderr. Each closed one is held by /dev/null.
// A stderr pipe whose reader has gone makes a message lost, not the run: SIGPIPE is ignored and the
// failed write is left at that.
// changed: both are new; a run started oddly (descriptors closed, stderr a dead pipe) keeps its file.
void test_prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}
