// The web front: the composed screen in the page's canvas, the pointer and keys from the page's
// events, the beeper through WebAudio, and the page's clock (performance.now()). The page's side is
// web/page/ (digisumPage); every wait yields to the page through ASYNCIFY, so the page stays alive
// and nothing spins. The button and delay rules are the window's (sdl_front.cpp): a poll sees the
// button as it is but at most one change of it, a delay takes everything that came during it at once.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "pc98/console.h"
#include "pc98/fronts.h"
#include "pc98/host.h"
#include "pc98/machine.h"
#include "pc98/message.h"
#include "pc98/mouse.h"
#include "platform/platform.h"
#include "pc98/screen_image.h"

namespace {
constexpr int width = pc98_screen_width;
constexpr int height = pc98_screen_height;
constexpr int idle_wait_ms = 100;   // longest sleep of a poll: the page's events wake it at once
constexpr int delay_wait_ms = 100;  // longest step of a delay: the page's notes are taken between steps

// What the page hands over, in the order it came. This list is the one source of the kinds: the
// page is given their names and numbers when the program opens it (page_open).
#define PAGE_EVENT_KINDS(X)                                                                   \
  X(move_to, 1)       /* absolute pointer (no Pointer Lock): a = x, b = y in screen pixels */ \
  X(move_by, 2)       /* Pointer Lock: a, b = whole screen pixels moved */                    \
  X(press_at, 3)      /* left button down at (a, b) */                                        \
  X(release_at, 4)    /* left button up at (a, b) */                                          \
  X(press, 5)         /* left button down where the pointer is (Pointer Lock) */              \
  X(release, 6)       /* left button up where the pointer is */                               \
  X(touch_move_to, 7) /* a finger on the screen moved to (a, b) */                            \
  X(touch_at, 8)      /* a finger came down at (a, b) */                                      \
  X(touch_up_at, 9)   /* the finger came up at (a, b) */                                      \
  X(key, 10)          /* a = the byte: printable ASCII, 0Dh Enter, 08h Backspace */           \
  X(note, 11)         /* a = what happened to the page (page_notes) */                        \
  X(resized, 12)      /* the picture's size or scale changed */
enum kind : int {
  nothing = 0,
#define AS_ENUMERATOR(name, value) name = value,
  PAGE_EVENT_KINDS(AS_ENUMERATOR)
#undef AS_ENUMERATOR
};
constexpr const char* page_notes[] = {
    "", "hidden", "visible", "blur", "focus", "fullscreen", "fullscreen off", "pointer lock", "pointer lock off"};

// The kinds and the notes as the page reads them: {"kinds":{"move_to":1,...},"notes":["",...]}.
std::string page_vocabulary() {
  std::string out = "{\"kinds\":{";
#define AS_JSON(name, value) out += "\"" #name "\":" #value ",";
  PAGE_EVENT_KINDS(AS_JSON)
#undef AS_JSON
  out.back() = '}';
  out += ",\"notes\":[";
  for (const char* n : page_notes) out += std::string("\"") + n + "\",";
  out.back() = ']';
  return out + "}";
}

struct page_event {
  int what;
  double at;  // event.timeStamp, on the page's performance.now() clock
  int a, b;
};

EM_JS(int, page_present, (), { return typeof document != 'undefined' && typeof digisumPage != 'undefined'; });
EM_ASYNC_JS(void, page_open, (const char* vocabulary),
            { await digisumPage.open(JSON.parse(UTF8ToString(vocabulary))); });
EM_JS(double, page_clock, (), { return performance.now(); });
EM_JS(int, page_take, (double* at, int* a, int* b), {
  var e = digisumPage.take();
  if (!e) return 0;
  HEAPF64[at >> 3] = e.at;
  HEAP32[a >> 2] = e.a;
  HEAP32[b >> 2] = e.b;
  return e.what;
});
EM_ASYNC_JS(void, page_wait, (double ms, int wake_on_input), { await digisumPage.wait(ms, wake_on_input != 0); });
EM_JS(void, page_draw, (const std::uint8_t* rgba, int x, int y, int w, int h),
      { digisumPage.draw(HEAPU8.subarray(rgba, rgba + 640 * 400 * 4), x, y, w, h); });
EM_JS(void, page_sound, (int on, double hz, double at), { digisumPage.sound(on != 0, hz, at); });
EM_JS(void, page_keyboard, (int wanted), { digisumPage.keyboard(wanted != 0); });
EM_JS(void, page_close, (), { digisumPage.close(); });
EM_JS(void, page_describe, (int* w, int* h, double* scale), {
  var d = digisumPage.describe();
  HEAP32[w >> 2] = d.width;
  HEAP32[h >> 2] = d.height;
  HEAPF64[scale >> 3] = d.scale;
});
EM_JS(char*, page_sound_name, (), {
  var name = digisumPage.soundName();
  if (!name) return 0;
  var bytes = lengthBytesUTF8(name) + 1;
  var out = _malloc(bytes);
  stringToUTF8(name, out, bytes);
  return out;
});

double started = 0;        // the page's clock at open: the program's 0
std::int64_t last_ms = 0;  // never read back lower
// changed: from the poll that took an input event until the program next acts (a poll, a delay, a
// sound, a pointer move), its time is the moment of that event (its timeStamp: when the hand did it),
// not when the page got round to it; never earlier than the poll's start, as the machine saw nothing
// before it polled. So the stopwatch reads the hand, and the click sound after the record's write
// starts, and is timed, from when it really starts.
bool holding = false;
std::int64_t held_ms = 0;
std::int64_t poll_started_ms = 0;

std::deque<page_event> arrived;  // taken from the page, not yet into the model
std::deque<page_event> later_pointer_events;
std::vector<std::uint8_t> rgba(width* height * 4);
std::vector<std::uint32_t> rgb(width* height);
bool presented_valid = false;
int keyboard_shown = -1;
void (*on_note)(const char* what, std::int64_t at_ms) = nullptr;
void (*on_resize)(int width, int height, double scale, std::int64_t at_ms) = nullptr;

// changed: as in the window, an Enter typed close behind keys that the program flushed belongs with them.
constexpr std::int64_t enter_with_flushed_keys_ms = 400;
std::int64_t drop_enter_until = 0;
bool dropping_enter = false;

std::int64_t page_ms(double at) { return static_cast<std::int64_t>(std::floor(at - started)); }

std::int64_t web_now_ms() {
  std::int64_t now = holding ? held_ms : page_ms(page_clock());
  last_ms = std::max(last_ms, now);
  return last_ms;
}

void pull() {
  page_event e{};
  while ((e.what = page_take(&e.at, &e.a, &e.b)) != nothing) arrived.push_back(e);
}

bool is_pointer_event(const page_event& e) { return e.what >= move_to && e.what <= touch_up_at; }

// changed: a finger has no arrow for the range to hold, so a tap outside the range (beside the
// keypad, on the row of digits) is no press at all, rather than the edge key it was clamped to; its
// moves and its lifting go with it. A finger that slides off is lifted where it last was inside.
bool finger_ignored = false;

// One pointer event into the model (which keeps the mouse's position inside the range), with its
// position or (after a mouse_move) without; true when it changed the left button.
bool apply_pointer(const page_event& e, bool with_position) {
  bool inside = mouse_in_range(e.a, e.b);
  switch (e.what) {
    case move_to:
      if (with_position) mouse_input_move(e.a, e.b);
      return false;
    case move_by:
      if (with_position) mouse_input_move(mouse_x() + e.a, mouse_y() + e.b);
      return false;
    case press_at:
    case release_at:
      if (with_position) mouse_input_move(e.a, e.b);
      break;
    case touch_at:
      finger_ignored = !inside;
      if (finger_ignored) return false;
      if (with_position) mouse_input_move(e.a, e.b);
      break;
    case touch_move_to:
    case touch_up_at: {
      bool ignored = finger_ignored;
      if (e.what == touch_up_at) finger_ignored = false;
      if (ignored) return false;
      if (with_position && inside) mouse_input_move(e.a, e.b);
      if (e.what == touch_move_to) return false;
      break;
    }
    default: break;
  }
  bool down = e.what == press_at || e.what == press || e.what == touch_at;
  if (down == mouse_left_held()) return false;
  mouse_input_button(down);
  return true;
}

void take_later_pointer_events(bool with_position) {
  while (!later_pointer_events.empty()) {
    apply_pointer(later_pointer_events.front(), with_position);
    later_pointer_events.pop_front();
  }
}

// The time of an input event that a poll takes becomes the program's time.
void hold(const page_event& e) {
  held_ms = std::max({held_ms, poll_started_ms, page_ms(e.at)});
  holding = true;
}

void handle_other(const page_event& e) {
  if (e.what == resized) {
    int w = 0, h = 0;
    double scale = 0;
    page_describe(&w, &h, &scale);
    if (on_resize) on_resize(w, h, scale, page_ms(e.at));
    return;
  }
  if (e.what == note) {
    if (on_note && e.a > 0 && e.a < static_cast<int>(std::size(page_notes))) on_note(page_notes[e.a], page_ms(e.at));
    return;
  }
  auto byte = static_cast<std::uint8_t>(e.a);
  if (byte == 0x0D && dropping_enter && page_ms(e.at) <= drop_enter_until) return;
  dropping_enter = false;
  kbd_push(byte);
}

void present_if_changed() {
  std::vector<screen_rect> changes = screen_changes();
  if (!presented_valid) changes = {screen_rect{0, 0, width, height}};
  presented_valid = true;
  for (const screen_rect& r : changes) {
    screen_compose_rect(rgb.data(), r);
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        std::uint32_t p = rgb[y * width + x];
        std::uint8_t* out = &rgba[(y * width + x) * 4];
        out[0] = static_cast<std::uint8_t>(p >> 16);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p);
        out[3] = 255;
      }
    page_draw(rgba.data(), r.x, r.y, r.w, r.h);
  }
  // The on-screen keyboard of a touch device stands while the console is in its normal mode: the
  // start question and the registration, the only times the program reads keys.
  int wanted = con_rows() != 20;
  if (wanted != keyboard_shown) page_keyboard(wanted);
  keyboard_shown = wanted;
}

// An event that a poll takes: after a change of the button, the pointer's events wait.
void take_in_poll(const page_event& e, bool* changed) {
  if (!is_pointer_event(e)) {
    if (e.what == key) hold(e);
    handle_other(e);
  } else if (*changed || !later_pointer_events.empty()) {
    later_pointer_events.push_back(e);
  } else {
    hold(e);
    *changed = apply_pointer(e, true);
  }
}

void web_poll() {
  holding = false;
  poll_started_ms = web_now_ms();
  bool changed = false;
  while (!changed && !later_pointer_events.empty()) {
    hold(later_pointer_events.front());
    changed = apply_pointer(later_pointer_events.front(), true);
    later_pointer_events.pop_front();
  }
  pull();
  bool any = changed || !arrived.empty();
  if (!any) {
    present_if_changed();
    page_wait(idle_wait_ms, 1);
    pull();
  }
  while (!arrived.empty()) {
    take_in_poll(arrived.front(), &changed);
    arrived.pop_front();
  }
}

void web_drop_typed_keys() {
  pull();
  std::erase_if(arrived, [](const page_event& e) { return e.what == key; });
  drop_enter_until = web_now_ms() + enter_with_flushed_keys_ms;
  dropping_enter = true;
}

// Everything that comes during a delay is taken at once: a click inside a click sound is gone.
void take_all() {
  pull();
  while (!arrived.empty()) {
    const page_event& e = arrived.front();
    if (is_pointer_event(e))
      apply_pointer(e, true);
    else
      handle_other(e);
    arrived.pop_front();
  }
}

// A delay yields to the page until its deadline, in steps, taking the page's events between them.
void web_wait_until(std::int64_t ms) {
  holding = false;
  take_later_pointer_events(true);
  for (;;) {
    take_all();
    present_if_changed();
    std::int64_t left = ms - web_now_ms();
    if (left <= 0) break;
    page_wait(static_cast<double>(std::min<std::int64_t>(left, delay_wait_ms)), 0);
  }
  take_all();
}

void web_sound(bool on, double hz) {
  holding = false;
  page_sound(on, hz, started + static_cast<double>(web_now_ms()));
}

// mouse_move: the model holds (x, y) already; under Pointer Lock the page's motion goes on from
// there, as in the window. The pointer's events from before change the button but not the position.
void web_warp(int, int) {
  holding = false;
  take_later_pointer_events(false);
  pull();
  for (auto it = arrived.begin(); it != arrived.end();) {
    if (!is_pointer_event(*it)) {
      ++it;
      continue;
    }
    apply_pointer(*it, false);
    it = arrived.erase(it);
  }
}

std::tm web_local_time() { return platform_local_time(std::time(nullptr)); }

void web_close() { page_close(); }

constexpr front_ops web_ops = {web_now_ms, web_poll, web_drop_typed_keys, web_wait_until,
                               web_sound,  web_warp, web_local_time,      web_close};
}  // namespace

const front_ops* web_front_open() {
  if (!page_present()) msg_fail(1, "no display: outside a page (web/index.html) only --script FILE runs");
  page_open(page_vocabulary().c_str());
  started = page_clock();
  present_if_changed();
  return &web_ops;
}

void web_front_describe(int* page_width, int* page_height, double* scale, std::string* sound) {
  page_describe(page_width, page_height, scale);
  char* name = page_sound_name();
  sound->assign(name ? name : "");
  std::free(name);
}

void web_front_on_note(void (*note)(const char* what, std::int64_t at_ms)) { on_note = note; }

void web_front_on_resize(void (*resize)(int width, int height, double scale, std::int64_t at_ms)) {
  on_resize = resize;
}

// For the page (digisumPage.screenHolds): whether a text stands on the text screen now, as a
// script's until asks; the page tests and a researcher's automation wait on it.
extern "C" EMSCRIPTEN_KEEPALIVE int web_screen_holds(const char* utf8) { return con_screen_holds(utf8) ? 1 : 0; }
