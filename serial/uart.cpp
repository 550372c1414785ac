#include "serial/uart.h"

#include <cstdlib>
#include <cstring>

#include "platform/pc/bda.h"
#include "platform/pc/cpu.h"
#include "platform/pc/ports.h"

SerialLibState serialLib;

// Register offsets from the base.
namespace {
constexpr uint16_t regData = 0, regIer = 1, regIir = 2, regFcr = 2, regLcr = 3, regMcr = 4, regLsr = 5, regMsr = 6,
                   regScratch = 7;
constexpr uint8_t lsrDataReady = 0x01, lsrErrorBits = 0x0E, lsrThrEmpty = 0x20, lsrTxEmpty = 0x40;
constexpr uint8_t mcrDtr = 0x01, mcrRts = 0x02, mcrOut2 = 0x08;
// 0Dh enables the received data, line status and modem status interrupts. Bit 1 adds the
// transmitter-empty interrupt, which is wanted only while bytes are being sent.
constexpr uint8_t ierEnabled = 0x0D, ierWithTransmit = 0x0F;

// A bound for the busy-waits: far beyond one character time at 110 baud, so a
// UART that never gets ready cannot hang the program.
constexpr long waitLimit = 4000000;

const uint16_t initialBases[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x4220, 0x4228, 0x5220, 0x5228};
const uint8_t initialIrqs[8] = {4, 3, 4, 3, 3, 3, 3, 3};
const uint8_t initialVectors[8] = {0x0C, 0x0B, 0x0C, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};

// Returns the same way whether the bit came up or the limit ran out, so callers carry on in both
// cases.
void waitLsr(uint16_t base, uint8_t bit) {
    for (long i = 0; i < waitLimit && !(inb(uint16_t(base + regLsr)) & bit); ++i) {
    }
}

// On these chips a read is what clears a pending cause, so each register that can hold one is read
// once. With a port, its lineStatus is replaced by the fresh value; with null, the value is
// dropped.
void readPendingConditions(uint16_t base, SerialPort* port) {
    uint8_t lsr = inb(uint16_t(base + regLsr));
    if (port) port->lineStatus = lsr;
    inb(uint16_t(base + regMsr));
    inb(uint16_t(base + regData));
    inb(uint16_t(base + regIir));
}

// An interrupt handler receives no argument, so the slot number is built into each copy. It
// indexes portRegistry, which means a port's interrupt slot and registry slot must be the same
// number.
template <int slot>
void interruptEntry() {
    SerialPort* port = serialLib.portRegistry[slot];
    if (port) {
        UartService(port);
        return;
    }
    // Without this end-of-interrupt command the controller would hold back this line and those of
    // lower priority.
    outb(0x20, 0x20);  // a stale entry: acknowledge and leave
}

// Frees memory only; the hardware must be quiet already. Null buffers are skipped, so a half-built
// port can be passed. The record goes last because the buffer pointers and sizes are read from it.
void releasePort(SerialPort*& port) {
    void* in = port->inBuffer;
    void* out = port->outBuffer;
    FreeChecked(in, port->inSize);
    FreeChecked(out, port->outSize);
    void* rec = port;
    FreeChecked(rec, uint16_t(sizeof(SerialPort)));
    port = nullptr;
}

// A full ring keeps its older bytes and drops the new one, counting it for UartGetChar to report.
// Head and tail are equal both when the ring is empty and when it is full, so inCount is what
// tells the two apart.
void storeReceived(SerialPort* p, uint8_t b, bool& stored) {
    if (p->inCount < p->inSize) {
        *p->inHead = b;
        if (++p->inHead == p->inEnd) p->inHead = p->inBuffer;
        p->inCount++;
        stored = true;
    } else {
        p->overflowCount++;
        stored = false;
    }
}
}  // namespace

const char* uartClassName(uint8_t c) {
    static const char* const names[5] = {"No UART", "8250B", "8250A/16450", "16550", "16550A"};
    return c < 5 ? names[c] : "No UART";
}

void uartDriverInit() {
    // The ports must be released before the memset below wipes the only pointers to them. On the
    // very first call the static storage is zero, so there is nothing to free.
    for (int k = 1; k <= registrySlots; ++k) {
        if (serialLib.portRegistry[k]) releasePort(serialLib.portRegistry[k]);
    }
    std::memset(&serialLib, 0, sizeof serialLib);
    std::memcpy(serialLib.uartBases, initialBases, sizeof initialBases);
    std::memcpy(serialLib.uartIrqs, initialIrqs, sizeof initialIrqs);
    std::memcpy(serialLib.uartVectors, initialVectors, sizeof initialVectors);
    // Mode 2 lets UartCreate ask MachineIsPs2 which addresses COM3 and COM4 use.
    serialLib.com34Mode = 2;
    serialLib.interruptEntries[1] = interruptEntry<1>;
    serialLib.interruptEntries[2] = interruptEntry<2>;
    serialLib.interruptEntries[3] = interruptEntry<3>;
    serialLib.interruptEntries[4] = interruptEntry<4>;
}

// A nonzero failAllocation makes the call with that number fail, counted from the last
// uartDriverInit. With 3, the first UartCreate gets its record and input buffer but no output
// buffer. A size of 0 still asks for one byte, so that null can only mean failure.
bool AllocChecked(void*& pointer, uint16_t size) {
    serialLib.allocations++;
    if (serialLib.failAllocation != 0 && serialLib.allocations == serialLib.failAllocation) pointer = nullptr;
    else pointer = std::malloc(size ? size : 1);
    if (pointer) serialLib.blocksHeld++;
    return pointer != nullptr;
}

void FreeChecked(void*& pointer, uint16_t) {
    if (!pointer) return;
    std::free(pointer);
    serialLib.blocksHeld--;
    pointer = nullptr;
}

bool MachineIsPs2() {
    // Model bytes above FCh belong to the PC and XT generation, so the configuration service is
    // not asked.
    if (biosModelByte() > 0xFC) return false;
    uint8_t model = 0, submodel = 0;
    // Without the configuration service the machine predates the PS/2.
    if (!biosSystemConfiguration(model, submodel)) return false;
    if (submodel & 0x80) return false;
    if (model < 0xFC) return true;
    // FCh is shared by AT-class machines and some PS/2 models, so the submodel decides: FCh with 4
    // is a PS/2, FCh with 1 is not.
    if (model == 0xFC && submodel > 3) return true;
    return false;
}

// Zero means keep the present value, so one field can be changed alone. For indexes 2 and 3 the
// entries last only when com34Mode is outside 0 to 2, since UartCreate otherwise rewrites them.
void UartSetAddress(uint8_t portIndex, uint16_t base, uint8_t irq, uint8_t vector) {
    serialLib.serialResult = 0;
    if (portIndex >= 8) return;
    if (base) serialLib.uartBases[portIndex] = base;
    if (irq) serialLib.uartIrqs[portIndex] = irq;
    if (vector) serialLib.uartVectors[portIndex] = vector;
}

// Tests bits that these chips hold at zero. An address that reads FFh everywhere fails the first
// test, as FFh & F0h is F0h.
bool UartIsPresent(uint16_t base) {
    uint8_t ier = inb(uint16_t(base + regIer));
    uint8_t iir = inb(uint16_t(base + regIir));
    uint8_t mcr = inb(uint16_t(base + regMcr));
    return (ier & 0xF0) == 0 && (iir & 0x30) == 0 && (mcr & 0xE0) == 0;
}

// This probe writes to the address, so callers run it after UartIsPresent, whose reads first rule
// out addresses that do not look like a UART.
bool UartIerWorks(uint16_t base) {
    uint8_t saved = inb(uint16_t(base + regIer));
    outb(uint16_t(base + regIer), 0);
    uint8_t back = inb(uint16_t(base + regIer));
    outb(uint16_t(base + regIer), saved);
    return back == 0;
}

uint8_t UartClassify(uint16_t base, bool checkPresence) {
    if (checkPresence && (!UartIsPresent(base) || !UartIerWorks(base))) return uartNone;
    uint8_t savedScratch = inb(uint16_t(base + regScratch));
    outb(uint16_t(base + regScratch), 0xF0);
    // The 8250B has no scratch register, so the written value does not come back and the FIFO test
    // is skipped.
    if (inb(uint16_t(base + regScratch)) != 0xF0) return uart8250B;
    outb(uint16_t(base + regScratch), savedScratch);
    uint8_t before = inb(uint16_t(base + regIir));
    // Tries to switch the FIFO on; the top two bits of the next IIR read tell the chips apart. C0h
    // means a 16550A, 80h a 16550 and 00h a chip without FIFO.
    outb(uint16_t(base + regFcr), 0xC1);
    uint8_t after = inb(uint16_t(base + regIir));
    // A FIFO that was off before the test is switched off again. One that was on stays on, which
    // UartSaveState relies on when it reads the FIFO state afterwards.
    if ((before & 0xC0) != 0xC0) {
        outb(uint16_t(base + regFcr), 0x01);
        outb(uint16_t(base + regFcr), 0x00);
    }
    switch (after & 0xC0) {
    case 0x00: return uart16450;
    case 0x80: return uart16550;
    case 0xC0: return uart16550A;
    default: return uart16450;  // 01: reported by none of these chips; treated as FIFO-less
    }
}

void UartSetFifo(uint16_t base, bool enable, uint8_t level) {
    outb(uint16_t(base + regFcr), 0x01);
    if (!enable) {
        outb(uint16_t(base + regFcr), 0x00);
        return;
    }
    // The chip knows trigger levels 1, 4, 8 and 14, and the request is rounded down to one of
    // them: 10 gives 81h, level 8, and anything below 4 gives level 1.
    uint8_t v = level < 4 ? 0x01 : level < 8 ? 0x41 : level < 14 ? 0x81 : 0xC1;
    outb(uint16_t(base + regFcr), v);
}

void UartSaveState(uint16_t base, UartState& s) {
    s.ier = inb(uint16_t(base + regIer));
    s.mcr = inb(uint16_t(base + regMcr));
    s.lcr = inb(uint16_t(base + regLcr));
    // While bit 7 of the line control register is set, offsets 0 and 1 hold the divisor instead of
    // the data and interrupt enable registers. An interrupt in between would read a divisor byte
    // as received data.
    bool was = cpuDisableInterrupts();
    outb(uint16_t(base + regLcr), uint8_t(s.lcr | 0x80));
    s.divisorLow = inb(uint16_t(base + 0));
    s.divisorHigh = inb(uint16_t(base + 1));
    outb(uint16_t(base + regLcr), s.lcr);
    cpuRestoreInterrupts(was);
    if (UartClassify(base, false) == uart16550A) s.fifoState = inb(uint16_t(base + regIir));
    for (int i = 0; i < 8; ++i) {
        if (serialLib.uartBases[i] == base) {
            s.vector = getInterruptVector(serialLib.uartVectors[i]);
            break;
        }
    }
}

void UartRestoreState(uint16_t base, const UartState& s) {
    outb(uint16_t(base + regIer), s.ier);
    outb(uint16_t(base + regMcr), s.mcr);
    bool was = cpuDisableInterrupts();
    outb(uint16_t(base + regLcr), uint8_t(s.lcr | 0x80));
    outb(uint16_t(base + 0), s.divisorLow);
    outb(uint16_t(base + 1), s.divisorHigh);
    outb(uint16_t(base + regLcr), s.lcr);
    cpuRestoreInterrupts(was);
    // The saved IIR value tells only whether the FIFO was on, not its trigger level, so 8 is used
    // when it comes back.
    if (UartClassify(base, false) == uart16550A) UartSetFifo(base, (s.fifoState & 0xC0) == 0xC0, 8);
    for (int i = 0; i < 8; ++i)
        if (serialLib.uartBases[i] == base) setInterruptVector(serialLib.uartVectors[i], s.vector);
}

void UartEnable(SerialPort* p, bool installVector) {
    uint16_t base = p->baseAddress;
    bool was = cpuDisableInterrupts();
    p->ierShadow = ierEnabled;
    outb(uint16_t(base + regIer), 0);
    outb(uint16_t(base + regIer), ierEnabled);
    // These reads discard what was waiting before the port was enabled, so the first interrupt
    // served reports something new.
    p->lineStatus = inb(uint16_t(base + regLsr));
    inb(uint16_t(base + regMsr));
    inb(uint16_t(base + regData));
    inb(uint16_t(base + regIir));
    p->irq = serialLib.uartIrqs[p->portIndex];
    uint16_t maskPort;
    uint8_t bit;
    if (p->irq < 8) {
        maskPort = 0x21;
        bit = uint8_t(1u << p->irq);
        p->options &= uint16_t(~optSecondController);
    } else {
        maskPort = 0xA1;
        bit = uint8_t(1u << (p->irq - 8));
        p->options |= optSecondController;
    }
    // The handler must be in place before the mask bit is cleared, or an early interrupt would
    // reach the previous owner of the vector.
    if (installVector) setInterruptVector(p->vector, serialLib.interruptEntries[p->interruptSlot]);
    outb(maskPort, uint8_t(inb(maskPort) & ~bit));
    if (p->irq >= 8) outb(0x21, uint8_t(inb(0x21) & ~0x04));
    // On PC hardware OUT2 connects the UART's interrupt output to the bus. It is raised after the
    // vector and mask are ready.
    p->mcrShadow = uint8_t(inb(uint16_t(base + regMcr)) | mcrOut2);
    outb(uint16_t(base + regMcr), p->mcrShadow);
    p->txIdle = true;
    p->thrArmed = false;
    cpuRestoreInterrupts(was);
}

void UartDisable(SerialPort* p, bool restoreVector) {
    uint16_t base = p->baseAddress;
    bool was = cpuDisableInterrupts();
    // Takes the path of UartEnable backwards: cut the interrupt output, disable the causes, clear
    // what is pending, then mask the line. DTR and RTS keep their state in mcrShadow.
    p->mcrShadow &= uint8_t(~mcrOut2);
    outb(uint16_t(base + regMcr), p->mcrShadow);
    outb(uint16_t(base + regIer), 0);
    readPendingConditions(base, nullptr);
    if (p->irq < 8) outb(0x21, uint8_t(inb(0x21) | (1u << p->irq)));
    else outb(0xA1, uint8_t(inb(0xA1) | (1u << (p->irq - 8))));
    if (restoreVector) setInterruptVector(p->vector, p->savedState.vector);
    cpuRestoreInterrupts(was);
}

void UartSetLine(SerialPort* p, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
    serialLib.serialResult = 0;
    uint16_t base = p->baseAddress;
    // A baud of 0 changes the format and keeps the speed. A rate out of range returns before any
    // register is written.
    if (baud != 0) {
        if (baud < 110 || baud > 115200) {
            serialLib.serialResult = serialBadBaud;
            return;
        }
        // 9600 baud gives divisor 12. 110 baud gives 1047, or 0417h, written as low byte 17h and
        // high byte 04h.
        uint16_t divisor = uint16_t(115200 / baud);
        bool was = cpuDisableInterrupts();
        outb(uint16_t(base + regLcr), 0x80);
        outb(uint16_t(base + 0), uint8_t(divisor));
        outb(uint16_t(base + 1), uint8_t(divisor >> 8));
        outb(uint16_t(base + regLcr), p->lcrShadow);
        cpuRestoreInterrupts(was);
        p->baud = baud;
    }
    static const uint8_t parityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};
    // Data bits 5 to 8 become 0 to 3 in the low bits. Parity bits 18h with 8 data bits and one
    // stop bit make 1Bh, which UartReadLine decodes as even parity, 8 and 1.
    uint8_t lcr = uint8_t(parityBits[parity <= 4 ? parity : 0] | ((dataBits - 5) & 3) | (stopBits == 2 ? 0x04 : 0));
    p->lcrShadow = lcr;
    outb(uint16_t(base + regLcr), lcr);
    p->parity = parity;
    p->dataBits = dataBits;
    p->stopBits = stopBits;
    if (baud != 0) readPendingConditions(base, p);
}

void UartReadLine(SerialPort* p, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits,
                  bool fromHardware) {
    if (fromHardware) {
        uint16_t base = p->baseAddress;
        bool was = cpuDisableInterrupts();
        // Lets the last character leave the chip before the line register is switched over to
        // divisor access.
        waitLsr(base, lsrTxEmpty);
        uint8_t lcr = inb(uint16_t(base + regLcr));
        outb(uint16_t(base + regLcr), 0x80);
        uint16_t divisor = uint16_t(inb(uint16_t(base + 0)) | (inb(uint16_t(base + 1)) << 8));
        outb(uint16_t(base + regLcr), lcr);
        cpuRestoreInterrupts(was);
        // A divisor of 12 reads back as 9600. Zero is caught to avoid dividing by it and is taken
        // as 115200.
        p->baud = divisor ? int32_t(115200 / divisor) : 115200;
        p->dataBits = uint8_t((lcr & 3) + 5);
        p->stopBits = (lcr & 0x04) ? 2 : 1;
        switch ((lcr >> 3) & 7) {
        case 1: p->parity = parityOdd; break;
        case 3: p->parity = parityEven; break;
        case 5: p->parity = parityMark; break;
        case 7: p->parity = paritySpace; break;
        default: p->parity = parityNone; break;
        }
    }
    baud = p->baud;
    parity = p->parity;
    dataBits = p->dataBits;
    stopBits = p->stopBits;
}

void UartSetModem(SerialPort* p, bool dtr, bool rts) {
    // OUT2 is set whatever the arguments are, because dropping it would silence the port's
    // interrupts.
    p->mcrShadow = uint8_t(mcrOut2 | (dtr ? mcrDtr : 0) | (rts ? mcrRts : 0));
    outb(uint16_t(p->baseAddress + regMcr), p->mcrShadow);
}

void UartReadModem(SerialPort* p, bool& dtr, bool& rts) {
    p->mcrShadow = inb(uint16_t(p->baseAddress + regMcr));
    dtr = (p->mcrShadow & mcrDtr) != 0;
    rts = (p->mcrShadow & mcrRts) != 0;
}

bool UartHasInput(SerialPort* p) { return p->inCount != 0; }

void UartGetChar(SerialPort* p, uint8_t& ch) {
    serialLib.serialResult = 0;
    if (p->inCount == 0) {
        // A received FFh looks just like this filler, so callers must check serialResult to tell
        // them apart.
        ch = 0xFF;
        serialLib.serialResult = serialNoInput;
        return;
    }
    ch = *p->inTail;
    if (++p->inTail == p->inEnd) p->inTail = p->inBuffer;
    p->inCount--;
    uint16_t code = 0;
    // One error is reported per call, overrun before parity before framing, and then all three
    // bits are cleared. The byte is still delivered. Status 06h gives 12901, and the parity error
    // is not reported later.
    if (p->lineStatus & 0x02) code = 2901;
    else if (p->lineStatus & 0x04) code = 2902;
    else if (p->lineStatus & 0x08) code = 2903;
    if (code) p->lineStatus &= uint8_t(~lsrErrorBits);
    // Lost bytes are reported only when no line error was, as 12921; otherwise the count waits for
    // a later call.
    if (!code && p->overflowCount > 0) {
        code = 2921;
        p->overflowCount = 0;
    }
    if (code) serialLib.serialResult = uint16_t(code + 10000);
}

void UartPeekChar(SerialPort* p, uint8_t& ch, uint16_t n) {
    serialLib.serialResult = 0;
    if (p->inCount < n) {
        ch = 0xFF;
        serialLib.serialResult = serialNoInput;
        return;
    }
    // Position 0 lies before the first unread byte: outside the buffer too.
    if (n > p->inSize || n == 0) {
        ch = 0xFF;
        serialLib.serialResult = serialBadPosition;
        return;
    }
    // Position 1 is the next unread byte. In a ring of 100 with the tail at index 95, position 10
    // gives 95 + 9 = 104, which wraps to index 4.
    size_t offset = size_t(p->inTail - p->inBuffer) + (n - 1);
    if (offset >= p->inSize) offset -= p->inSize;
    ch = p->inBuffer[offset];
}

void UartFlushInput(SerialPort* p) {
    // A byte arriving between these two assignments would leave the count and the pointers
    // disagreeing. The error bits and overflow count are not cleared, so a later UartGetChar can
    // still report them.
    bool was = cpuDisableInterrupts();
    p->inTail = p->inHead;
    p->inCount = 0;
    cpuRestoreInterrupts(was);
}

bool UartCanSend(SerialPort* p) { return p->outCount < p->outSize; }

void UartWriteByte(SerialPort* p, uint8_t b) {
    // With the transmit interrupt on, the chip will ask for the next byte and UartService will set
    // txIdle again.
    if (p->thrArmed) p->txIdle = false;
    waitLsr(p->baseAddress, lsrThrEmpty);
    outb(uint16_t(p->baseAddress + regData), b);
}

// Needs at least one queued byte, as outCount is not checked here. The transmit interrupt is
// enabled before the write, so that the register emptying again continues the chain.
void UartTransmitNext(SerialPort* p) {
    outb(uint16_t(p->baseAddress + regIer), ierWithTransmit);
    p->thrArmed = true;
    uint8_t b = *p->outTail;
    UartWriteByte(p, b);
    p->outCount--;
    if (++p->outTail == p->outEnd) p->outTail = p->outBuffer;
}

void UartStartTransmit(SerialPort* p) {
    // When a byte is already on its way, its interrupt fetches the next one, so there is nothing
    // to start.
    if (p->txIdle) UartTransmitNext(p);
}

void UartPutChar(SerialPort* p, uint8_t ch) {
    serialLib.serialResult = 0;
    if (p->outCount >= p->outSize) {
        serialLib.serialResult = serialBufferFull;
        return;
    }
    // Keeps UartService from working on the ring between storing the byte and counting it. On an
    // idle port the byte passes through the ring and goes out within this call.
    bool was = cpuDisableInterrupts();
    *p->outHead = ch;
    p->outCount++;
    if (++p->outHead == p->outEnd) p->outHead = p->outBuffer;
    UartStartTransmit(p);
    cpuRestoreInterrupts(was);
}

void UartSendBreak(SerialPort* p) {
    uint16_t base = p->baseAddress;
    uint8_t lcr = inb(uint16_t(base + regLcr));
    bool was = cpuDisableInterrupts();
    waitLsr(base, lsrThrEmpty);
    // The zero byte serves as a timer: the break is switched on once it has moved to the shift
    // register and off when the transmitter is empty.
    outb(uint16_t(base + regData), 0x00);
    waitLsr(base, lsrThrEmpty);
    outb(uint16_t(base + regLcr), uint8_t(lcr | 0x40));
    waitLsr(base, lsrTxEmpty);
    outb(uint16_t(base + regLcr), lcr);
    cpuRestoreInterrupts(was);
}

void UartService(SerialPort* p) {
    uint16_t base = p->baseAddress;
    uint8_t iir = inb(uint16_t(base + regIir));
    // Each round clears the cause it serves; the bound only guards against a
    // device that never stops asking.
    for (int round = 0; !(iir & 0x01) && round < 4096; ++round) {
        switch ((iir >> 1) & 3) {
        case 3:
            p->lineStatus |= inb(uint16_t(base + regLsr));
            break;
        case 2: {
            bool stored = false;
            storeReceived(p, inb(uint16_t(base + regData)), stored);
            // With the FIFO on, one interrupt can stand for several bytes, so the rest are drained
            // here until the chip is empty or the ring is full.
            if (stored && (iir & 0xC0) != 0) {
                uint8_t lsr = inb(uint16_t(base + regLsr));
                p->lineStatus |= lsr;
                while ((lsr & lsrDataReady) && stored) {
                    storeReceived(p, inb(uint16_t(base + regData)), stored);
                    if (!stored) break;
                    lsr = inb(uint16_t(base + regLsr));
                    p->lineStatus |= lsr;
                }
            }
            break;
        }
        case 1:
            p->txIdle = true;
            p->lineStatus |= inb(uint16_t(base + regLsr));
            if (p->outCount > 0) {
                UartTransmitNext(p);
            } else {
                // Nothing is left to send, so the transmit interrupt goes off. txIdle stays true,
                // which lets the next UartPutChar start the chain again.
                outb(uint16_t(base + regIer), ierEnabled);
                p->thrArmed = false;
            }
            break;
        case 0:
            inb(uint16_t(base + regMsr));
            if (p->outCount > 0) UartTransmitNext(p);
            break;
        }
        iir = inb(uint16_t(base + regIir));
    }
    if (p->options & optSecondController) outb(0xA0, 0x20);
    outb(0x20, 0x20);
}

void UartCreate(SerialPort*& handle, uint8_t portIndex, uint16_t inSize, uint16_t outSize) {
    serialLib.serialResult = 0;
    // The handle stays null until the last line, so callers can test it alone. Each failure path
    // below releases what was allocated so far.
    handle = nullptr;
    if (inSize < 10 || inSize > 65521 || outSize < 10 || outSize > 65521) {
        serialLib.serialResult = serialBadBufferSize;
        return;
    }
    void* rec = nullptr;
    if (!AllocChecked(rec, uint16_t(sizeof(SerialPort)))) {
        serialLib.serialResult = serialNoMemory;
        return;
    }
    SerialPort* p = static_cast<SerialPort*>(rec);
    std::memset(p, 0, sizeof *p);
    p->inSize = inSize;
    p->outSize = outSize;
    void* in = nullptr;
    void* out = nullptr;
    bool inOk = AllocChecked(in, inSize);
    // The second allocation is tried only if the first worked; releasePort copes with the null
    // pointers that remain.
    bool outOk = inOk && AllocChecked(out, outSize);
    p->inBuffer = static_cast<uint8_t*>(in);
    p->outBuffer = static_cast<uint8_t*>(out);
    if (!inOk || !outOk) {
        serialLib.serialResult = serialNoMemory;
        releasePort(p);
        return;
    }
    if (portIndex >= 8) {
        // Beyond the address tables: nothing can answer there.
        serialLib.serialResult = serialNoUart;
        releasePort(p);
        return;
    }
    // COM3 and COM4 sit at different addresses on PS/2 machines. A com34Mode outside 0 to 2 leaves
    // the table entries as they are.
    if (portIndex == 2 || portIndex == 3) {
        bool ps2 = false, choose = true;
        switch (serialLib.com34Mode) {
        case 0: ps2 = true; break;
        case 1: ps2 = false; break;
        case 2: ps2 = MachineIsPs2(); break;
        default: choose = false; break;
        }
        if (choose) {
            bool com3 = portIndex == 2;
            if (ps2) {
                serialLib.uartBases[portIndex] = com3 ? 0x3220 : 0x3228;
                serialLib.uartIrqs[portIndex] = 3;
                serialLib.uartVectors[portIndex] = 0x0B;
            } else {
                serialLib.uartBases[portIndex] = com3 ? 0x3E8 : 0x2E8;
                serialLib.uartIrqs[portIndex] = com3 ? 4 : 3;
                serialLib.uartVectors[portIndex] = com3 ? 0x0C : 0x0B;
            }
        }
    }
    p->baseAddress = serialLib.uartBases[portIndex];
    p->vector = serialLib.uartVectors[portIndex];
    p->portIndex = portIndex;
    if (!UartIsPresent(p->baseAddress) || !UartIerWorks(p->baseAddress)) {
        serialLib.serialResult = serialNoUart;
        releasePort(p);
        return;
    }
    // Taken before the driver changes the line, modem or vector settings, since this copy is what
    // UartClose puts back.
    UartSaveState(p->baseAddress, p->savedState);
    // Both searches take the lowest free number, and closing frees both together, which keeps the
    // two numbers equal as interruptEntry needs.
    int slot = 0;
    for (int k = 1; k <= registrySlots && !slot; ++k)
        if (!serialLib.portRegistry[k]) slot = k;
    int intSlot = 0;
    if (slot)
        for (int k = 1; k <= interruptSlots && !intSlot; ++k)
            if (!serialLib.interruptSlotUsed[k]) intSlot = k;
    if (!slot || !intSlot) {
        serialLib.serialResult = serialNoSlot;
        releasePort(p);
        return;
    }
    serialLib.interruptSlotUsed[intSlot] = true;
    p->interruptSlot = uint8_t(intSlot);
    p->registrySlot = uint8_t(slot);
    serialLib.portRegistry[slot] = p;
    p->inCount = p->outCount = p->overflowCount = 0;
    p->inHead = p->inTail = p->inBuffer;
    p->inEnd = p->inBuffer + inSize;
    p->outHead = p->outTail = p->outBuffer;
    p->outEnd = p->outBuffer + outSize;
    p->options = defaultPortOptions;
    p->closeProc = UartClose;
    int32_t baud;
    uint8_t parity, dataBits, stopBits;
    UartReadLine(p, baud, parity, dataBits, stopBits, true);
    p->lcrShadow = 0;
    bool dtr, rts;
    UartReadModem(p, dtr, rts);
    // UartDisable picks its mask bit from irq, so this must be set first. Disabling before
    // enabling starts the port from a quiet chip.
    p->irq = serialLib.uartIrqs[portIndex];
    UartDisable(p, false);
    UartEnable(p, true);
    handle = p;
}

void UartOpen(SerialPort*& handle, uint8_t portIndex, int32_t baud, uint8_t parity, uint8_t dataBits,
              uint8_t stopBits, uint16_t inSize, uint16_t outSize, uint16_t options) {
    UartCreate(handle, portIndex, inSize, outSize);
    if (!handle) return;
    SerialPort* p = handle;
    UartSetLine(p, baud, parity, dataBits, stopBits);
    // The port is already live at this point, so a refused rate has to undo the vector, both slots
    // and the memory.
    if (serialLib.serialResult == serialBadBaud) {
        UartDisable(p, true);
        serialLib.portRegistry[p->registrySlot] = nullptr;
        serialLib.interruptSlotUsed[p->interruptSlot] = false;
        releasePort(p);
        handle = nullptr;
        serialLib.serialResult = serialBadBaud;
        return;
    }
    // The caller's options replace the defaults except for the second-controller flag, which
    // UartEnable derived from the interrupt line.
    p->options = uint16_t((options & ~optSecondController) | (p->options & optSecondController));
    bool raise = (p->options & optRaiseDtrRts) != 0;
    UartSetModem(p, raise, raise);
}

void UartClose(SerialPort*& handle) {
    serialLib.serialResult = 0;
    if (!handle) return;
    SerialPort* p = handle;
    uint16_t base = p->baseAddress;
    // The vector is left alone here because both branches below give it back.
    UartDisable(p, false);
    if (p->options & optRestoreAtClose) {
        UartRestoreState(base, p->savedState);
    } else {
        setInterruptVector(p->vector, p->savedState.vector);
        p->mcrShadow &= uint8_t(~mcrOut2);
        outb(uint16_t(base + regMcr), p->mcrShadow);
    }
    // Comes after the restore, so dropping the modem lines wins over the saved modem register.
    if (p->options & optDropModemAtClose) outb(uint16_t(base + regMcr), 0);
    readPendingConditions(base, nullptr);
    uint8_t slot = p->registrySlot, intSlot = p->interruptSlot;
    void* in = p->inBuffer;
    void* out = p->outBuffer;
    FreeChecked(in, p->inSize);
    FreeChecked(out, p->outSize);
    // When ClosePortsAtExit calls, handle is this very slot and turns null here, so the rest works
    // from p.
    if (slot >= 1 && slot <= registrySlots && serialLib.portRegistry[slot] == p) serialLib.portRegistry[slot] = nullptr;
    if (intSlot >= 1 && intSlot <= interruptSlots) serialLib.interruptSlotUsed[intSlot] = false;
    void* rec = p;
    FreeChecked(rec, uint16_t(sizeof(SerialPort)));
    handle = nullptr;
}
