// The idle front of the unit tests: no window, no sound, no input ever (a subject whose hand rests),
// and a virtual clock from 0 that moves only when the model waits. A test gives its input to the
// model itself (kbd_push, mouse_input_move) and can poll as often as it likes.
#include "pc98/fronts.h"
#include "platform/platform.h"

namespace {
std::int64_t now = 0;
std::time_t opened_at = 0;

std::int64_t idle_now_ms() { return now; }
void idle_poll() {}
void idle_wait_until(std::int64_t ms) {
  if (ms > now) now = ms;
}
void idle_sound(bool, double) {}
void idle_warp(int, int) {}
std::tm idle_local_time() {
  std::time_t when = opened_at + static_cast<std::time_t>(now / 1000);
  return platform_local_time(when);
}
void idle_drop_typed_keys() {}
void idle_close() {}

constexpr front_ops idle_ops = {
    .name = "idle",
    .now_ms = idle_now_ms,
    .poll = idle_poll,
    .drop_typed_keys = idle_drop_typed_keys,
    .wait_until = idle_wait_until,
    .sound = idle_sound,
    .warp = idle_warp,
    .local_time = idle_local_time,
    .close = idle_close,
};
}  // namespace

// The clock goes on from where it stood: tests that share the process see time only go forward.
const front_ops* idle_front_open() {
  if (opened_at == 0) opened_at = std::time(nullptr);
  return &idle_ops;
}
