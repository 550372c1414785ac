// The board's memory map, INIT, the time-protected registers, EEPROM
// programming, COP and the reset values, against the register table.
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/sim/board_fixture.h"

namespace {

using namespace sim;

// Drives a simulated board through its CPU read and write path and checks the memory map,
// write-protected registers, EEPROM and COP against expected values. The fixture builds a fresh
// default board for each test and leaves the CPU spinning at $2000; tests that need another
// description call start again, which initialises the same board anew. Cycle counts carry the
// meaning: register writes made before the first idle fall inside the 64-cycle window, later ones
// outside it. boardPoke loads memory directly, so it can fill ROM and EEPROM where a program's
// write would not.
TEST_F(BoardTest, ResetValuesFollowTheRegisterTable) {
    std::ifstream in(QUOR11_SOURCE_DIR "/docs/reference/m68hc11e9-registers.tsv");
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) f.push_back(cell);
        // The size test comes first so that f[12] and f[13] exist for the rows that pass it.
        if (f.size() < 14 || f[0] != "reg" || f[3] == "(reserved)") continue;
        // "same" in the last column refers back to the value in the column before it.
        std::string value = f[13] == "same" ? f[12] : f[13];
        std::string bits;
        for (char ch : value) {
            if (ch != ' ') bits += ch;
        }
        if (bits.size() != 8) continue;  // bus, see notes, EEPROM
        int offset = std::stoi(f[1], nullptr, 16);
        uint8_t got = reg(offset);
        for (int i = 0; i < 8; i++) {
            // Positions holding neither 0 nor 1 have no fixed reset value to compare. The leftmost
            // character is bit 7, so i = 0 looks at got >> 7.
            if (bits[i] != '0' && bits[i] != '1') continue;
            int want = bits[i] - '0';
            EXPECT_EQ((got >> (7 - i)) & 1, want) << f[3] << " bit " << 7 - i;
        }
        checked++;
    }
    // Keeps the test from passing on nothing: if the table can't be opened, the loop never runs
    // and checked stays 0.
    EXPECT_GT(checked, 40);
}

TEST_F(BoardTest, MissingMemoryReadsFFAndKeepsNoWrite) {
    BoardDescription d = defaultBoard();
    d.regions[0] = {0x0000, 0x7FFF, RegionKind::ram};
    start(d);
    EXPECT_EQ(rd(0x9000), 0xFF);
    wr(0x9000, 0x12);
    EXPECT_EQ(rd(0x9000), 0xFF);
    EXPECT_FALSE(boardPoke(b, 0x9000, 0x12)) << "nothing to load there either";
    wr(0x4000, 0x12);
    EXPECT_EQ(rd(0x4000), 0x12) << "external RAM";
}

TEST_F(BoardTest, RomIsLoadedButNotWrittenByThePrograms) {
    EXPECT_TRUE(boardPoke(b, 0xE000, 0x86));
    wr(0xE000, 0x00);
    EXPECT_EQ(rd(0xE000), 0x86);
    EXPECT_EQ(rd(0xE001), 0xFF) << "unprogrammed ROM";
}

TEST_F(BoardTest, RegistersSitAtTheirBlockOverRam) {
    EXPECT_EQ(reg(rSCSR), 0xC0);
    EXPECT_EQ(reg(rINIT), 0x01);
    EXPECT_FALSE(boardPoke(b, 0x1000, 0x12));
    // The block is 64 bytes, $1000 to $103F, so $1040 is the first address behind it.
    wr(0x1040, 0x77);
    EXPECT_EQ(rd(0x1040), 0x77) << "RAM right after the register block";
}

TEST_F(BoardTest, InitMovesRamAndRegistersInTheFirst64Cycles) {
    wr(0x0000, 0x11);  // internal RAM
    idleTo(40);
    setReg(rINIT, 0xB3);  // RAM at $B000, registers at $3000
    EXPECT_EQ(rd(0xB000), 0x11) << "internal RAM moved with its contents";
    EXPECT_EQ(rd(0x0000), 0x00) << "external RAM shows again at $0000";
    EXPECT_EQ(rd(0x302E), 0xC0) << "SCSR in the moved block";
    // No cycles were idled since 40, so the window is still open and the refusal comes from the
    // write-once rule, not from time.
    wr(0x303D, 0x01);
    EXPECT_EQ(rd(0x303D), 0xB3) << "INIT is written once";
}

TEST_F(BoardTest, InitIsIgnoredAfterThe64Cycles) {
    idleTo(64);
    setReg(rINIT, 0xB3);
    EXPECT_EQ(reg(rINIT), 0x01);
    // SCSR would read $C0 here had the block moved; zero is plain RAM.
    EXPECT_EQ(rd(0x302E), 0x00);
}

TEST_F(BoardTest, WhereRamAndRegistersOverlapTheRegistersWin) {
    setReg(rINIT, 0x00);  // both at $0000
    EXPECT_EQ(rd(0x002E), 0xC0);
    wr(0x0100, 0x42);
    EXPECT_EQ(rd(0x0100), 0x42) << "RAM outside the 64 registers";
}

TEST_F(BoardTest, PrescalerIsTimeProtected) {
    setReg(rTMSK2, 0x01);  // divide by 4
    idleTo(4000);
    uint16_t t = uint16_t(reg(rTCNT) << 8 | reg(rTCNT + 1));
    // 4000 cycles divided by 4 give 1000 counts.
    EXPECT_NEAR(t, 1000, 2);
    setReg(rTMSK2, 0x03);
    EXPECT_EQ(reg(rTMSK2) & 3, 1) << "after the window the prescaler stays";
}

TEST_F(BoardTest, OptionProtectsIrqeDlyAndTheCopRateOnly) {
    idleTo(100);
    setReg(rOPTION, 0xFF);
    // The sum is $D8: IRQE ($20) and the two rate bits ($03) were written as 1 but stay 0.
    EXPECT_EQ(reg(rOPTION), 0x80 | 0x40 | 0x08 | 0x10) << "ADPU, CSEL, CME change; DLY stays 1";
}

TEST_F(BoardTest, BprotBitsClearOnlyInTheWindowButSetAnyTime) {
    setReg(rBPROT, 0x00);
    EXPECT_EQ(reg(rBPROT), 0x00);
    idleTo(100);
    setReg(rBPROT, 0x01);
    setReg(rBPROT, 0x00);
    EXPECT_EQ(reg(rBPROT), 0x01);
}

struct EepromTest : BoardTest {
    // The order matters: EELAT must be set before the write that latches address and data, and
    // EPGM comes in a later write. Clearing PPROG ends the voltage, and hold decides whether it
    // lasted long enough: 20000 cycles are 10 ms at 2 MHz. BPROT must be cleared before the first
    // call, because the hold runs past the window.
    void program(uint16_t at, uint8_t v, uint8_t mode, uint64_t hold) {
        setReg(rPPROG, uint8_t(mode | 0x02));  // EELAT
        wr(at, v);
        setReg(rPPROG, uint8_t(mode | 0x03));  // EPGM
        idleFor(hold);
        setReg(rPPROG, 0x00);
    }
};

TEST_F(EepromTest, AByteIsProgrammedAfterTenMilliseconds) {
    setReg(rBPROT, 0x00);
    EXPECT_EQ(rd(0xB600), 0xFF);
    program(0xB600, 0x5A, 0, 20000);
    EXPECT_EQ(rd(0xB600), 0x5A);
    program(0xB600, 0xF0, 0, 20000);
    // $5A & $F0 = $50; getting a 1 back takes an erase.
    EXPECT_EQ(rd(0xB600), 0x50) << "programming only clears bits";
}

TEST_F(EepromTest, EndingTheVoltageEarlyProgramsNothing) {
    setReg(rBPROT, 0x00);
    program(0xB610, 0x00, 0, 5000);
    EXPECT_EQ(rd(0xB610), 0xFF);
}

TEST_F(EepromTest, ByteRowAndBulkErase) {
    setReg(rBPROT, 0x00);
    for (uint16_t a = 0xB600; a < 0xB640; a++) boardPoke(b, a, 0x00);
    program(0xB601, 0, 0x10 | 0x04, 20000);  // BYTE ERASE
    EXPECT_EQ(rd(0xB601), 0xFF);
    EXPECT_EQ(rd(0xB600), 0x00);
    // A row is 16 bytes, so $B625 selects $B620 to $B62F and leaves $B630 alone.
    program(0xB625, 0, 0x08 | 0x04, 20000);  // ROW ERASE
    EXPECT_EQ(rd(0xB620), 0xFF);
    EXPECT_EQ(rd(0xB62F), 0xFF);
    EXPECT_EQ(rd(0xB630), 0x00);
    program(0xB600, 0, 0x04, 20000);  // bulk
    EXPECT_EQ(rd(0xB630), 0xFF);
}

TEST_F(EepromTest, ProtectedBlocksAreLeftAlone) {
    program(0xB600, 0x00, 0, 20000);  // BPROT still $1F from reset
    EXPECT_EQ(rd(0xB600), 0xFF);
}

TEST_F(EepromTest, TheArrayIsNotReadableWhileLatched) {
    setReg(rBPROT, 0x00);
    boardPoke(b, 0xB600, 0x12);
    setReg(rPPROG, 0x02);
    EXPECT_EQ(rd(0xB600), 0xFF);
    setReg(rPPROG, 0x00);
    EXPECT_EQ(rd(0xB600), 0x12);
}

TEST_F(EepromTest, EpgmInTheSameWriteAsEelatIsRefused) {
    setReg(rPPROG, 0x03);
    EXPECT_EQ(reg(rPPROG), 0x02);
}

TEST_F(EepromTest, ConfigIsProgrammedAndTakesEffectAtReset) {
    setReg(rBPROT, 0x00);
    program(0x103F, 0x00, 0x10 | 0x04, 20000);  // erase CONFIG: $0F
    program(0x103F, 0x09, 0, 20000);            // NOCOP = 0
    EXPECT_EQ(reg(rCONFIG), 0x0D) << "the old value until reset";
    boardReset(b);
    EXPECT_EQ(reg(rCONFIG), 0x09);
}

TEST_F(BoardTest, CopResetsThroughItsVectorWhenNotServiced) {
    BoardDescription d = defaultBoard();
    d.config = 0x09;  // NOCOP = 0
    start(d);
    vector(0xFFFA, 0x3000);
    spinAt(0x3000);
    // spinAt also sets PC, so this second call puts the start back at $2000 while the loop at
    // $3000 stays for the reset to land on.
    spinAt(0x2000);
    idleTo(32768 * 2 + 100);
    EXPECT_EQ(b.lastReset, ResetCause::cop);
    EXPECT_EQ(b.cpu.pc, 0x3000);
}

TEST_F(BoardTest, CopServicedWithTheTwoWritesNeverResets) {
    BoardDescription d = defaultBoard();
    d.config = 0x09;
    start(d);
    // Each round takes 20100 cycles, less than the 32768-cycle period.
    for (int i = 0; i < 20; i++) {
        idleFor(20000);
        setReg(rCOPRST, 0x55);
        idleFor(100);
        setReg(rCOPRST, 0xAA);
    }
    EXPECT_EQ(b.resets, 0);
    setReg(rCOPRST, 0xAA);  // without $55 first: does not clear
    idleFor(40000);
    idleFor(40000);
    EXPECT_EQ(b.lastReset, ResetCause::cop);
}

TEST_F(BoardTest, TheCopRateComesFromOption) {
    BoardDescription d = defaultBoard();
    d.config = 0x09;
    start(d);
    setReg(rOPTION, 0x11);  // CR = 01: 2^17 cycles
    // More than three periods of the default rate (98304 cycles), so no reset here proves the
    // slower rate is in force.
    idleTo(100000);
    EXPECT_EQ(b.resets, 0);
    idleTo(131072 + 32768 + 100);
    EXPECT_EQ(b.resets, 1);
}

TEST_F(BoardTest, StopWithClockMonitorOnResets) {
    vector(0xFFFC, 0x3000);
    spinAt(0x3000);
    code(0x2000, "06 CF");  // TAP (A = 0: S clear), STOP
    // spinAt(0x3000) moved PC, so it is set back to the code. TAP has to run first, since STOP
    // does nothing while S is set.
    b.cpu.pc = 0x2000;
    b.cpu.a = 0;
    setReg(rOPTION, 0x18);  // CME
    idleFor(100);
    EXPECT_EQ(b.lastReset, ResetCause::clockMonitor);
    EXPECT_EQ(b.cpu.pc, 0x3000);
}

}  // namespace
