// The on-chip peripherals: main timer, pulse accumulator, interrupts and their
// order, ports, A/D converter.
#include "tests/sim/board_fixture.h"

namespace {

using namespace sim;

// Drives the timer, ports and converter through their registers and pins, and checks flags,
// latches and PC at chosen E cycles. A test sets registers, schedules pin changes by cycle number,
// lets the board run with idleTo or idleFor, and then looks. Cycle numbers given to idleTo and
// boardScheduleInput are absolute, so checks can sit just before and just after an expected event.
// Where interrupts matter, PC tells which handler was entered.
uint8_t pa(BoardTest& t) { return boardPins(t.b, Port::A); }

TEST_F(BoardTest, TcntCountsFromResetAndTofComesAtTheWrap) {
    idleTo(65530);
    uint64_t now = b.cpu.cycles;
    uint16_t t = uint16_t(reg(rTCNT) << 8 | reg(rTCNT + 1));
    EXPECT_EQ(t, uint16_t(now));
    EXPECT_EQ(reg(rTFLG2) & 0x80, 0);
    idleTo(65540);
    EXPECT_EQ(reg(rTFLG2) & 0x80, 0x80);
    setReg(rTFLG2, 0x80);
    EXPECT_EQ(reg(rTFLG2) & 0x80, 0) << "written 1 clears";
}

TEST_F(BoardTest, Oc2TogglesPa6AndSetsItsFlagAtTheMatch) {
    // $1000 is 4096, so the match falls between the looks at 4090 and 4100.
    setReg(rTOC2, 0x10);
    setReg(rTOC2 + 1, 0x00);
    setReg(rTCTL1, 0x40);  // OM2:OL2 = 01 toggle
    idleTo(4090);
    EXPECT_EQ(pa(*this) & 0x40, 0);
    EXPECT_EQ(reg(rTFLG1) & 0x40, 0);
    idleTo(4100);
    EXPECT_EQ(pa(*this) & 0x40, 0x40);
    EXPECT_EQ(reg(rTFLG1), 0x40);
    idleTo(4100 + 65536);
    EXPECT_EQ(pa(*this) & 0x40, 0) << "toggled back one TCNT turn later";
}

TEST_F(BoardTest, Oc1DrivesTheMaskedPinsWithOc1d) {
    setReg(rTOC1, 0x08);
    setReg(rTOC1 + 1, 0x00);
    setReg(rOC1M, 0x70);
    setReg(rOC1D, 0x58);  // PA6 = 1, PA5 = 0, PA4 = 1 (bit 3 not in the mask)
    // The latch puts PA5 high first, so that the 0 OC1D drives there can be seen. The pins end as
    // $58 & $70 = $50.
    setReg(rPORTA, 0x20);
    idleTo(2100);
    EXPECT_EQ(pa(*this) & 0x78, 0x50);
    EXPECT_EQ(reg(rTFLG1) & 0x80, 0x80);
}

TEST_F(BoardTest, CforcForcesTheActionWithoutAFlag) {
    setReg(rTCTL1, 0xC0);  // OC2 sets PA6
    setReg(rCFORC, 0x40);
    EXPECT_EQ(pa(*this) & 0x40, 0x40);
    EXPECT_EQ(reg(rTFLG1), 0x00);
    EXPECT_EQ(reg(rCFORC), 0x00) << "reads as zero";
}

TEST_F(BoardTest, PortaWritesLeaveACompareDrivenPin) {
    setReg(rTCTL1, 0x20);  // OC3 clears PA5
    setReg(rPORTA, 0x30);
    EXPECT_EQ(pa(*this) & 0x30, 0x10);
    setReg(rPORTA, 0x07);
    EXPECT_EQ(pa(*this) & 0x07, 0x00) << "PA2-PA0 are inputs";
}

TEST_F(BoardTest, InputCaptureLatchesTcntOnTheChosenEdge) {
    setReg(rTCTL2, 0x10);  // EDG1 rising
    boardScheduleInput(b, Port::A, 0x04, 0x04, 5000);
    boardScheduleInput(b, Port::A, 0x04, 0x00, 6000);
    idleTo(5500);
    EXPECT_EQ(reg(rTFLG1), 0x04);
    EXPECT_EQ(reg(rTIC1) << 8 | reg(rTIC1 + 1), 5000);
    // Cleared between the two edges, so that a capture on the falling one would show.
    setReg(rTFLG1, 0x04);
    idleTo(7000);
    EXPECT_EQ(reg(rTFLG1), 0x00) << "the falling edge is not captured";
    EXPECT_EQ(reg(rTIC1) << 8 | reg(rTIC1 + 1), 5000);
    EXPECT_EQ(pa(*this) & 0x04, 0x00);
}

TEST_F(BoardTest, Ic3OnAnyEdgeWithThePrescaler) {
    setReg(rTMSK2, 0x02);  // divide by 8
    setReg(rTCTL2, 0x03);  // EDG3 any edge
    boardScheduleInput(b, Port::A, 0x01, 0x01, 8000);
    idleTo(8100);
    // TCNT advances once in eight cycles, so the edge at cycle 8000 is captured as 1000.
    EXPECT_EQ(reg(rTIC3) << 8 | reg(rTIC3 + 1), 1000);
}

TEST_F(BoardTest, RtiFlagComesAtItsRate) {
    idleTo(8190);
    EXPECT_EQ(reg(rTFLG2) & 0x40, 0);
    idleTo(8200);
    EXPECT_EQ(reg(rTFLG2) & 0x40, 0x40);
    setReg(rTFLG2, 0x40);
    // At the new rate the flag comes at 65536, a multiple counted from reset. Counted from this
    // write it would come only at about 8200 + 65536.
    setReg(rPACTL, 0x03);  // 2^16
    idleTo(60000);
    EXPECT_EQ(reg(rTFLG2) & 0x40, 0);
    idleTo(65546);
    EXPECT_EQ(reg(rTFLG2) & 0x40, 0x40);
}

TEST_F(BoardTest, PulseAccumulatorCountsEdgesAndOverflows) {
    setReg(rPACTL, 0x40);  // PAEN, event mode, falling edges
    // The three falling edges take the count through $FF and $00 to $01; the step to $00 is the
    // overflow.
    setReg(rPACNT, 0xFE);
    for (int i = 0; i < 3; i++) {
        boardScheduleInput(b, Port::A, 0x80, 0x80, 1000 + 200 * uint64_t(i));
        boardScheduleInput(b, Port::A, 0x80, 0x00, 1100 + 200 * uint64_t(i));
    }
    idleTo(2000);
    EXPECT_EQ(reg(rPACNT), 0x01);
    EXPECT_EQ(reg(rTFLG2) & 0x30, 0x30) << "PAOVF and PAIF";
}

TEST_F(BoardTest, GatedAccumulatorCountsEOver64WhileOpen) {
    setReg(rPACTL, 0x60);  // PAEN, PAMOD, PEDGE = 0: counts while PAI is high
    boardScheduleInput(b, Port::A, 0x80, 0x80, 1024);
    // The gate is open for 640 cycles, and 640 / 64 = 10 counts.
    boardScheduleInput(b, Port::A, 0x80, 0x00, 1024 + 640);
    idleTo(1300);
    EXPECT_EQ(reg(rTFLG2) & 0x10, 0);
    idleTo(3000);
    EXPECT_EQ(reg(rPACNT), 10);
    EXPECT_EQ(reg(rTFLG2) & 0x10, 0x10) << "PAIF at the end of the gate";
}

TEST_F(BoardTest, TimerOverflowInterruptEntersTheHandler) {
    vector(0xFFDE, 0x3000);
    spinAt(0x3000);
    code(0x2000, "0E 20 FE");  // CLI; BRA *
    b.cpu.pc = 0x2000;
    setReg(rTMSK2, 0x80);
    idleTo(65600);
    EXPECT_EQ(b.cpu.pc, 0x3000);
    EXPECT_EQ(b.cpu.ccr & ccI, ccI);
    // Nine bytes are stacked: PC, Y, X, A, B and CCR. PC goes first, its low byte at $01FF and its
    // high byte at $01FE.
    EXPECT_EQ(b.cpu.sp, 0x01FF - 9);
    EXPECT_EQ(boardPeek(b, 0x01FF) | boardPeek(b, 0x01FE) << 8, 0x2001) << "the spin's own address";
}

struct PriorityTest : BoardTest {
    // RTIF and TOF both pending with I set, then CLI: which handler comes first?
    uint16_t firstHandler(uint8_t hprioPsel) {
        vector(0xFFF0, 0x3000);
        vector(0xFFDE, 0x3100);
        spinAt(0x3000);
        spinAt(0x3100);
        spinAt(0x2000);
        // Long enough for both flags: TCNT wraps at 65536, and the real-time flag comes well
        // before that.
        idleTo(70000);
        setReg(rTMSK2, 0xC0);
        setReg(rHPRIO, uint8_t(0x20 | hprioPsel));
        code(0x2010, "0E 20 FE");
        b.cpu.pc = 0x2010;
        idleFor(40);
        return b.cpu.pc;
    }
};

TEST_F(PriorityTest, RtiGoesBeforeTimerOverflowByDefault) { EXPECT_EQ(firstHandler(0x06), 0x3000); }
TEST_F(PriorityTest, HprioPromotesTimerOverflow) { EXPECT_EQ(firstHandler(0x00), 0x3100); }

TEST_F(BoardTest, HprioPselIsWrittenOnlyWithIMasked) {
    b.cpu.ccr = 0;
    setReg(rHPRIO, 0x20);
    EXPECT_EQ(reg(rHPRIO), 0x26);
}

TEST_F(BoardTest, XirqGoesBeforeIrqAndSetsX) {
    vector(0xFFF4, 0x3000);
    vector(0xFFF2, 0x3100);
    spinAt(0x3000);
    spinAt(0x3100);
    // CLI would clear only I, so the whole CCR is loaded from A to clear X as well.
    code(0x2000, "4F 06 20 FE");  // CLRA; TAP (X and I clear); BRA *
    b.cpu.pc = 0x2000;
    boardScheduleInput(b, Port::control, pinIrq | pinXirq, 0, 100);
    idleTo(200);
    EXPECT_EQ(b.cpu.pc, 0x3000);
    EXPECT_EQ(b.cpu.ccr & (ccX | ccI), ccX | ccI);
}

TEST_F(BoardTest, IrqOnAFallingEdgeIsServedOnce) {
    vector(0xFFF2, 0x3000);
    code(0x3000, "3B");  // RTI
    code(0x2000, "0E 20 FE");
    b.cpu.pc = 0x2000;
    setReg(rOPTION, 0x30);  // IRQE
    int entries = 0;
    boardScheduleInput(b, Port::control, pinIrq, 0, 200);
    // Small steps, so that PC is seen at $3000 before the RTI there runs. A level-sensitive pin
    // held low would enter again after each RTI.
    for (int i = 0; i < 400; i++) {
        boardRun(b, b.cpu.cycles + 1);
        if (b.cpu.pc == 0x3000) entries++;
    }
    EXPECT_EQ(entries, 1) << "the pin stays low but the edge was taken";
}

TEST_F(BoardTest, WaiSleepsUntilTheInterrupt) {
    vector(0xFFDE, 0x3000);
    spinAt(0x3000);
    code(0x2000, "0E 3E");  // CLI; WAI
    b.cpu.pc = 0x2000;
    setReg(rTMSK2, 0x80);
    idleTo(1000);
    EXPECT_TRUE(b.cpu.waiting);
    idleTo(65600);
    EXPECT_FALSE(b.cpu.waiting);
    EXPECT_EQ(b.cpu.pc, 0x3000);
    // WAI stacks the registers before it sleeps, so the interrupt adds nothing: nine bytes, not
    // eighteen.
    EXPECT_EQ(b.cpu.sp, 0x01FF - 9);
}

TEST_F(BoardTest, PortsShowOutputsAndReadScriptedInputs) {
    setReg(rPORTB, 0xA5);
    EXPECT_EQ(boardPins(b, Port::B), 0xA5);
    setReg(rDDRC, 0xF0);
    setReg(rPORTC, 0x3C);
    boardScheduleInput(b, Port::C, 0xFF, 0x0A, b.cpu.cycles);
    boardScheduleInput(b, Port::E, 0xFF, 0x81, b.cpu.cycles);
    boardScheduleInput(b, Port::D, 0x3F, 0x15, b.cpu.cycles);
    idleFor(10);
    // DDRC = $F0 makes the upper nibble outputs: 3 from the latched $3C, then A from the pins.
    EXPECT_EQ(reg(rPORTC), 0x3A) << "outputs from the latch, inputs from the pins";
    EXPECT_EQ(reg(rPORTE), 0x81);
    setReg(rDDRD, 0x30);
    setReg(rPORTD, 0x20);
    // Bits 5 and 4 come from the latch, although PD4 is driven high from outside; the low 5 comes
    // from the pins.
    EXPECT_EQ(reg(rPORTD), 0x25);
    setReg(rPACTL, 0x80);  // PA7 an output
    setReg(rPORTA, 0x80);
    EXPECT_EQ(pa(*this) & 0x80, 0x80);
}

TEST_F(BoardTest, AdConvertsOneChannelFourTimes) {
    boardSetAnalog(b, 1, 2500);
    setReg(rOPTION, 0x90);  // ADPU
    setReg(rADCTL, 0x01);
    // A conversion takes 32 E cycles, so four take 128: not done after 100, done after 140.
    idleFor(100);
    EXPECT_EQ(reg(rADCTL) & 0x80, 0) << "not before the fourth conversion";
    idleFor(40);
    EXPECT_EQ(reg(rADCTL), 0x81);
    for (int i = 0; i < 4; i++) EXPECT_EQ(reg(rADR1 + i), 0x80);
}

TEST_F(BoardTest, AdMultConvertsAGroupOfFour) {
    const uint16_t mv[8] = {0, 1000, 4000, 5000, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++) boardSetAnalog(b, i, mv[i]);
    setReg(rOPTION, 0x90);
    setReg(rADCTL, 0x10);
    idleFor(200);
    EXPECT_EQ(reg(rADR1), 0x00);
    // 5000 mV reads as 255, so 1000 mV gives 51 and 4000 mV gives 204. Each result register holds
    // a channel of its own here.
    EXPECT_EQ(reg(rADR1 + 1), 51);
    EXPECT_EQ(reg(rADR1 + 2), 204);
    EXPECT_EQ(reg(rADR1 + 3), 255);
}

TEST_F(BoardTest, AdWithoutThePumpNeverCompletes) {
    setReg(rADCTL, 0x01);
    // Several times the 128 cycles that a sequence takes.
    idleFor(1000);
    EXPECT_EQ(reg(rADCTL) & 0x80, 0);
}

}  // namespace
