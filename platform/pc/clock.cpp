#include "platform/pc/clock.h"

#include <ctime>

#include "platform/pc/pcrun.h"

ClockState clockState;

static uint64_t realMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void clockInit() {
    clockState.startMicros = realMicros();
    clockState.fakeMicros = 0;
}

uint64_t clockMicros() {
    if (clockState.fake) return clockState.fakeMicros;
    return realMicros() - clockState.startMicros;
}

// 1193182 / 65536 ticks a second, as the timer interrupt advances the counter.
uint32_t biosTickCount() {
    return uint32_t((clockMicros() * 1193182ull) / (65536ull * 1000000ull));
}

uint16_t timerChannel0() {
    uint64_t counts = (clockMicros() * 1193182ull) / 1000000ull;
    return uint16_t(0xFFFF - (counts & 0xFFFF));
}

void useFakeClock(bool on) {
    if (on && !clockState.fake) clockState.fakeMicros = realMicros() - clockState.startMicros;
    clockState.fake = on;
}

void advanceClock(uint64_t micros) { clockState.fakeMicros += micros; }

void delayMs(uint32_t ms) {
    if (clockState.fake) {
        advanceClock(uint64_t(ms) * 1000u);
        pcService();
        return;
    }
    uint64_t end = clockMicros() + uint64_t(ms) * 1000u;
    for (;;) {
        pcService();
        // A stop request ends every pause: what it paces is ending too (and
        // the waits below would no longer sleep).
        if (pcRun.stopRequested) break;
        uint64_t now = clockMicros();
        if (now >= end) break;
        uint64_t left = (end - now) / 1000u;
        if (left == 0) left = 1;
        int step = int(left > 20 ? 20 : left);
        if (!pcHasTerminal()) {
            // Nothing to wait on (headless): sleep rather than spin.
            timespec ts{0, long(step) * 1000000L};
            nanosleep(&ts, nullptr);
            continue;
        }
        // Wait for input at most until the end; input does not end a delay.
        pcWaitInput(step);
    }
}
