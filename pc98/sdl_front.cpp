// The SDL front: the composed screen in a window, keys and the pointer fed to the model by the input
// rule (pc98/input_rule.h), the beeper as a square wave (pc98/sdl_sound.h), and a real-time clock
// read against absolute deadlines. An input poll sleeps on the X connection (in SDL_WaitEventTimeout
// elsewhere) when nothing has come; a delay sleeps to its deadline in steps, handling the window's
// events between them, so the process never spins.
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
#include <thread>
#include <vector>

#include "pc98/console.h"
#include "pc98/display_check.h"
#include "pc98/fronts.h"
#include "pc98/graphics.h"
#include "pc98/host.h"
#include "pc98/input_rule.h"
#include "pc98/machine.h"
#include "pc98/message.h"
#include "pc98/mouse.h"
#include "pc98/screen_image.h"
#include "pc98/sdl_sound.h"
#include "pc98/trace.h"
#include "platform/platform.h"

namespace {
constexpr int width = pc98_screen_width;
constexpr int height = pc98_screen_height;
// Longest sleep of one input poll: input wakes it at once and nothing else needs it back sooner,
// as the tick handler is brought up to date from the clock whenever the program reads time.
constexpr int idle_wait_ms = 100;
constexpr int delay_wait_ms = 100;  // longest step of a delay: the window is kept alive between steps

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::chrono::steady_clock::time_point started;
std::vector<std::uint32_t> pixels(width* height);

// False when the whole window must be drawn and sent again (first frame, uncovered, resized);
// else only the screen's changes are, at the next wait.
bool presented_valid = false;
// The picture stands at a whole scale: a changed place is then a whole rectangle of the window's
// pixels, and only those are sent. Scaled down, every frame is drawn whole.
bool whole_scale = true;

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
// A stop asked for in the window (its close, another program destroying it) or by a signal is
// taken at the next poll or delay, and at the end of a poll that changed nothing.
// changed: a poll that takes a release leaves a stop that came with it to the next poll or delay,
// so that the answer is taken and written first (a close within a fraction of a millisecond of a
// release lost that answer).
bool close_asked = false;
bool window_gone = false;  // destroyed by another X client: its protocol errors follow

SDL_Point pointer_last_read{-1, -1};  // in the window's pixels, as last heard or read
std::chrono::steady_clock::time_point last_pump;

[[noreturn]] void no_display(const char* why) {
  msg_say("no display: %s", why);
  SDL_Quit();
  host_abort(1);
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
  } else if (x.type == DestroyNotify && x.xdestroywindow.window == x_window) {
    window_gone = true;
  } else if ((x.type == ButtonPress || x.type == ButtonRelease) && x.xbutton.window == x_window) {
    pointer_last_read = SDL_Point{x.xbutton.x, x.xbutton.y};
    push_pointer_place(x.xbutton.x, x.xbutton.y);
    if (x.type == ButtonRelease && x.xbutton.button == Button1) trace_release_seen();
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

// The left button's events and the pointer's motion as the input rule takes them; false for others.
// On X a button's place comes as the motion queued just before it (on_x_event).
bool as_pointer_event(const SDL_Event& event, pointer_event* out) {
  if (event.type == SDL_MOUSEMOTION) {
    *out = pointer_event{pointer_event::move_to, true, event.motion.x, event.motion.y, event.motion.timestamp};
    return true;
  }
  if ((event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP) || event.button.button != SDL_BUTTON_LEFT)
    return false;
  *out = pointer_event{event.type == SDL_MOUSEBUTTONDOWN ? pointer_event::press : pointer_event::release, !x_display,
                       event.button.x, event.button.y, event.button.timestamp};
  return true;
}

void type_key(std::uint8_t byte, Uint32 at) {
  if (input_key_passes(byte, at)) kbd_push(byte);
}

void stop_if_asked() {
  if (host_stop_requested()) host_stop_now();
  if (window_gone) {
    host_abort_reason("window closed");
    msg_fail(130, "the window was destroyed by another program: the run is aborted");
  }
  if (close_asked) {
    host_abort_reason("window closed");
    host_abort(130);
  }
}

void handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: close_asked = true; return;
    case SDL_TEXTINPUT:
      // changed: the keyboard gives the fields printable ASCII only (and Enter and Backspace below),
      // where the machine's fields took any byte: a system's other characters come as UTF-8, whose
      // bytes are all 80h or above and would each count as a character of the name.
      for (const char* p = event.text.text; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte <= 0x7E) type_key(byte, event.text.timestamp);
      }
      return;
    case SDL_KEYDOWN: {
      SDL_Keycode key = event.key.keysym.sym;
      bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
      if (enter && (event.key.keysym.mod & KMOD_ALT)) {
        if (!event.key.repeat) set_full_screen(!full_screen);
      } else if (enter) {
        type_key(0x0D, event.key.timestamp);
      } else if (key == SDLK_BACKSPACE) {
        type_key(0x08, event.key.timestamp);
      }
      return;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      pointer_event pointer;
      if (as_pointer_event(event, &pointer)) input_take(pointer, true);
      return;
    }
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
  pointer_event pointer;
  if (as_pointer_event(event, &pointer))
    input_poll_take(pointer, changed);
  else if (event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP)
    handle(event);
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

// changed: a window destroyed by another X client (xdotool windowclose, a window manager's kill)
// ends the run as its close does, where Xlib's handler printed the protocol error and ended the
// process with status 1 and the log unfinished. What the program still asks of the dead window
// fails harmlessly; any other error goes to the handler that was there before.
XErrorHandler earlier_error_handler = nullptr;
int on_x_error(Display* display, XErrorEvent* error) {
  if (window_gone || (x_window != 0 && error->resourceid == x_window)) {
    window_gone = true;
    return 0;
  }
  return earlier_error_handler ? earlier_error_handler(display, error) : 0;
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
  earlier_error_handler = XSetErrorHandler(on_x_error);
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
  input_rule_use(pointer_moved, nullptr);
  read_pointer_by_hints();
  SDL_StartTextInput();
  if (start_full_screen) set_full_screen(true);
  sound_open();
  // No frame is drawn here: the empty screen cost a whole frame (some 8 ms) before the first one
  // with something on it, which the first poll or delay draws whole.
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
  stop_if_asked();
  bool changed = input_poll_waiting();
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
  }
  if (!changed) stop_if_asked();
}

// Keys that have reached SDL but not the keyboard buffer yet.
void sdl_drop_typed_keys() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  input_keys_flushed(SDL_GetTicks());
}

// A delay sleeps to its deadline itself: SDL's waits count whole milliseconds from a moment inside
// one and would end a delay up to 1 ms late. Between its steps the window's events are handled.
void sdl_wait_until(std::int64_t ms) {
  auto deadline = started + std::chrono::milliseconds(ms);
  input_take_waiting(true);
  while (std::chrono::steady_clock::now() < deadline) {
    stop_if_asked();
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

// mouse_move: the model holds (x, y) already. The pointer's events from before the warp change the
// button as they did but no longer the position.
void sdl_warp_pointer(int x, int y) {
  if (!window) return;
  input_take_waiting(false);
  warp_system_pointer(x, y);
  SDL_Event events[64];
  int count;
  pointer_event pointer;
  while ((count = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP)) > 0)
    for (int i = 0; i < count; ++i)
      if (as_pointer_event(events[i], &pointer)) input_take(pointer, false);
}

void sdl_close() {
  sound_close();
  if (display_lost || window_gone) return;  // SDL's teardown would talk to the server, or of the dead window
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  SDL_Quit();
}

std::tm sdl_local_time() { return platform_local_time(std::time(nullptr)); }

// The open window's size in pixels, the picture's scale, and the sound device's name.
void sdl_describe(front_view* view) {
  SDL_GetWindowSize(window, &view->width, &view->height);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  view->scale = std::min(static_cast<double>(w) / width, static_cast<double>(h) / height);
  if (view->scale >= 1) view->scale = std::floor(view->scale);  // whole factors while the whole screen fits
  view->sound = sound_device_name();
}

constexpr front_ops sdl_ops = {
    .name = "window",
    .now_ms = sdl_now_ms,
    .poll = sdl_poll,
    .drop_typed_keys = sdl_drop_typed_keys,
    .wait_until = sdl_wait_until,
    .sound = sound_switch,
    .warp = sdl_warp_pointer,
    .local_time = sdl_local_time,
    .close = sdl_close,
    .describe = sdl_describe,
};
}  // namespace

const front_ops* subject_front_open(bool full_screen) {
  sdl_open(full_screen);
  return &sdl_ops;
}
