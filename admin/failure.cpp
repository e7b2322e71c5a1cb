/*
 * Wipes the operator's status line before printing, so the message stands alone, then leaves
 * through host_abort with the status.
 */
#include "admin/failure.h"

#include <cstdarg>
#include <cstdio>

#include "admin/operator_line.h"
#include "pc98/host.h"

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
