// The window front's sound: the beeper as a square wave on SDL's audio device, each switch placed
// at its own sample. Sound is a help, not a need: without a device the run goes on silent.
#pragma once
#include <string>

void sound_open();                      // after SDL's video; says one line when there is no device
void sound_switch(bool on, double hz);  // the square wave on or off, from now; hz 0 keeps the pitch
std::string sound_device_name();        // where the sound goes; empty without a device
void sound_close();
