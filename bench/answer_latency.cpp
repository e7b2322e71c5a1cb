// Figure 2: from the moment a button release reaches the program to the stopwatch reading that the
// answer loop takes after pad_wait_click. The answers come from real X input: xdotool presses and
// releases the button over the keypad of the SDL window. An SDL event watch (it runs when SDL reads
// the event from the X connection into its queue, before the program takes it) stamps each release
// on CLOCK_MONOTONIC; the loop below is the row runner's, with the real pad and stopwatch.
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "admin/pad.h"
#include "admin/panels.h"
#include "bench_common.h"

extern char** environ;

namespace {
constexpr int answers = 200;
double last_release_ms = 0;

int stamp_release(void*, SDL_Event* event) {
  if (event->type == SDL_MOUSEBUTTONUP && event->button.button == SDL_BUTTON_LEFT) last_release_ms = monotonic_ms();
  return 1;
}

// One xdotool process clicks answers times at the pointer: press, 60 ms, release, then a pause long
// enough for the click sound (170 ms) to end before the next press.
pid_t start_clicking() {
  std::vector<std::string> words{"xdotool", "sleep", "0.5"};
  for (int i = 0; i < answers; ++i)
    for (const char* word : {"mousedown", "1", "sleep", "0.06", "mouseup", "1", "sleep", "0.24"}) words.push_back(word);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "bench_answer_latency: cannot run xdotool\n");
    std::exit(1);
  }
  return pid;
}
}  // namespace

int main() {
  machine_open_window();
  panel_load();
  pad_draw_circles();
  for (int d = 0; d <= 9; ++d) pad_draw_key(d);
  mouse_range(272, 261, 349, 365);
  mouse_move(309, 298);  // key 5, where every row puts the pointer: xdotool clicks there
  mouse_show();
  SDL_AddEventWatch(stamp_release, nullptr);
  pid_t clicker = start_clicking();

  std::vector<double> latencies;
  tick_watch(1);
  for (int i = 0; i < answers; ++i) {
    pad_left = 0;
    do pad_wait_click();
    while (pad_key > 10);
    tick_watch(2);  // the answer's time, taken as row_run takes it
    latencies.push_back(monotonic_ms() - last_release_ms);
    click_sound();
  }
  tick_watch(3);
  waitpid(clicker, nullptr, 0);
  host_close();

  double median = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99);
  print_figure("2  release to stopwatch read (xdotool, X)", "99th < 1 ms", p99 < 1,
               "median %.3f ms, 99th %.3f ms, max %.3f ms (%d)", median, p99, percentile(latencies, 1), answers);
  return 0;
}
