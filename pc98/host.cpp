// Forwards the host operations to the front chosen at start, and turns SIGINT, SIGTERM and SIGHUP
// into an abort at the next poll or delay.
#include "pc98/host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "pc98/fronts.h"
#include "pc98/message.h"
#include "pc98/trace.h"
#include "platform/platform.h"

namespace {
const front_ops* front = nullptr;
bool closed = false;
volatile std::sig_atomic_t stop_signal = 0;  // 1 + the platform_stop asked for; 0 none
std::int64_t returned_ms = 0;
const char* abort_reason = nullptr;
struct watcher {
  void (*on_poll)();
  void (*on_end)(int status);
};
watcher watchers[8];
int watcher_count = 0;

// SIGHUP is the operator's terminal closed: an abort like the others, but one nobody asked for here,
// so it says so. The signal only sets the flag that the next poll or delay looks at, so a system call
// that it interrupts (a write of the result file, of a message) goes on rather than fail.
// changed: a stop is an abort (130) taken between the model's steps, so the result file ends whole.
void on_stop_signal(platform_stop why) { stop_signal = 1 + static_cast<int>(why); }
}  // namespace

bool host_stop_requested() { return stop_signal != 0; }

void host_stop_now() {
  const auto why = static_cast<platform_stop>(stop_signal - 1);
  host_abort_reason(platform_stop_name(why));
  if (why == platform_stop::hang_up)
    msg_fail(130, "the terminal hung up (%s): the run is aborted", platform_stop_name(why));
  host_abort(130);
}

void host_catch_stops() { platform_catch_stops(on_stop_signal); }

void host_take_stop() {
  if (stop_signal) host_stop_now();
}

void host_use_front(const front_ops* chosen) {
  host_catch_stops();  // for a program that did not catch them sooner
  front = chosen;
  closed = false;
  returned_ms = front->now_ms();
}

std::int64_t host_now_ms() { return front->now_ms(); }

void host_poll() {
  if (stop_signal) host_stop_now();
  front->poll();
  returned_ms = front->now_ms();
  for (int i = 0; i < watcher_count; ++i)
    if (watchers[i].on_poll) watchers[i].on_poll();
}

void host_drop_typed_keys() { front->drop_typed_keys(); }

void host_wait_until(std::int64_t ms) {
  if (stop_signal) host_stop_now();
  front->wait_until(ms);
  returned_ms = front->now_ms();
}

std::int64_t host_returned_ms() { return returned_ms; }
void host_abort_reason(const char* reason) { abort_reason = reason; }
const char* host_abort_reason() { return abort_reason; }

void host_sound(bool on, double hz) {
  trace_tone(on, hz);
  front->sound(on, hz);
}
void host_warp_pointer(int x, int y) { front->warp(x, y); }
std::tm host_local_time() { return front->local_time(); }

void host_close() {
  trace_write();
  if (!front || closed) return;
  closed = true;
  front->close();
}

void host_watch(void (*on_poll)(), void (*on_end)(int status)) {
  // The same pair twice (a second run in one process) is kept once.
  for (int i = 0; i < watcher_count; ++i)
    if (watchers[i].on_poll == on_poll && watchers[i].on_end == on_end) return;
  if (watcher_count < 8) watchers[watcher_count++] = watcher{on_poll, on_end};  // five rooms watch at most
}

void host_abort(int status) {
  host_close();
  for (int i = 0; i < watcher_count; ++i)
    if (watchers[i].on_end) watchers[i].on_end(status);
  std::fflush(nullptr);
  std::exit(status);
}
