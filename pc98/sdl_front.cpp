// The SDL front: the composed screen in a window, keys and the pointer fed to the model, the beeper
// as a square wave, and a real-time clock read against absolute deadlines. Every wait handles the
// window's events and sleeps in SDL_WaitEventTimeout, so the process never spins.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "console.h"
#include "fronts.h"
#include "graphics.h"
#include "host.h"
#include "machine.h"
#include "mouse.h"
#include "screen_image.h"

namespace {
constexpr int width = pc98_screen_width;
constexpr int height = pc98_screen_height;
// Longest sleep of one input poll: input wakes it at once and nothing else needs it back sooner,
// as the tick handler is brought up to date from the clock whenever the program reads time.
constexpr int idle_wait_ms = 100;
constexpr int delay_wait_ms = 100;  // longest step of a delay: the window is kept alive between steps
constexpr int sample_rate = 48000;
// About 5 ms: the latency of a switch (its length is exact at any size, see fill_audio), so a click is
// heard with the press. Each buffer wakes the audio thread once: larger ones would save a little CPU.
constexpr int audio_frames = 256;
constexpr double amplitude = 0.12;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_AudioDeviceID audio = 0;
std::chrono::steady_clock::time_point started;
std::vector<std::uint32_t> pixels(width * height);

// What the window shows now; anything different is presented at the next wait.
struct shown_state {
  std::uint64_t text_version, graphics_version;
  int cursor_attr;
  bool arrow;
  int arrow_x, arrow_y;
  bool operator==(const shown_state&) const = default;
};
shown_state presented{};
bool presented_valid = false;

// Button changes wait here so that every poll sees at most one: a quick click, or one made during a
// delay, is still seen pressed by one poll and released by the next.
struct button_change {
  int x, y;  // where the pointer was at the change
  bool down;
};
std::deque<button_change> pending_buttons;

// An Enter typed close behind keys that the program flushed ("y" then Enter at the start question,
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
double tone_phase = 0.0;  // kept across callbacks so the wave stays continuous
std::chrono::steady_clock::time_point last_fill;  // when the buffer before this one was asked for

[[noreturn]] void no_display(const char* why) {
  std::fprintf(stderr, "digisum: no display: %s\n", why);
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
    std::fprintf(stderr, "digisum: no sound: %s\n", SDL_GetError());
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
    std::fprintf(stderr, "digisum: no sound: %s\n", SDL_GetError());
    return;
  }
  last_fill = std::chrono::steady_clock::now();
  SDL_PauseAudioDevice(audio, 0);
}

// The largest whole factor at which the 640x400 screen fits the display's usable area.
int window_scale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return std::max(1, std::min(usable.w / width, usable.h / height));
}

shown_state current_state() {
  bool arrow = mouse_arrow_shown();
  return shown_state{con_version(), gr_version(), con_current_attr(), arrow, arrow ? mouse_x() : 0,
                     arrow ? mouse_y() : 0};
}

void present_if_changed() {
  shown_state now = current_state();
  if (presented_valid && now == presented) return;
  screen_compose(pixels.data());
  SDL_UpdateTexture(texture, nullptr, pixels.data(), width * static_cast<int>(sizeof(std::uint32_t)));
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  presented = now;
  presented_valid = true;
}

void toggle_full_screen() {
  bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  presented_valid = false;
}

// The pointer in screen pixels (SDL gives logical coordinates once a logical size is set). Outside
// the range the model keeps the clamped position and the system pointer is put back there.
void pointer_moved(int x, int y) {
  mouse_input_move(x, y);
  if (!mouse_in_range(x, y)) sdl_warp_pointer(mouse_x(), mouse_y());
}

void handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      host_abort(130);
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
        if (!event.key.repeat) toggle_full_screen();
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
      pointer_moved(event.motion.x, event.motion.y);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) return;
      pointer_moved(event.button.x, event.button.y);
      pending_buttons.push_back(button_change{mouse_x(), mouse_y(), event.type == SDL_MOUSEBUTTONDOWN});
      return;
    case SDL_WINDOWEVENT:
      // The window's contents may be lost (uncovered, resized): show the screen again.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        presented_valid = false;
      return;
    default:
      return;
  }
}

void apply_one_button_change() {
  if (pending_buttons.empty()) return;
  button_change change = pending_buttons.front();
  pending_buttons.pop_front();
  mouse_input_move(change.x, change.y);
  mouse_input_button(change.down);
}

void stop_if_requested() {
  if (host_stop_requested()) host_abort(130);
}
}  // namespace

void sdl_open() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) no_display("DISPLAY is not set");
  // SDL's capture of the pointer while a button is held ungrabs it at every release with a round
  // trip to the X server, before the release reaches the program: the answer's time would wait on
  // the server (milliseconds at times). The pointer stays inside the window's range anyway.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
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
  int scale = window_scale();
  window = SDL_CreateWindow("digisum", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                            height * scale, 0);
  if (!window) no_display(SDL_GetError());
  // The screen is scaled on the processor: it changes seldom and a frame costs about 2 ms. An OpenGL
  // renderer without a GPU (as under Xvfb) costs several times that a frame, a thread a processor,
  // some 90 MB and a tenth of a second at start-up; SDL would also take one for the window's
  // surface unless told not to.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) no_display(SDL_GetError());
  SDL_RenderSetLogicalSize(renderer, width, height);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture) no_display(SDL_GetError());
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  open_audio();
  present_if_changed();
}

std::int64_t sdl_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

void sdl_poll() {
  stop_if_requested();
  SDL_Event event;
  bool any = !pending_buttons.empty();
  while (SDL_PollEvent(&event)) {
    handle(event);
    any = true;
  }
  if (!any) {
    present_if_changed();
    if (SDL_WaitEventTimeout(&event, idle_wait_ms)) handle(event);
    stop_if_requested();
  }
  apply_one_button_change();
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
  // Nothing is done once the deadline has come: the delay ends then, not after a pass over the events.
  while (std::chrono::steady_clock::now() < deadline) {
    stop_if_requested();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    present_if_changed();
    auto left = deadline - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero())
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(delay_wait_ms)));
  }
}

void sdl_sound(bool on, double hz) {
  if (audio == 0) return;
  SDL_LockAudioDevice(audio);
  tone_switches.push_back(tone_switch{std::chrono::steady_clock::now(), on, hz});
  SDL_UnlockAudioDevice(audio);
}

void sdl_warp_pointer(int x, int y) {
  if (!window) return;
  int window_x = 0, window_y = 0;
  // The centre of the logical pixel, so that the pointer reads back as exactly (x, y) at any scale.
  SDL_RenderLogicalToWindow(renderer, x + 0.5f, y + 0.5f, &window_x, &window_y);
  SDL_WarpMouseInWindow(window, window_x, window_y);
  // Motion that happened before the warp but is still queued (the warp's own motion included)
  // would put the model's pointer back where it was: the model already holds (x, y).
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_MOUSEMOTION);
}

void sdl_close() {
  if (audio != 0) SDL_CloseAudioDevice(audio);
  audio = 0;
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  SDL_Quit();
}
