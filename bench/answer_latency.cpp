// digisum's side of the latency figures: the row runner's answer loop (pad_wait_click, tick_watch(2),
// click_sound) over the real keypad in the SDL window, through the real pc98 layer, with no hook in the
// product. Right after tick_watch(2) returns, the moment the answer's time was taken, it writes a
// CLOCK_MONOTONIC stamp to standard output, one line an answer; bench_hand stamps the same clock just
// before it sends each release, so the figure runs from the hand to the stopwatch reading. A second
// stamp on the line, for the split of that time, is when SDL read the release from the X connection
// (an event watch, which SDL calls then, before the program is handed the event). It answers until
// SIGTERM, which ends it as it ends digisum.
#include <SDL.h>

#include "admin/pad.h"
#include "admin/panels.h"
#include "bench/bench_common.h"

namespace {
double sdl_read_ms = 0;

int stamp_release(void*, SDL_Event* event) {
  if (event->type == SDL_MOUSEBUTTONUP && event->button.button == SDL_BUTTON_LEFT) sdl_read_ms = monotonic_ms();
  return 1;
}
}  // namespace

int main() {
  machine_open_window();
  panel_load();
  pad_draw_circles();
  for (int d = 0; d <= 9; ++d) pad_draw_key(d);
  mouse_range(272, 261, 349, 365);
  mouse_move(309, 298);  // key 5, where every row puts the pointer
  mouse_show();
  SDL_AddEventWatch(stamp_release, nullptr);
  tick_watch(1);
  for (;;) {
    pad_left = 0;
    do pad_wait_click();
    while (pad_key > 10);
    tick_watch(2);  // the answer's time, taken as row_run takes it
    double taken_ms = monotonic_ms();
    std::printf("%.4f %.4f\n", taken_ms, sdl_read_ms);
    std::fflush(stdout);
    click_sound();
  }
}
