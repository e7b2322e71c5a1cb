// The timing trace: events kept in a buffer reserved at the start, so that keeping one is a store
// (no system call, no allocation while a row's answers come), and written with stdio between rows
// and at the end, never synced: the file is a lab's account of the timing, not the result.
#include "pc98/trace.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc98/host.h"
#include "pc98/message.h"

namespace {
enum class kind { block, row, answer, tone_on, tone_off };

struct event {
  kind what;
  std::chrono::steady_clock::time_point at;
  std::int64_t program_ms;  // the front's time: real ms since the start, or the script's virtual ms
  int a, b, c, d;           // by kind: rows digits | row | row position key ticks
  double hz;                // a tone's pitch; an answer's release as the front took it (monotonic ms, 0: untold)
};

// A row holds at most 99 answers, each with four tone switches: room for several rows.
constexpr std::size_t reserved_events = 4096;

std::FILE* file = nullptr;
bool failed = false;
std::vector<event> events;
// The left button's last release as the front took it, for the answer it makes.
std::chrono::steady_clock::time_point release_seen{};

double monotonic_ms(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
}

void keep(kind what, int a = 0, int b = 0, int c = 0, int d = 0, double hz = 0) {
  if (!file) return;
  // The time first: what follows is not part of what it stamps.
  auto at = std::chrono::steady_clock::now();
  events.push_back(event{what, at, host_now_ms(), a, b, c, d, hz});
}
}  // namespace

bool trace_open(const char* path) {
  file = std::fopen(path, "wb");
  if (!file) return false;
  events.reserve(reserved_events);
  std::fputs("# digisum timing trace: kind, monotonic ms, program ms, then the kind's fields\n", file);
  return true;
}

void trace_block(int rows, int digits) { keep(kind::block, rows, digits); }
void trace_row(int row) { keep(kind::row, row); }
void trace_release_seen() {
  if (file) release_seen = std::chrono::steady_clock::now();
}
void trace_answer(int row, int position, int key, std::uint16_t ticks) {
  keep(kind::answer, row, position, key, ticks,
       release_seen == std::chrono::steady_clock::time_point{} ? 0 : monotonic_ms(release_seen));
  release_seen = {};
}
void trace_tone(bool on, double hz) { keep(on ? kind::tone_on : kind::tone_off, 0, 0, 0, 0, hz); }

void trace_write() {
  if (!file || events.empty()) return;
  for (const event& e : events) {
    double at = monotonic_ms(e.at);
    long long ms = static_cast<long long>(e.program_ms);
    switch (e.what) {
      case kind::block: std::fprintf(file, "block\t%.3f\t%lld\t%d\t%d\n", at, ms, e.a, e.b); break;
      case kind::row: std::fprintf(file, "row\t%.3f\t%lld\t%d\n", at, ms, e.a); break;
      case kind::answer:
        std::fprintf(file, "answer\t%.3f\t%lld\t%d\t%d\t%d\t%d\t", at, ms, e.a, e.b, e.c, e.d);
        std::fprintf(file, e.hz > 0 ? "%.3f\n" : "-\n", e.hz);
        break;
      case kind::tone_on: std::fprintf(file, "tone\t%.3f\t%lld\ton\t%.2f\n", at, ms, e.hz); break;
      case kind::tone_off: std::fprintf(file, "tone\t%.3f\t%lld\toff\n", at, ms); break;
    }
  }
  events.clear();
  if (std::fflush(file) != 0 && !failed) {
    failed = true;  // said once; the run goes on, as the trace is not the result
    msg_say("the timing trace cannot be written: %s", std::strerror(errno));
  }
}
