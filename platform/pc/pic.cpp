/*
 * Turns the levels of device lines into interrupt vectors. A rising edge is latched in irr;
 * picDeliver picks the strongest unmasked request, moves it to isr and hands its vector to the
 * CPU. The isr bit then holds back lower priorities until an end of interrupt clears it. A slave
 * request sets a bit on both chips, so it needs an end of interrupt on each.
 */
#include "platform/pc/pic.h"

#include "platform/pc/cpu.h"

PicState picState;

void picInit() {
    for (int c = 0; c < 2; ++c) {
        PicChip& p = picState.chip[c];
        p.irr = p.isr = p.lines = 0;
        p.readIsr = false;
        p.initStep = 0;
        p.expectIcw4 = false;
    }
    // As the BIOS leaves them: timer, keyboard and the cascade open.
    picState.chip[0].imr = 0xF8;
    picState.chip[0].vectorBase = 0x08;
    picState.chip[1].imr = 0xFF;
    picState.chip[1].vectorBase = 0x70;
    for (auto& s : picState.lineSources) s = 0;
    picState.eoiCount = 0;
}

static void setChipLine(int c, int bit, bool high) {
    PicChip& p = picState.chip[c];
    uint8_t mask = uint8_t(1u << bit);
    bool was = (p.lines & mask) != 0;
    if (high && !was) p.irr |= mask;          // rising edge latches the request
    if (!high) p.irr &= uint8_t(~mask);       // withdrawn before acknowledge
    p.lines = high ? (p.lines | mask) : (p.lines & uint8_t(~mask));
}

void picSetLine(uint8_t irq, uint8_t sourceId, bool high) {
    irq &= 15;
    uint32_t& s = picState.lineSources[irq];
    if (high) s |= 1u << (sourceId & 31);
    else s &= ~(1u << (sourceId & 31));
    // The chip sees only the combined level. While one source holds the line high, another joining
    // it makes no new edge and so no new request.
    setChipLine(irq >> 3, irq & 7, s != 0);
}

// Lowest bit number has the highest priority (no rotation).
static int highestBit(uint8_t v) {
    for (int i = 0; i < 8; ++i)
        if (v & (1u << i)) return i;
    return -1;
}

static void nonSpecificEoi(PicChip& p) {
    int b = highestBit(p.isr);
    // The strongest bit in service is the one to finish: isr 05h becomes 04h. With nothing in
    // service only the count changes.
    if (b >= 0) p.isr &= uint8_t(~(1u << b));
    picState.eoiCount++;
}

uint8_t picRead(int chip, int offset) {
    PicChip& p = picState.chip[chip & 1];
    if (offset & 1) return p.imr;
    return p.readIsr ? p.isr : p.irr;
}

void picWrite(int chip, int offset, uint8_t value) {
    PicChip& p = picState.chip[chip & 1];
    if ((offset & 1) == 0) {
        if (value & 0x10) {  // ICW1
            // From here the writes to the mask port are taken as setup words until initStep is 0
            // again. The line levels are kept, so a line already high must fall and rise before it
            // requests again.
            p.initStep = 2;
            p.expectIcw4 = (value & 1) != 0;
            p.imr = 0;
            p.isr = 0;
            p.irr = 0;
            p.readIsr = false;
            return;
        }
        if (value & 0x08) {  // OCW3
            if (value & 0x02) p.readIsr = (value & 0x01) != 0;
            return;
        }
        // OCW2
        uint8_t cmd = value & 0xE0;
        if (cmd == 0x20) nonSpecificEoi(p);
        else if (cmd == 0x60) {
            p.isr &= uint8_t(~(1u << (value & 7)));
            picState.eoiCount++;
        }
        return;
    }
    switch (p.initStep) {
    case 2:
        // The low three bits are left for the IRQ number that picDeliver adds.
        p.vectorBase = value & 0xF8;
        p.initStep = 3;
        return;
    case 3:
        // The value is ignored, as the cascade is fixed on input 2 in nextRequest.
        p.initStep = p.expectIcw4 ? 4 : 0;
        return;
    case 4:
        p.initStep = 0;
        return;
    default:
        p.imr = value;
    }
}

// The request the master would present now, or -1; slave IRQs appear as 8..15.
static int nextRequest() {
    PicChip& m = picState.chip[0];
    PicChip& s = picState.chip[1];
    // The slave's output drives master input 2 while it has a deliverable request.
    int slaveReq = -1;
    {
        uint8_t pend = s.irr & uint8_t(~s.imr);
        int b = highestBit(pend);
        int inService = highestBit(s.isr);
        if (b >= 0 && (inService < 0 || b < inService)) slaveReq = b;
    }
    uint8_t pend = m.irr & uint8_t(~m.imr);
    // Input 2 follows the slave alone, whatever irr holds there. A result of 2 below therefore
    // means that slaveReq is valid.
    if (slaveReq >= 0 && !(m.imr & 0x04)) pend |= 0x04;
    else pend &= uint8_t(~0x04);
    int b = highestBit(pend);
    if (b < 0) return -1;
    int inService = highestBit(m.isr);
    if (inService >= 0 && b > inService) return -1;
    // Input 2 may interrupt itself, because the slave has already compared priorities: with IRQ 12
    // in service, IRQ 8 passes as 0 < 4.
    if (inService >= 0 && b == inService && b != 2) return -1;
    if (b == 2) return 8 + slaveReq;
    return b;
}

void picDeliver() {
    for (int guard = 0; guard < 64 && cpuCanDeliver(); ++guard) {
        int irq = nextRequest();
        if (irq < 0) return;
        PicChip& m = picState.chip[0];
        uint8_t vector;
        if (irq >= 8) {
            PicChip& s = picState.chip[1];
            uint8_t bit = uint8_t(1u << (irq - 8));
            // The request moves to isr before the CPU is told, so the handler's end of interrupt
            // finds its bit set.
            s.irr &= uint8_t(~bit);
            s.isr |= bit;
            m.isr |= 0x04;
            vector = uint8_t(s.vectorBase + (irq - 8));
        } else {
            uint8_t bit = uint8_t(1u << irq);
            m.irr &= uint8_t(~bit);
            m.isr |= bit;
            vector = uint8_t(m.vectorBase + irq);
        }
        cpuRaiseInterrupt(vector);
    }
}

void picDefaultAcknowledge(uint8_t vector) {
    PicChip& m = picState.chip[0];
    PicChip& s = picState.chip[1];
    if (vector >= s.vectorBase && vector < s.vectorBase + 8) nonSpecificEoi(s);
    if ((vector >= m.vectorBase && vector < m.vectorBase + 8) ||
        (vector >= s.vectorBase && vector < s.vectorBase + 8))
        nonSpecificEoi(m);
}
