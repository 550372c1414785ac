// Program images into the board: S-records and Intel hex, their start
// addresses, and the faults a load stops at.
#include <cstring>

#include "sim/disasm.h"
#include "sim/loader.h"
#include "tests/sim/board_fixture.h"

namespace {

using namespace sim;

// Feeds whole text images to loadImage on a simulated board and reads the bytes back through
// boardPeek, then checks disassemble on single instructions. The good images in the table all
// carry the same two bytes and the same start address, so one set of expectations serves them; the
// bad ones are told apart by how their message begins. A further load fills ROM and EEPROM and
// lets boardReset take PC from the loaded vector.
struct LoadCase {
    const char* what;
    const char* text;
    bool ok;
    const char* error;  // start of the message when !ok
};

// An S-record ends in the ones' complement of the sum of count, address and data: 05+20+00+01+3F =
// $65 gives $9A. Intel hex takes the two's complement: 02+20+00+00+01+3F = $62 gives $9E.
const LoadCase cases[] = {
    {"S1 data and an S9 start", "S0030000FC\nS1052000013F9A\nS9032000DC\n", true, ""},
    {"S2 and S8 with three address bytes", "S206002000013F99\nS804002000DB\n", true, ""},
    {"S3 and S7 with four", "S30700002000013F98\nS70500002000DA\n", true, ""},
    {"Intel hex with a start record", ":02200000013F9E\n:0400000500002000D7\n:00000001FF\n", true, ""},
    {"CR LF line ends and a ^Z", "S1052000013F9A\r\nS9032000DC\r\n\x1A\n", true, ""},
    {"a wrong checksum", "S1052000013F9B\n", false, "line 1: checksum error"},
    {"a count that does not match", "S1062000013F9A\n", false, "line 1: record length"},
    {"a character that is no digit", "S10520000G3F9A\n", false, "line 1: bad hex digits"},
    {"Intel hex with a wrong checksum", ":02200000013F9F\n", false, "line 1: checksum error"},
    {"neither kind", "hello\n", false, "line 1: neither"},
    {"no data at all", "S9030000FC\n", false, "no data records"},
    {"a register address", "S1051000013FAA\n", false, "line 1: address $1000 has no memory"},
    {"a fault on a later line", "S1052000013F9A\nS1052002013F98\nS105200401FF00\n", false, "line 3: checksum"},
};

TEST_F(BoardTest, ImagesLoadOrStopAtTheirFirstFault) {
    for (const LoadCase& c : cases) {
        // A new start for each case, so bytes from an earlier good load cannot satisfy this one.
        start(defaultBoard());
        LoadResult r = loadImage(b, c.text, std::strlen(c.text));
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.error;
        if (c.ok) {
            EXPECT_EQ(boardPeek(b, 0x2000), 0x01) << c.what;
            EXPECT_EQ(boardPeek(b, 0x2001), 0x3F) << c.what;
            EXPECT_TRUE(r.hasEntry) << c.what;
            EXPECT_EQ(r.entry, 0x2000) << c.what;
            EXPECT_EQ(r.bytes, 2u) << c.what;
        } else {
            EXPECT_EQ(std::strncmp(r.error, c.error, std::strlen(c.error)), 0) << c.what << ": " << r.error;
        }
    }
}

TEST_F(BoardTest, RomAndEepromAreLoadedLikeRam) {
    const char* text = "S105FFFE2000DD\nS105B6001234FE\n";
    LoadResult r = loadImage(b, text, std::strlen(text));
    ASSERT_TRUE(r.ok) << r.error;
    // Neither line is a start record, so no entry is reported although the reset vector was
    // loaded.
    EXPECT_FALSE(r.hasEntry);
    EXPECT_EQ(boardPeek(b, 0xFFFE) << 8 | boardPeek(b, 0xFFFF), 0x2000);
    EXPECT_EQ(boardPeek(b, 0xB601), 0x34);
    boardReset(b);
    EXPECT_EQ(b.cpu.pc, 0x2000) << "the reset vector as loaded";
}

TEST(Disassembler, ShowsEachModeWithItsOperand) {
    struct Case {
        uint8_t bytes[5];
        uint16_t pc;
        const char* text;
        int length;
    };
    // Branch targets count from the next instruction: the five-byte BRCLR at $2000 ends at $2005,
    // and $FB (-5) leads back to $2000. A prefix can change the register as well as the index: $EE
    // is LDX after $CD and LDY after $1A. $41 is no opcode and comes out as a single FCB byte.
    const Case cases[] = {
        {{0x86, 0x12}, 0, "LDAA  #$12", 2},
        {{0xCC, 0x12, 0x34}, 0, "LDD   #$1234", 3},
        {{0x18, 0xCE, 0x12, 0x34}, 0, "LDY   #$1234", 4},
        {{0x96, 0x40}, 0, "LDAA  $40", 2},
        {{0xB6, 0x12, 0x34}, 0, "LDAA  $1234", 3},
        {{0xCD, 0xEE, 0x05}, 0, "LDX   $05,Y", 3},
        {{0x1A, 0xEE, 0x05}, 0, "LDY   $05,X", 3},
        {{0x20, 0xFE}, 0x2000, "BRA   $2000", 2},
        {{0x1C, 0x02, 0x81}, 0, "BSET  $02,X #$81", 3},
        {{0x18, 0x1F, 0x00, 0x80, 0xFB}, 0x2000, "BRCLR $00,Y #$80 $2000", 5},
        {{0x3D}, 0, "MUL", 1},
        {{0x41}, 0, "FCB $41", 1},
    };
    for (const Case& c : cases) {
        char text[64];
        EXPECT_EQ(disassemble(c.bytes, c.pc, text, sizeof text), c.length) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
