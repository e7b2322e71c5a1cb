// Every line digisum writes to the operator goes through here, so each has the program's prefix and
// a status line on the same terminal is wiped first.
#include "pc98/message.h"

#include <cstdarg>
#include <cstdio>

#include "pc98/host.h"

namespace {
void (*before_line)() = nullptr;
char failure[1024] = "";  // the line msg_fail said, for the session log's end

// A line can carry what the subject typed (the name in a file name): a control byte reaching the
// operator's terminal could rewrite what it shows, so each one is written as "?".
void say(const char* format, std::va_list args, char* line = nullptr) {
  if (before_line) before_line();
  char own[sizeof failure];
  if (!line) line = own;
  std::vsnprintf(line, sizeof failure, format, args);
  for (char* p = line; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '?';
  std::fprintf(stderr, "digisum: %s\n", line);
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
  say(format, args, failure);
  va_end(args);
  host_abort(status);
}

void msg_before(void (*clear)()) { before_line = clear; }

const char* msg_failure() { return *failure ? failure : nullptr; }
