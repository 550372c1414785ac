// The two cascaded 8259A interrupt controllers of an AT: the master at 20h/21h
// (IRQ 0..7, vectors 08h..0Fh) and the slave at A0h/A1h (IRQ 8..15, vectors
// 70h..77h) on the master's IRQ 2. Edge-triggered requests, fully nested
// priorities, non-specific and specific end of interrupt, mask registers,
// IRR/ISR reads through OCW3 and the initialisation sequence.
#pragma once
#include <cstdint>

struct PicChip {
    uint8_t imr, irr, isr;
    uint8_t vectorBase;
    uint8_t lines;        // current input levels
    bool readIsr;         // OCW3: port 20h/A0h reads ISR instead of IRR
    uint8_t initStep;     // 0: operating; 2..4: expecting ICW2..ICW4
    bool expectIcw4;
};

struct PicState {
    PicChip chip[2];
    uint32_t lineSources[16];  // per IRQ: which sources hold the line high
    uint32_t eoiCount;
};
extern PicState picState;

void picInit();
// A device drives an IRQ line; several sources may share one line (wired OR).
void picSetLine(uint8_t irq, uint8_t sourceId, bool high);
// Port access, for the port space: offset 0 command/status, 1 mask.
uint8_t picRead(int chip, int offset);
void picWrite(int chip, int offset, uint8_t value);
// Delivers pending unmasked requests, highest priority first, while allowed.
void picDeliver();
// The BIOS's default handler: a non-specific EOI to the controller(s) of vector.
void picDefaultAcknowledge(uint8_t vector);
