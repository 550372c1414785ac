/*
 * Calls the plugged-in hooks in a set order: servicing polls without waiting, then delivers
 * interrupts and shows the screen, while waiting delivers and shows before it polls. A hook left
 * null is skipped.
 */
#include "platform/pc/pcrun.h"

#include <ctime>

PcRunState pcRun;

static uint64_t realMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void pcService() {
    if (pcRun.serviceEveryMicros) {
        uint64_t now = realMicros();
        // With an interval of 10000 and 4000 passed, only interrupts are delivered; the time stamp
        // stays, so short gaps add up to a full service.
        if (now - pcRun.lastServiceMicros < pcRun.serviceEveryMicros) {
            if (pcRun.deliverInterrupts) pcRun.deliverInterrupts();
            return;
        }
        pcRun.lastServiceMicros = now;
    }
    if (pcRun.pollInput) pcRun.pollInput(0);
    if (pcRun.deliverInterrupts) pcRun.deliverInterrupts();
    if (pcRun.present) pcRun.present();
}

bool pcWaitInput(int waitMs) {
    if (pcRun.deliverInterrupts) pcRun.deliverInterrupts();
    if (pcRun.present) pcRun.present();
    bool got = false;
    if (pcRun.pollInput) got = pcRun.pollInput(waitMs);
    if (pcRun.deliverInterrupts) pcRun.deliverInterrupts();
    return got;
}

bool pcHasTerminal() { return pcRun.pollInput != nullptr; }

void pcWatchFd(int fd) {
    if (fd < 0) return;
    // The whole table is searched for a duplicate first, because a freed slot may lie ahead of the
    // existing entry.
    for (int& w : pcRun.watchedFds)
        if (w == fd) return;
    for (int& w : pcRun.watchedFds)
        if (w < 0) {
            w = fd;
            return;
        }
}

void pcUnwatchFd(int fd) {
    for (int& w : pcRun.watchedFds)
        if (w == fd) w = -1;
}
