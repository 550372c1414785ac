// The 16550A model, the interrupt controllers and the port space, at the
// register level.
#include <gtest/gtest.h>

#include <memory>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/cpu.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/pc/uart16550.h"

namespace {

constexpr uint16_t B = 0x2F8;
enum { RBR = 0, IER = 1, IIR = 2, FCR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7 };

struct ModelTest : ::testing::Test {
    ScriptedLine* line = nullptr;
    Uart16550* uart = nullptr;
    void SetUp() override {
        clockInit();
        useFakeClock(true);
        biosDataInit();
        portsInit();
        uartModelsInit();
        auto l = std::make_unique<ScriptedLine>();
        line = l.get();
        uart = uartAttach(B, 3, std::move(l));
        ASSERT_NE(uart, nullptr);
        // 9600 8N1, as a driver would leave it.
        outb(B + LCR, 0x83);
        outb(B + 0, 12);
        outb(B + 1, 0);
        outb(B + LCR, 0x03);
    }
    void TearDown() override {
        uartModelsInit();
        useFakeClock(false);
    }
    uint64_t charTime() const { return uartCharMicros(*uart); }
    void chars(int n) {
        advanceClock(uint64_t(n) * charTime() + 1);
        portsService();
    }
};

TEST_F(ModelTest, NoDeviceReadsFF) {
    EXPECT_EQ(inb(0x3F8 + LSR), 0xFF);
    EXPECT_EQ(inb(0x3F8 + IIR), 0xFF);
    EXPECT_EQ(inb(0x1234), 0xFF);
    outb(0x3F8, 0x55);  // ignored
    EXPECT_EQ(inb(0x3F8), 0xFF);
}

TEST_F(ModelTest, ResetStateLooksLikeAnIdle16550) {
    EXPECT_EQ(inb(B + IER), 0x00);
    EXPECT_EQ(inb(B + IIR), 0x01);
    EXPECT_EQ(inb(B + LSR), 0x60);
    outb(B + SCR, 0xA5);
    EXPECT_EQ(inb(B + SCR), 0xA5);
    outb(B + LCR, 0x80);
    EXPECT_EQ(inb(B + 0), 12);
    EXPECT_EQ(inb(B + 1), 0);
    outb(B + LCR, 0x03);
}

TEST_F(ModelTest, IirPrioritiesLineStatusFirstModemStatusLast) {
    outb(B + FCR, 0x07);  // FIFO on, trigger 1
    outb(B + IER, 0x0F);
    EXPECT_EQ(inb(B + IIR), 0xC2);  // THRE pending: the only cause so far
    EXPECT_EQ(inb(B + IIR), 0xC1);  // reading IIR cleared it
    line->feedError('P', rxParityError);
    line->inputs = msrCts;  // DSR and DCD drop: modem status change
    chars(1);
    outb(B + IER, 0x0F);  // THRE again
    EXPECT_EQ(inb(B + IIR), 0xC6);  // line status beats everything
    uint8_t lsr = inb(B + LSR);
    EXPECT_EQ(lsr & 0x05, 0x05);   // data ready, parity error
    EXPECT_EQ(inb(B + IIR), 0xC4);  // received data next
    EXPECT_EQ(inb(B + RBR), 'P');
    EXPECT_EQ(inb(B + IIR), 0xC2);  // then THRE (and reading clears it)
    EXPECT_EQ(inb(B + IIR), 0xC0);  // then modem status
    uint8_t msr = inb(B + MSR);
    EXPECT_EQ(msr & 0x0F, 0x0A);   // delta DSR, delta DCD
    EXPECT_EQ(msr & 0xF0, msrCts);
    EXPECT_EQ(inb(B + IIR), 0xC1);
}

TEST_F(ModelTest, ThreRulesAndTransmitterEmpty) {
    outb(B + IER, 0x02);
    EXPECT_EQ(inb(B + IIR), 0x02);
    EXPECT_EQ(inb(B + IIR), 0x01);
    outb(B + IER, 0x02);  // writing IER with THRE set while empty raises it again
    EXPECT_EQ(inb(B + IIR), 0x02);
    outb(B + RBR, 'a');    // goes straight to the shift register
    EXPECT_EQ(inb(B + IIR), 0x02);  // holding register empty again
    outb(B + RBR, 'b');    // waits in the holding register
    EXPECT_EQ(inb(B + IIR), 0x01);
    EXPECT_EQ(inb(B + LSR) & 0x60, 0x00);
    chars(1);
    EXPECT_EQ(line->sent, std::vector<uint8_t>({'a'}));
    EXPECT_EQ(inb(B + LSR) & 0x60, 0x20);  // holding empty, shift register busy
    EXPECT_EQ(inb(B + IIR), 0x02);
    chars(1);
    EXPECT_EQ(line->sent, std::vector<uint8_t>({'a', 'b'}));
    EXPECT_EQ(inb(B + LSR) & 0x60, 0x60);
}

TEST_F(ModelTest, TransmitFifoHoldsSixteen) {
    outb(B + FCR, 0x07);
    for (int i = 0; i < 20; ++i) outb(B + RBR, uint8_t('A' + i));
    chars(40);
    // One in the shift register, sixteen in the FIFO; the rest were dropped.
    ASSERT_EQ(line->sent.size(), 17u);
    EXPECT_EQ(line->sent.front(), 'A');
    EXPECT_EQ(line->sent.back(), 'A' + 16);
}

TEST_F(ModelTest, EachByteCarriesItsOwnErrorBits) {
    outb(B + FCR, 0x07);
    line->feedText("A");
    line->feedError('B', rxParityError);
    line->feedError('C', rxFramingError);
    line->feedText("D");
    chars(4);
    uint8_t lsr = inb(B + LSR);
    EXPECT_EQ(lsr & 0x8F, 0x81);  // data, an error somewhere in the FIFO, none on the top byte
    EXPECT_EQ(inb(B + RBR), 'A');
    lsr = inb(B + LSR);
    EXPECT_EQ(lsr & 0x0E, 0x04);  // B's parity error
    EXPECT_EQ(inb(B + LSR) & 0x0E, 0x00);  // reading LSR cleared it
    EXPECT_EQ(inb(B + RBR), 'B');
    lsr = inb(B + LSR);
    EXPECT_EQ(lsr & 0x8E, 0x88);  // C's framing error, C being the only one left in the FIFO
    EXPECT_EQ(inb(B + LSR) & 0x8E, 0x00);
    EXPECT_EQ(inb(B + RBR), 'C');
    lsr = inb(B + LSR);
    EXPECT_EQ(lsr & 0x8F, 0x01);
    EXPECT_EQ(inb(B + RBR), 'D');
    EXPECT_EQ(inb(B + LSR) & 0x01, 0x00);
}

TEST_F(ModelTest, BreakIsZeroWithBreakAndFramingBothWays) {
    line->feedBreak();
    chars(1);
    uint8_t lsr = inb(B + LSR);
    EXPECT_EQ(lsr & 0x19, 0x19);
    EXPECT_EQ(inb(B + RBR), 0x00);
    outb(B + LCR, 0x43);
    EXPECT_TRUE(line->breakOn);
    outb(B + LCR, 0x03);
    EXPECT_FALSE(line->breakOn);
    EXPECT_EQ(line->breakCount, 1);
}

TEST_F(ModelTest, OverrunKeepsTheFifoAndLosesTheIncomingByte) {
    outb(B + FCR, 0xC7);
    for (int i = 0; i < 18; ++i) {
        uint8_t b = uint8_t(i);
        line->feed(&b, 1);
    }
    chars(18);
    uint8_t lsr = inb(B + LSR);
    EXPECT_EQ(lsr & 0x03, 0x03);
    EXPECT_EQ(inb(B + LSR) & 0x02, 0x00);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inb(B + RBR), i);
    EXPECT_EQ(inb(B + LSR) & 0x01, 0);
}

TEST_F(ModelTest, NoFifoOverrunOverwritesTheHoldingRegister) {
    line->feedText("xy");
    chars(2);
    EXPECT_EQ(inb(B + LSR) & 0x03, 0x03);
    EXPECT_EQ(inb(B + RBR), 'y');
}

TEST_F(ModelTest, TriggerLevelAndCharacterTimeout) {
    outb(B + FCR, 0xC1);  // trigger 14
    outb(B + IER, 0x01);
    line->feedText("abc");
    chars(3);
    EXPECT_EQ(inb(B + IIR), 0xC1);  // three bytes: below the trigger
    chars(4);
    EXPECT_EQ(inb(B + IIR), 0xCC);  // four character times of silence
    EXPECT_EQ(inb(B + RBR), 'a');
    EXPECT_EQ(inb(B + IIR), 0xC1);  // a read restarts the timer
    line->feedText("0123456789ABCD");
    chars(14);
    EXPECT_EQ(inb(B + IIR), 0xC4);  // at the trigger level
}

TEST_F(ModelTest, FcrTriggerLevels) {
    struct Case {
        uint8_t fcr;
        int trigger;
    } cases[] = {{0x01, 1}, {0x41, 4}, {0x81, 8}, {0xC1, 14}};
    for (const auto& c : cases) {
        outb(B + FCR, 0x00);
        outb(B + FCR, c.fcr);
        outb(B + IER, 0x01);
        for (int i = 0; i < c.trigger - 1; ++i) line->feedText("z");
        chars(c.trigger - 1);
        if (c.trigger > 1) {
            EXPECT_EQ(inb(B + IIR) & 0x0F, 0x01) << int(c.fcr);
        }
        line->feedText("z");
        chars(1);
        EXPECT_EQ(inb(B + IIR) & 0x0F, 0x04) << int(c.fcr);
        outb(B + FCR, uint8_t(c.fcr | 0x02));  // clearing the receive FIFO
        EXPECT_EQ(inb(B + LSR) & 0x01, 0x00);
    }
}

TEST_F(ModelTest, LoopbackEchoesAndLeavesTheHostLinesAlone) {
    outb(B + MCR, 0x03);
    int changes = line->modemLineChanges;
    EXPECT_TRUE(line->dtr);
    inb(B + MSR);
    outb(B + MCR, 0x10 | 0x01 | 0x08);  // loopback, DTR, OUT2
    EXPECT_EQ(line->modemLineChanges, changes);
    uint8_t msr = inb(B + MSR);
    EXPECT_EQ(msr & 0xF0, msrDsr | msrDcd);
    outb(B + MCR, 0x10 | 0x02 | 0x04);  // RTS, OUT1
    EXPECT_EQ(inb(B + MSR) & 0xF0, msrCts | msrRi);
    outb(B + RBR, 'L');
    chars(1);
    EXPECT_TRUE(line->sent.empty());
    EXPECT_EQ(inb(B + LSR) & 0x01, 0x01);
    EXPECT_EQ(inb(B + RBR), 'L');
    outb(B + LCR, 0x43);  // break in loopback does not reach the line
    EXPECT_FALSE(line->breakOn);
    outb(B + LCR, 0x03);
    EXPECT_EQ(line->modemLineChanges, changes);
}

TEST_F(ModelTest, IrqLineOnlyWithOut2) {
    outb(B + IER, 0x02);  // THRE pending
    EXPECT_EQ(picState.chip[0].lines & 0x08, 0);
    outb(B + MCR, 0x08);
    EXPECT_EQ(picState.chip[0].lines & 0x08, 0x08);
    inb(B + IIR);
    EXPECT_EQ(picState.chip[0].lines & 0x08, 0);
}

TEST_F(ModelTest, FrameReachesTheLineOnlyWhenComplete) {
    size_t before = line->frames.size();
    outb(B + LCR, 0x80);
    outb(B + 0, 48);  // 2400
    outb(B + 1, 0);
    EXPECT_EQ(line->frames.size(), before);
    outb(B + LCR, 0x00);  // a driver's intermediate value...
    outb(B + LCR, 0x1A);  // ...before 7E1: only the last one counts
    EXPECT_EQ(line->frames.size(), before);
    portsService();       // the program's next step
    ASSERT_EQ(line->frames.size(), before + 1);
    UartFrame f = line->frames.back();
    EXPECT_EQ(f.baud, 2400u);
    EXPECT_EQ(f.dataBits, 7);
    EXPECT_EQ(f.parity, 'E');
    EXPECT_EQ(f.stopBits, 1);
    outb(B + LCR, 0x80);
    outb(B + LCR, 0x1A);  // same frame again: skipped
    portsService();
    EXPECT_EQ(line->frames.size(), before + 1);
    outb(B + LCR, 0x80);
    outb(B + 0, 6);       // latch still open at the program's next step: nothing yet
    portsService();
    EXPECT_EQ(line->frames.size(), before + 1);
    outb(B + LCR, 0x1A);
    outb(B + RBR, 'x');   // applied at the first byte sent
    ASSERT_EQ(line->frames.size(), before + 2);
    EXPECT_EQ(line->frames.back().baud, 19200u);
    outb(B + LCR, 0x2F);  // mark parity, 2 stop bits
    portsService();
    ASSERT_EQ(line->frames.size(), before + 3);
    EXPECT_EQ(line->frames.back().parity, 'M');
    EXPECT_EQ(line->frames.back().stopBits, 2);
    EXPECT_EQ(line->frames.back().dataBits, 8);
}

TEST_F(ModelTest, CharacterTimeFollowsTheFrame) {
    EXPECT_EQ(charTime(), 10u * 12 * 1000000 / 115200);  // 8N1: ten bits
    outb(B + LCR, 0x1F);  // 8E2: twelve bits
    EXPECT_EQ(charTime(), 12u * 12 * 1000000 / 115200);
}

TEST_F(ModelTest, ReceivePacedAtLineRate) {
    outb(B + FCR, 0x07);
    line->feedText("abcdefgh");
    advanceClock(3 * charTime() + 1);
    portsCatchUp();
    EXPECT_EQ(uart->rxCount, 3);
}

TEST_F(ModelTest, MsrTrailingEdgeOfRing) {
    line->inputs = msrRi;
    chars(1);
    inb(B + MSR);
    line->inputs = 0;
    chars(1);
    EXPECT_EQ(inb(B + MSR) & 0x04, 0x04);
    EXPECT_EQ(inb(B + MSR) & 0x0F, 0x00);
}

// ---- controllers and CPU ----

int handlerCalls = 0;
bool sawDisabled = false;
void countingHandler() {
    handlerCalls++;
    sawDisabled = !cpuInterruptsEnabled();
    outb(0x20, 0x20);
}

TEST_F(ModelTest, DeliveryOnlyWhenEnabledAndMaskOpen) {
    handlerCalls = 0;
    setInterruptVector(0x0B, countingHandler);
    outb(B + MCR, 0x08);
    bool was = cpuDisableInterrupts();
    outb(B + IER, 0x02);  // request raised while disabled
    EXPECT_EQ(handlerCalls, 0);
    cpuRestoreInterrupts(was);
    EXPECT_EQ(handlerCalls, 0);  // IRQ 3 is masked at the controller
    outb(0x21, uint8_t(inb(0x21) & ~0x08));
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_TRUE(sawDisabled);
    EXPECT_TRUE(cpuInterruptsEnabled());
}

TEST_F(ModelTest, PicPriorityAndEndOfInterrupt) {
    picWrite(0, 1, 0x00);
    picSetLine(5, 1, true);
    picSetLine(3, 1, true);
    picWrite(0, 0, 0x0B);  // OCW3: read ISR
    handlerCalls = 0;
    // Handlers that do not acknowledge: the first served blocks the lower one.
    setInterruptVector(0x0B, [] { handlerCalls += 10; });
    setInterruptVector(0x0D, [] { handlerCalls += 1; });
    picDeliver();
    EXPECT_EQ(handlerCalls, 10);
    EXPECT_EQ(picRead(0, 0), 0x08);
    picWrite(0, 0, 0x20);  // EOI
    picDeliver();
    EXPECT_EQ(handlerCalls, 11);
    picWrite(0, 0, 0x65);  // specific EOI for IRQ 5
    EXPECT_EQ(picRead(0, 0), 0x00);
}

TEST_F(ModelTest, SlaveRequestsGoThroughTheCascade) {
    picWrite(0, 1, 0xFB);
    picWrite(1, 1, 0x00);
    handlerCalls = 0;
    setInterruptVector(0x72, [] {
        handlerCalls++;
        outb(0xA0, 0x20);
        outb(0x20, 0x20);
    });
    picSetLine(10, 1, true);
    picDeliver();
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(picState.chip[0].isr, 0);
    EXPECT_EQ(picState.chip[1].isr, 0);
}

TEST_F(ModelTest, UnhandledVectorIsAcknowledgedByTheDefault) {
    picWrite(0, 1, 0x00);
    picSetLine(6, 1, true);
    picDeliver();
    EXPECT_EQ(picState.chip[0].isr, 0);
    EXPECT_EQ(cpuState.delivered, 1u);
}

TEST_F(ModelTest, TimerPortGivesLowThenHighByte) {
    advanceClock(1000);
    uint16_t expect = timerChannel0();
    uint8_t lo = inb(0x40);
    advanceClock(500);  // the latched value is read whole
    uint8_t hi = inb(0x40);
    EXPECT_EQ(uint16_t(lo | (hi << 8)), expect);
}

TEST_F(ModelTest, AttachRefusesOverlapAndDetachFreesTheRange) {
    EXPECT_EQ(uartAttach(B + 4, 3, std::make_unique<ScriptedLine>()), nullptr);
    uartDetach(B);
    EXPECT_EQ(inb(B + LSR), 0xFF);
    EXPECT_NE(uartAttach(B, 3, std::make_unique<ScriptedLine>()), nullptr);
}

}  // namespace

namespace {
TEST_F(ModelTest, BitsAboveTheWordLengthReadZero) {
    struct Case {
        uint8_t lcr;
        uint8_t expect;
    } cases[] = {{0x03, 0xFF}, {0x02, 0x7F}, {0x01, 0x3F}, {0x00, 0x1F}};
    for (const auto& c : cases) {
        outb(B + LCR, c.lcr);
        uint8_t b = 0xFF;
        line->feed(&b, 1);
        chars(1);
        EXPECT_EQ(inb(B + RBR), c.expect) << int(c.lcr);
    }
}
}  // namespace

namespace {

// A scripted line that behaves like a host line: it holds what it has while
// the receiver is full.
struct HostLikeLine : ScriptedLine {
    bool paced() const override { return true; }
};

struct HeldUpProgram : ::testing::TestWithParam<bool> {};

// The program was held up for twenty character times (not scheduled, or busy
// with interrupts off) while the far side sent ten bytes without a FIFO.
TEST_P(HeldUpProgram, OnlyAScriptedLineOverrunsIfLate) {
    const bool hostLike = GetParam();
    clockInit();
    useFakeClock(true);
    biosDataInit();
    portsInit();
    uartModelsInit();
    std::unique_ptr<ScriptedLine> l = hostLike ? std::make_unique<HostLikeLine>() : std::make_unique<ScriptedLine>();
    ScriptedLine* line = l.get();
    Uart16550* uart = uartAttach(B, 3, std::move(l));
    ASSERT_NE(uart, nullptr);
    outb(B + LCR, 0x83);
    outb(B + 0, 12);
    outb(B + 1, 0);
    outb(B + LCR, 0x03);
    line->feedText("ABCDEFGHIJ");
    advanceClock(20 * uartCharMicros(*uart));
    std::string got;
    bool overrun = false;
    for (int i = 0; i < 40 && got.size() < 10; ++i) {
        uint8_t lsr = inb(B + LSR);
        if (lsr & 0x02) overrun = true;
        if (lsr & 0x01) got += char(inb(B + RBR));
    }
    if (hostLike) {
        EXPECT_EQ(got, "ABCDEFGHIJ");  // the backlog comes in at once, nothing lost
        EXPECT_FALSE(overrun);
    } else {
        EXPECT_TRUE(overrun);  // a real line would have overrun the holding register
        EXPECT_NE(got, "ABCDEFGHIJ");
    }
    uartModelsInit();
    useFakeClock(false);
}

INSTANTIATE_TEST_SUITE_P(Lines, HeldUpProgram, ::testing::Bool());

}  // namespace
