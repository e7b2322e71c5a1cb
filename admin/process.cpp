#include "admin/process.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pc98/host.h"
#include "pc98/message.h"
#include "platform/platform.h"

namespace {
void console_back() { platform_console_aside(false); }

void keep_failure_shown(int status) {
  console_back();  // first, so that the failure's line can be read
  if (status != 0 && status != 130) platform_wait_for_enter();
}
}  // namespace

// changed: new; a run started oddly (descriptors closed, stderr a dead pipe) keeps its file.
// changed: a run with a console of its own (Windows: a double click, a shortcut) works in the
// current folder, the shortcut's "Start in", unless that folder is the system's own (System32 under
// "Run as administrator") or cannot be written: then in the program's folder, with a line that says
// so. Its console stays until Enter after a failure, or the line that says why would vanish with it.
void test_prepare_process() {
  platform_prepare_process();
  if (!platform_own_console()) return;
  host_watch(nullptr, keep_failure_shown);
  if (const char* why = platform_current_folder_unfit()) {
    std::string folder = platform_program_folder();
    msg_say("the current folder %s: the files are written beside the program, in %s", why, folder.c_str());
    (void)!chdir(folder.c_str());
  }
}

// changed: a console of its own is minimised while the test's window is shown, so that on one
// monitor it does not stand on the subject's screen until the window covers it; it comes back at
// every end (at exit, or at an abort or failure before the line that says why is waited on).
void test_console_aside() {
  if (!platform_own_console()) return;
  platform_console_aside(true);
  std::atexit(console_back);
}
