// The SDL front: the composed screen in a window, keys and the pointer fed to the model, the beeper
// as a square wave, and a real-time clock read against absolute deadlines. An input poll sleeps on
// the X connection (in SDL_WaitEventTimeout elsewhere) when nothing has come; a delay sleeps to its
// deadline in steps, handling the window's events between them, so the process never spins.
#define SDL_MAIN_HANDLED  // main is the program's own, not SDL's, on Windows too
#include <SDL.h>
#include <SDL_syswm.h>
#if DIGISUM_XLIB
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>
#include <vector>

#include "pc98/console.h"
#include "pc98/display_check.h"
#include "pc98/fronts.h"
#include "pc98/graphics.h"
#include "pc98/host.h"
#include "pc98/machine.h"
#include "pc98/message.h"
#include "pc98/mouse.h"
#include "platform/platform.h"
#include "pc98/screen_image.h"

namespace {
constexpr int width = pc98_screen_width;
constexpr int height = pc98_screen_height;
// Longest sleep of one input poll: input wakes it at once and nothing else needs it back sooner,
// as the tick handler is brought up to date from the clock whenever the program reads time.
constexpr int idle_wait_ms = 100;
constexpr int delay_wait_ms = 100;  // longest step of a delay: the window is kept alive between steps
constexpr int sample_rate = 48000;
// About 11 ms: the latency of a switch (its length is exact at any size, see fill_audio), short enough
// for a click to be heard with the press. Each buffer wakes the audio thread once, silent or not:
// 256 frames would halve the latency and double the thread's processor use.
constexpr int audio_frames = 512;
constexpr double amplitude = 0.12;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_AudioDeviceID audio = 0;
std::chrono::steady_clock::time_point started;
std::vector<std::uint32_t> pixels(width* height);

// False when the whole window must be drawn and sent again (first frame, uncovered, resized);
// else only the screen's changes are, at the next wait.
bool presented_valid = false;
// The picture stands at a whole scale: a changed place is then a whole rectangle of the window's
// pixels, and only those are sent. Scaled down, every frame is drawn whole.
bool whole_scale = true;

// A poll sees the button as it is, but at most one change of it: the pointer's events after the first
// change that a poll takes wait here for the next polls, so a quick click made while the program
// polls is seen pressed by one poll and released by the next. A delay takes them all at once, as it
// takes what comes while it waits: a click made inside a delay is gone, as on the machine.
std::deque<SDL_Event> later_pointer_events;

// On X the pointer is read by motion hints: the X server tells of the pointer's first step after a
// reading and then nothing until it is read again (XQueryPointer), which the front does
// pointer_read_delay after that first step. A mouse reporting at 1000 Hz would otherwise wake the
// program, and have it draw, 1000 times a second. A button's press and release still come at once,
// with the place where they happened. 16 ms: about a frame of a 60 Hz display.
#if DIGISUM_XLIB
constexpr auto pointer_read_delay = std::chrono::milliseconds(16);
Display* x_display = nullptr;  // null: the pointer comes from SDL's motion events alone
Window x_window = 0;
long x_event_mask = 0;        // the window's events as SDL chose them, with the motion hints
bool pointer_unread = false;  // it has moved since it was last read, and is heard no more till then
std::chrono::steady_clock::time_point pointer_read_at;
#else
constexpr bool x_display = false;  // elsewhere the pointer comes from SDL's motion events alone
constexpr bool pointer_unread = false;
#endif
SDL_Point pointer_last_read{-1, -1};  // in the window's pixels, as last heard or read
std::chrono::steady_clock::time_point last_pump;

// changed: an Enter typed close behind keys that the program flushed ("y" then Enter at the start question,
// out of habit, reaches the window after the flush that the registration begins with) belongs with
// them: Enters up to this SDL_GetTicks() moment, before any other key, are dropped too. The only
// flush begins the registration, where such an Enter could only end the name field empty.
constexpr Uint32 enter_with_flushed_keys_ms = 400;
Uint32 drop_enter_until = 0;
bool dropping_enter = false;

// Beeper switches on the clock that the program's time is read from, for the audio thread to place
// at their own sample; taken and emptied under the audio device's lock.
struct tone_switch {
  std::chrono::steady_clock::time_point at;
  bool on;
  double hz;
};
std::vector<tone_switch> tone_switches;

// Audio thread only.
bool tone_on = false;
double tone_hz = 2000.0;
double tone_phase = 0.0;                          // kept across callbacks so the wave stays continuous
std::chrono::steady_clock::time_point last_fill;  // when the buffer before this one was asked for

[[noreturn]] void no_display(const char* why) {
  msg_say("no display: %s", why);
  SDL_Quit();
  host_abort(1);
}

// A buffer stands for the time since the one before it was asked for: a switch made in that time
// starts or stops the wave at its share of the buffer, so a tone lasts as long as the delay that
// made it, whatever the device's pace, and not a whole number of buffers.
void fill_audio(void*, Uint8* stream, int bytes) {
  auto* out = reinterpret_cast<Sint16*>(stream);
  int samples = bytes / static_cast<int>(sizeof(Sint16));
  auto now = std::chrono::steady_clock::now();
  double span = std::chrono::duration<double>(now - last_fill).count();
  auto level = static_cast<Sint16>(amplitude * 32767);
  int filled = 0;
  auto fill_to = [&](int end) {
    double step = tone_hz / sample_rate;
    for (; filled < end; ++filled) {
      if (!tone_on) {
        out[filled] = 0;
        continue;
      }
      out[filled] = tone_phase < 0.5 ? level : static_cast<Sint16>(-level);
      tone_phase += step;
      if (tone_phase >= 1.0) tone_phase -= static_cast<int>(tone_phase);
    }
  };
  for (const tone_switch& change : tone_switches) {
    double share = span > 0 ? std::chrono::duration<double>(change.at - last_fill).count() / span : 1;
    fill_to(std::clamp(static_cast<int>(std::lround(share * samples)), filled, samples));
    tone_on = change.on;
    if (change.hz > 0) tone_hz = change.hz;
  }
  tone_switches.clear();
  fill_to(samples);
  last_fill = now;
}

// Sound is a help, not a need: without an audio device the run goes on silent.
void open_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    msg_say("no sound: %s", SDL_GetError());
    return;
  }
  SDL_AudioSpec want{};
  want.freq = sample_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = audio_frames;
  want.callback = fill_audio;
  audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (audio == 0) {
    msg_say("no sound: %s", SDL_GetError());
    return;
  }
  last_fill = std::chrono::steady_clock::now();
  SDL_PauseAudioDevice(audio, 0);
}

// The window's size: the 640x400 screen at the largest whole factor that fits the display's usable
// area, or scaled down to fit a display smaller than that.
SDL_Point window_size() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return SDL_Point{width, height};
  int scale = std::min(usable.w / width, usable.h / height);
  if (scale >= 1) return SDL_Point{width * scale, height * scale};
  double fit = std::min(static_cast<double>(usable.w) / width, static_cast<double>(usable.h) / height);
  msg_say("the display's %dx%d is smaller than the screen's 640x400: the picture is scaled down", usable.w, usable.h);
  return SDL_Point{std::max(1, static_cast<int>(width * fit)), std::max(1, static_cast<int>(height * fit))};
}

constexpr int pixel_bytes = static_cast<int>(sizeof(std::uint32_t));

void present_whole() {
  screen_compose(pixels.data());
  SDL_UpdateTexture(texture, nullptr, pixels.data(), width * pixel_bytes);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

// A changed place into the window's surface, each screen pixel as a scale x scale block at (x, y) of
// the window: at a whole scale this is what the renderer's own scaled copy gives, without its copy
// through the texture and its general scaler, which cost more than the rest of a pointer step.
void scale_into(SDL_Surface* surface, const screen_rect& change, int x, int y, int scale) {
  auto* top = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
  for (int row = 0; row < change.h; ++row) {
    const std::uint32_t* from = pixels.data() + (change.y + row) * width + change.x;
    auto* line = reinterpret_cast<std::uint32_t*>(top + static_cast<std::ptrdiff_t>(row) * scale * surface->pitch) + x;
    for (int i = 0; i < change.w; ++i) std::fill_n(line + i * scale, scale, from[i]);
    for (int copy = 1; copy < scale; ++copy)
      std::memcpy(reinterpret_cast<std::uint8_t*>(line) + static_cast<std::ptrdiff_t>(copy) * surface->pitch, line,
                  static_cast<std::size_t>(change.w) * scale * pixel_bytes);
  }
}

// Only the changed places are composed, scaled into the window's surface (which the software
// renderer draws on) and sent to the display: SDL_RenderPresent would send the whole window, 1280x800
// at scale 2, for every step of the arrow. Each place is a whole rectangle of window pixels at a
// whole scale, so the picture is the one that a whole frame gives.
void present_changes(const std::vector<screen_rect>& changes) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || surface->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(surface)) {
    present_whole();
    return;
  }
  std::vector<SDL_Rect> sent;
  for (const screen_rect& change : changes) {
    screen_compose_rect(pixels.data(), change);
    SDL_Rect window_area;
    SDL_RenderLogicalToWindow(renderer, static_cast<float>(change.x), static_cast<float>(change.y), &window_area.x,
                              &window_area.y);
    int right = 0, bottom = 0;
    SDL_RenderLogicalToWindow(renderer, static_cast<float>(change.x + change.w),
                              static_cast<float>(change.y + change.h), &right, &bottom);
    window_area.w = right - window_area.x;
    window_area.h = bottom - window_area.y;
    int scale = window_area.w / change.w;
    if (scale < 1 || window_area.w != change.w * scale || window_area.h != change.h * scale || window_area.x < 0 ||
        window_area.y < 0 || right > surface->w || bottom > surface->h) {
      present_whole();
      return;
    }
    scale_into(surface, change, window_area.x, window_area.y, scale);
    sent.push_back(window_area);
  }
  if (SDL_UpdateWindowSurfaceRects(window, sent.data(), static_cast<int>(sent.size())) != 0) present_whole();
}

void present_if_changed() {
  std::vector<screen_rect> changes = screen_changes();
  if (presented_valid && changes.empty()) return;
  if (presented_valid && whole_scale)
    present_changes(changes);
  else
    present_whole();
  presented_valid = true;
}

// Whole factors where the window holds the whole screen at least once; below that, any factor, so
// that the whole picture is always seen (SDL would keep a whole factor of 1 and cut it off).
void fit_picture() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  whole_scale = w >= width && h >= height;
  SDL_RenderSetIntegerScale(renderer, whole_scale ? SDL_TRUE : SDL_FALSE);
  presented_valid = false;
}

// A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK). Without one (a
// lab machine that starts X with only digisum), nothing acts on SDL's request for full screen and
// SDL would draw for a size that the window never takes.
bool window_manager_present() {
#if DIGISUM_XLIB
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long items = 0, after;
  unsigned char* data = nullptr;
  bool present = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                    &items, &after, &data) == Success &&
                 items == 1;
  if (data) XFree(data);
  return present;
#else
  return true;  // Windows' own desktop takes a full-screen window
#endif
}

bool full_screen = false;
SDL_Point windowed_size;

void set_full_screen(bool full) {
  if (window_manager_present()) {
    SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else {
    // Without a window manager the window itself is made to cover the display, and back.
    SDL_Rect display;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) != 0) return;
    if (full) {
      SDL_SetWindowBordered(window, SDL_FALSE);
      SDL_SetWindowPosition(window, display.x, display.y);
      SDL_SetWindowSize(window, display.w, display.h);
    } else {
      SDL_SetWindowSize(window, windowed_size.x, windowed_size.y);
      SDL_SetWindowPosition(window, display.x + (display.w - windowed_size.x) / 2,
                            display.y + (display.h - windowed_size.y) / 2);
      SDL_SetWindowBordered(window, SDL_TRUE);
    }
  }
  full_screen = full;
  fit_picture();
}

// The system pointer to screen pixel (x, y). Motion that happened before the warp but is still
// queued (the warp's own motion included) would put the model's pointer back where it was.
void warp_system_pointer(int x, int y) {
  int window_x = 0, window_y = 0;
  // The centre of the logical pixel, so that the pointer reads back as exactly (x, y) at any scale.
  SDL_RenderLogicalToWindow(renderer, x + 0.5f, y + 0.5f, &window_x, &window_y);
  SDL_WarpMouseInWindow(window, window_x, window_y);
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_MOUSEMOTION);
  pointer_last_read = SDL_Point{-1, -1};
}

// The pointer in screen pixels (SDL gives logical coordinates once a logical size is set). Outside
// the range the model keeps the clamped position and the system pointer is put back there.
void pointer_moved(int x, int y) {
  mouse_input_move(x, y);
  if (!mouse_in_range(x, y)) warp_system_pointer(mouse_x(), mouse_y());
}

#if DIGISUM_XLIB
// The window's motion heard, by hints, or not at all.
void hear_motion(bool on) { XSelectInput(x_display, x_window, on ? x_event_mask : x_event_mask & ~PointerMotionMask); }

// A pointer place in the window's pixels, queued as SDL's own motion is: the renderer turns it into
// screen pixels as it turns those.
void push_pointer_place(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = SDL_GetWindowID(window);
  event.motion.x = x;
  event.motion.y = y;
  SDL_PushEvent(&event);
}

// Sees each X event as SDL reads it, before SDL's own events from it: a motion hint marks the pointer
// unread; a button's place is queued just before SDL's event for the button, which carries the place
// of the pointer's last reading instead.
int on_x_event(void*, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT) return 1;
  const XEvent& x = event->syswm.msg->msg.x11.event;
  if (x.type == MotionNotify) {
    pointer_last_read = SDL_Point{x.xmotion.x, x.xmotion.y};
    if (!pointer_unread) {
      pointer_unread = true;
      pointer_read_at = std::chrono::steady_clock::now() + pointer_read_delay;
      hear_motion(false);
    }
  } else if ((x.type == ButtonPress || x.type == ButtonRelease) && x.xbutton.window == x_window) {
    pointer_last_read = SDL_Point{x.xbutton.x, x.xbutton.y};
    push_pointer_place(x.xbutton.x, x.xbutton.y);
  }
  return 0;
}

bool pointer_read_due() { return pointer_unread && std::chrono::steady_clock::now() >= pointer_read_at; }

// Where the pointer is now, queued as a motion when it has moved. While it moves it is read every
// pointer_read_delay with its motion unheard: a hint after each reading would wake the program once
// more every time. Once it stands still, its motion is heard again, and it is read once more in case
// it moved in between.
bool query_pointer() {
  Window root, child;
  int root_x, root_y, x, y;
  unsigned buttons;
  if (!XQueryPointer(x_display, x_window, &root, &child, &root_x, &root_y, &x, &y, &buttons)) return false;
  // Outside the window the X server would send no motion either, unless a button holds it (the
  // implicit grab), and would tell of the pointer's return.
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  bool held = buttons & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
  if (!held && (x < 0 || y < 0 || x >= w || y >= h)) return false;
  if (x == pointer_last_read.x && y == pointer_last_read.y) return false;
  pointer_last_read = SDL_Point{x, y};
  push_pointer_place(x, y);
  return true;
}

void read_pointer() {
  if (query_pointer()) {
    pointer_read_at = std::chrono::steady_clock::now() + pointer_read_delay;
    return;
  }
  pointer_unread = false;
  hear_motion(true);
  query_pointer();
}

// SDL's event pump reads the X connection several times over each time it runs, which at every wake
// of a moving pointer cost more than all the rest of the poll: it runs only when Xlib holds events,
// and at least every idle_wait_ms for what SDL does there besides (the screen saver kept off). What the
// connection brings is read before every sleep and after every wake (sleep_on_connection).
bool pump_needed() {
  return XEventsQueued(x_display, QueuedAlready) > 0 ||
         std::chrono::steady_clock::now() - last_pump >= std::chrono::milliseconds(idle_wait_ms);
}

// How long an input poll may sleep: up to the pointer's reading when it has moved.
int poll_wait_ms() {
  if (!pointer_unread) return idle_wait_ms;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(pointer_read_at - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, idle_wait_ms));
}

// SDL asks the X server for every step of the pointer through XInput 2, twice (on the window, and raw
// on the root): those selections lose their motion, and the window's core motion is taken by hints.
void read_pointer_by_hints() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  x_display = info.info.x11.display;
  x_window = info.info.x11.window;
  for (Window target : {x_window, DefaultRootWindow(x_display)}) {
    int count = 0;
    XIEventMask* masks = XIGetSelectedEvents(x_display, target, &count);
    if (!masks) continue;
    for (int i = 0; i < count; ++i)
      for (int type : {XI_Motion, XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease})
        if (masks[i].mask_len > type / 8) XIClearMask(masks[i].mask, type);
    XISelectEvents(x_display, target, masks, count);
    XFree(masks);
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(x_display, x_window, &attributes);
  x_event_mask = attributes.your_event_mask | PointerMotionMask | PointerMotionHintMask;
  hear_motion(true);
  SDL_SetEventFilter(on_x_event, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// Asleep until the X connection has something, or the pointer is to be read; what it brought is then
// in Xlib's queue. (Each of Xlib's checks reads the connection again: they are kept to these two.)
void sleep_on_connection() {
  if (XEventsQueued(x_display, QueuedAfterFlush) > 0) return;
  pollfd connection{ConnectionNumber(x_display), POLLIN, 0};
  if (poll(&connection, 1, poll_wait_ms()) > 0) XEventsQueued(x_display, QueuedAfterReading);
}
#else
bool pointer_read_due() { return false; }
void read_pointer() {}
bool pump_needed() { return true; }
void read_pointer_by_hints() {}
#endif

bool is_pointer_event(const SDL_Event& event) {
  return event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
}

// One pointer event into the model, with its position or (after a mouse_move) without; true when it
// changed the left button.
bool apply_pointer(const SDL_Event& event, bool with_position) {
  if (event.type == SDL_MOUSEMOTION) {
    if (with_position) pointer_moved(event.motion.x, event.motion.y);
    return false;
  }
  if (event.button.button != SDL_BUTTON_LEFT) return false;
  if (with_position && !x_display) pointer_moved(event.button.x, event.button.y);
  bool down = event.type == SDL_MOUSEBUTTONDOWN;
  if (down == mouse_left_held()) return false;
  mouse_input_button(down);
  return true;
}

// Everything that waited for a later poll, at once: the button as it is now.
void take_later_pointer_events(bool with_position) {
  while (!later_pointer_events.empty()) {
    apply_pointer(later_pointer_events.front(), with_position);
    later_pointer_events.pop_front();
  }
}

void handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: host_abort_reason("window closed"); host_abort(130);
    case SDL_TEXTINPUT:
      // The keyboard gives printable ASCII only: the bytes of other characters are all 80h or above.
      for (const char* p = event.text.text; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte <= 0x7E) {
          kbd_push(byte);
          dropping_enter = false;
        }
      }
      return;
    case SDL_KEYDOWN: {
      SDL_Keycode key = event.key.keysym.sym;
      bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
      if (enter && (event.key.keysym.mod & KMOD_ALT)) {
        if (!event.key.repeat) set_full_screen(!full_screen);
      } else if (enter) {
        if (dropping_enter && SDL_TICKS_PASSED(drop_enter_until, event.key.timestamp)) return;
        dropping_enter = false;
        kbd_push(0x0D);
      } else if (key == SDLK_BACKSPACE) {
        kbd_push(0x08);
        dropping_enter = false;
      }
      return;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: apply_pointer(event, true); return;
    case SDL_WINDOWEVENT:
      // The window's contents may be lost (uncovered, resized): show the screen again.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fit_picture();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) presented_valid = false;
      return;
    default: return;
  }
}

// An event that an input poll takes: after a change of the button, the pointer's events wait.
void take_in_poll(const SDL_Event& event, bool* changed) {
  if (!is_pointer_event(event)) {
    handle(event);
  } else if (*changed || !later_pointer_events.empty()) {
    later_pointer_events.push_back(event);
  } else {
    *changed = apply_pointer(event, true);
  }
}

void stop_if_requested() {
  if (host_stop_requested()) host_stop_now();
}

// The X server gone (killed, its machine's session ended): an abort with a line of our own, where
// Xlib would print its own and end the process with status 1. SDL's teardown would talk to the
// server again, so only the sound is closed.
bool display_lost = false;
#if DIGISUM_XLIB
int on_display_lost(Display*) {
  display_lost = true;
  host_abort_reason("display lost");
  msg_fail(130, "the display went away: the run is aborted");
}
#endif

#if DIGISUM_XLIB
constexpr const char* system_video_drivers = "x11,wayland";
#else
constexpr const char* system_video_drivers = "windows";
#endif

void sdl_open(bool start_full_screen) {
  const char* display = std::getenv("DISPLAY");
  const char* drivers = std::getenv("SDL_VIDEODRIVER");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (const char* missing = display_missing(drivers && *drivers ? drivers : system_video_drivers, display, wayland))
    no_display(missing);
#if DIGISUM_XLIB
  // changed: a display that cannot be opened is named, before SDL falls back on a driver that
  // shows nothing and prints lines of its own.
  if (display && *display && display_needs_x(drivers && *drivers ? drivers : system_video_drivers, wayland)) {
    Display* reached = XOpenDisplay(display);
    if (!reached) msg_fail(1, "cannot open display %s", display);
    XCloseDisplay(reached);
  }
#endif
  // SDL's capture of the pointer while a button is held ungrabs it at every release with a round
  // trip to the X server, before the release reaches the program: the answer's time would wait on
  // the server (milliseconds at times). The pointer stays inside the window's range anyway.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  // Windows stretches the window of a program that does not say it knows the display's scaling
  // (125 %, 150 % on many laptops), which would blur the picture at a scale that is no whole
  // factor: SDL is told to work in the display's own pixels. Other systems ignore the hint.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) no_display(SDL_GetError());
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
    char why[160];
    std::snprintf(why, sizeof why, "SDL's \"%s\" video driver shows nothing (DISPLAY=%s)", driver ? driver : "",
                  display ? display : "");
    no_display(why);
  }
  started = std::chrono::steady_clock::now();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  windowed_size = window_size();
  window =
      SDL_CreateWindow("digisum", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowed_size.x, windowed_size.y, 0);
  if (!window) no_display(SDL_GetError());
#if DIGISUM_XLIB
  XSetIOErrorHandler(on_display_lost);
#endif
  // The screen is scaled on the processor: it changes seldom and a frame costs about 2 ms. An OpenGL
  // renderer without a GPU (as under Xvfb) costs several times that a frame, a thread a processor,
  // some 90 MB and a tenth of a second at start-up; SDL would also take one for the window's
  // surface unless told not to.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) no_display(SDL_GetError());
  SDL_RenderSetLogicalSize(renderer, width, height);
  fit_picture();
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture) no_display(SDL_GetError());
  SDL_ShowCursor(SDL_DISABLE);
  read_pointer_by_hints();
  SDL_StartTextInput();
  if (start_full_screen) set_full_screen(true);
  open_audio();
  present_if_changed();
}

std::int64_t sdl_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

// What SDL has for an input poll; true when it had anything.
bool take_events(bool* changed) {
  bool any = false;
  SDL_Event event;
  if (!x_display) {
    while (SDL_PollEvent(&event)) {
      take_in_poll(event, changed);
      any = true;
    }
    return any;
  }
  if (pump_needed()) {
    SDL_PumpEvents();
    last_pump = std::chrono::steady_clock::now();
  }
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    take_in_poll(event, changed);
    any = true;
  }
  return any;
}

void sdl_poll() {
  stop_if_requested();
  bool changed = false;
  while (!changed && !later_pointer_events.empty()) {
    changed = apply_pointer(later_pointer_events.front(), true);
    later_pointer_events.pop_front();
  }
  if (pointer_read_due()) read_pointer();
  bool any = take_events(&changed) || changed;
  if (!any) {
    present_if_changed();
#if DIGISUM_XLIB
    if (x_display) {
      sleep_on_connection();
      if (pointer_read_due()) read_pointer();
      take_events(&changed);
    } else
#endif
    {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, idle_wait_ms)) take_in_poll(event, &changed);
    }
    stop_if_requested();
  }
}

// Keys that have reached SDL but not the keyboard buffer yet.
void sdl_drop_typed_keys() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  drop_enter_until = SDL_GetTicks() + enter_with_flushed_keys_ms;
  dropping_enter = true;
}

// A delay sleeps to its deadline itself: SDL's waits count whole milliseconds from a moment inside
// one and would end a delay up to 1 ms late. Between its steps the window's events are handled.
void sdl_wait_until(std::int64_t ms) {
  auto deadline = started + std::chrono::milliseconds(ms);
  take_later_pointer_events(true);
  while (std::chrono::steady_clock::now() < deadline) {
    stop_if_requested();
    if (pointer_unread) read_pointer();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    present_if_changed();
    auto left = deadline - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero())
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(delay_wait_ms)));
  }
  // What came in the delay's last step belongs to the delay too, not to the polls after it. (The
  // pointer is read by the polls, when due: a reading here would end the delay a round trip late.)
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

void sdl_sound(bool on, double hz) {
  if (audio == 0) return;
  SDL_LockAudioDevice(audio);
  tone_switches.push_back(tone_switch{std::chrono::steady_clock::now(), on, hz});
  SDL_UnlockAudioDevice(audio);
}

// mouse_move: the model holds (x, y) already. The pointer's events from before the warp change the
// button as they did but no longer the position.
void sdl_warp_pointer(int x, int y) {
  if (!window) return;
  take_later_pointer_events(false);
  warp_system_pointer(x, y);
  SDL_Event events[64];
  int count;
  while ((count = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP)) > 0)
    for (int i = 0; i < count; ++i) apply_pointer(events[i], false);
}

void sdl_close() {
  if (audio != 0) SDL_CloseAudioDevice(audio);
  audio = 0;
  if (display_lost) return;
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  SDL_Quit();
}

std::tm sdl_local_time() { return platform_local_time(std::time(nullptr)); }

constexpr front_ops sdl_ops = {sdl_now_ms, sdl_poll,         sdl_drop_typed_keys, sdl_wait_until,
                               sdl_sound,  sdl_warp_pointer, sdl_local_time,      sdl_close};
}  // namespace

void sdl_front_describe(int* window_width, int* window_height, double* scale, std::string* sound) {
  SDL_GetWindowSize(window, window_width, window_height);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  *scale = std::min(static_cast<double>(w) / width, static_cast<double>(h) / height);
  if (*scale >= 1) *scale = std::floor(*scale);  // whole factors while the whole screen fits
  sound->clear();
  if (audio == 0) return;
  char* name = nullptr;
  SDL_AudioSpec spec;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) *sound = name;
  SDL_free(name);
  // Some drivers name no default device: their own name says where the sound goes.
  if (sound->empty() && SDL_GetCurrentAudioDriver()) *sound = SDL_GetCurrentAudioDriver();
}

const front_ops* sdl_front_open(bool full_screen) {
  sdl_open(full_screen);
  return &sdl_ops;
}
