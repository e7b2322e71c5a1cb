#include "failure.h"

#include <cstdarg>
#include <cstdio>

#include "../pc98/host.h"
#include "operator_line.h"

void test_fail(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  operator_clear();
  std::fputs("digisum: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  host_abort(status);
}
