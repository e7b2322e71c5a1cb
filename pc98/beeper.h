// The beeper: on or off, at the pitch of the 8253 counter 1's count.
#pragma once
#include <cstdint>
#include <string>

void beep_switch(int on);             // nonzero starts the sound, 0 stops it
void beep_tone(std::uint16_t count);  // counter 1's count (port 73h, low byte then high)
double beep_pitch_hz();               // the pitch that the count gives on this machine

void beep_reset();           // power-on: off, count 1229 (about 2 kHz)
std::string beep_log_tsv();  // every switch so far: ms, on|off, pitch in Hz
