// The machine behind the idle front, for tests that call the program's operations directly: no
// window, no input but what the test gives the model, virtual time that passes only in waits,
// every model in its power-on state.
#pragma once

void quiet_machine_start();
