// Every line digisum writes to the operator goes through here, so each has the program's prefix and
// a status line on the same terminal is wiped first.
#include "pc98/message.h"

#include <cstdarg>
#include <cstdio>

#include "pc98/host.h"

namespace {
void (*before_line)() = nullptr;

void say(const char* format, std::va_list args) {
  if (before_line) before_line();
  std::fputs("digisum: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}
}  // namespace

void msg_say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  say(format, args);
  va_end(args);
}

// changed: every failure says why in one line on stderr, where the status alone told nothing.
void msg_fail(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  say(format, args);
  va_end(args);
  host_abort(status);
}

void msg_before(void (*clear)()) { before_line = clear; }
