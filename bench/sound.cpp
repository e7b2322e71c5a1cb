// Figure 4: the click tones and the time-up beep as the SDL front plays them, captured through SDL's
// disk audio driver. The front opens the device as signed 16-bit mono at 48 kHz, which the driver
// writes to the file as it is. That driver does not take the sound at 48 kHz: it sleeps a whole
// number of milliseconds per buffer (21 ms for the 1024 frames, 21.3 ms of sound), and its pace
// changes with the machine's load. So a tone's length is read between the moments the driver took its
// first and its last sample, which a thread watching the file grow finds on CLOCK_MONOTONIC; its
// pitch against the 48 kHz that the wave is made at.
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "admin/pad.h"
#include "bench/bench_common.h"

namespace {
constexpr double sample_rate = 48000;
constexpr int clicks = 10, beeps = 3;
constexpr double first_hz = 2457600.0 / 2099, second_hz = 2457600.0 / 2833;

const char* file_name;

long file_size() {
  struct stat status;
  return stat(file_name, &status) == 0 ? static_cast<long>(status.st_size) : 0;
}

// When the file reached each size: it grows in whole stdio buffers of 4096 bytes, so each step is
// sharp, and a byte's time is found between the two steps around it.
struct growth_point {
  double ms;
  long bytes;
};
std::vector<growth_point> growth;
std::atomic<bool> watching{true};

// A step is put halfway between the look that missed it and the look that saw it.
void watch_growth() {
  long last = -1;
  double looked = monotonic_ms();
  while (watching) {
    long now = file_size();
    double at = monotonic_ms();
    if (now != last) growth.push_back(growth_point{(looked + at) / 2, now});
    last = now;
    looked = at;
    timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
  }
}

double time_of_byte(double byte) {
  for (std::size_t i = 1; i < growth.size(); ++i)
    if (growth[i].bytes >= byte) {
      const growth_point& a = growth[i - 1];
      const growth_point& b = growth[i];
      return a.ms + (b.ms - a.ms) * (byte - static_cast<double>(a.bytes)) / static_cast<double>(b.bytes - a.bytes);
    }
  return growth.empty() ? 0 : growth.back().ms;
}

void pause_ms(int ms) { host_wait_until(host_now_ms() + ms); }

// A run of sound (non-zero samples) in the file.
struct tone {
  std::size_t start, length;
  double hz;
};

// Pitch from the rising edges of the square wave: whole cycles between the first and the last.
double pitch_of(const std::vector<std::int16_t>& samples, std::size_t start, std::size_t length) {
  std::vector<std::size_t> rises;
  for (std::size_t i = start + 1; i < start + length; ++i)
    if (samples[i - 1] < 0 && samples[i] > 0) rises.push_back(i);
  if (rises.size() < 2) return 0;
  return static_cast<double>(rises.size() - 1) * sample_rate / static_cast<double>(rises.back() - rises.front());
}

std::vector<tone> tones_in(const std::vector<std::int16_t>& samples) {
  std::vector<tone> found;
  for (std::size_t i = 0; i < samples.size();) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < samples.size() && samples[i] != 0) ++i;
    found.push_back(tone{start, i - start, pitch_of(samples, start, i - start)});
  }
  return found;
}

// The measurements of one kind of tone: judged by their median, shown with their range, since a
// stall of the watching thread (this machine is a shared virtual one) can misplace a single step.
struct spread {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double median() const { return percentile(values, 0.5); }
  double low() const { return *std::min_element(values.begin(), values.end()); }
  double high() const { return *std::max_element(values.begin(), values.end()); }
};

void print_length(const char* figure, const spread& measured, double model_ms, double nominal_ms) {
  char target[64];
  std::snprintf(target, sizeof target, "%.0f ms +-2 (nominal %.0f)", model_ms, nominal_ms);
  print_figure(figure, target, std::fabs(measured.median() - model_ms) <= 2, "median %.2f ms (%.2f to %.2f, %zu)",
               measured.median(), measured.low(), measured.high(), measured.values.size());
}

void print_pitch(const char* figure, const spread& measured, double expected_hz) {
  char target[64];
  std::snprintf(target, sizeof target, "%.2f Hz +-1 %%", expected_hz);
  print_figure(figure, target, std::fabs(measured.median() - expected_hz) <= expected_hz / 100,
               "median %.2f Hz (%.2f to %.2f)", measured.median(), measured.low(), measured.high());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_sound OUT.raw\n");
    return 64;
  }
  file_name = argv[1];
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file_name, 1);
  machine_open_window();
  std::thread watcher(watch_growth);
  pause_ms(400);  // the audio thread under way, the file past its first steps
  for (int i = 0; i < clicks; ++i) {
    click_sound();
    pause_ms(300);
  }
  // The time-up beep, as a row ends: at the tone that the last click left.
  for (int i = 0; i < beeps; ++i) {
    beep_switch(1);
    tick_delay(80);
    beep_switch(0);
    pause_ms(300);
  }
  watching = false;
  watcher.join();
  host_close();

  std::ifstream in(file_name, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
  std::vector<tone> tones = tones_in(samples);
  if (tones.size() != 2 * clicks + beeps) {
    print_figure("4  sound: tones found in the file", "23", false, "%zu", tones.size());
    return 1;
  }
  // A run of samples lasts from the time its first sample was taken to the time its last one was.
  auto ms_of = [&](std::size_t start, std::size_t end) {
    return time_of_byte(static_cast<double>(end * sizeof(std::int16_t))) -
           time_of_byte(static_cast<double>(start * sizeof(std::int16_t)));
  };
  spread first_length, pause_length, second_length, first_pitch, second_pitch;
  for (int i = 0; i < clicks; ++i) {
    const tone& a = tones[2 * i];
    const tone& b = tones[2 * i + 1];
    first_length.add(ms_of(a.start, a.start + a.length));
    pause_length.add(ms_of(a.start + a.length, b.start));
    second_length.add(ms_of(b.start, b.start + b.length));
    first_pitch.add(a.hz);
    second_pitch.add(b.hz);
  }
  spread beep_length, beep_pitch;
  for (int i = 0; i < beeps; ++i) {
    const tone& beep = tones[2 * clicks + i];
    beep_length.add(ms_of(beep.start, beep.start + beep.length));
    beep_pitch.add(beep.hz);
  }
  double device_rate = static_cast<double>(growth.back().bytes - growth.front().bytes) / sizeof(std::int16_t) /
                       (growth.back().ms - growth.front().ms) * 1000;
  std::printf("   (the disk driver took %.0f frames a second of the 16-bit mono 48 kHz sound)\n", device_rate);
  print_length("4a click, first tone: tick_delay(10)", first_length, 90, 100);
  print_length("4b click, pause: tick_delay(5)", pause_length, 40, 50);
  print_length("4c click, second tone: tick_delay(5)", second_length, 40, 50);
  print_length("4d time-up beep: tick_delay(80)", beep_length, 790, 800);
  print_pitch("4e click, first tone: 2457600/2099", first_pitch, first_hz);
  print_pitch("4f click, second tone: 2457600/2833", second_pitch, second_hz);
  print_pitch("4g time-up beep: 2457600/2833", beep_pitch, second_hz);
  return 0;
}
