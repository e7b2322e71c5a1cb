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

// One event into the model, with its place or without; true when it changed the left button.
bool apply(const pointer_event& event, bool with_place) {
  switch (event.what) {
    case pointer_event::move_to:
      if (with_place) move(event.x, event.y);
      return false;
    case pointer_event::move_by:
      if (with_place) move(mouse_x() + event.x, mouse_y() + event.y);
      return false;
    case pointer_event::press:
    case pointer_event::release: break;
  }
  if (with_place && event.placed) move(event.x, event.y);
  bool down = event.what == pointer_event::press;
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
