// digisum: gives the timed addition test to one subject and writes its result file.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/collect_queue.h"
#include "admin/data_files.h"
#include "admin/driver.h"
#include "admin/operator_line.h"
#include "admin/process.h"
#include "admin/session_log.h"
#include "admin/texts.h"
#include "pc98/fronts.h"
#include "pc98/host.h"
#include "pc98/machine.h"
#include "pc98/message.h"
#include "pc98/trace.h"
#include "platform/platform.h"
#ifdef DIGISUM_COLLECT
#include "admin/collect_sender.h"
#endif

namespace {
constexpr int usage_error = 64;

constexpr const char* usage =
    "usage: digisum [OPTION]... [LIMIT]\n"
    "Gives the timed addition test in a window and writes the result file in the current folder.\n"
    "  LIMIT          ticks (1/100 s) a row may take, a whole number from 1 to 32767; default 6000\n"
    "  --script=FILE  run without a window or sound, driven by the script FILE in virtual time\n"
    "  --fullscreen   start the window in full screen (Alt+Enter switches back and forth)\n"
    "  --texts=SET    the subject's texts: ja (built in), en, de, or a set's FILE; default DIGISUM_TEXTS, else ja\n"
    "  -q, --quiet    no status line on the operator's terminal\n"
#ifdef DIGISUM_COLLECT
    "  --collect=URL  also send every record and log line to the study server of the link URL,\n"
    "                 http(s)://HOST[:PORT]/s/ID or .../p/LINK, with --token or DIGISUM_COLLECT_TOKEN\n"
    "  --token=TOKEN  the study's researcher token, for --collect\n"
#endif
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
bool parse_limit(const char* text, std::int16_t* limit) {
  long value = 0;
  if (*text == '\0') return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 32767) return false;
  }
  *limit = static_cast<std::int16_t>(value);
  return value >= 1;
}

#ifdef DIGISUM_COLLECT
// --collect: the link checked and the sender made ready before the start question; the token
// taken from the command line is wiped there, so that the process list shows it no longer.
void collect_prepare(const char* url, char* given_token) {
  const char* token = given_token ? given_token : std::getenv("DIGISUM_COLLECT_TOKEN");
  collect_link link;
  if (!collect_parse_url(url, &link))
    refuse("--collect takes a study link, http(s)://HOST[:PORT]/s/ID or .../p/LINK, not \"%s\"", url);
  if (!token || !*token) refuse("%s needs the study's researcher token: --token or DIGISUM_COLLECT_TOKEN", "--collect");
  if (!collect_token_valid(token)) refuse("%s: the token holds a space or a character no token has", "--collect");
  collect_use(collect_sender_open(link, token), link);
  if (given_token) std::memset(given_token, 'x', std::strlen(given_token));
}
#endif

// kept: only the first argument is looked at; launch scripts may pass more. They are named once, so
// that a typo ("digisum 30 00") is seen.
void warn_ignored(int count, char** arguments) {
  std::string names;
  for (int i = 0; i < count; ++i) names += std::string(i ? " " : "") + arguments[i];
  msg_say("further arguments are ignored: %s", names.c_str());
}
}  // namespace

int main(int argc, char** argv) {
  host_catch_stops();  // first: a stop at any moment ends the run with 130, never by the default action
  test_prepare_process();
  platform_binary_streams();
  // Long options have values of their own, so that a failure tells a long option from a short one.
  enum {
    script_option = 256,
    fullscreen_option,
    quiet_option,
    help_option,
    version_option,
    texts_option,
    collect_option,
    token_option
  };
  static const option options[] = {
      {"script", required_argument, nullptr, script_option},
      {"fullscreen", no_argument, nullptr, fullscreen_option},
      {"quiet", no_argument, nullptr, quiet_option},
      {"help", no_argument, nullptr, help_option},
      {"version", no_argument, nullptr, version_option},
      {"texts", required_argument, nullptr, texts_option},
#ifdef DIGISUM_COLLECT
      {"collect", required_argument, nullptr, collect_option},
      {"token", required_argument, nullptr, token_option},
#endif
      {nullptr, 0, nullptr, 0},
  };
  const char* script = nullptr;
  const char* collect = nullptr;
  char* token = nullptr;
  const char* texts = std::getenv("DIGISUM_TEXTS");
  bool fullscreen = false, quiet = false;
  opterr = 0;  // the messages below say it in this program's words
  for (;;) {
    int longest = -1;
    int c = getopt_long(argc, argv, ":qhV", options, &longest);
    if (c == -1) break;
    switch (c) {
      case script_option: script = optarg; break;
      case texts_option: texts = optarg; break;
      case collect_option: collect = optarg; break;
      case token_option: token = optarg; break;
      case fullscreen_option: fullscreen = true; break;
      case 'q':
      case quiet_option: quiet = true; break;
      case 'h':
      case help_option: std::printf(usage, installed_data_text()); return 0;
      case 'V':
      case version_option: std::puts("digisum " DIGISUM_VERSION); return 0;
      case ':':
        // BSD's getopt_long (MinGW's) says so of a value given to an option that takes none, too.
        if (!std::strchr(argv[optind - 1], '='))
          refuse(optopt == texts_option     ? "%s needs a set's name or file after it"
                 : optopt == collect_option ? "%s needs a study link after it"
                 : optopt == token_option   ? "%s needs the researcher token after it"
                                            : "%s needs a file after it",
                 optopt == texts_option     ? "--texts"
                 : optopt == collect_option ? "--collect"
                 : optopt == token_option   ? "--token"
                                            : "--script");
        [[fallthrough]];
      default: {
        char short_option[3] = {'-', static_cast<char>(optopt), '\0'};
        if (optopt > 0 && optopt < 256) refuse("unknown option %s", short_option);
        // A known long option given a value it does not take ("--quiet=1") is named as typed.
        refuse(optopt ? "%s takes no value" : "unknown option %s", argv[optind - 1]);
      }
    }
  }
  run_settings run;
  if (optind < argc && !parse_limit(argv[optind], &run.row_limit))
    refuse("the limit must be a whole number of ticks from 1 to 32767, not \"%s\"", argv[optind]);
  if (optind + 1 < argc) warn_ignored(argc - optind - 1, argv + optind + 1);
  if (token && !collect) refuse("%s goes with --collect", "--token");
#ifdef DIGISUM_COLLECT
  if (collect) collect_prepare(collect, token);
#endif

  // A full disk or a file size limit must show as a failed write, not kill the run unseen.
  platform_ignore_file_size_signal();
  data_load_font();  // first, so that a font that cannot be read is the one line on stderr
  data_find_files();
  texts_choose(texts);  // checked whole before the window opens
  const char* trace = std::getenv("DIGISUM_TRACE");
  if (trace && *trace && !trace_open(trace))
    msg_fail(1, "cannot write the timing trace %s: %s", trace, platform_error_text(errno));
  machine_power_on();
  const front_ops* front = script ? script_front_open(script) : subject_front_open(fullscreen);
  host_use_front(front);
  if (front->on_note) front->on_note(session_log_page);
  if (front->on_resize) front->on_resize(session_log_page_size);
  front_view view;
  if (front->describe) front->describe(&view);
  if (front->describe) test_console_aside();  // the test's window is shown
  session_window window{view.width, view.height, view.scale};
  run.front = front->name;
  run.window = front->describe ? &window : nullptr;
  run.sound = view.sound.empty() ? nullptr : view.sound.c_str();
  operator_open(quiet);
  int status = test_run(run);
  host_close();
  operator_end(status);
  session_log_end(status);
  collect_end(status);
  // changed: exit, not return: in the page, main comes back here after its waits have yielded, and
  // only exit reaches the page's end (the same as every other way the program ends).
  std::exit(status);
}
