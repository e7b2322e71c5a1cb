// The fronts behind the modelled machine: each fills its own table of operations, main chooses one
// (host_use_front) and the machine reaches it through host.h.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// What a front shows the subject on, for the session log's start line.
struct front_view {
  int width = 0, height = 0;  // the window's (or the page's canvas's) pixels
  double scale = 0;           // the picture's scale: whole while the screen fits, else below 1
  std::string sound;          // the sound device's name or description; empty: no sound
};

// Hears what happened to the page (hidden, shown, focus, full screen, Pointer Lock) and when.
using front_note = void (*)(const char* what, std::int64_t at_ms);
// Hears of each change of the picture's size (CSS pixels in the page) or scale, and when.
using front_resize = void (*)(int width, int height, double scale, std::int64_t at_ms);

struct front_ops {
  const char* name;                     // what the session log calls it: "window", "web", "script", "idle"
  std::int64_t (*now_ms)();             // milliseconds since start, real or virtual
  void (*poll)();                       // one input poll: feeds the keyboard and the pointer
  void (*drop_typed_keys)();            // keys typed but not yet fed are dropped
  void (*wait_until)(std::int64_t ms);  // a delay: time passes to ms
  void (*sound)(bool on, double hz);    // square wave on or off
  void (*warp)(int x, int y);           // the subject's pointer follows mouse_move
  std::tm (*local_time)();              // the local date and time the program reads
  void (*close)();                      // the front's end: window and sound gone
  // What the subject sees the test on; nullptr where nobody does (the script and idle fronts).
  void (*describe)(front_view* view) = nullptr;
  // Gives the front the hearer of its notes; nullptr where a front has none to tell.
  void (*on_note)(front_note note) = nullptr;
  // Gives the front the hearer of the picture's resizes; nullptr where the size never changes.
  void (*on_resize)(front_resize resize) = nullptr;
};

// The front a subject sits at: the window in real time (status 1 without a display), or in the
// browser's build the page's canvas, pointer, keys and WebAudio (status 1 outside a page, and
// full_screen is the page's own to choose there).
const front_ops* subject_front_open(bool full_screen);
const front_ops* script_front_open(const char* path);  // a script in virtual time; a bad one ends with status 64
const front_ops* idle_front_open();                    // no input ever; virtual time passes only in waits

struct script_error {
  int line;  // from 1
  std::string reason;
};
// Reads a whole script text into the commands to run: false, with the first bad line, if one is bad.
bool script_parse(const std::string& text, script_error* error);

// For the fronts that take input while a poll or a delay sleeps: a stop signal is looked at there too.
bool host_stop_requested();         // SIGINT, SIGTERM or SIGHUP has arrived
[[noreturn]] void host_stop_now();  // the abort that the signal asks for
