#include "formats/dos_text.h"

int dos_getc(std::FILE* file) {
  for (;;) {
    int c = std::getc(file);
    if (c == '\r') continue;
    if (c == 0x1A) {
      // Everything after the end byte stays unread, also for later calls.
      std::fseek(file, 0, SEEK_END);
      std::getc(file);
      return EOF;
    }
    return c;
  }
}
