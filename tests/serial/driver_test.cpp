// The UART driver and the port front against the 16550A model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/pcrun.h"
#include "platform/pc/cpu.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/pc/uart16550.h"
#include "serial/portops.h"
#include "serial/uart.h"

namespace {

// Register offsets from the base address. IIR and FCR share offset 2: reading gives the interrupt
// cause, writing sets the FIFOs. Offsets 0 and 1 become the divisor latch while bit 7 of LCR is
// set.
enum { RBR = 0, IER = 1, IIR = 2, FCR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7 };
constexpr uint16_t COM2 = 0x2F8;

int foundVectorCalls = 0;
// Stands for a handler that was installed before the port was opened. Tests compare its address
// after a close, and the counter shows whether it ran meanwhile.
void foundVector() { foundVectorCalls++; }

// Fixture with one UART at COM2 on IRQ 3 and a scripted line behind it. The line belongs to the
// UART model; the pointers here only look at it. Each test gets a new fixture, so port starts out
// null, but serialLib, portFront and picState are global and shared with the driver.
struct Serial : ::testing::Test {
    ScriptedLine* line = nullptr;
    Uart16550* uart = nullptr;
    SerialPort* port = nullptr;

    void SetUp() override {
        clockInit();
        useFakeClock(true);
        biosDataInit();
        portsInit();
        uartModelsInit();
        serialLibraryInit();
        line = attach(COM2, 3);
        uart = uartAt(COM2);
        foundVectorCalls = 0;
    }
    void TearDown() override {
        // Closes whatever the test left open, so the check below finds leaked blocks in every
        // test. It comes before the models are set up anew, while the UART that the close writes
        // to is still there.
        ClosePortsAtExit();
        EXPECT_EQ(serialLib.blocksHeld, 0);
        uartModelsInit();
        useFakeClock(false);
    }
    ScriptedLine* attach(uint16_t base, uint8_t irq) {
        // The model takes ownership with the move, so the raw pointer has to be fetched first. A
        // refused attach gives null.
        auto l = std::make_unique<ScriptedLine>();
        ScriptedLine* raw = l.get();
        if (!uartAttach(base, irq, std::move(l))) return nullptr;
        return raw;
    }
    void openCom2(uint16_t inSize = 100, uint16_t outSize = 100, uint16_t options = defaultPortOptions) {
        // Port indexes count from 0 here, so 1 is COM2. A failed ASSERT in this helper leaves only
        // the helper, and the test goes on with a null port.
        UartOpen(port, 1, 9600, parityNone, 8, 1, inSize, outSize, options);
        ASSERT_NE(port, nullptr) << serialLib.serialResult;
    }
    // Lets n character times pass with the PC running.
    void chars(int n) {
        // The character time is read once, so the line setting must stay the same during the call.
        // Servicing after each character lets interrupts be delivered as they come due, and the
        // extra microsecond at the end takes the clock just past the last boundary.
        uint64_t t = uartCharMicros(*uart);
        for (int i = 0; i < n; ++i) {
            advanceClock(t);
            portsService();
        }
        advanceClock(1);
        portsService();
    }
    // The rate is 115200 divided by this value, so 12 means 9600 baud.
    uint16_t divisor() const { return uint16_t(uart->dll | (uart->dlm << 8)); }
    int registered() const {
        int n = 0;
        // Slots count from 1; index 0 is not used as a slot.
        for (int k = 1; k <= registrySlots; ++k) n += serialLib.portRegistry[k] != nullptr;
        return n;
    }
    int slotsUsed() const {
        int n = 0;
        for (int k = 1; k <= interruptSlots; ++k) n += serialLib.interruptSlotUsed[k];
        return n;
    }
};

TEST_F(Serial, ComOpenWithTheShippedSettings) {
    // ComOpen counts ports from 1, unlike UartOpen, so 2 is COM2 here.
    ComOpen(2, 9600, 'N', 8, 1);
    SerialPort* p = portFront.commHandle;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(serialLib.serialResult, 0);
    EXPECT_EQ(p->baseAddress, 0x2F8);
    EXPECT_EQ(p->irq, 3);
    // IRQ 0 to 7 use vectors 08h to 0Fh, so IRQ 3 has vector 0Bh.
    EXPECT_EQ(p->vector, 0x0B);
    EXPECT_EQ(divisor(), 12);
    EXPECT_EQ(uart->lcr, 0x03);
    EXPECT_EQ(uart->mcr, 0x0B);  // DTR, RTS, OUT2
    // Received data, line status and modem status are enabled. The transmitter-empty bit, 02h,
    // stays off until there is something to send, as it would otherwise interrupt at once.
    EXPECT_EQ(uart->ier, 0x0D);
    EXPECT_TRUE(line->dtr);
    EXPECT_TRUE(line->rts);
    pcService();  // the program goes on: the line gets the frame
    ASSERT_FALSE(line->frames.empty());
    EXPECT_EQ(line->frames.back().baud, 9600u);
    EXPECT_EQ(line->frames.back().parity, 'N');
    EXPECT_EQ(getInterruptVector(0x0B), serialLib.interruptEntries[1]);
    // A clear mask bit lets the IRQ through; bit 3 belongs to IRQ 3.
    EXPECT_EQ(picState.chip[0].imr & 0x08, 0);
    EXPECT_EQ(p->registrySlot, 1);
    EXPECT_EQ(p->interruptSlot, 1);
    EXPECT_EQ(p->options, defaultPortOptions);
    EXPECT_TRUE(p->txIdle);
}

TEST_F(Serial, ParityLetters) {
    struct Case {
        uint8_t letter;
        uint8_t lcr;
        // Capital N gives no parity and capital O odd, while the other letters tried give even,
        // including a small n. In LCR, 08h switches parity on and 10h makes it even.
        uint8_t parity;
    } cases[] = {{'N', 0x03, parityNone}, {'O', 0x0B, parityOdd}, {'E', 0x1B, parityEven},
                 {'X', 0x1B, parityEven}, {'n', 0x1B, parityEven}};
    for (const auto& c : cases) {
        ComOpen(2, 9600, c.letter, 8, 1);
        ASSERT_NE(portFront.commHandle, nullptr);
        EXPECT_EQ(uart->lcr, c.lcr) << c.letter;
        EXPECT_EQ(portFront.commHandle->parity, c.parity) << c.letter;
        ComClose(portFront.commHandle);
    }
}

TEST_F(Serial, TheLineGetsOnlyTheFinishedFrame) {
    pcService();
    // Drops what has been reported so far, so the count below covers only the open that follows.
    // Programming a rate and a frame takes several register writes, and the line must not see the
    // states in between.
    line->frames.clear();
    ComOpen(2, 2400, 'E', 7, 1);
    ASSERT_NE(portFront.commHandle, nullptr);
    pcService();
    ASSERT_EQ(line->frames.size(), 1u);
    EXPECT_EQ(line->frames[0].baud, 2400u);
    EXPECT_EQ(line->frames[0].dataBits, 7);
    EXPECT_EQ(line->frames[0].parity, 'E');
    UartSetLine(portFront.commHandle, 0, parityEven, 7, 1);  // the same again
    pcService();
    EXPECT_EQ(line->frames.size(), 1u);
}

TEST_F(Serial, ComOpenOutsideOneToFourOpensNothing) {
    // The number is checked in front of the driver: 0, 5 and -1 leave no handle and no registry
    // entry.
    for (int n : {0, 5, -1}) {
        ComOpen(int16_t(n), 9600, 'N', 8, 1);
        EXPECT_EQ(serialLib.serialResult, serialNoUart);
        EXPECT_EQ(portFront.commHandle, nullptr);
        EXPECT_EQ(registered(), 0);
    }
}

TEST_F(Serial, BufferSizeLimits) {
    struct Case {
        uint16_t in, out;
        // Both rings must hold 10 to 65521 bytes, limits included. Each case sits on a limit or
        // one step beyond it, for the input and the output ring separately.
        uint16_t result;
    } cases[] = {{9, 100, serialBadBufferSize},    {100, 9, serialBadBufferSize},  {10, 10, 0},
                 {65521, 65521, 0},                {65522, 100, serialBadBufferSize}, {100, 65522, serialBadBufferSize},
                 {0, 100, serialBadBufferSize}};
    for (const auto& c : cases) {
        UartOpen(port, 1, 9600, parityNone, 8, 1, c.in, c.out, defaultPortOptions);
        EXPECT_EQ(serialLib.serialResult, c.result) << c.in << " " << c.out;
        EXPECT_EQ(port != nullptr, c.result == 0);
        if (port) {
            EXPECT_EQ(port->inSize, c.in);
            // The end pointer lies one past the last byte, so the distance is the exact size asked
            // for.
            EXPECT_EQ(port->inEnd - port->inBuffer, c.in);
            UartClose(port);
        }
        EXPECT_EQ(serialLib.blocksHeld, 0);
    }
}

TEST_F(Serial, BaudLimitsAndDivisors) {
    struct Case {
        int32_t baud;
        uint16_t result;
        // Rates from 110 to 115200 are accepted. The division rounds down: 115200 / 110 = 1047.27
        // gives 1047.
        uint16_t divisor;
    } cases[] = {{109, serialBadBaud, 0}, {115201, serialBadBaud, 0}, {0, 0, 12},  // 0 keeps the rate found
                
                 {110, 0, 1047},          {115200, 0, 1},             {19200, 0, 6},
                 {-9600, serialBadBaud, 0}};
    for (const auto& c : cases) {
        // Kept so the failing cases can show that the vector is the same as before the open.
        InterruptHandler before = getInterruptVector(0x0B);
        UartOpen(port, 1, c.baud, parityNone, 8, 1, 100, 100, defaultPortOptions);
        EXPECT_EQ(serialLib.serialResult, c.result) << c.baud;
        if (c.result) {
            // The whole open is undone.
            EXPECT_EQ(port, nullptr);
            EXPECT_EQ(registered(), 0);
            EXPECT_EQ(slotsUsed(), 0);
            EXPECT_EQ(serialLib.blocksHeld, 0);
            EXPECT_EQ(getInterruptVector(0x0B), before);
            // The IRQ is masked again and OUT2 is off. On a PC, OUT2 connects the UART's interrupt
            // output to the bus, so both have to be undone.
            EXPECT_EQ(picState.chip[0].imr & 0x08, 0x08);
            EXPECT_EQ(uart->mcr & 0x08, 0);
        } else {
            ASSERT_NE(port, nullptr);
            EXPECT_EQ(divisor(), c.divisor);
            EXPECT_EQ(port->baud, c.baud ? c.baud : 9600);
            UartClose(port);
        }
    }
}

TEST_F(Serial, SetLineWithBaudZeroChangesOnlyTheFrame) {
    openCom2();
    UartSetLine(port, 0, parityOdd, 7, 2);
    EXPECT_EQ(serialLib.serialResult, 0);
    EXPECT_EQ(divisor(), 12);
    // 7 data bits are 02h, 2 stop bits 04h and odd parity 08h, together 0Eh.
    EXPECT_EQ(uart->lcr, 0x0E);
    EXPECT_EQ(port->baud, 9600);
    // The rate is checked before any register is written, so the 8N1 in the same call has no
    // effect either.
    UartSetLine(port, 200000, parityNone, 8, 1);
    EXPECT_EQ(serialLib.serialResult, serialBadBaud);
    EXPECT_EQ(uart->lcr, 0x0E);  // nothing at all changed
    int32_t baud;
    uint8_t parity, dataBits, stopBits;
    UartReadLine(port, baud, parity, dataBits, stopBits, true);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(parity, parityOdd);
    EXPECT_EQ(dataBits, 7);
    EXPECT_EQ(stopBits, 2);
}

TEST_F(Serial, ReadLineDecodesEveryParity) {
    openCom2();
    struct Case {
        uint8_t lcr;
        // Bit 3 switches parity on, bit 4 selects even and bit 5 makes the parity bit fixed. 13h
        // has bit 4 without bit 3, so it counts as no parity.
        uint8_t parity;
    } cases[] = {{0x03, parityNone}, {0x0B, parityOdd}, {0x1B, parityEven}, {0x2B, parityMark},
                 {0x3B, paritySpace}, {0x13, parityNone}};
    for (const auto& c : cases) {
        // Written straight to the chip, behind the driver's back. The read has to decode the
        // register and also bring the port's own parity field up to date.
        outb(COM2 + LCR, c.lcr);
        int32_t baud;
        uint8_t parity, dataBits, stopBits;
        UartReadLine(port, baud, parity, dataBits, stopBits, true);
        EXPECT_EQ(parity, c.parity) << int(c.lcr);
        EXPECT_EQ(port->parity, c.parity);
    }
}

// Five UARTs are present, so the fifth open fails for want of a slot and not of a chip.
TEST_F(Serial, FifthOpenFailsWithNoSlot) {
    ASSERT_NE(attach(0x3F8, 4), nullptr);
    ASSERT_NE(attach(0x3E8, 4), nullptr);
    ASSERT_NE(attach(0x2E8, 3), nullptr);
    ASSERT_NE(attach(0x4220, 3), nullptr);
    SerialPort* ports[4] = {};
    for (int i = 0; i < 4; ++i) {
        UartOpen(ports[i], uint8_t(i), 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
        ASSERT_NE(ports[i], nullptr) << i << " " << serialLib.serialResult;
        // Port indexes start at 0 and slots at 1; on an empty registry they are handed out in
        // order.
        EXPECT_EQ(ports[i]->registrySlot, i + 1);
        EXPECT_EQ(ports[i]->interruptSlot, i + 1);
    }
    int32_t held = serialLib.blocksHeld;
    SerialPort* fifth = nullptr;
    UartOpen(fifth, 4, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    EXPECT_EQ(serialLib.serialResult, serialNoSlot);
    EXPECT_EQ(fifth, nullptr);
    // The failed open must not keep any block; the count is the same as with the four open ports.
    EXPECT_EQ(serialLib.blocksHeld, held);
    // A freed slot is taken again, lowest first.
    UartClose(ports[1]);
    UartOpen(fifth, 4, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(fifth->registrySlot, 2);
    EXPECT_EQ(fifth->interruptSlot, 2);
}

TEST_F(Serial, AbsentUartLeavesTheRegistryUntouched) {
    openCom2();
    SerialPort* com1 = nullptr;
    UartOpen(com1, 0, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    EXPECT_EQ(serialLib.serialResult, serialNoUart);
    EXPECT_EQ(com1, nullptr);
    EXPECT_EQ(registered(), 1);
    EXPECT_EQ(slotsUsed(), 1);
    // An open port holds three blocks, and these are the ones of COM2. The failed open added none.
    EXPECT_EQ(serialLib.blocksHeld, 3);
    EXPECT_EQ(UartClassify(0x3F8, true), uartNone);
    EXPECT_FALSE(UartIsPresent(0x3F8));
}

TEST_F(Serial, PortIndexBeyondTheTablesFindsNoUart) {
    // An index past the tables is answered like an absent UART, before anything is allocated or
    // registered.
    UartOpen(port, 8, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    EXPECT_EQ(serialLib.serialResult, serialNoUart);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(serialLib.blocksHeld, 0);
    EXPECT_EQ(registered(), 0);
}

TEST_F(Serial, AllocationFailuresReleaseWhatWasTaken) {
    for (uint32_t n = 1; n <= 3; ++n) {
        uartDriverInit();
        installUartLayer();
        // Names the allocation that is to fail, counted from 1. With 3 the first two succeed and
        // must be given back, which the block count of 0 shows.
        serialLib.failAllocation = n;
        UartOpen(port, 1, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
        EXPECT_EQ(serialLib.serialResult, serialNoMemory) << n;
        EXPECT_EQ(port, nullptr);
        EXPECT_EQ(serialLib.blocksHeld, 0);
        EXPECT_EQ(registered(), 0);
    }
}

TEST_F(Serial, ClassifiesTheModelAs16550A) {
    EXPECT_EQ(UartClassify(COM2, true), uart16550A);
    EXPECT_STREQ(uartClassName(uart16550A), "16550A");
    EXPECT_STREQ(uartClassName(uartNone), "No UART");
    // Telling a 16550A from older chips means switching the FIFOs on for a moment, so the probe
    // has to put back the state it found.
    EXPECT_FALSE(uart->fifoEnabled);  // found off, left off
    outb(COM2 + FCR, 0x01);
    EXPECT_EQ(UartClassify(COM2, true), uart16550A);
    EXPECT_TRUE(uart->fifoEnabled);  // found on: left on at trigger 14
    EXPECT_EQ(uart->trigger, 14);
}

TEST_F(Serial, SetFifoLevels) {
    struct Case {
        uint8_t level;
        uint8_t trigger;
    } cases[] = {{0, 1}, {3, 1}, {4, 4}, {7, 4}, {8, 8}, {13, 8}, {14, 14}, {200, 14}};
    for (const auto& c : cases) {
        UartSetFifo(COM2, true, c.level);
        EXPECT_TRUE(uart->fifoEnabled);
        EXPECT_EQ(uart->trigger, c.trigger) << int(c.level);
    }
    UartSetFifo(COM2, false, 14);
    EXPECT_FALSE(uart->fifoEnabled);
}

TEST_F(Serial, EmptyInputGivesFFAnd2922) {
    openCom2();
    EXPECT_FALSE(UartHasInput(port));
    uint8_t ch = 0;
    UartGetChar(port, ch);
    // FFh can also be a real data byte, so a caller must go by serialResult and not by the
    // character.
    EXPECT_EQ(ch, 0xFF);
    EXPECT_EQ(serialLib.serialResult, serialNoInput);
    UartPeekChar(port, ch, 1);
    EXPECT_EQ(ch, 0xFF);
    EXPECT_EQ(serialLib.serialResult, serialNoInput);
}

TEST_F(Serial, ReceivesThroughTheInterruptService) {
    openCom2();
    line->feedText("HC11");
    chars(4);
    ASSERT_TRUE(ComHasInput(port));
    uint8_t ch;
    // Positions count from 1, so 3 is the first '1' of HC11. Peeking removes nothing, and the
    // count stays at 4.
    UartPeekChar(port, ch, 3);
    EXPECT_EQ(ch, '1');
    EXPECT_EQ(port->inCount, 4);
    std::string got;
    while (ComHasInput(port)) {
        ComGetChar(port, ch);
        EXPECT_EQ(serialLib.serialResult, 0);
        got += char(ch);
    }
    EXPECT_EQ(got, "HC11");
}

TEST_F(Serial, PeekPositions) {
    openCom2(10, 10);
    line->feedText("abcdefgh");
    chars(8);
    uint8_t ch;
    // Eight bytes went in and six come out, which leaves g and h. The next six fill the last two
    // places of the ring and go on at its start, so the peeks below must wrap.
    for (int i = 0; i < 6; ++i) UartGetChar(port, ch);
    line->feedText("ijklmn");  // wraps round the ten-byte ring
    chars(6);
    ASSERT_EQ(port->inCount, 8);
    std::string seen;
    for (uint16_t n = 1; n <= 8; ++n) {
        UartPeekChar(port, ch, n);
        EXPECT_EQ(serialLib.serialResult, 0);
        seen += char(ch);
    }
    EXPECT_EQ(seen, "ghijklmn");
    // Only eight bytes are waiting, so position 9 is simply no input yet. Position 0 does not
    // exist and has its own code.
    UartPeekChar(port, ch, 9);
    EXPECT_EQ(serialLib.serialResult, serialNoInput);
    UartPeekChar(port, ch, 0);
    EXPECT_EQ(serialLib.serialResult, serialBadPosition);
    EXPECT_EQ(ch, 0xFF);
    EXPECT_EQ(port->inCount, 8);
}

TEST_F(Serial, FlushInputEmptiesTheRing) {
    openCom2();
    line->feedText("xyz");
    chars(3);
    ComFlushInput(port);
    EXPECT_FALSE(UartHasInput(port));
    // An emptied ring has its tail at its head. The byte received afterwards shows that the two
    // still move together.
    EXPECT_EQ(port->inTail, port->inHead);
    line->feedText("q");
    chars(1);
    uint8_t ch;
    UartGetChar(port, ch);
    EXPECT_EQ(ch, 'q');
}

TEST_F(Serial, TransmitsInOrderAndGoesIdle) {
    openCom2();
    const char* text = "S1130000";
    for (const char* c = text; *c; ++c) {
        ComPutChar(port, uint8_t(*c));
        EXPECT_EQ(serialLib.serialResult, 0);
    }
    // Eight characters need eight character times; the rest lets the last interrupt find the ring
    // empty and switch itself off.
    chars(12);
    EXPECT_EQ(std::string(line->sent.begin(), line->sent.end()), text);
    EXPECT_EQ(port->outCount, 0);
    EXPECT_TRUE(port->txIdle);
    EXPECT_FALSE(port->thrArmed);
    EXPECT_EQ(uart->ier, 0x0D);  // transmitter-empty interrupt off again
}

TEST_F(Serial, FullOutputBuffer) {
    openCom2(100, 10);
    // The first byte goes to the UART at once, the second waits in its
    // holding register, then ten fill the ring.
    int accepted = 0;
    // No time passes in this loop, so nothing leaves the UART and exactly 1 + 1 + 10 = 12 bytes
    // fit. A refused byte is dropped, so a caller has to send it again.
    for (int i = 0; i < 20; ++i) {
        ComPutChar(port, uint8_t('a' + i));
        if (serialLib.serialResult == 0) accepted++;
        else EXPECT_EQ(serialLib.serialResult, serialBufferFull);
    }
    EXPECT_EQ(accepted, 12);
    EXPECT_FALSE(ComCanSend(port));
    ComPutChar(port, 'Z');
    EXPECT_EQ(serialLib.serialResult, serialBufferFull);
    // After one character time the waiting byte moves up and the ring passes on its next one,
    // which frees one place.
    chars(1);
    EXPECT_TRUE(ComCanSend(port));
    chars(20);
    EXPECT_EQ(std::string(line->sent.begin(), line->sent.end()), "abcdefghijkl");
}

TEST_F(Serial, BytesLostToAFullInputBufferAreReportedOnce) {
    openCom2(10, 10);
    line->feedText("0123456789ABCDE");
    chars(15);
    // When the ring is full the new bytes are lost and the old ones stay: 0 to 9 are kept, A to E
    // only counted.
    EXPECT_EQ(port->inCount, 10);
    EXPECT_EQ(port->overflowCount, 5);
    uint8_t ch;
    UartGetChar(port, ch);
    EXPECT_EQ(ch, '0');  // the oldest byte
    // The loss is reported along with a valid byte, and reading it clears the count. A caller that
    // throws away the byte on this code loses one more.
    EXPECT_EQ(serialLib.serialResult, serialBufferFull);
    EXPECT_EQ(port->overflowCount, 0);
    std::string rest;
    while (UartHasInput(port)) {
        UartGetChar(port, ch);
        EXPECT_EQ(serialLib.serialResult, 0);
        rest += char(ch);
    }
    EXPECT_EQ(rest, "123456789");
}

TEST_F(Serial, OverrunParityAndFramingReportOnlyOverrun) {
    outb(COM2 + FCR, 0x01);  // FIFOs found on
    openCom2();
    // With interrupts off nothing empties the FIFO while 18 characters arrive. It holds 16, so the
    // last two are lost and the overrun is certain.
    bool was = cpuDisableInterrupts();
    line->feedError('p', rxParityError);
    line->feedError('f', rxFramingError);
    line->feedText("0123456789abcdef");  // two more than the FIFO holds
    advanceClock(18 * uartCharMicros(*uart) + 1);
    portsCatchUp();
    cpuRestoreInterrupts(was);
    // Overrun is 02h, parity 04h and framing 08h. The port collects these bits for the whole batch
    // and not per byte.
    EXPECT_EQ(port->lineStatus & 0x0E, 0x0E);
    uint8_t ch;
    UartGetChar(port, ch);
    EXPECT_EQ(ch, 'p');
    // One code is returned for all the collected bits, overrun first, and the read clears them
    // all. The next byte therefore reports 0, although it was the one with the framing error.
    EXPECT_EQ(serialLib.serialResult, serialOverrun);
    EXPECT_EQ(port->lineStatus & 0x0E, 0);
    UartGetChar(port, ch);
    EXPECT_EQ(ch, 'f');
    EXPECT_EQ(serialLib.serialResult, 0);
    EXPECT_EQ(port->inCount, 14);
}

TEST_F(Serial, SingleLineErrorsEachReportTheirCode) {
    struct Case {
        uint8_t errors;
        uint16_t result;
    } cases[] = {{rxParityError, serialParityError}, {rxFramingError, serialFramingError},
                 {rxBreak | rxFramingError, serialFramingError}};
    openCom2();
    for (const auto& c : cases) {
        line->feedError('e', c.errors);
        chars(1);
        uint8_t ch;
        UartGetChar(port, ch);
        EXPECT_EQ(serialLib.serialResult, c.result);
        EXPECT_EQ(ch, (c.errors & rxBreak) ? 'e' : 'e');  // the byte is delivered in every case
    }
}

TEST_F(Serial, FifoDrainedInOneInterrupt) {
    outb(COM2 + FCR, 0x01);
    openCom2();
    ASSERT_TRUE(uart->fifoEnabled);
    ASSERT_EQ(uart->trigger, 14);
    uint32_t before = cpuState.delivered;
    line->feedText("ABCDEFGHIJKLMN");
    chars(14);
    // The FIFO interrupts at its trigger level of 14, and the handler reads until it is empty, so
    // 14 bytes cost one interrupt.
    EXPECT_EQ(cpuState.delivered - before, 1u);
    EXPECT_EQ(port->inCount, 14);
    EXPECT_EQ(uart->rxCount, 0);
}

TEST_F(Serial, ServesEveryPendingCauseInOneEntry) {
    openCom2();
    // Lets a sent byte, a received byte and a modem change all become pending before the handler
    // can run.
    bool was = cpuDisableInterrupts();
    ComPutChar(port, 'T');
    line->feedText("R");
    line->inputs = msrCts;  // DSR and DCD drop
    advanceClock(2 * uartCharMicros(*uart));
    portsCatchUp();
    uint32_t before = cpuState.delivered;
    cpuRestoreInterrupts(was);
    // The interrupt controller on a PC reacts to a rising edge. If the handler left with a cause
    // still pending, the request would stay high and no new interrupt would come, so it has to go
    // on until IIR reports none.
    EXPECT_EQ(cpuState.delivered - before, 1u);
    EXPECT_EQ(port->inCount, 1);      // received data
    EXPECT_TRUE(port->txIdle);        // transmitter empty
    EXPECT_FALSE(port->thrArmed);
    EXPECT_EQ(uart->msrDelta, 0);     // modem status read
    EXPECT_EQ(inb(COM2 + IIR) & 0x01, 0x01);
    // A zero in-service register shows that the end of interrupt was sent; without it the
    // controller would hold back this IRQ and the lower ones.
    EXPECT_EQ(picState.chip[0].isr, 0);
    EXPECT_EQ(std::string(line->sent.begin(), line->sent.end()), "T");
}

TEST_F(Serial, FifoTimeoutServesAShortMessage) {
    outb(COM2 + FCR, 0x01);
    openCom2();
    line->feedText("ok");
    chars(2);
    EXPECT_EQ(port->inCount, 0);  // below the trigger
    // Two bytes do not reach the trigger of 14. The chip raises its timeout interrupt after about
    // four character times without traffic.
    chars(4);
    EXPECT_EQ(port->inCount, 2);
}

TEST_F(Serial, CloseGivesTheUartBackAsFound) {
    // A UART found at 2400 7E1 with its FIFOs on, DTR up, some IER bits and a vector.
    outb(COM2 + LCR, 0x80);
    // Offsets 0 and 1 reach the divisor only while LCR bit 7 is set, so that bit is set first and
    // cleared with the frame written below. 115200 / 48 = 2400.
    outb(COM2 + 0, 48);
    outb(COM2 + 1, 0);
    outb(COM2 + LCR, 0x1A);
    outb(COM2 + FCR, 0x01);
    outb(COM2 + MCR, 0x01);
    outb(COM2 + IER, 0x08);
    setInterruptVector(0x0B, foundVector);
    openCom2();
    EXPECT_EQ(divisor(), 12);
    EXPECT_EQ(uart->lcr, 0x03);
    line->feedText("x");
    chars(6);
    // The driver's entry replaces the found handler and does not pass interrupts on to it.
    EXPECT_EQ(foundVectorCalls, 0);
    UartClose(port);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(serialLib.serialResult, 0);
    EXPECT_EQ(uart->ier, 0x08);
    EXPECT_EQ(uart->lcr, 0x1A);
    EXPECT_EQ(divisor(), 48);
    EXPECT_TRUE(uart->fifoEnabled);
    EXPECT_EQ(uart->trigger, 8);  // FIFOs back on, at the restore level
    EXPECT_EQ(uart->mcr, 0x00);  // DTR, RTS and OUT2 dropped after the restore
    EXPECT_FALSE(line->dtr);
    EXPECT_FALSE(line->rts);
    EXPECT_EQ(getInterruptVector(0x0B), foundVector);
    EXPECT_EQ(picState.chip[0].imr & 0x08, 0x08);
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(slotsUsed(), 0);
}

TEST_F(Serial, CloseOptionsDecideWhatIsRestored) {
    struct Case {
        uint16_t options;
        uint8_t mcrAfter;
        uint8_t lcrAfter;
    } cases[] = {
        {0x0010, 0x01, 0x1A},  // restore only: MCR as found
        {0x0020, 0x00, 0x03},  // drop only: the frame stays as programmed
        {0x0000, 0x03, 0x03},  // neither: only OUT2 goes off
    };
    for (const auto& c : cases) {
        // Written again in each round, because the round before may have left other values in the
        // UART.
        outb(COM2 + LCR, 0x1A);
        outb(COM2 + MCR, 0x01);
        setInterruptVector(0x0B, foundVector);
        UartOpen(port, 1, 9600, parityNone, 8, 1, 100, 100, uint16_t(c.options | optRaiseDtrRts));
        ASSERT_NE(port, nullptr);
        UartClose(port);
        EXPECT_EQ(uart->mcr, c.mcrAfter) << c.options;
        EXPECT_EQ(uart->lcr, c.lcrAfter) << c.options;
        // The vector goes back in all three cases, whatever the options say, as the driver's entry
        // must not stay installed for a closed port.
        EXPECT_EQ(getInterruptVector(0x0B), foundVector) << c.options;
        EXPECT_FALSE(uart->fifoEnabled) << c.options;  // found off, left off
    }
}

TEST_F(Serial, OptionsWithoutBit6LeaveDtrAndRtsDown) {
    // 30h is restore and drop without 40h, the bit that raises DTR and RTS. Only OUT2 is then on
    // in MCR, as interrupts need it.
    UartOpen(port, 1, 9600, parityNone, 8, 1, 100, 100, 0x0030);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(uart->mcr, 0x08);
    EXPECT_FALSE(line->dtr);
    bool dtr = true, rts = true;
    UartReadModem(port, dtr, rts);
    EXPECT_FALSE(dtr);
    EXPECT_FALSE(rts);
    UartSetModem(port, true, false);
    // DTR is 01h, and OUT2 stays on at 08h. Setting the modem lines must not switch it off, or the
    // port would get no more interrupts.
    EXPECT_EQ(uart->mcr, 0x09);
    EXPECT_TRUE(line->dtr);
    EXPECT_FALSE(line->rts);
}

TEST_F(Serial, CloseWithAnEmptyHandleDoesNothing) {
    // A value that is no success, so the 0 below must have been written by the close.
    serialLib.serialResult = 1234;
    SerialPort* none = nullptr;
    UartClose(none);
    EXPECT_EQ(serialLib.serialResult, 0);
}

TEST_F(Serial, LoopbackThroughMcrBit4) {
    openCom2();
    // Bit 4 feeds the transmitter back into the receiver and cuts off the line. It is added to the
    // driver's copy of MCR, so the bits already set are kept.
    outb(COM2 + MCR, uint8_t(port->mcrShadow | 0x10));
    const char* text = "loop";
    for (const char* c = text; *c; ++c) UartPutChar(port, uint8_t(*c));
    chars(6);
    EXPECT_TRUE(line->sent.empty());
    std::string got;
    uint8_t ch;
    while (UartHasInput(port)) {
        UartGetChar(port, ch);
        got += char(ch);
    }
    EXPECT_EQ(got, text);
}

TEST_F(Serial, SendBreak) {
    openCom2();
    UartSendBreak(port);
    EXPECT_EQ(line->breakCount, 1);
    EXPECT_FALSE(line->breakOn);
    // The break bit, 40h, is off again and the frame is unchanged. The model records the break as
    // a zero byte sent.
    EXPECT_EQ(uart->lcr, 0x03);
    ASSERT_FALSE(line->sent.empty());
    EXPECT_EQ(line->sent.back(), 0x00);
}

TEST_F(Serial, Com3FollowsTheMachine) {
    struct Case {
        uint8_t model, cfgModel, cfgSub;
        bool cfg;
        bool ps2;
    } cases[] = {
        {0xFC, 0xFC, 0x01, true, false},  // AT
        {0xFF, 0xF8, 0x00, true, false},  // PC: the model byte says enough
        {0xF8, 0xF8, 0x00, true, true},   // PS/2 model 80
        {0xFC, 0xFC, 0x04, true, true},   // PS/2 model 50
        {0xFC, 0xFC, 0x02, true, false},  // XT-286
        {0xFC, 0xF8, 0x81, true, false},  // submodel bit 7
        {0xFC, 0xF8, 0x00, false, false}, // no configuration service
    };
    for (const auto& c : cases) {
        setBiosModelByte(c.model);
        setBiosSystemConfiguration(c.cfg, c.cfgModel, c.cfgSub);
        // The model byte alone does not settle it: FCh is shared by the AT and the PS/2 model 50,
        // and only the submodel tells them apart. Without the configuration service the answer is
        // no.
        EXPECT_EQ(MachineIsPs2(), c.ps2) << int(c.model) << " " << int(c.cfgModel) << " " << int(c.cfgSub);
    }
    ScriptedLine* ps2Line = attach(0x3220, 3);
    ASSERT_NE(ps2Line, nullptr);
    setBiosModelByte(0xF8);
    setBiosSystemConfiguration(true, 0xF8, 0x00);
    UartOpen(port, 2, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    // COM3 lies at 3220h on IRQ 3 on a PS/2 and at 3E8h on IRQ 4 on an AT. The open decides this
    // and writes it into the tables.
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->baseAddress, 0x3220);
    EXPECT_EQ(serialLib.uartBases[2], 0x3220);
    EXPECT_EQ(serialLib.uartIrqs[2], 3);
    EXPECT_EQ(serialLib.uartVectors[2], 0x0B);
    UartClose(port);
    EXPECT_EQ(serialLib.uartBases[2], 0x3220);  // the table keeps the choice
    // The machine changes while the table still has the PS/2 address. The next open has to decide
    // anew, and the table ends up with 3E8h although that open fails.
    setBiosModelByte(0xFC);
    setBiosSystemConfiguration(true, 0xFC, 0x01);
    UartOpen(port, 2, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    EXPECT_EQ(serialLib.serialResult, serialNoUart);  // nothing at 3E8h here
    EXPECT_EQ(serialLib.uartBases[2], 0x3E8);
    EXPECT_EQ(serialLib.uartIrqs[2], 4);
}

TEST_F(Serial, Com34ModeOtherValuesKeepTheTable) {
    // With 7 the open leaves the table entry alone, so the address set by hand on the next line
    // counts.
    serialLib.com34Mode = 7;
    UartSetAddress(3, 0x2F8, 3, 0x0B);  // point COM4 at the UART we have
    UartOpen(port, 3, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->baseAddress, 0x2F8);
    serialLib.com34Mode = 0;
    UartClose(port);
    SerialPort* p2 = nullptr;
    UartOpen(p2, 3, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    // With mode 0 the open itself puts 3228h in the table over the address set by hand. No UART is
    // attached there, so no port is returned.
    EXPECT_EQ(serialLib.uartBases[3], 0x3228);
    EXPECT_EQ(p2, nullptr);
}

TEST_F(Serial, SetAddressReplacesOnlyNonZeroArguments) {
    // A zero argument means keep the entry, so this call changes only the IRQ.
    UartSetAddress(4, 0, 5, 0);
    EXPECT_EQ(serialLib.uartBases[4], 0x4220);
    EXPECT_EQ(serialLib.uartIrqs[4], 5);
    EXPECT_EQ(serialLib.uartVectors[4], 0x0B);
    UartSetAddress(4, 0x4300, 0, 0x0D);
    EXPECT_EQ(serialLib.uartBases[4], 0x4300);
    EXPECT_EQ(serialLib.uartVectors[4], 0x0D);
}

TEST_F(Serial, IrqOnTheSecondController) {
    ScriptedLine* l = attach(0x4220, 10);
    ASSERT_NE(l, nullptr);
    // IRQ 8 to 15 use vectors 70h to 77h, so IRQ 10 has vector 72h.
    UartSetAddress(4, 0, 10, 0x72);
    UartOpen(port, 4, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions & ~optSecondController);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->options & optSecondController);  // kept from the driver
    EXPECT_EQ(picState.chip[1].imr & 0x04, 0);
    EXPECT_EQ(picState.chip[0].imr & 0x04, 0);
    l->feedText("hi");
    // The chars helper takes its time from the UART at COM2, so the steps are made here for the
    // other one.
    uint64_t t = uartCharMicros(*uartAt(0x4220));
    for (int i = 0; i < 3; ++i) {
        advanceClock(t);
        portsService();
    }
    EXPECT_EQ(port->inCount, 2);
    EXPECT_EQ(picState.chip[1].isr, 0);  // both controllers acknowledged
    EXPECT_EQ(picState.chip[0].isr, 0);
    UartClose(port);
    EXPECT_EQ(picState.chip[1].imr & 0x04, 0x04);
}

TEST_F(Serial, CreateKeepsTheLineAsFound) {
    outb(COM2 + LCR, 0x80);
    outb(COM2 + 0, 96);  // 1200
    outb(COM2 + 1, 0);
    outb(COM2 + LCR, 0x0E);
    outb(COM2 + MCR, 0x02);
    // Takes no line settings, so the port has to read them from the chip: divisor 96 is 1200 baud,
    // and 0Eh is 7 data bits, odd parity and 2 stop bits.
    portFront.portOps.create(port, 1, 100, 100);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->baud, 1200);
    EXPECT_EQ(port->dataBits, 7);
    EXPECT_EQ(port->stopBits, 2);
    EXPECT_EQ(port->parity, parityOdd);
    EXPECT_EQ(divisor(), 96);
    // DTR was down when found and stays down; a create does not raise it as an open with the usual
    // options does.
    EXPECT_EQ(uart->mcr, 0x0A);  // RTS as found, OUT2 on
    EXPECT_EQ(uart->ier, 0x0D);
}

TEST_F(Serial, NoDeviceLayerFailsEverySlotCleanly) {
    // Replaces all the calls of the port front by ones that only report serialNoDevice. They must
    // work with a null port, since no open can succeed here.
    installNoDeviceLayer();
    ComOpen(2, 9600, 'N', 8, 1);
    EXPECT_EQ(serialLib.serialResult, serialNoDevice);
    EXPECT_EQ(portFront.commHandle, nullptr);
    EXPECT_EQ(registered(), 0);
    SerialPort* none = nullptr;
    // Cleared before each call, so the code found afterwards comes from that call and not from the
    // one before.
    serialLib.serialResult = 0;
    EXPECT_FALSE(ComHasInput(none));
    EXPECT_EQ(serialLib.serialResult, serialNoDevice);
    serialLib.serialResult = 0;
    EXPECT_FALSE(ComCanSend(none));
    EXPECT_EQ(serialLib.serialResult, serialNoDevice);
    uint8_t ch;
    serialLib.serialResult = 0;
    ComGetChar(none, ch);
    EXPECT_EQ(serialLib.serialResult, serialNoDevice);
    serialLib.serialResult = 0;
    ComPutChar(none, 'a');
    EXPECT_EQ(serialLib.serialResult, serialNoDevice);
    serialLib.serialResult = 0;
    ComClose(none);
    EXPECT_EQ(serialLib.serialResult, serialNoDevice);
    portFront.portOps.reportError(4711);
    EXPECT_EQ(serialLib.serialResult, 4711);
}

TEST_F(Serial, EveryTableSlotIsFilledInBothLayers) {
    for (int layer = 0; layer < 2; ++layer) {
        if (layer == 0) installNoDeviceLayer();
        else installUartLayer();
        // Reads the table as an array of function pointers. This holds only while the struct has
        // nothing but such pointers and portOpsSlots is their number. A slot left empty would be a
        // call through null.
        auto* slots = reinterpret_cast<void (**)()>(&portFront.portOps);
        for (int i = 0; i < portOpsSlots; ++i) EXPECT_NE(slots[i], nullptr) << layer << " slot " << i + 1;
    }
    EXPECT_EQ(portFront.portOps.open, UartOpen);
    EXPECT_EQ(portFront.portOps.close, UartClose);
}

TEST_F(Serial, SaveAndRestoreSlotsWorkOnThePortsBase) {
    openCom2();
    UartState s{};
    portFront.portOps.saveState(port, s);
    EXPECT_EQ(s.divisorLow, 12);
    EXPECT_EQ(s.lcr, 0x03);
    EXPECT_EQ(s.vector, serialLib.interruptEntries[1]);
    outb(COM2 + LCR, 0x1F);
    line->feedError('x', rxParityError);
    chars(1);
    // The state that the close will put back. It is saved here and set again at the end, so the
    // close in TearDown gives back what the open found.
    UartState found = port->savedState;
    portFront.portOps.restoreState(port, s);
    EXPECT_EQ(uart->lcr, 0x03);
    port->savedState = found;
}

TEST_F(Serial, ComCloseEmptiesOnlyItsOwnCopy) {
    ComOpen(2, 9600, 'N', 8, 1);
    SerialPort* old = portFront.commHandle;
    ASSERT_NE(old, nullptr);
    ComClose(portFront.commHandle);
    // ComClose does not clear the caller's handle, while UartClose does. The old value no longer
    // names a registered port and must not be used until ComOpen has set it again.
    EXPECT_EQ(portFront.commHandle, old);  // still the old value
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(uart->mcr, 0);
    ComOpen(2, 19200, 'E', 7, 1);
    EXPECT_NE(portFront.commHandle, nullptr);
    EXPECT_EQ(divisor(), 6);
}

TEST_F(Serial, EndOfProgramClosesWhatIsStillOpen) {
    setInterruptVector(0x0B, foundVector);
    ComOpen(2, 9600, 'N', 8, 1);
    ASSERT_NE(portFront.commHandle, nullptr);
    EXPECT_TRUE(line->dtr);
    // Works from what is still registered and needs no handle. The interrupt vector matters most:
    // left in place, it would point at the driver after the program has ended.
    ClosePortsAtExit();
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(serialLib.blocksHeld, 0);
    EXPECT_EQ(uart->mcr, 0);
    EXPECT_FALSE(line->dtr);
    EXPECT_FALSE(line->rts);
    EXPECT_EQ(getInterruptVector(0x0B), foundVector);
}

TEST_F(Serial, SharedIrqServesOnlyTheLaterPortUntilItCloses) {
    ScriptedLine* com4 = attach(0x2E8, 3);
    ASSERT_NE(com4, nullptr);
    openCom2();
    SerialPort* p4 = nullptr;
    UartOpen(p4, 3, 9600, parityNone, 8, 1, 100, 100, defaultPortOptions);
    ASSERT_NE(p4, nullptr);
    // The later open saves the vector it finds, which is the entry of the first port, and installs
    // its own. Closing in the reverse order hands the vectors back properly.
    EXPECT_EQ(getInterruptVector(0x0B), serialLib.interruptEntries[2]);
    UartClose(p4);
    EXPECT_EQ(getInterruptVector(0x0B), serialLib.interruptEntries[1]);
    // IRQ 3 is masked although COM2 is still open, so that port gets no interrupts from here on.
    EXPECT_EQ(picState.chip[0].imr & 0x08, 0x08);  // masked by that close
}

// ---- bad input ----

TEST_F(Serial, LineNoiseIsDeliveredWithoutLoss) {
    outb(COM2 + FCR, 0x01);
    // A ring of 1000 bytes holds all 900, so any byte missing below was lost on the way and not
    // for lack of room.
    openCom2(1000, 100);
    uint32_t seed = 12345;
    std::vector<uint8_t> expect;
    for (int i = 0; i < 900; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint8_t b = uint8_t(seed >> 16);
        uint8_t e = uint8_t((seed >> 8) & (rxParityError | rxFramingError | rxBreak));
        // A break holds the line low for the whole character, so its data byte is zero.
        if (e & rxBreak) b = 0;
        line->feedError(b, e);
        expect.push_back(b);
    }
    // Twenty character times more than there are bytes, so the FIFO timeout can bring in the last
    // few that stay below the trigger.
    chars(920);
    std::vector<uint8_t> got;
    uint8_t ch;
    while (UartHasInput(port)) {
        UartGetChar(port, ch);
        // Line errors are expected here, as they were fed in; only a full ring would be wrong.
        EXPECT_NE(serialLib.serialResult, serialBufferFull);
        got.push_back(ch);
    }
    EXPECT_EQ(got, expect);
}

TEST_F(Serial, BreakEndsAsZeroByteWithFramingReported) {
    openCom2();
    for (int i = 0; i < 3; ++i) line->feedBreak();
    line->feedText("A");
    chars(4);
    uint8_t ch;
    UartGetChar(port, ch);
    EXPECT_EQ(ch, 0);
    // The status of all three breaks has been collected by now. This read reports it once and
    // clears it, and each break still gives its own zero byte.
    EXPECT_EQ(serialLib.serialResult, serialFramingError);
    UartGetChar(port, ch);
    EXPECT_EQ(ch, 0);
    UartGetChar(port, ch);
    UartGetChar(port, ch);
    EXPECT_EQ(ch, 'A');
    EXPECT_EQ(serialLib.serialResult, 0);
}

TEST_F(Serial, BurstsLargerThanTheBuffers) {
    outb(COM2 + FCR, 0x01);
    openCom2(100, 10);
    std::string burst;
    for (int i = 0; i < 5000; ++i) burst += char('a' + i % 26);
    line->feed(burst.data(), burst.size());
    // All 300 calls are made before any time passes, so 12 bytes are taken and 288 refused.
    for (int i = 0; i < 300; ++i) {
        ComPutChar(port, 'o');  // the other direction as well
    }
    chars(5100);
    EXPECT_EQ(port->inCount, 100);
    // 5000 bytes came and 100 fitted, so 4900 are counted as lost, and the first byte of the burst
    // is still the first one read.
    EXPECT_EQ(port->overflowCount, 4900);
    uint8_t ch;
    UartGetChar(port, ch);
    EXPECT_EQ(ch, 'a');
    EXPECT_EQ(serialLib.serialResult, serialBufferFull);
    UartGetChar(port, ch);
    EXPECT_EQ(serialLib.serialResult, 0);
    EXPECT_EQ(line->sent.size(), 12u);  // what fitted: UART, holding register, ten queued
    EXPECT_TRUE(port->txIdle);
}

}  // namespace
