// Forwards the host operations to the front chosen at start, and turns SIGINT and SIGTERM into an abort.
#include "host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "fronts.h"
#include "ticks.h"

namespace {
bool scripted = false;
bool window_open = false;
volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal) { stop_signal = signal; }

// SIGHUP is the operator's terminal closed: an abort like the others, but one nobody asked for here,
// so it says so.
void catch_stop_signals() {
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}
}  // namespace

bool host_stop_requested() { return stop_signal != 0; }

void host_stop_now() {
  if (stop_signal == SIGHUP) std::fputs("digisum: the terminal hung up (SIGHUP): the run is aborted\n", stderr);
  host_abort(130);
}

void host_open_window(bool full_screen) {
  catch_stop_signals();
  sdl_open(full_screen);
  window_open = true;
}

void host_open_script(const char* path) {
  catch_stop_signals();
  scripted = true;
  script_open(path);
}

std::int64_t host_now_ms() { return scripted ? script_now_ms() : sdl_now_ms(); }

void host_poll() {
  if (stop_signal) host_stop_now();
  scripted ? script_poll() : sdl_poll();
  tick_update();
}

void host_wait_until(std::int64_t ms) {
  if (stop_signal) host_stop_now();
  scripted ? script_wait_until(ms) : sdl_wait_until(ms);
}

void host_sound(bool on, double hz) {
  if (!scripted && window_open) sdl_sound(on, hz);
}

void host_warp_pointer(int x, int y) {
  if (!scripted && window_open) sdl_warp_pointer(x, y);
}

std::tm host_local_time() {
  if (scripted) return script_local_time();
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  return local;
}

void host_close() {
  if (window_open) sdl_close();
  window_open = false;
}

void host_abort(int status) {
  host_close();
  std::fflush(nullptr);
  std::exit(status);
}
