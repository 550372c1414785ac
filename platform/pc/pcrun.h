// What keeps the PC alive while the system waits or polls: terminal input is
// decoded into the keyboard, the screen is shown, pending interrupts are
// delivered. Other platform pieces plug in here so that the core does not
// depend on them (headless tests link the same core and leave them empty).
#pragma once
#include <cstdint>

// How long a wait for a key sleeps at most before its loop looks round again.
// Keys, signals, a serial line with traffic and the presenter's own timers (a
// pending Esc, the Alt fallback) end a sleep at once, so an idle program wakes
// only this often.
constexpr int pcIdleWaitMs = 250;

struct PcRunState {
    // Reads the terminal for at most waitMs (0: do not wait) and feeds the keyboard.
    // Returns true when something arrived. Set by the presenter when it runs.
    bool (*pollInput)(int waitMs) = nullptr;
    // Shows what changed in video memory. Set by the presenter.
    void (*present)() = nullptr;
    // Delivers pending, unmasked interrupt requests. Set by the port space.
    void (*deliverInterrupts)() = nullptr;
    // With a real terminal, the zero-wait service looks at the terminal and the
    // screen at most this often (microseconds of real time); interrupts are
    // delivered at every call. Keeps loops that poll once per line (assembling,
    // searching) from paying a system call and a frame each time.
    uint32_t serviceEveryMicros = 0;
    uint64_t lastServiceMicros = 0;
    // Called when a stop was asked for from outside (SIGHUP, SIGTERM, SIGINT).
    bool stopRequested = false;
    int stopSignal = 0;
    // Host descriptors whose input also ends a wait (serial lines), so that a
    // sleeping program wakes for traffic instead of polling for it.
    int watchedFds[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
extern PcRunState pcRun;

// One step of the PC: input without waiting, interrupts, screen.
void pcService();
// Waits up to waitMs for input (interrupts and screen kept going). Returns true
// when input arrived.
bool pcWaitInput(int waitMs);
bool pcHasTerminal();
void pcWatchFd(int fd);    // no effect when the table is full
void pcUnwatchFd(int fd);
