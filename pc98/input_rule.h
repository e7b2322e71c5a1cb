// How a subject's hand reaches the model, the same behind the window and the page: a poll sees the
// button as it is but at most one change of it (the pointer's events after that change wait for the
// next polls, so a quick click made while the program polls is seen pressed by one poll and released
// by the next); a delay takes everything that came in it at once; an Enter typed close behind keys
// that the program flushed goes with them.
// kept: a poll reads the button as it is: a press and release that both fall inside a delay are lost.
#pragma once
#include <cstdint>

struct pointer_event {
  // finger_*: a touch screen's finger, which has no arrow for the range to hold (finger_down presses,
  // finger_up releases, finger_move moves with it).
  enum kind : std::uint8_t { move_to, move_by, press, release, finger_down, finger_move, finger_up };
  kind what;
  bool placed;         // a press or release that carries its place; a move or a finger always does
  int x, y;            // move_to and placed: screen pixels; move_by: whole pixels moved
  std::int64_t at_ms;  // when the hand did it, on the front's clock
};

// The front's own part: how the pointer is put at a place (the model clamps it to the range; the
// window puts its system pointer back there too), and what a poll does with the moment of an event
// it takes (nullptr: nothing).
void input_rule_use(void (*move_to)(int x, int y), void (*taken)(const pointer_event& event));

// An input poll: first the events that waited, up to the first that changes the button; true when one did.
bool input_poll_waiting();
// An event that arrived during a poll: taken, or left waiting after a change (changed says so, and is set).
void input_poll_take(const pointer_event& event, bool* changed);
// A delay, or a pointer move: every waiting event at once; without_place after a mouse_move, whose
// place the model holds already (the events change the button as they did, but not the position).
void input_take_waiting(bool with_place);
// An event that arrived during a delay (or before a mouse_move): taken at once.
void input_take(const pointer_event& event, bool with_place);

// changed: an Enter typed close behind keys that the program flushed ("y" then Enter at the start
// question, out of habit, reaches the front after the flush that the registration begins with)
// belongs with them: Enters up to 400 ms after the flush, before any other key, are dropped too.
// The only flush begins the registration, where such an Enter could only end the name field empty.
void input_keys_flushed(std::int64_t now_ms);
// Whether a key typed at at_ms reaches the keyboard: false for an Enter that goes with flushed keys.
bool input_key_passes(std::uint8_t byte, std::int64_t at_ms);
