/*
 * Runs the optional terminal hooks held in pcRun, skipping a null one; the waiting form delivers
 * interrupts and repaints before it blocks, then delivers interrupts again.
 */
#include "platform/pcrun.h"

PcRunState pcRun;

void pcService() {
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
