/*
 * Routes port accesses to the mapped device models and keeps these in step with the clock. An
 * access first brings the devices up to the present, then calls the handler of the port's device,
 * then delivers what is pending if the CPU accepts interrupts. The servicing flag keeps port
 * accesses made during a run from starting another one inside it. portsInit empties the map, so
 * further devices have to be mapped after it.
 */
#include "platform/pc/ports.h"

#include "platform/pc/clock.h"
#include "platform/pc/cpu.h"
#include "platform/pc/pcrun.h"
#include "platform/pc/pic.h"

PortSpaceState portSpace;

static uint8_t picPortRead(void* ctx, uint16_t off) { return picRead(int(reinterpret_cast<intptr_t>(ctx)), off); }
static void picPortWrite(void* ctx, uint16_t off, uint8_t v) { picWrite(int(reinterpret_cast<intptr_t>(ctx)), off, v); }

static uint8_t timerRead(void*, uint16_t off) {
    if (off != 0) return 0xFF;
    if (!portSpace.timerHighNext) {
        // The whole count is captured at the low byte, so both bytes belong to one moment: 1234h
        // reads as 34h, then 12h.
        portSpace.timerLatch = timerChannel0();
        portSpace.timerHighNext = true;
        return uint8_t(portSpace.timerLatch);
    }
    portSpace.timerHighNext = false;
    return uint8_t(portSpace.timerLatch >> 8);
}

static void timerWrite(void*, uint16_t off, uint8_t value) {
    // 43h: a latch or mode command for channel 0 restarts the byte order.
    if (off == 3 && (value & 0xC0) == 0) portSpace.timerHighNext = false;
}

static void serviceHook() { portsService(); }

void portsInit() {
    cpuInit();
    picInit();
    portSpace.deviceCount = 0;
    portSpace.timerHighNext = false;
    portSpace.timerLatch = 0;
    portSpace.servicing = false;
    portSpace.accesses = 0;
    PortDevice d;
    d.base = 0x20;
    d.count = 2;
    // The context carries the chip number itself, not an address; picPortRead and picPortWrite
    // cast it back.
    d.context = reinterpret_cast<void*>(intptr_t(0));
    d.read = picPortRead;
    d.write = picPortWrite;
    portsMap(d);
    d.base = 0xA0;
    d.context = reinterpret_cast<void*>(intptr_t(1));
    portsMap(d);
    PortDevice t;
    t.base = 0x40;
    t.count = 4;
    t.read = timerRead;
    t.write = timerWrite;
    portsMap(t);
    pcRun.deliverInterrupts = serviceHook;
}

bool portsMap(const PortDevice& device) {
    if (portSpace.deviceCount >= maxPortDevices || device.count == 0) return false;
    // The ends are exclusive and 32 bits wide, so neighbours such as 20h..21h and 22h do not clash
    // and a range up to FFFFh does not wrap to 0.
    uint32_t lo = device.base, hi = uint32_t(device.base) + device.count;
    for (int i = 0; i < portSpace.deviceCount; ++i) {
        const PortDevice& o = portSpace.devices[i];
        uint32_t olo = o.base, ohi = uint32_t(o.base) + o.count;
        if (lo < ohi && olo < hi) return false;
    }
    portSpace.devices[portSpace.deviceCount++] = device;
    return true;
}

void portsUnmap(uint16_t base) {
    for (int i = 0; i < portSpace.deviceCount; ++i) {
        if (portSpace.devices[i].base != base) continue;
        for (int j = i + 1; j < portSpace.deviceCount; ++j) portSpace.devices[j - 1] = portSpace.devices[j];
        portSpace.deviceCount--;
        return;
    }
}

static PortDevice* findDevice(uint16_t port) {
    for (int i = 0; i < portSpace.deviceCount; ++i) {
        PortDevice& d = portSpace.devices[i];
        if (port >= d.base && uint32_t(port) < uint32_t(d.base) + d.count) return &d;
    }
    return nullptr;
}

// One event per device and round; a bound keeps a runaway device from hanging us.
static bool stepAll(uint64_t now) {
    bool any = false;
    for (int i = 0; i < portSpace.deviceCount; ++i) {
        PortDevice& d = portSpace.devices[i];
        // The round goes on after a device had an event, so a busy device does not hold back the
        // ones behind it.
        if (d.step && d.step(d.context, now)) any = true;
    }
    return any;
}

void portsCatchUp() {
    uint64_t now = clockMicros();
    for (int guard = 0; guard < 1000000 && stepAll(now); ++guard) {
    }
}

void portsService() {
    portsRun();
    // In a nested call the foreground may be halfway through a group of register writes, so
    // settling is left for later.
    if (portSpace.servicing) return;
    for (int i = 0; i < portSpace.deviceCount; ++i) {
        PortDevice& d = portSpace.devices[i];
        if (d.settle) d.settle(d.context);
    }
}

void portsRun() {
    if (portSpace.servicing) return;
    portSpace.servicing = true;
    uint64_t now = clockMicros();
    for (int guard = 0; guard < 1000000; ++guard) {
        // Delivery precedes each round of steps, so a request raised by one event can be served
        // before the next round adds more.
        picDeliver();
        if (!stepAll(now)) break;
    }
    picDeliver();
    portSpace.servicing = false;
}

static void beforeAccess() {
    portSpace.accesses++;
    // With delivery held off the devices still advance, so a loop polling a status register sees
    // it change.
    if (cpuCanDeliver()) portsRun();
    else portsCatchUp();
}

uint8_t inb(uint16_t port) {
    beforeAccess();
    PortDevice* d = findDevice(port);
    uint8_t v = 0xFF;
    if (d && d->read) v = d->read(d->context, uint16_t(port - d->base));
    // The value is already held in v, so port reads made by a handler that runs here cannot alter
    // the result.
    if (cpuCanDeliver()) portsRun();
    return v;
}

void outb(uint16_t port, uint8_t value) {
    beforeAccess();
    PortDevice* d = findDevice(port);
    if (d && d->write) d->write(d->context, uint16_t(port - d->base), value);
    if (cpuCanDeliver()) portsRun();
}
