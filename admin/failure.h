// Ending the run early: one line on stderr (never on the subject's screen), then the exit status.
#pragma once

[[noreturn]] void test_fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
