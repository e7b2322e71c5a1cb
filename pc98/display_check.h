// Whether the window front may start: the X11 and Wayland video drivers show nothing without
// DISPLAY or WAYLAND_DISPLAY, so the run is refused before the test rather than left unseen.
#pragma once

// The reason the window cannot be shown, or nullptr. drivers: SDL_VIDEODRIVER (one name or a
// comma-separated list), else the system's own ("x11,wayland" on Linux, "windows" on Windows);
// display and wayland: the variables' values, nullptr when unset.
const char* display_missing(const char* drivers, const char* display, const char* wayland);

// Whether the X display alone can show the window: the drivers name x11, and no Wayland display
// stands in where they name wayland too. Then a DISPLAY that cannot be opened is said as such.
bool display_needs_x(const char* drivers, const char* wayland);
