#include "pc98/display_check.h"

#include <strings.h>
#include <cstring>

namespace {
// True when the comma-separated list names the driver, in any case.
bool names(const char* list, const char* driver) {
  const std::size_t length = std::strlen(driver);
  for (const char* p = list; *p;) {
    const std::size_t item = std::strcspn(p, ",");
    if (item == length && strncasecmp(p, driver, length) == 0) return true;
    p += item;
    if (*p == ',') ++p;
  }
  return false;
}

bool set(const char* value) { return value && *value; }
}  // namespace

// Either variable will do: SDL tries the drivers of the list in turn, each with its own.
// changed: Windows' own driver needs neither: a wine run inherits DISPLAY, a lab PC has none.
const char* display_missing(const char* drivers, const char* display, const char* wayland) {
  if (!names(drivers, "x11") && !names(drivers, "wayland")) return nullptr;
  if (set(display) || set(wayland)) return nullptr;
  return "DISPLAY is not set";
}

bool display_needs_x(const char* drivers, const char* wayland) {
  return names(drivers, "x11") && !(names(drivers, "wayland") && set(wayland));
}
