// The two fronts behind host.h. host.cpp picks one at start and forwards to it.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

void sdl_open(bool full_screen);
std::int64_t sdl_now_ms();
void sdl_poll();
void sdl_wait_until(std::int64_t ms);
void sdl_sound(bool on, double hz);
void sdl_warp_pointer(int x, int y);
void sdl_close();

struct script_error {
  int line;                                                  // from 1
  std::string reason;
};
// Reads a whole script text into the commands to run: false, with the first bad line, if one is bad.
bool script_parse(const std::string& text, script_error* error);
void script_open(const char* path);
std::int64_t script_now_ms();
void script_poll();
void script_wait_until(std::int64_t ms);
std::tm script_local_time();

bool host_stop_requested();                                  // SIGINT, SIGTERM or SIGHUP has arrived
[[noreturn]] void host_stop_now();                           // the abort that the signal asks for
