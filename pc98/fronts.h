// The fronts behind the modelled machine: each fills its own table of operations, main chooses one
// (host_use_front) and the machine reaches it through host.h.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct front_ops {
  std::int64_t (*now_ms)();             // milliseconds since start, real or virtual
  void (*poll)();                       // one input poll: feeds the keyboard and the pointer
  void (*drop_typed_keys)();            // keys typed but not yet fed are dropped
  void (*wait_until)(std::int64_t ms);  // a delay: time passes to ms
  void (*sound)(bool on, double hz);    // square wave on or off
  void (*warp)(int x, int y);           // the subject's pointer follows mouse_move
  std::tm (*local_time)();              // the local date and time the program reads
  void (*close)();                      // the front's end: window and sound gone
};

const front_ops* sdl_front_open(bool full_screen);     // the window in real time; status 1 without a display
const front_ops* script_front_open(const char* path);  // a script in virtual time; a bad one ends with status 64
const front_ops* idle_front_open();
// The web front (the browser's build): the page's canvas, pointer, keys and WebAudio; status 1 outside a page.
const front_ops* web_front_open();
// The canvas's size in CSS pixels, the picture's scale, and the sound's description (empty: none).
void web_front_describe(int* page_width, int* page_height, double* scale, std::string* sound);
// Told of the page hidden or shown, its focus, full screen and Pointer Lock, each with its moment.
void web_front_on_note(void (*note)(const char* what, std::int64_t at_ms));
// Told of each change of the picture's size or scale in the page (CSS pixels), with its moment.
void web_front_on_resize(void (*resize)(int width, int height, double scale, std::int64_t at_ms));
// The open window's size in pixels, the picture's scale, and the sound device's name (empty: none).
void sdl_front_describe(int* window_width, int* window_height, double* scale,
                        std::string* sound);  // no input ever; virtual time passes only in waits

struct script_error {
  int line;  // from 1
  std::string reason;
};
// Reads a whole script text into the commands to run: false, with the first bad line, if one is bad.
bool script_parse(const std::string& text, script_error* error);

bool host_stop_requested();         // SIGINT, SIGTERM or SIGHUP has arrived
[[noreturn]] void host_stop_now();  // the abort that the signal asks for
