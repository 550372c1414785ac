// The PC's I/O port space. inb/outb reach the device models mapped into it:
// the two interrupt controllers (20h/21h, A0h/A1h), timer channel 0 (40h, with
// the mode/latch port 43h) and the UARTs. A port with no device reads FFh and
// ignores writes. Every access first lets time-driven devices catch up and,
// with interrupts enabled, delivers what is pending before and after it.
#pragma once
#include <cstdint>

struct PortDevice {
    uint16_t base = 0;
    uint16_t count = 0;
    void* context = nullptr;
    uint8_t (*read)(void* context, uint16_t offset) = nullptr;
    void (*write)(void* context, uint16_t offset, uint8_t value) = nullptr;
    // Processes the next device event due at or before now; false when none.
    bool (*step)(void* context, uint64_t now) = nullptr;
    // Called when the foreground has finished a run of register accesses (the
    // PC is serviced between program steps): settings written as several
    // registers take effect here, never half written.
    void (*settle)(void* context) = nullptr;
};

constexpr int maxPortDevices = 16;

struct PortSpaceState {
    PortDevice devices[maxPortDevices];
    int deviceCount;
    bool timerHighNext;     // 40h reads give low byte, then high byte
    uint16_t timerLatch;
    bool servicing;         // portsService is running
    uint64_t accesses;
};
extern PortSpaceState portSpace;

// Resets the CPU flag and vectors, both controllers and the port map, maps the
// controllers and the timer, and hooks delivery into pcRun.deliverInterrupts.
void portsInit();
// Adds a device; false when the range overlaps another one or the map is full.
bool portsMap(const PortDevice& device);
void portsUnmap(uint16_t base);

uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

// Lets devices run up to the present and delivers interrupts in between, so that
// each request is served at the moment it arises; then lets devices settle.
// This is the pcRun.deliverInterrupts hook.
void portsService();
// The same without settling, for the points inside a routine (a port access,
// the interrupt flag restored).
void portsRun();
// Lets devices run up to the present without delivering anything.
void portsCatchUp();
