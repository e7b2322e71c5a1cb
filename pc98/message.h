// Lines for the operator on standard error, never on the subject's screen: "digisum: " and the text.
#pragma once

void msg_say(const char* format, ...) __attribute__((format(printf, 1, 2)));  // one line; the run goes on
[[noreturn]] void msg_fail(int status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));  // one line, then the run ends with status (files closed)
void msg_before(void (*clear)());           // called before every line, e.g. to wipe a status line
const char* msg_failure();                  // the line msg_fail said (nullptr before any)
