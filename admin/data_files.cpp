#include "admin/data_files.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc98/message.h"
#include "platform/platform.h"
#include "pc98/screen_image.h"

const char* sheet_path = "DIGISUM.NUM";
const char* panels_path = "panels.ptn";
const char* font_path = "";

namespace {
// A folder compiled in, or the program's own folder when none is: the Windows zip holds the data
// and the font beside the programs.
std::string folder_or_program(const char* folder) { return *folder ? folder : platform_program_folder(); }

// changed: the installed copy stands in for a file the current folder lacks, so an installed digisum runs anywhere.
// The name itself when the current folder holds it, else the installed copy when there is one;
// a file found nowhere keeps its own name, so the failure that follows names what is missing.
const char* find(const char* name, std::string& kept) {
  if (access(name, F_OK) == 0) return name;
  std::string installed = data_installed_folder() + "/" + name;
  if (access(installed.c_str(), F_OK) != 0) return name;
  kept = installed;
  return kept.c_str();
}
}  // namespace

std::FILE* data_open(const char* path, std::int64_t largest, int status) {
  const int fd = platform_open_own(path, largest);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (!file) {
    // A folder, a FIFO, a device or a file too large was found: it is there, but not to be read.
    const bool there = errno == EISDIR || errno == platform_not_regular || errno == platform_too_large;
    msg_fail(status, there ? "cannot read %s: %s" : "cannot open %s: %s", path, platform_error_text(errno));
  }
  return file;
}

// DIGISUM_DATA stands in for the installed folder (a second set of data, or tests).
std::string data_installed_folder() {
  const char* over = std::getenv("DIGISUM_DATA");
  return over && *over ? over : folder_or_program(DIGISUM_INSTALLED_DATA);
}

void data_find_files() {
  static std::string sheet, panels;
  sheet_path = find("DIGISUM.NUM", sheet);
  panels_path = find("panels.ptn", panels);
  msg_say("number sheet %s, key images %s", sheet_path, panels_path);
}

// changed: the screen's font is a file here; one that cannot be read ends with 4 before the start question.
void data_load_font() {
  const char* chosen = std::getenv("DIGISUM_FONT");
  if (!chosen || !*chosen) {
    static std::string installed;
    installed = folder_or_program(DIGISUM_INSTALLED_FONTS) + "/unifont_jp.hex";
    chosen = installed.c_str();
    if (access(chosen, F_OK) != 0) chosen = "/usr/share/unifont/unifont_jp.hex";
  }
  font_path = chosen;
  errno = 0;
  if (!screen_load_font(chosen))
    msg_fail(4, "cannot read the screen font %s: %s", chosen, errno ? platform_error_text(errno) : "no glyph in it");
}
