// The machine behind a script of idle input, for tests that call the program's operations directly:
// no window, virtual time that passes only in delays, every model in its power-on state.
#pragma once

void quiet_machine_start();
