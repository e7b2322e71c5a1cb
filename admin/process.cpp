#include "admin/process.h"

#include <unistd.h>

#include "pc98/host.h"
#include "platform/platform.h"

namespace {
void keep_failure_shown(int status) {
  if (status != 0 && status != 130) platform_wait_for_enter();
}
}  // namespace

// changed: new; a run started oddly (descriptors closed, stderr a dead pipe) keeps its file.
// changed: a run with a console of its own (Windows: a double click, a shortcut) works in the
// program's folder, whatever folder the shortcut gives (System32 under "Run as administrator"), so
// its result files lie beside the program; and its console stays until Enter after a failure, or
// the line that says why would vanish with it.
void test_prepare_process() {
  platform_prepare_process();
  if (!platform_own_console()) return;
  (void)!chdir(platform_program_folder().c_str());
  host_watch(nullptr, keep_failure_shown);
}
