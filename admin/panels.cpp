#include "admin/panels.h"

#include <cerrno>
#include <cstring>

#include "admin/data_files.h"
#include "formats/dos_text.h"
#include "pc98/message.h"

std::uint8_t panel_image[11][321];

// kept: nothing is checked; below "A" a character counts from "0", from "A" on it counts from
// "A" - 10, so lower case gives wrong values ("ff" is 1Fh) and an end of file counts as its code -1.
static int hex_value(int c) { return c < 'A' ? c - '0' : c - ('A' - 10); }

int panel_read_hex(std::FILE* file, int max_bytes, std::uint8_t* buffer) {
  std::uint8_t* p = buffer;
  // kept: at max_bytes the reading stops before the line feed, which the next call then takes.
  while (p - buffer < max_bytes) {
    int first = dos_getc(file);
    if (first == EOF || first == '\n') break;
    // kept: only the first character of a pair is tested for the line end, so a line of an
    // odd number of digits pairs its last digit with the line feed and reads on into the next line.
    int second = dos_getc(file);
    *p++ = static_cast<std::uint8_t>((16 * hex_value(first) + hex_value(second)) & 0xFF);
  }
  *p = 0;
  return 0;
}

void panel_load() {
  std::FILE* file = data_open(panels_path, largest_data_file, 2);
  for (auto& image : panel_image) panel_read_hex(file, 320, image);
  // A file that opens but cannot be read (a folder, a read error) would leave the keys blank.
  // changed: refused (2) rather than giving a test with blank keys.
  if (std::ferror(file)) msg_fail(2, "cannot read panels.ptn: %s", std::strerror(errno));
  std::fclose(file);
}
