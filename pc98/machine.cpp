// The machine as it stands after power-on, before the program runs.
#include "machine.h"

#include "beeper.h"
#include "console.h"
#include "graphics.h"
#include "mouse.h"
#include "ticks.h"

void machine_power_on() {
  con_reset();
  gr_reset();
  mouse_reset();
  tick_reset();
  beep_reset();
}
