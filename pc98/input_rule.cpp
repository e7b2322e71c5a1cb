#include "pc98/input_rule.h"

#include <deque>

#include "pc98/mouse.h"

namespace {
constexpr std::int64_t enter_with_flushed_keys_ms = 400;

void (*move)(int x, int y) = mouse_input_move;
void (*on_taken)(const pointer_event& event) = nullptr;
std::deque<pointer_event> waiting;  // the pointer's events after a poll's change, for the next polls
std::int64_t drop_enter_until = 0;
bool dropping_enter = false;
// changed: a finger has no arrow for the range to hold, so a tap outside the range (beside the
// keypad, on the row of digits) is no press at all, rather than the edge key it was clamped to; its
// moves and its lifting go with it. A finger that slides off is lifted where it last was inside.
bool finger_ignored = false;

// One event into the model, with its place or without; true when it changed the left button.
bool apply(const pointer_event& event, bool with_place) {
  bool inside = mouse_in_range(event.x, event.y);
  switch (event.what) {
    case pointer_event::move_to:
      if (with_place) move(event.x, event.y);
      return false;
    case pointer_event::move_by:
      if (with_place) move(mouse_x() + event.x, mouse_y() + event.y);
      return false;
    case pointer_event::press:
    case pointer_event::release:
      if (with_place && event.placed) move(event.x, event.y);
      break;
    case pointer_event::finger_down:
      finger_ignored = !inside;
      if (finger_ignored) return false;
      if (with_place) move(event.x, event.y);
      break;
    case pointer_event::finger_move:
    case pointer_event::finger_up: {
      bool ignored = finger_ignored;
      if (event.what == pointer_event::finger_up) finger_ignored = false;
      if (ignored) return false;
      if (with_place && inside) move(event.x, event.y);
      if (event.what == pointer_event::finger_move) return false;
      break;
    }
  }
  bool down = event.what == pointer_event::press || event.what == pointer_event::finger_down;
  if (down == mouse_left_held()) return false;
  mouse_input_button(down);
  return true;
}

bool take_in_poll(const pointer_event& event) {
  if (on_taken) on_taken(event);
  return apply(event, true);
}
}  // namespace

void input_rule_use(void (*move_to)(int x, int y), void (*taken)(const pointer_event& event)) {
  move = move_to;
  on_taken = taken;
  waiting.clear();
  dropping_enter = false;
  finger_ignored = false;
}

bool input_poll_waiting() {
  bool changed = false;
  while (!changed && !waiting.empty()) {
    changed = take_in_poll(waiting.front());
    waiting.pop_front();
  }
  return changed;
}

void input_poll_take(const pointer_event& event, bool* changed) {
  if (*changed || !waiting.empty())
    waiting.push_back(event);
  else
    *changed = take_in_poll(event);
}

void input_take_waiting(bool with_place) {
  while (!waiting.empty()) {
    apply(waiting.front(), with_place);
    waiting.pop_front();
  }
}

void input_take(const pointer_event& event, bool with_place) { apply(event, with_place); }

void input_keys_flushed(std::int64_t now_ms) {
  drop_enter_until = now_ms + enter_with_flushed_keys_ms;
  dropping_enter = true;
}

bool input_key_passes(std::uint8_t byte, std::int64_t at_ms) {
  if (byte == 0x0D && dropping_enter && at_ms <= drop_enter_until) return false;
  dropping_enter = false;
  return true;
}
