/*
 * Installs the idle front once per process, then powers the machine on at every call.
 */
#include "tests/support/quiet_machine.h"

#include "pc98/fronts.h"
#include "pc98/host.h"
#include "pc98/machine.h"

void quiet_machine_start() {
  static bool opened = false;
  if (!opened) {
    host_use_front(idle_front_open());
    opened = true;
  }
  machine_power_on();
}
