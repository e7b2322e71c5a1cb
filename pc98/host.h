// The front the modelled machine runs behind: an SDL window in real time, or a script in virtual time.
#pragma once
#include <cstdint>
#include <ctime>

void host_open_window(bool full_screen);                     // SDL front; fails with status 1 when no display is there
void host_open_script(const char* path);                     // script front; a bad script ends with status 64
std::int64_t host_now_ms();                                  // milliseconds since start, real or virtual
void host_poll();                                            // one input poll: feeds the keyboard and the pointer
void host_wait_until(std::int64_t ms);                       // a delay: time passes to ms, the window stays alive
void host_sound(bool on, double hz);                         // square wave on or off
void host_warp_pointer(int x, int y);                        // the subject's pointer follows mouse_move
std::tm host_local_time();                                   // the local date and time the program reads
[[noreturn]] void host_abort(int status);                    // end the run now: files closed, window gone
void host_close();                                           // end of a normal run
