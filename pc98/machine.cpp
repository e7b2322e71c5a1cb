// The machine as it stands after power-on, before the program runs.
#include "pc98/machine.h"

#include "pc98/beeper.h"
#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/mouse.h"
#include "pc98/ticks.h"

void machine_power_on() {
  con_reset();
  gr_reset();
  mouse_reset();
  tick_reset();
  beep_reset();
}
