#include "platform/pc/cpu.h"

#include <cstring>

#include "platform/pc/pic.h"
#include "platform/pc/ports.h"

CpuState cpuState;

void cpuInit() {
    cpuState.interruptsEnabled = true;
    cpuState.inHandler = false;
    std::memset(cpuState.vectors, 0, sizeof cpuState.vectors);
    cpuState.delivered = 0;
    // An AT: model FCh, submodel 01h.
    cpuState.sysConfigSupported = true;
    cpuState.sysConfigModel = 0xFC;
    cpuState.sysConfigSubmodel = 0x01;
}

bool cpuDisableInterrupts() {
    bool was = cpuState.interruptsEnabled;
    cpuState.interruptsEnabled = false;
    return was;
}

void cpuRestoreInterrupts(bool previous) {
    cpuState.interruptsEnabled = previous;
    if (previous) portsRun();
}

void cpuEnableInterrupts() { cpuRestoreInterrupts(true); }

bool cpuInterruptsEnabled() { return cpuState.interruptsEnabled; }

InterruptHandler getInterruptVector(uint8_t vector) { return cpuState.vectors[vector]; }

void setInterruptVector(uint8_t vector, InterruptHandler handler) { cpuState.vectors[vector] = handler; }

bool cpuCanDeliver() { return cpuState.interruptsEnabled && !cpuState.inHandler; }

void cpuRaiseInterrupt(uint8_t vector) {
    bool wasEnabled = cpuState.interruptsEnabled;
    bool wasInHandler = cpuState.inHandler;
    cpuState.interruptsEnabled = false;
    cpuState.inHandler = true;
    cpuState.delivered++;
    InterruptHandler h = cpuState.vectors[vector];
    if (h) {
        h();
    } else {
        picDefaultAcknowledge(vector);
    }
    cpuState.inHandler = wasInHandler;
    cpuState.interruptsEnabled = wasEnabled;
}

bool biosSystemConfiguration(uint8_t& model, uint8_t& submodel) {
    if (!cpuState.sysConfigSupported) return false;
    model = cpuState.sysConfigModel;
    submodel = cpuState.sysConfigSubmodel;
    return true;
}

void setBiosSystemConfiguration(bool supported, uint8_t model, uint8_t submodel) {
    cpuState.sysConfigSupported = supported;
    cpuState.sysConfigModel = model;
    cpuState.sysConfigSubmodel = submodel;
}
