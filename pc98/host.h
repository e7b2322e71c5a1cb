// The front the modelled machine runs behind: an SDL window in real time, the browser's page, a script
// in virtual time, or the idle front of the unit tests; every operation goes to the one chosen at start.
#pragma once
#include <cstdint>
#include <ctime>

struct front_ops;

void host_catch_stops();  // first in main: SIGINT, SIGTERM, SIGHUP abort (130) from then, at the next host_take_stop
void host_take_stop();    // a stop that has come ends the run here; each poll and delay, and each long loop before them
void host_use_front(const front_ops* front);  // once, at start; SIGINT, SIGTERM, SIGHUP abort from then
std::int64_t host_now_ms();                   // milliseconds since start, real or virtual
void host_poll();                             // one input poll: feeds the keyboard and the pointer
void host_drop_typed_keys();                  // keys typed but not yet fed are dropped
void host_wait_until(std::int64_t ms);        // a delay: time passes to ms, the window stays alive
void host_sound(bool on, double hz);          // square wave on or off
void host_warp_pointer(int x, int y);         // the subject's pointer follows mouse_move
std::tm host_local_time();                    // the local date and time the program reads
std::int64_t host_returned_ms();              // when the front last handed back control from a poll or delay
void host_abort_reason(const char* reason);   // what the abort that follows is: "SIGTERM", "window closed", ...
const char* host_abort_reason();              // the reason given, or nullptr (a failure, N at the question)
[[noreturn]] void host_abort(int status);     // end the run now: files closed, window gone
void host_close();                            // end of a normal run
// Adds a watcher (up to 8; the same one once) called after every input poll, and at an abort; either may be nullptr.
void host_watch(void (*on_poll)(), void (*on_end)(int status));
