// Start-up of the modelled PC hardware behind labrt.h (memory, tick interrupt,
// timer channel 0), run by the console start-up before main.
#pragma once
#include <cstdint>

void pcModelStart();

// Timer channel 0 as it counts now: 16-bit down-counter at 1.193182 MHz.
uint16_t pcTimerChannel0();
