// The beeper as a square wave in 512-frame buffers at 48 kHz. The audio thread places each switch at
// its own sample, by the time it was made on the clock that the program's time is read from.
#include "pc98/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "pc98/message.h"

namespace {
constexpr int sample_rate = 48000;
// changed: a tone sounds about 11 ms after its switch, where the machine's beeper sounded at once:
// the latency of one buffer (its length is exact at any size, see fill_audio), short enough for a
// click to be heard with the press. Each buffer wakes the audio thread once, silent or not:
// 256 frames would halve the latency and double the thread's processor use.
constexpr int audio_frames = 512;
constexpr double amplitude = 0.12;

SDL_AudioDeviceID audio = 0;

// Beeper switches for the audio thread to place at their own sample; taken and emptied under the
// audio device's lock.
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
}  // namespace

void sound_open() {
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

void sound_switch(bool on, double hz) {
  if (audio == 0) return;
  SDL_LockAudioDevice(audio);
  tone_switches.push_back(tone_switch{std::chrono::steady_clock::now(), on, hz});
  SDL_UnlockAudioDevice(audio);
}

std::string sound_device_name() {
  std::string sound;
  if (audio == 0) return sound;
  char* name = nullptr;
  SDL_AudioSpec spec;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) sound = name;
  SDL_free(name);
  // Some drivers name no default device: their own name says where the sound goes.
  if (sound.empty() && SDL_GetCurrentAudioDriver()) sound = SDL_GetCurrentAudioDriver();
  return sound;
}

void sound_close() {
  if (audio != 0) SDL_CloseAudioDevice(audio);
  audio = 0;
}
