// Instruction groups against results worked out by hand from the reference
// manual's rules (see docs/reference/m68hc11-ccr.tsv). CC is S X H I N Z V C.
#include "tests/sim/cpu_fixture.h"

namespace {

// Checks single instructions from tables of text cases, then run, halt, wait, stop and interrupt
// behaviour in separate tests. CASES hands a table to runAll, and runCase gives each row a new
// CPU, places the code at $0100, applies the state before, steps once and compares the state
// after. Only the fields named in the last text are compared, so a register left out there is not
// checked. The tests at the end set up a CPU by hand and call cpuRun or cpuInterrupt, because they
// depend on where a run ends and on its cycle count.
const CpuCase arithmetic[] = {
    {"ADDA carries out of bit 3 into H", "8B 08", "A=08 CC=00", "A=10 CC=20"},
    {"ADDA past $7F sets H, N and V", "8B 01", "A=7F CC=00", "A=80 CC=2A"},
    {"ADDA wrapping to zero sets H, Z and C", "8B 01", "A=FF CC=00", "A=00 CC=25"},
    {"ADCA adds the carry in", "89 00", "A=0F CC=01", "A=10 CC=20"},
    {"ADDB from memory direct", "DB 40", "B=70 M0040=10 CC=00", "B=80 CC=0A"},
    {"ABA adds B into A", "1B", "A=12 B=34 CC=00", "A=46 B=34 CC=00"},
    {"SUBA borrowing sets N and C and leaves H", "80 01", "A=00 CC=20", "A=FF CC=29"},
    {"SUBA from $80 overflows", "80 01", "A=80 CC=00", "A=7F CC=02"},
    {"SBCA subtracts the carry", "82 00", "A=00 CC=01", "A=FF CC=09"},
    {"CMPA equal sets Z and keeps A", "81 42", "A=42 CC=00", "A=42 CC=04"},
    {"CBA compares A with B", "11", "A=01 B=02 CC=00", "A=01 CC=09"},
    {"SBA subtracts B from A", "10", "A=05 B=03 CC=0F", "A=02 CC=00"},
    {"SUBB indexed Y", "18 E0 01", "B=10 Y=0040 M0041=11 CC=00", "B=FF CC=09"},
    {"ADDD carrying out of bit 15 leaves H", "C3 00 01", "D=FFFF CC=20", "D=0000 CC=25"},
    {"ADDD past $7FFF overflows", "C3 00 01", "D=7FFF CC=00", "D=8000 CC=0A"},
    {"SUBD borrowing", "83 00 01", "D=0000 CC=00", "D=FFFF CC=09"},
    {"CPD compares without storing", "1A 83 12 34", "D=1234 CC=00", "D=1234 CC=04"},
    {"CPD indexed Y on the $CD page", "CD A3 00", "D=0001 Y=0040 M0040=00 M0041=02 CC=00",
     "D=0001 CC=09"},
    {"CPX sets N, V and C as a true 16-bit compare", "8C 80 00", "X=0001 CC=00", "X=0001 CC=0B"},
    {"CPY on the $18 page", "18 8C 00 10", "Y=0010 CC=00", "CC=04"},
    {"CPY indexed X on the $1A page", "1A AC 00", "X=0040 Y=0005 M0040=00 M0041=06 CC=00",
     "CC=09"},
    {"CPX indexed Y on the $CD page", "CD AC 00", "X=0006 Y=0040 M0040=00 M0041=06 CC=00",
     "CC=04"},
    {"NEGA of zero clears C", "40", "A=00 CC=01", "A=00 CC=04"},
    {"NEGA of $80 sets V and C", "40", "A=80 CC=00", "A=80 CC=0B"},
    {"NEGB of 1", "50", "B=01 CC=00", "B=FF CC=09"},
    {"INCA from $7F sets V and leaves C", "4C", "A=7F CC=01", "A=80 CC=0B"},
    {"DECA from $80 sets V", "4A", "A=80 CC=00", "A=7F CC=02"},
    {"DECB to zero leaves C", "5A", "B=01 CC=01", "B=00 CC=05"},
    {"INC memory extended", "7C 00 40", "M0040=FF CC=02", "M0040=00 CC=04"},
    {"DEC memory indexed X", "6A 01", "X=0040 M0041=00 CC=00", "M0041=FF CC=08"},
    {"NEG memory indexed Y", "18 60 00", "Y=0040 M0040=01 CC=00", "M0040=FF CC=09"},
};

// Starting CC values are chosen so that a flag has to change or has to survive. ANDA begins with V
// and C set (03), gives zero and ends at 05: V went, Z came, C stayed. COM, CLR and TST are the
// exceptions for C: COM sets it, the other two clear it. BITA repeats A in the result to show that
// the operand is not overwritten.
const CpuCase logic[] = {
    {"ANDA clears V and leaves C", "84 0F", "A=F0 CC=03", "A=00 CC=05"},
    {"ORAA sets N", "8A 80", "A=01 CC=02", "A=81 CC=08"},
    {"EORA complements under the mask", "88 FF", "A=0F CC=00", "A=F0 CC=08"},
    {"BITA tests without storing", "85 80", "A=80 CC=02", "A=80 CC=08"},
    {"ANDB indexed X", "E4 02", "B=3C X=0040 M0042=0F CC=00", "B=0C CC=00"},
    {"COMA sets C and clears V", "43", "A=00 CC=02", "A=FF CC=09"},
    {"COM memory", "73 00 40", "M0040=FF CC=00", "M0040=00 CC=05"},
    {"CLRA clears N, V, C and sets Z", "4F", "A=55 CC=0B", "A=00 CC=04"},
    {"CLR memory", "7F 00 40", "M0040=FF CC=0B", "M0040=00 CC=04"},
    {"TSTA clears V and C", "4D", "A=80 CC=03", "A=80 CC=08"},
    {"TST memory of zero", "7D 00 40", "M0040=00 CC=09", "CC=04"},
};

// V is N ^ C taken after the shift. ASL of $C0 gives $80 with N and C both 1, so V is 0 and CC is
// 09; LSR of $01 gives 0 with C = 1 and N = 0, so V is 1 and, with Z, CC is 07. For the D shifts N
// and Z look at all 16 bits: LSRD of $0100 gives $0080, which is not negative although bit 7 of B
// is set.
const CpuCase shifts[] = {
    {"ASLA takes bit 7 into C, V = N ^ C", "48", "A=80 CC=00", "A=00 CC=07"},
    {"ASLA into bit 7 sets N and V", "48", "A=40 CC=00", "A=80 CC=0A"},
    {"ASRA keeps the sign bit", "47", "A=81 CC=00", "A=C0 CC=09"},
    {"LSRA sets V equal to C", "44", "A=01 CC=00", "A=00 CC=07"},
    {"LSRB clears N", "54", "B=80 CC=08", "B=40 CC=00"},
    {"ROLA takes C into bit 0", "49", "A=80 CC=01", "A=01 CC=03"},
    {"RORA takes C into bit 7", "46", "A=01 CC=01", "A=80 CC=09"},
    {"RORB with C clear", "56", "B=02 CC=00", "B=01 CC=00"},
    {"LSRD moves A0 into B7", "04", "D=0100 CC=00", "D=0080 CC=00"},
    {"LSRD shifts B0 into C", "04", "D=0001 CC=00", "D=0000 CC=07"},
    {"ASLD moves B7 into A0", "05", "D=0080 CC=00", "D=0100 CC=00"},
    {"ASLD shifts A7 into C", "05", "D=8000 CC=00", "D=0000 CC=07"},
    {"ASLD into bit 15 sets N and V", "05", "D=4000 CC=00", "D=8000 CC=0A"},
    {"ASL memory extended", "78 00 40", "M0040=C0 CC=00", "M0040=80 CC=09"},
    {"ROR memory indexed Y", "18 66 02", "Y=0040 M0042=02 CC=00", "M0042=01 CC=00"},
    {"ROL memory indexed X", "69 00", "X=0040 M0040=7F CC=01", "M0040=FF CC=0A"},
    {"ASR memory", "77 00 40", "M0040=01 CC=00", "M0040=00 CC=07"},
    {"LSR memory", "74 00 40", "M0040=02 CC=01", "M0040=01 CC=00"},
};

// MUL puts bit 7 of the product in C, so that adding the carry to A rounds to the high byte: $10 *
// $08 = $0080 gives C = 1. IDIV leaves the quotient in X and the remainder in D: 7 / 2 is 3 rest
// 1. FDIV divides D * 65536 by X, so 1 / 3 gives $5555 rest 1; it needs D below X, otherwise X
// becomes $FFFF and V is set. The rows for division by zero and overflow don't check D. DAA of $9A
// adds $66, which wraps to $00 and sets C.
const CpuCase multiplyDivide[] = {
    {"MUL sets C from bit 7 of B and leaves N, Z, V", "3D", "A=10 B=08 CC=0E", "D=0080 CC=0F"},
    {"MUL of $FF by $FF", "3D", "A=FF B=FF CC=01", "D=FE01 CC=00"},
    {"IDIV gives quotient and remainder", "02", "D=0007 X=0002 CC=0F", "X=0003 D=0001 CC=08"},
    {"IDIV with quotient zero sets Z", "02", "D=0001 X=0002 CC=00", "X=0000 D=0001 CC=04"},
    {"IDIV by zero sets C and gives $FFFF", "02", "D=1234 X=0000 CC=08", "X=FFFF CC=09"},
    {"FDIV gives the binary fraction", "03", "D=0001 X=0002 CC=00", "X=8000 D=0000 CC=00"},
    {"FDIV with a remainder", "03", "D=0001 X=0003 CC=00", "X=5555 D=0001 CC=00"},
    {"FDIV with X not above D overflows", "03", "D=0002 X=0002 CC=00", "X=FFFF CC=02"},
    {"FDIV by zero sets V and C", "03", "D=0000 X=0000 CC=00", "X=FFFF CC=03"},
    {"DAA corrects a low digit above 9", "19", "A=0A CC=00", "A=10 CC=00"},
    {"DAA corrects a high digit above 9 and sets C", "19", "A=A0 CC=00", "A=00 CC=05"},
    {"DAA corrects the low digit after a half carry", "19", "A=12 CC=20", "A=18 CC=20"},
    {"DAA corrects both digits of $9A", "19", "A=9A CC=00", "A=00 CC=05"},
    {"DAA keeps a carry and adds $60", "19", "A=12 CC=01", "A=72 CC=01"},
    {"DAA leaves a valid BCD byte", "19", "A=45 CC=00", "A=45 CC=00"},
};

// S points at the next free byte, not at the last one pushed. TSX therefore adds one ($01FF gives
// $0200) and TXS takes one away. Words are pushed low byte first, which leaves them high byte
// first in memory: $1234 pushed at $01FF puts $34 there and $12 at $01FE. TAP of $FF ends as BF
// because X (40) can be cleared by it but not raised. INX and DEX touch Z alone, so DEX to zero
// turns CC 08 into 0C.
const CpuCase transfers[] = {
    {"TAP copies A into CC but cannot set X", "06", "A=FF CC=10", "CC=BF"},
    {"TAP can clear X", "06", "A=00 CC=40", "CC=00"},
    {"TPA copies CC into A", "07", "CC=D5", "A=D5 CC=D5"},
    {"TAB sets N and clears V", "16", "A=80 CC=02", "B=80 CC=08"},
    {"TBA sets Z", "17", "B=00 A=12 CC=00", "A=00 CC=04"},
    {"TSX points X at the last byte pushed", "30", "S=01FF", "X=0200"},
    {"TSY on the $18 page", "18 30", "S=01FF", "Y=0200"},
    {"TXS", "35", "X=0200", "S=01FF"},
    {"TYS", "18 35", "Y=0100", "S=00FF"},
    {"XGDX swaps D and X", "8F", "D=1234 X=5678", "D=5678 X=1234"},
    {"XGDY swaps D and Y", "18 8F", "D=1234 Y=5678", "D=5678 Y=1234"},
    {"ABX zero-extends B", "3A", "X=00FF B=FF", "X=01FE"},
    {"ABY zero-extends B", "18 3A", "Y=FFFF B=01", "Y=0000"},
    {"INX wrapping to zero sets only Z", "08", "X=FFFF CC=00", "X=0000 CC=04"},
    {"DEY to non-zero clears Z", "18 09", "Y=0002 CC=04", "Y=0001 CC=00"},
    {"INY", "18 08", "Y=00FF CC=00", "Y=0100 CC=00"},
    {"DEX to zero", "09", "X=0001 CC=08", "X=0000 CC=0C"},
    {"INS", "31", "S=01FF", "S=0200"},
    {"DES", "34", "S=01FF", "S=01FE"},
    {"PSHA stores then decrements", "36", "A=AB S=01FF", "M01FF=AB S=01FE"},
    {"PULB increments then loads", "33", "S=01FE M01FF=CD", "B=CD S=01FF"},
    {"PSHX puts the high byte at the lower address", "3C", "X=1234 S=01FF",
     "M01FF=34 M01FE=12 S=01FD"},
    {"PULY pulls the high byte first", "18 38", "S=01FD M01FE=12 M01FF=34", "Y=1234 S=01FF"},
    {"PSHY", "18 3C", "Y=ABCD S=0080", "M0080=CD M007F=AB S=007E"},
    {"PULX", "38", "S=007E M007F=AB M0080=CD", "X=ABCD S=0080"},
    {"SEC", "0D", "CC=00", "CC=01"},
    {"CLV", "0A", "CC=FF", "CC=FD"},
    {"SEV", "0B", "CC=00", "CC=02"},
    {"CLC", "0C", "CC=FF", "CC=FE"},
    {"SEI", "0F", "CC=00", "CC=10"},
    {"CLI", "0E", "CC=FF", "CC=EF"},
};

// The prefix depends on the pair of registers: $18 for Y as operand or as index, $1A for Y indexed
// by X, $CD for X indexed by Y. Words lie high byte first, and the second address wraps at 16
// bits, so a word at $FFFF takes its low byte from $0000. An indexed offset is added as 0 to 255:
// $0041 + $FF = $0140, not $0040. Loads and stores set N and Z from the value, clear V and leave
// C.
const CpuCase loadsStores[] = {
    {"LDAA immediate of zero sets Z and clears V", "86 00", "A=FF CC=03", "A=00 CC=05"},
    {"LDAB extended", "F6 12 34", "M1234=80 CC=00", "B=80 CC=08"},
    {"LDD immediate", "CC 80 00", "CC=00", "D=8000 CC=08"},
    {"LDS direct", "9E 40", "M0040=01 M0041=FF CC=00", "S=01FF CC=00"},
    {"LDX indexed Y on the $CD page", "CD EE 00", "Y=0040 M0040=12 M0041=34", "X=1234"},
    {"LDY indexed X on the $1A page", "1A EE 02", "X=0040 M0042=00 M0043=00 CC=02",
     "Y=0000 CC=04"},
    {"LDY immediate", "18 CE 81 00", "CC=00", "Y=8100 CC=08"},
    {"STAA direct sets Z from the value", "97 40", "A=00 CC=0A", "M0040=00 CC=04"},
    {"STAB indexed Y", "18 E7 03", "B=77 Y=0040", "M0043=77"},
    {"STD extended", "FD 00 50", "D=ABCD CC=00", "M0050=AB M0051=CD CC=08"},
    {"STY direct", "18 DF 60", "Y=0000 M0060=FF M0061=FF CC=00", "M0060=00 M0061=00 CC=04"},
    {"STX indexed Y on the $CD page", "CD EF 00", "Y=0070 X=1234", "M0070=12 M0071=34"},
    {"STY indexed X on the $1A page", "1A EF 01", "X=0070 Y=5678", "M0071=56 M0072=78"},
    {"STS extended", "BF 00 80", "S=01FF", "M0080=01 M0081=FF"},
    {"an extended word at $FFFF wraps to $0000", "FE FF FF", "MFFFF=12 M0000=34", "X=1234"},
    {"indexed offsets are unsigned", "A6 FF", "X=0041 M0140=5A", "A=5A"},
};

// A branch offset is signed and counts from the address after the whole instruction. BRA is two
// bytes, so $0102 + $10 = $0112; BRSET direct is four, giving $0114; BRCLR indexed Y is five with
// its prefix, so offset $FE gives $0105 - 2 = $0103. Signed branches compare N with V, which is
// why CC=0A (both set) takes BGE and BGT but not BLT. Return addresses follow the same count: JSR
// indexed Y takes three bytes and stacks $0103.
const CpuCase bitsAndBranches[] = {
    {"BSET sets the mask bits", "14 40 81", "M0040=10 CC=02", "M0040=91 CC=08"},
    {"BCLR indexed X clears the mask bits", "1D 02 0F", "X=0040 M0042=0F CC=00",
     "M0042=00 CC=04"},
    {"BSET indexed Y", "18 1C 00 01", "Y=0040 M0040=00", "M0040=01"},
    {"BRSET branches when all mask bits are set", "12 40 03 10", "M0040=07", "PC=0114"},
    {"BRSET falls through when one is clear", "12 40 03 10", "M0040=05", "PC=0104"},
    {"BRCLR branches when all mask bits are clear", "13 40 03 10", "M0040=04", "PC=0114"},
    {"BRCLR indexed Y branches backward", "18 1F 00 80 FE", "Y=0040 M0040=7F", "PC=0103"},
    {"BRSET indexed X with an empty mask always branches", "1E 00 00 02", "X=0040 M0040=00",
     "PC=0106"},
    {"BRA", "20 10", "", "PC=0112"},
    {"BRA to itself", "20 FE", "", "PC=0100"},
    {"BRN never branches", "21 10", "", "PC=0102"},
    {"BHI on C = Z = 0", "22 10", "CC=00", "PC=0112"},
    {"BHI not on C", "22 10", "CC=01", "PC=0102"},
    {"BLS on Z", "23 10", "CC=04", "PC=0112"},
    {"BLS not on C = Z = 0", "23 10", "CC=00", "PC=0102"},
    {"BCC on C = 0", "24 10", "CC=0E", "PC=0112"},
    {"BCS on C", "25 10", "CC=01", "PC=0112"},
    {"BCS not on C = 0", "25 10", "CC=00", "PC=0102"},
    {"BNE on Z = 0", "26 10", "CC=00", "PC=0112"},
    {"BEQ on Z", "27 10", "CC=04", "PC=0112"},
    {"BEQ not on Z = 0", "27 10", "CC=00", "PC=0102"},
    {"BVC on V = 0", "28 10", "CC=00", "PC=0112"},
    {"BVS on V", "29 10", "CC=02", "PC=0112"},
    {"BPL on N = 0", "2A 10", "CC=00", "PC=0112"},
    {"BPL not on N", "2A 10", "CC=08", "PC=0102"},
    {"BMI on N", "2B 10", "CC=08", "PC=0112"},
    {"BGE on N = V = 1", "2C 10", "CC=0A", "PC=0112"},
    {"BGE not on N alone", "2C 10", "CC=08", "PC=0102"},
    {"BLT on N alone", "2D 10", "CC=08", "PC=0112"},
    {"BLT not on N = V = 1", "2D 10", "CC=0A", "PC=0102"},
    {"BGT on N = V and Z = 0", "2E 10", "CC=0A", "PC=0112"},
    {"BGT not on Z", "2E 10", "CC=04", "PC=0102"},
    {"BLE on Z", "2F 10", "CC=04", "PC=0112"},
    {"BLE on V alone", "2F 10", "CC=02", "PC=0112"},
    {"BLE not on N = V = 0, Z = 0", "2F 10", "CC=00", "PC=0102"},
    {"BSR pushes the return address low byte first", "8D 10", "S=01FF",
     "M01FF=02 M01FE=01 S=01FD PC=0112"},
    {"JSR extended", "BD 20 00", "S=01FF", "M01FF=03 M01FE=01 S=01FD PC=2000"},
    {"JSR direct", "9D 40", "S=01FF", "M01FF=02 M01FE=01 PC=0040"},
    {"JSR indexed Y", "18 AD 10", "Y=3000 S=01FF", "M01FF=03 M01FE=01 PC=3010"},
    {"RTS pulls the high byte first", "39", "S=01FD M01FE=12 M01FF=34", "PC=1234 S=01FF"},
    {"JMP indexed", "6E 05", "X=2000", "PC=2005"},
    {"JMP extended", "7E 40 00", "", "PC=4000"},
};

const CpuCase interruptsAndTraps[] = {
    {"SWI stacks nine bytes and sets I", "3F",
     "A=11 B=22 X=3344 Y=5566 S=01FF CC=C0 MFFF6=30 MFFF7=00",
     "M01FF=01 M01FE=01 M01FD=66 M01FC=55 M01FB=44 M01FA=33 M01F9=11 M01F8=22 M01F7=C0 "
     "S=01F6 CC=D0 PC=3000"},
    {"RTI pulls CC B A X Y PC and cannot set X", "3B",
     "S=01F6 CC=00 M01F7=C5 M01F8=22 M01F9=11 M01FA=33 M01FB=44 M01FC=55 M01FD=66 M01FE=12 "
     "M01FF=34",
     "CC=85 B=22 A=11 X=3344 Y=5566 PC=1234 S=01FF"},
    {"RTI can clear X", "3B", "S=01F6 CC=50 M01F7=00", "CC=00"},
    {"an illegal opcode traps through $FFF8 with its address stacked", "41",
     "S=01FF CC=00 MFFF8=40 MFFF9=00", "PC=4000 M01FF=00 M01FE=01 S=01F6 CC=10"},
    {"an illegal opcode on the $18 page stacks the prefix's address", "18 86 00",
     "S=01FF CC=00 MFFF8=40 MFFF9=00", "PC=4000 M01FF=00 M01FE=01 S=01F6"},
    {"TEST is an illegal opcode in normal modes", "00", "S=01FF CC=00 MFFF8=40 MFFF9=00",
     "PC=4000"},
    {"STOP with S set is a no-operation", "CF", "CC=80", "PC=0101"},
};

// Rows don't affect each other, and a failed comparison doesn't end the loop, so one run reports
// all the rows that differ. The state before is applied after the code is placed, so an M field
// that falls on the code bytes from $0100 would replace them.
void runAll(const CpuCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) runCase(cases[i]);
}

// A macro because sizeof needs the array itself; inside runAll the table is only a pointer and its
// length is lost.
#define CASES(table) runAll(table, sizeof(table) / sizeof(table[0]))

TEST(Cpu, AddSubtractAndCompareSetFlagsByTheRules) { CASES(arithmetic); }
TEST(Cpu, LogicalOperationsClearVAndLeaveC) { CASES(logic); }
TEST(Cpu, ShiftsAndRotatesSetVFromNAndC) { CASES(shifts); }
TEST(Cpu, MultiplyDivideAndDecimalAdjust) { CASES(multiplyDivide); }
TEST(Cpu, TransfersStackAndFlagInstructions) { CASES(transfers); }
TEST(Cpu, LoadsAndStoresOnEveryPage) { CASES(loadsStores); }
TEST(Cpu, BitOperationsBranchesAndSubroutines) { CASES(bitsAndBranches); }
TEST(Cpu, SwiRtiAndTheIllegalOpcodeTrap) { CASES(interruptsAndTraps); }

TEST(Cpu, IllegalOpcodeWithoutAVectorHaltsAtTheOpcode) {
    auto cpu = makeCpu();
    // The NOP in front makes $0101 the expected stop, which tells halting at the opcode apart from
    // never having moved.
    putHex(*cpu, 0x0100, "01 41");
    // A vector of $FFFF counts as none, so the CPU halts instead of trapping; the table rows that
    // expect the trap give $4000.
    putHex(*cpu, 0xFFF8, "FF FF");
    cpu->limit = 100;
    sim::cpuRun(*cpu);
    EXPECT_EQ(cpu->halt, sim::Halt::illegalOpcode);
    EXPECT_EQ(cpu->haltPc, 0x0101);
    EXPECT_EQ(cpu->pc, 0x0101);
    EXPECT_EQ(cpu->sp, 0x01FF);
    // Two cycles are the NOP alone: the illegal opcode adds nothing, just as it leaves S
    // untouched.
    EXPECT_EQ(cpu->cycles, 2u);
}

TEST(Cpu, SwiStopsBeforeStackingWhenAskedTo) {
    auto cpu = makeCpu();
    putHex(*cpu, 0x0100, "01 3F");
    // With this set, SWI ends the run with PC still on the opcode and no frame stacked, in
    // contrast to the SWI row in the table.
    cpu->stopOnSwi = true;
    cpu->limit = 100;
    sim::cpuRun(*cpu);
    EXPECT_EQ(cpu->halt, sim::Halt::swi);
    EXPECT_EQ(cpu->pc, 0x0101);
    EXPECT_EQ(cpu->sp, 0x01FF);
    EXPECT_EQ(cpu->cycles, 2u);
}

TEST(Cpu, WaiStacksOnceAndWakesByTheVector) {
    auto cpu = makeCpu();
    putHex(*cpu, 0x0100, "3E");
    putHex(*cpu, 0xFFF2, "50 00");
    cpu->a = 0x11;
    cpu->limit = 1000;
    sim::cpuRun(*cpu);
    EXPECT_TRUE(cpu->waiting);
    // WAI stacks the full nine-byte frame at once, $01FF - 9 = $01F6, which puts A at $01F9.
    EXPECT_EQ(cpu->sp, 0x01F6);
    EXPECT_EQ(cpu->cycles, 14u);
    EXPECT_EQ(cpu->mem.bytes[0x01F9], 0x11);
    EXPECT_EQ(sim::cpuRun(*cpu), 0u) << "a waiting CPU executes nothing";
    sim::cpuInterrupt(*cpu, 0xFFF2, false);
    EXPECT_FALSE(cpu->waiting);
    // S has not moved since WAI: the interrupt uses the frame already there, and a second one
    // would leave S at $01ED.
    EXPECT_EQ(cpu->sp, 0x01F6);
    EXPECT_EQ(cpu->pc, 0x5000);
    EXPECT_EQ(cpu->ccr & sim::ccI, sim::ccI);
    // Waking is charged its own cycle constant on top of WAI's 14, not the one for an interrupt
    // that still has to stack.
    EXPECT_EQ(cpu->cycles, 14u + sim::interruptAfterWaitCycles);
}

TEST(Cpu, InterruptStacksTheFrameAndXirqSetsX) {
    auto cpu = makeCpu();
    cpu->pc = 0x1234;
    cpu->ccr = 0x00;
    putHex(*cpu, 0xFFF4, "60 00");
    // The last argument makes the entry set X as well as I; the other calls pass false.
    sim::cpuInterrupt(*cpu, 0xFFF4, true);
    EXPECT_EQ(cpu->pc, 0x6000);
    EXPECT_EQ(cpu->sp, 0x01F6);
    EXPECT_EQ(cpu->mem.bytes[0x01FF], 0x34);
    EXPECT_EQ(cpu->mem.bytes[0x01FE], 0x12);
    EXPECT_EQ(cpu->mem.bytes[0x01F7], 0x00) << "CC is stacked before I and X are set";
    EXPECT_EQ(cpu->ccr, sim::ccX | sim::ccI);
    // Nothing was executed before the call, so the count is the cost of the interrupt entry alone.
    EXPECT_EQ(cpu->cycles, uint64_t(sim::interruptCycles));
}

TEST(Cpu, StopWithSClearStopsUntilAnInterrupt) {
    auto cpu = makeCpu();
    // makeCpu leaves CC at 0, so S is clear and STOP takes effect. PC then rests on the NOP behind
    // it, which has not run.
    putHex(*cpu, 0x0100, "CF 01");
    putHex(*cpu, 0xFFF2, "50 00");
    cpu->limit = 1000;
    sim::cpuRun(*cpu);
    EXPECT_TRUE(cpu->stopped);
    EXPECT_EQ(cpu->pc, 0x0101);
    sim::cpuInterrupt(*cpu, 0xFFF2, false);
    EXPECT_FALSE(cpu->stopped);
    EXPECT_EQ(cpu->pc, 0x5000);
}

TEST(Cpu, ClearingIOrXEndsTheRunForInterrupts) {
    for (const char* code : {"0E", "06", "3B"}) {
        auto cpu = makeCpu();
        putHex(*cpu, 0x0100, code);
        // The NOPs give CLI and TAP something to run on into, so a run that failed to end would
        // return more than 1.
        putHex(*cpu, 0x0101, "01 01 01");
        cpu->limit = 1000;
        EXPECT_EQ(sim::cpuRun(*cpu), 1u) << code;
    }
}

}  // namespace
