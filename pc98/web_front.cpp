// The web front: the composed screen in the page's canvas, the pointer and keys from the page's
// events, the beeper through WebAudio, and the page's clock (performance.now()). The page's side is
// web/page/ (digisumPage); every wait yields to the page through ASYNCIFY, so the page stays alive
// and nothing spins. The button and delay rules are the window's (pc98/input_rule.h): a poll sees the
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
#include "pc98/input_rule.h"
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
std::vector<std::uint8_t> rgba(width* height * 4);
std::vector<std::uint32_t> rgb(width* height);
bool presented_valid = false;
int keyboard_shown = -1;
void (*on_note)(const char* what, std::int64_t at_ms) = nullptr;
void (*on_resize)(int width, int height, double scale, std::int64_t at_ms) = nullptr;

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

// A pointer event of the page as the input rule takes it (the model keeps the position in the range).
pointer_event as_pointer_event(const page_event& e) {
  static constexpr pointer_event::kind kinds[] = {
      pointer_event::move_to, pointer_event::move_by,     pointer_event::press,       pointer_event::release,
      pointer_event::press,   pointer_event::release,     pointer_event::finger_move, pointer_event::finger_down,
      pointer_event::finger_up};
  bool placed = e.what != move_by && e.what != press && e.what != release;
  return pointer_event{kinds[e.what - move_to], placed, e.a, e.b, page_ms(e.at)};
}

// The time of an input event that a poll takes becomes the program's time.
void hold_at(std::int64_t at_ms) {
  held_ms = std::max({held_ms, poll_started_ms, at_ms});
  holding = true;
}
void hold(const pointer_event& e) { hold_at(e.at_ms); }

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
  if (input_key_passes(byte, page_ms(e.at))) kbd_push(byte);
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
  if (is_pointer_event(e)) return input_poll_take(as_pointer_event(e), changed);
  if (e.what == key) hold_at(page_ms(e.at));
  handle_other(e);
}

void web_poll() {
  holding = false;
  poll_started_ms = web_now_ms();
  bool changed = input_poll_waiting();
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
  input_keys_flushed(web_now_ms());
}

// Everything that comes during a delay is taken at once: a click inside a click sound is gone.
void take_all() {
  pull();
  while (!arrived.empty()) {
    const page_event& e = arrived.front();
    if (is_pointer_event(e))
      input_take(as_pointer_event(e), true);
    else
      handle_other(e);
    arrived.pop_front();
  }
}

// A delay yields to the page until its deadline, in steps, taking the page's events between them.
void web_wait_until(std::int64_t ms) {
  holding = false;
  input_take_waiting(true);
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
  input_take_waiting(false);
  pull();
  for (auto it = arrived.begin(); it != arrived.end();) {
    if (!is_pointer_event(*it)) {
      ++it;
      continue;
    }
    input_take(as_pointer_event(*it), false);
    it = arrived.erase(it);
  }
}

std::tm web_local_time() { return platform_local_time(std::time(nullptr)); }

void web_close() { page_close(); }

// The canvas's size in CSS pixels, the picture's scale, and the sound's description.
void web_describe(front_view* view) {
  page_describe(&view->width, &view->height, &view->scale);
  char* name = page_sound_name();
  view->sound.assign(name ? name : "");
  std::free(name);
}

void web_on_note(front_note note) { on_note = note; }
void web_on_resize(front_resize resize) { on_resize = resize; }

constexpr front_ops web_ops = {
    .name = "web",
    .now_ms = web_now_ms,
    .poll = web_poll,
    .drop_typed_keys = web_drop_typed_keys,
    .wait_until = web_wait_until,
    .sound = web_sound,
    .warp = web_warp,
    .local_time = web_local_time,
    .close = web_close,
    .describe = web_describe,
    .on_note = web_on_note,
    .on_resize = web_on_resize,
};
}  // namespace

// The page ignores full_screen: its own button and configuration choose it.
const front_ops* subject_front_open(bool) {
  if (!page_present()) msg_fail(1, "no display: outside a page (web/index.html) only --script FILE runs");
  page_open(page_vocabulary().c_str());
  started = page_clock();
  input_rule_use(mouse_input_move, hold);
  present_if_changed();
  return &web_ops;
}

// For the page (digisumPage.screenHolds): whether a text stands on the text screen now, as a
// script's until asks; the page tests and a researcher's automation wait on it.
extern "C" EMSCRIPTEN_KEEPALIVE int web_screen_holds(const char* utf8) { return con_screen_holds(utf8) ? 1 : 0; }
