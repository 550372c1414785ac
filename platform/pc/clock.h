// The one clock of the PC model: the BIOS tick counter, timer channel 0 and every
// delay derive from it. Tests may switch to a fake clock that only moves when a
// delay or advanceClock() moves it, so timed behaviour is deterministic.
#pragma once
#include <cstdint>

struct ClockState {
    bool fake = false;
    uint64_t fakeMicros = 0;
    uint64_t startMicros = 0;  // real clock at clockInit
};
extern ClockState clockState;

void clockInit();
uint64_t clockMicros();               // microseconds since clockInit
uint32_t biosTickCount();             // 18.2 Hz ticks since clockInit (0040:006C)
uint16_t timerChannel0();             // 1.193182 MHz down-counter (port 40h, 16 bits)
void useFakeClock(bool on);
void advanceClock(uint64_t micros);   // fake clock only

// Waits ms milliseconds while keeping the PC alive (screen updates, keyboard
// input, interrupt delivery). With the fake clock it only advances the clock.
void delayMs(uint32_t ms);
