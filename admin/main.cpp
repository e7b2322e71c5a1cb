// digisum: gives the timed addition test to one subject and writes its result file.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/data_files.h"
#include "admin/driver.h"
#include "admin/operator_line.h"
#include "admin/process.h"
#include "admin/session_log.h"
#include "pc98/fronts.h"
#include "pc98/host.h"
#include "pc98/machine.h"
#include "pc98/message.h"
#include "platform/platform.h"

namespace {
constexpr int usage_error = 64;

constexpr const char* usage =
    "usage: digisum [OPTION]... [LIMIT]\n"
    "Gives the timed addition test in a window and writes the result file in the current folder.\n"
    "  LIMIT          ticks (1/100 s) a row may take, a whole number from 1 to 32767; default 6000\n"
    "  --script=FILE  run without a window or sound, driven by the script FILE in virtual time\n"
    "  --fullscreen   start the window in full screen (Alt+Enter switches back and forth)\n"
    "  -q, --quiet    no status line on the operator's terminal\n"
    "  -h, --help     print this text and stop\n"
    "  -V, --version  print the version and stop\n"
    "DIGISUM.NUM and panels.ptn are read from the current folder when they are there, else "
    "from\n%s.\n";  // the installed data folder

// The Windows zip's data lies beside the programs, and no folder is compiled in.
const char* installed_data_text() {
  return *DIGISUM_INSTALLED_DATA ? DIGISUM_INSTALLED_DATA : "the program's own folder";
}

[[noreturn]] void refuse(const char* format, const char* what) {
  msg_say(format, what);
  std::fputs("Try 'digisum --help' for more information.\n", stderr);
  std::exit(usage_error);
}

// changed: the limit is checked, so a mistyped one ("6OOO", "-1", "70000") is refused before the
// test instead of running every row to its first answer or to a wrapped count.
bool valid_limit(const char* text) {
  long value = 0;
  if (*text == '\0') return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 32767) return false;
  }
  return value >= 1;
}
}  // namespace

int main(int argc, char** argv) {
  test_prepare_process();
  platform_binary_streams();
  // Long options have values of their own, so that a failure tells a long option from a short one.
  enum { script_option = 256, fullscreen_option, quiet_option, help_option, version_option };
  static const option options[] = {
      {"script", required_argument, nullptr, script_option}, {"fullscreen", no_argument, nullptr, fullscreen_option},
      {"quiet", no_argument, nullptr, quiet_option},         {"help", no_argument, nullptr, help_option},
      {"version", no_argument, nullptr, version_option},     {nullptr, 0, nullptr, 0},
  };
  const char* script = nullptr;
  bool fullscreen = false, quiet = false;
  opterr = 0;  // the messages below say it in this program's words
  for (;;) {
    int longest = -1;
    int c = getopt_long(argc, argv, ":qhV", options, &longest);
    if (c == -1) break;
    switch (c) {
      case script_option: script = optarg; break;
      case fullscreen_option: fullscreen = true; break;
      case 'q':
      case quiet_option: quiet = true; break;
      case 'h':
      case help_option: std::printf(usage, installed_data_text()); return 0;
      case 'V':
      case version_option: std::puts("digisum " DIGISUM_VERSION); return 0;
      case ':':
        // BSD's getopt_long (MinGW's) says so of a value given to an option that takes none, too.
        if (!std::strchr(argv[optind - 1], '=')) refuse("%s needs a file after it", "--script");
        [[fallthrough]];
      default: {
        char short_option[3] = {'-', static_cast<char>(optopt), '\0'};
        if (optopt > 0 && optopt < 256) refuse("unknown option %s", short_option);
        // A known long option given a value it does not take ("--quiet=1") is named as typed.
        refuse(optopt ? "%s takes no value" : "unknown option %s", argv[optind - 1]);
      }
    }
  }
  const char* limit = nullptr;
  if (optind < argc) limit = argv[optind++];
  // changed: a second argument is refused rather than ignored ("digisum 30 00" is a typo, not a limit).
  if (optind < argc) refuse("one LIMIT at most; %s is one too many", argv[optind]);
  if (limit && !valid_limit(limit))
    refuse("the limit must be a whole number of ticks from 1 to 32767, not \"%s\"", limit);

  // A full disk or a file size limit must show as a failed write, not kill the run unseen.
  platform_ignore_file_size_signal();
  data_load_font();  // first, so that a font that cannot be read is the one line on stderr
  data_find_files();
  machine_power_on();
  session_window window{};
  std::string sound;
#ifdef __EMSCRIPTEN__
  (void)fullscreen;  // the page's own button and configuration choose it
  host_use_front(script ? script_front_open(script) : web_front_open());
  if (!script) web_front_describe(&window.width, &window.height, &window.scale, &sound);
  web_front_on_note(session_log_page);
  const char* front = script ? "script" : "web";
#else
  host_use_front(script ? script_front_open(script) : sdl_front_open(fullscreen));
  if (!script) sdl_front_describe(&window.width, &window.height, &window.scale, &sound);
  if (!script) test_console_aside();
  const char* front = script ? "script" : "window";
#endif
  operator_open(quiet);
  session_log_start(limit ? test_number(limit) : 6000, front, script ? nullptr : &window,
                    sound.empty() ? nullptr : sound.c_str());
  const char* arguments[] = {argv[0], limit};
  int status = test_run(limit ? 2 : 1, arguments);
  host_close();
  operator_end(status);
  session_log_end(status);
  return status;
}
