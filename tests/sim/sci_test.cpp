// The serial line with its timing, and the SCI on both of its sides: rates from
// BAUD, the idle preamble, TDRE/TC and RDRF/OR/FE/NF/IDLE with their clearing
// sequences, break, wake-up, nine-bit frames and a peer with other settings.
#include "tests/sim/board_fixture.h"

namespace {

using namespace sim;

// Covers the serial wire by itself first, then the SCI registers that sit on it. Bytes become
// WireFrames, levels with a start time and a bit time in nanoseconds, and a SerialReceiver with a
// format of its own reads them back. Sender and receiver share only the wire, so mismatched
// settings show up as errors or other bytes. The board tests push frames in with boardSciSend or
// read them from txWire, at 500 ns per E cycle. Status flags clear by order of access: SCSR is
// read first, then SCDR is read or written.
SerialFormat format(uint32_t baud, uint8_t bits = 8, char parity = 'N', uint8_t stop = 1) {
    return SerialFormat{uint32_t(1000000000ull / baud), bits, parity, stop};
}

// Everything a receiver in fmt makes of the wire.
std::vector<SerialChar> receiveAll(const SerialWire& w, const SerialFormat& fmt) {
    SerialReceiver rx{fmt, 0};
    // The time limit passed below is half the range of uint64_t, in effect none, so the loop ends
    // when the wire yields no further character.
    std::vector<SerialChar> out;
    SerialChar c;
    while (serialReceive(rx, w, ~uint64_t(0) >> 1, c)) out.push_back(c);
    return out;
}

TEST(SerialWire, SameFormatGetsEveryByteClean) {
    const SerialFormat formats[] = {format(9600), format(1200, 7, 'E', 2), format(19200, 9),
                                    format(300, 8, 'O')};
    for (const SerialFormat& f : formats) {
        SerialWire w;
        wireInit(w);
        const uint16_t data[] = {0x00, 0x55, 0x7F, uint16_t(f.dataBits == 9 ? 0x1A5 : 0x41)};
        // All four ask for start time 1000; the wire puts each behind the one before it, as the
        // check on got[1].startNs shows.
        for (uint16_t d : data) ASSERT_TRUE(wirePush(w, serialEncode(f, d, 1000)));
        auto got = receiveAll(w, f);
        ASSERT_EQ(got.size(), 4u);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(got[i].data, data[i] & ((1 << f.dataBits) - 1));
            EXPECT_FALSE(got[i].framingError || got[i].noise || got[i].parityError);
        }
        EXPECT_EQ(got[1].startNs, frameEndNs(w.frames[0])) << "frames follow each other";
    }
}

TEST(SerialWire, OtherRateSeesErrorsOrOtherBytes) {
    SerialWire w;
    wireInit(w);
    const char* text = "Hello";
    // Each bit lasts two of the receiver's. 'H' ($48) goes out low bit first as a start bit, then
    // 0 0 0 1, so the receiver sees its start bit, seven 0 bits and a 1: $80.
    for (const char* p = text; *p; p++) wirePush(w, serialEncode(format(4800), uint8_t(*p), 0));
    auto got = receiveAll(w, format(9600));
    bool clean = got.size() == 5;
    for (size_t i = 0; clean && i < got.size(); i++) {
        clean = got[i].data == uint8_t(text[i]) && !got[i].framingError;
    }
    EXPECT_FALSE(clean);
    // Silence alone would also leave clean false, so something must have been received.
    EXPECT_FALSE(got.empty());
}

TEST(SerialWire, AnotherFrameIsNoticed) {
    SerialWire w;
    wireInit(w);
    // two 1 bits: even parity wants a 0 where the sender has its stop bit
    wirePush(w, serialEncode(format(9600, 8, 'N'), 0x03, 0));
    auto got = receiveAll(w, format(9600, 8, 'E'));
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got[0].parityError || got[0].framingError);
}

TEST(SerialWire, ABreakIsAFramingErrorWithZeroData) {
    SerialWire w;
    wireInit(w);
    wirePush(w, serialBreak(format(9600), 0));
    auto got = receiveAll(w, format(9600));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].isBreak);
    EXPECT_TRUE(got[0].framingError);
    EXPECT_EQ(got[0].data, 0);
}

// 'A' at 9600 8N1, one bit at a time, with bit 3 inverted for a sixteenth of
// a bit around its middle sample (RT9).
void glitchedA(SerialWire& w, uint64_t startNs) {
    const uint32_t bit = 104000;
    WireFrame a = serialEncode(format(9600), 'A', 0);
    uint64_t t = startNs;
    for (int k = 0; k < a.bits; k++) {
        uint16_t level = (a.levels >> k) & 1;
        if (k == 4) {  // data bit 3
            // The glitch runs from 55250 to 61750 ns of the 104000 ns bit, which is 8.5 to 9.5
            // sixteenths. The samples at 8 and 10 still see the true level and outvote the one at
            // 9. The three pieces add up to one whole bit, so later bits keep their places.
            uint32_t before = bit * 8 / 16 + bit / 32, glitch = bit / 16;
            wirePush(w, WireFrame{t, before, 1, level});
            wirePush(w, WireFrame{t + before, glitch, 1, uint16_t(!level)});
            wirePush(w, WireFrame{t + before + glitch, bit - before - glitch, 1, level});
        } else {
            wirePush(w, WireFrame{t, bit, 1, level});
        }
        t += bit;
    }
}

TEST(SerialWire, AGlitchAtTheMiddleSampleIsNoise) {
    SerialWire w;
    wireInit(w);
    glitchedA(w, 0);
    // 1000000000 / 9615 is 104004 ns, close to the 104000 ns bits of glitchedA, so the rate itself
    // adds no errors.
    auto got = receiveAll(w, format(9615));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, 'A') << "the majority of the three samples";
    EXPECT_TRUE(got[0].noise);
    EXPECT_FALSE(got[0].framingError);
}

TEST(SerialWire, AShortGlitchIsNotAStartBit) {
    SerialWire w;
    wireInit(w);
    WireFrame glitch{0, 1000, 1, 0};  // 1 us low, far shorter than a 9600 bit
    wirePush(w, glitch);
    EXPECT_TRUE(receiveAll(w, format(9600)).empty());
}

struct SciTest : BoardTest {
    // 16 x 13 E cycles of 500 ns make 104000 ns a bit.
    const uint32_t bitCycles = 208;  // BAUD $30 at 2 MHz: 9600 baud

    void SetUp() override {
        BoardTest::SetUp();
        setReg(rBAUD, 0x30);
    }
    void send(uint8_t byte, SerialFormat f) {
        boardSciSend(b, serialEncode(f, byte, boardNowNs(b)));
    }
    void sendBoardFormat(uint8_t byte) { send(byte, boardSciFormat(b)); }
    uint8_t scsr() { return reg(rSCSR); }
};

TEST_F(SciTest, BaudSetsTheBitTimeFromTheEClock) {
    EXPECT_EQ(boardSciFormat(b).bitNs, 104000u);
    setReg(rBAUD, 0x00);
    EXPECT_EQ(boardSciFormat(b).bitNs, 8000u) << "125000 baud";
    // $37 divides by 13 and by 128: 16 x 13 x 128 = 26624 cycles of 500 ns.
    setReg(rBAUD, 0x37);
    EXPECT_EQ(boardSciFormat(b).bitNs, 13312000u) << "75 baud";
}

TEST_F(SciTest, PreambleThenTheByteThenTc) {
    setReg(rSCCR2, 0x08);  // TE
    uint64_t teAt = b.cpu.cycles;
    // This read sees TDRE set, and so is also the first half of the sequence that lets the SCDR
    // write below start a frame.
    EXPECT_EQ(scsr() & 0xC0, 0x80) << "TC clear while the preamble goes out";
    setReg(rSCDR, 'A');
    idleFor(10);
    EXPECT_EQ(b.sci.txWire.count, 0);
    // The preamble is one frame of 1s, ten bit times, and the waiting byte follows directly after
    // it.
    idleTo(teAt + 10 * bitCycles + 10);
    ASSERT_EQ(b.sci.txWire.count, 1);
    EXPECT_EQ(b.sci.txWire.frames[0].startNs, (teAt + 10 * bitCycles) * 500);
    EXPECT_EQ(scsr() & 0xC0, 0x80) << "TDRE back at once, TC not until the frame is out";
    idleTo(teAt + 20 * bitCycles + 10);
    EXPECT_EQ(scsr() & 0xC0, 0xC0);
    auto got = receiveAll(b.sci.txWire, boardSciFormat(b));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, 'A');
}

TEST_F(SciTest, WritingScdrWithoutReadingScsrSendsNothing) {
    setReg(rSCCR2, 0x08);
    // Past the preamble of 2080 cycles, so it cannot be the reason why the wire stays empty.
    idleFor(3000);
    setReg(rSCDR, 'A');
    idleFor(3000);
    EXPECT_EQ(b.sci.txWire.count, 0);
    EXPECT_EQ(scsr() & 0x80, 0x80);
}

TEST_F(SciTest, BytesWrittenBackToBackGoOutBackToBack) {
    setReg(rSCCR2, 0x08);
    idleFor(3000);
    const char* text = "OK!";
    for (const char* p = text; *p; p++) {
        while (!(scsr() & 0x80)) idleFor(20);
        // The last SCSR read of the loop above saw TDRE set, which is what makes this write count.
        setReg(rSCDR, uint8_t(*p));
    }
    idleFor(40 * bitCycles);
    auto got = receiveAll(b.sci.txWire, boardSciFormat(b));
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(got[i].data, uint8_t(text[i]));
    EXPECT_EQ(b.sci.txWire.frames[1].startNs, frameEndNs(b.sci.txWire.frames[0]));
}

TEST_F(SciTest, RdrfAtTheStopBitClearedByTheSequence) {
    setReg(rSCCR2, 0x04);  // RE
    uint64_t from = b.cpu.cycles;
    sendBoardFormat('Z');
    // The stop bit is sampled in its middle, 9.5 bit times after the start edge, so RDRF comes
    // between these two looks.
    idleTo(from + 9 * bitCycles);
    EXPECT_EQ(scsr() & 0x20, 0);
    idleTo(from + 10 * bitCycles);
    EXPECT_EQ(scsr() & 0x20, 0x20);
    EXPECT_EQ(reg(rSCDR), 'Z');
    EXPECT_EQ(scsr() & 0x20, 0);
}

TEST_F(SciTest, ReadingScdrWithoutScsrLeavesRdrf) {
    setReg(rSCCR2, 0x04);
    sendBoardFormat('Z');
    idleFor(11 * bitCycles);
    EXPECT_EQ(reg(rSCDR), 'Z');
    // Taken from the field, as a read through the register would itself be a step of the clearing
    // sequence.
    EXPECT_EQ(b.sci.scsr & 0x20, 0x20);
}

TEST_F(SciTest, ASecondByteBeforeTheFirstIsReadIsAnOverrun) {
    setReg(rSCCR2, 0x04);
    sendBoardFormat('1');
    // Sent at the same moment, it queues behind the first and arrives with RDRF still set.
    sendBoardFormat('2');
    idleFor(25 * bitCycles);
    // RDRF and OR together; this SCSR read and the one SCDR read after it clear both.
    EXPECT_EQ(scsr() & 0x28, 0x28);
    EXPECT_EQ(reg(rSCDR), '1') << "the first byte stays";
    EXPECT_EQ(scsr() & 0x28, 0);
}

TEST_F(SciTest, PeerAtAnotherRateGivesErrorsOrGarbage) {
    setReg(rSCCR2, 0x04);
    int clean = 0, received = 0;
    for (uint8_t byte : {0x55, 0x0F, 0xF0, 0x33}) {
        // One sent bit spans four of the board's. For $55 the first character is read as a start
        // bit, then 000, 1111 and 0, which is $78, with a 0 where the stop bit belongs.
        send(byte, format(2400));
        idleFor(60 * bitCycles);
        // Kept in a variable, since the SCDR read below completes the sequence that clears these
        // flags.
        uint8_t s = scsr();
        if (s & 0x20) {
            received++;
            uint8_t d = reg(rSCDR);
            if (d == byte && !(s & 0x06)) clean++;
        }
    }
    EXPECT_GT(received, 0);
    EXPECT_EQ(clean, 0);
}

TEST_F(SciTest, NoiseSetsNfWithTheByte) {
    setReg(rSCCR2, 0x04);
    glitchedA(b.sci.rxWire, boardNowNs(b));
    idleFor(12 * bitCycles);
    EXPECT_EQ(scsr() & 0x26, 0x24) << "RDRF and NF, no FE";
    EXPECT_EQ(reg(rSCDR), 'A');
    EXPECT_EQ(scsr() & 0x04, 0);
}

TEST_F(SciTest, ABreakArrivesAsAFramingErrorWithZero) {
    setReg(rSCCR2, 0x04);
    boardSciSend(b, serialBreak(boardSciFormat(b), boardNowNs(b)));
    idleFor(12 * bitCycles);
    EXPECT_EQ(scsr() & 0x22, 0x22);
    EXPECT_EQ(reg(rSCDR), 0);
}

TEST_F(SciTest, TheBoardSendsABreakWhileSbkIsSet) {
    setReg(rSCCR2, 0x09);  // TE, SBK
    // Ten bit times of preamble, then break frames of ten each: time for at least two to have
    // started.
    idleFor(35 * bitCycles);
    setReg(rSCCR2, 0x08);
    EXPECT_GE(b.sci.txWire.count, 2) << "one break frame after another";
    auto got = receiveAll(b.sci.txWire, boardSciFormat(b));
    ASSERT_EQ(got.size(), 1u) << "a long break is one character to a receiver";
    EXPECT_TRUE(got[0].isBreak);
}

TEST_F(SciTest, IdleComesAfterACharacterAndAFrameOfRest) {
    setReg(rSCCR2, 0x04);
    uint64_t from = b.cpu.cycles;
    sendBoardFormat('x');
    idleTo(from + 15 * bitCycles);
    EXPECT_EQ(scsr() & 0x10, 0);
    // The character ends after 10 bit times and ten more of 1s make the line idle, so the flag
    // comes at about 20.
    idleTo(from + 21 * bitCycles);
    EXPECT_EQ(scsr() & 0x10, 0x10);
    // The value is not needed: this read completes the sequence begun by the scsr() above.
    reg(rSCDR);
    EXPECT_EQ(scsr() & 0x10, 0);
}

TEST_F(SciTest, AddressMarkWakeUpWaitsForTheTopBit) {
    setReg(rSCCR1, 0x08);  // WAKE = address mark
    setReg(rSCCR2, 0x06);  // RE, RWU
    sendBoardFormat(0x12);
    idleFor(12 * bitCycles);
    EXPECT_EQ(scsr() & 0x20, 0);
    // Bit 7 marks an address. $12 has it clear and was passed over without RDRF; $81 has it set
    // and wakes the receiver.
    sendBoardFormat(0x81);
    idleFor(12 * bitCycles);
    EXPECT_EQ(scsr() & 0x20, 0x20);
    EXPECT_EQ(reg(rSCDR), 0x81);
    EXPECT_EQ(reg(rSCCR2) & 0x02, 0) << "RWU cleared by the wake-up";
}

TEST_F(SciTest, NineBitFramesCarryT8AndR8) {
    setReg(rSCCR1, 0x50);  // T8, M
    setReg(rSCCR2, 0x0C);
    idleFor(12 * bitCycles);
    // Read only for its effect: it arms the SCDR write that follows.
    scsr();
    setReg(rSCDR, 0x34);
    idleFor(25 * bitCycles);
    EXPECT_EQ(frameBits(boardSciFormat(b)), 11);
    auto got = receiveAll(b.sci.txWire, boardSciFormat(b));
    ASSERT_EQ(got.size(), 1u);
    // T8 supplies bit 8, so $100 + $34 goes out.
    EXPECT_EQ(got[0].data, 0x134);
    boardSciSend(b, serialEncode(boardSciFormat(b), 0x1A5, boardNowNs(b)));
    idleFor(13 * bitCycles);
    EXPECT_EQ(scsr() & 0x20, 0x20);
    // $1A5 is split: the low eight bits are in SCDR, and bit 8 shows as R8 in SCCR1.
    EXPECT_EQ(reg(rSCDR), 0xA5);
    EXPECT_EQ(reg(rSCCR1) & 0x80, 0x80);
}

TEST_F(SciTest, ReceiveInterruptEntersTheSciVector) {
    vector(0xFFD6, 0x3000);
    spinAt(0x3000);
    code(0x2000, "0E 20 FE");
    b.cpu.pc = 0x2000;
    setReg(rSCCR2, 0x24);  // RIE, RE
    // Shows that the enable by itself asks for nothing; the interrupt has to come from the
    // received byte.
    idleFor(50);
    EXPECT_NE(b.cpu.pc, 0x3000);
    sendBoardFormat('!');
    idleFor(12 * bitCycles);
    EXPECT_EQ(b.cpu.pc, 0x3000);
}

TEST_F(SciTest, TransmitInterruptAsksWhileTdreIsSet) {
    vector(0xFFD6, 0x3000);
    spinAt(0x3000);
    code(0x2000, "0E 20 FE");
    b.cpu.pc = 0x2000;
    // TDRE is set before anything is written to SCDR, so the request comes at once, while the
    // preamble is still going out.
    setReg(rSCCR2, 0x88);  // TIE, TE
    idleFor(20);
    EXPECT_EQ(b.cpu.pc, 0x3000);
}

}  // namespace
