// The CPU as the system sees it: the interrupt flag, the 256-entry interrupt
// vector table and the delivery of hardware interrupts. Delivery happens only
// at points where the foreground touches the platform with interrupts enabled
// (the flag restored to enabled, a port access, a key test, a delay), never
// while they are disabled and never inside a running handler.
#pragma once
#include <cstdint>

using InterruptHandler = void (*)();

struct CpuState {
    bool interruptsEnabled;
    bool inHandler;                  // an interrupt routine is running
    InterruptHandler vectors[256];
    uint32_t delivered;              // interrupts delivered since cpuInit
    // BIOS system-configuration service (int 15h, AX = C000h).
    bool sysConfigSupported;
    uint8_t sysConfigModel;          // table byte 2
    uint8_t sysConfigSubmodel;       // table byte 3
};
extern CpuState cpuState;

void cpuInit();

// Disables interrupts and returns the previous state of the flag.
bool cpuDisableInterrupts();
// Sets the flag back to what cpuDisableInterrupts returned; going back to
// enabled delivers whatever became pending meanwhile.
void cpuRestoreInterrupts(bool previous);
void cpuEnableInterrupts();
bool cpuInterruptsEnabled();

InterruptHandler getInterruptVector(uint8_t vector);
void setInterruptVector(uint8_t vector, InterruptHandler handler);

// Runs the routine at vector as a hardware interrupt: flag off while it runs,
// back to what it was afterwards. A vector with no routine gets the BIOS's
// default, which only acknowledges the controllers.
void cpuRaiseInterrupt(uint8_t vector);

// True when an interrupt may be delivered now.
bool cpuCanDeliver();

// int 15h, AX = C000h: false when the BIOS has no such service.
bool biosSystemConfiguration(uint8_t& model, uint8_t& submodel);
// Tests: what the service answers (supported false: carry set, AH = 86h).
void setBiosSystemConfiguration(bool supported, uint8_t model, uint8_t submodel);
