/*
 * Runs the emulated PC screen, keyboard, clock and console against known BIOS behaviour. The
 * fixture sets up the shared machine state for each test and switches to a fake clock, so time
 * moves only when a test or a delay moves it. Tests then act through the BIOS-like calls or the
 * console and look at the result in video memory or in the BIOS data area.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"
#include "platform/ui/window.h"

namespace {

class PcTest : public ::testing::Test {
protected:
    void SetUp() override {
        clockInit();
        useFakeClock(true);
        biosDataInit();
        videoInit();
        keyboardInit();
        screenUnitInit();
    }
    // The clock choice is global, so it is handed back for whatever test runs next.
    void TearDown() override { useFakeClock(false); }
};

TEST_F(PcTest, ScrollUpMovesRowsAndBlanksBottomInAttribute) {
    for (int r = 1; r <= 25; ++r) putCell(1, r, uint8_t('A' + r - 1), 0x07);
    // The BIOS call counts rows and columns from 0 while the cell functions count from 1. Top 1
    // and bottom 3 are rows 2 to 4, so row 2 takes the C of row 3 and row 4 is blanked in 1Eh.
    biosScrollUp(1, 0x1E, 1, 0, 3, 79);  // rows 2..4 (1-based)
    EXPECT_EQ(cellChar(1, 1), 'A');
    EXPECT_EQ(cellChar(1, 2), 'C');
    EXPECT_EQ(cellChar(1, 3), 'D');
    EXPECT_EQ(cellChar(1, 4), ' ');
    EXPECT_EQ(cellAttr(1, 4), 0x1E);
    EXPECT_EQ(cellChar(1, 5), 'E');
    biosScrollDown(1, 0x07, 1, 0, 3, 79);
    EXPECT_EQ(cellChar(1, 2), ' ');
    EXPECT_EQ(cellChar(1, 3), 'C');
}

TEST_F(PcTest, ScrollZeroLinesClearsOutOfRangeIsClipped) {
    putCell(80, 25, 'Z', 0x07);
    // A count of 0 clears the whole rectangle. Bottom 40 and right 200 are cut to the screen edge,
    // and the top left corner 70,20 is column 71, row 21 in cell coordinates.
    biosScrollUp(0, 0x70, 20, 70, 40, 200);
    EXPECT_EQ(cellChar(80, 25), ' ');
    EXPECT_EQ(cellAttr(80, 25), 0x70);
    EXPECT_EQ(cellAttr(70, 20), 0x07);  // outside the rectangle
}

TEST_F(PcTest, CellAccessOutsideTheScreenIsIgnored) {
    putCell(0, 1, 'X', 7);
    putCell(81, 1, 'X', 7);
    putCell(1, 26, 'X', 7);
    EXPECT_EQ(cellChar(0, 1), 0);
    EXPECT_EQ(rowText(1), std::string(80, ' '));
}

TEST_F(PcTest, KeyboardBufferHoldsFifteenKeysInOrder) {
    // The ring has 16 words and one stays free, because head equal to tail has to mean empty. That
    // leaves room for 15 keys.
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(keyboardPut(uint16_t(0x1E00 + i)));
    EXPECT_FALSE(keyboardPut(0x2000));  // full, as the BIOS ring is
    EXPECT_EQ(keyboardCount(), 15);
    EXPECT_EQ(biosPeekKey(), 0x1E00);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(biosReadKey(), 0x1E00 + i);
    EXPECT_FALSE(biosKeyWaiting());
    // The ring lives in the BIOS data area: head and tail stay within 1Eh..3Dh.
    EXPECT_GE(bdaWord(bdaKbdHead), bdaKbdStart);
    EXPECT_LT(bdaWord(bdaKbdHead), bdaKbdEnd);
}

TEST_F(PcTest, HeadlessReadWithNoKeyAnswersEscAndSaysSo) {
    // With an empty buffer and nobody to type, a waiting read would hang the test run. It returns
    // the Esc word instead and sets the starved flag.
    EXPECT_EQ(biosReadKey(), 0x011B);
    EXPECT_TRUE(keyboardState.starved);
}

TEST_F(PcTest, ShiftFlagsLiveAtTheirBiosAddress) {
    setShiftFlagBits(shiftAlt, true);
    EXPECT_EQ(biosDataArea()[bdaShiftFlags] & shiftAlt, shiftAlt);
    EXPECT_EQ(biosShiftFlags() & shiftAlt, shiftAlt);
    setShiftFlagBits(shiftAlt, false);
    EXPECT_EQ(biosShiftFlags() & shiftAlt, 0);
}

struct AsciiKey {
    uint8_t ch;
    uint16_t word;
};

TEST_F(PcTest, PlainCharactersGetPcScanCodes) {
    // The high byte is the scan code and the low byte the character, so 'a' and 'A' share scan
    // code 1Eh. Control characters carry the scan code of their letter: 11 is Ctrl-K, 250Bh.
    const AsciiKey cases[] = {{'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231}, {'!', 0x0221}, {13, 0x1C0D},
                              {27, 0x011B},  {9, 0x0F09},   {8, 0x0E08},   {127, 0x0E7F}, {' ', 0x3920},
                              {11, 0x250B},  {17, 0x1011},  {'/', 0x352F}};
    for (const AsciiKey& c : cases) EXPECT_EQ(keyForAscii(c.ch), c.word) << int(c.ch);
}

TEST_F(PcTest, TickCounterFollowsTheClockAt18Point2Hertz) {
    uint32_t before = bdaWord(bdaTickCount) | (uint32_t(bdaWord(bdaTickCount + 2)) << 16);
    advanceClock(10'000'000);  // ten seconds
    uint32_t after;
    std::memcpy(&after, biosDataArea() + bdaTickCount, 4);
    // 10 s times 18.2 is 182 ticks; one more or less is allowed because the start may fall inside
    // a tick.
    EXPECT_NEAR(double(after - before), 182.0, 1.0);
}

TEST_F(PcTest, TimerChannelCountsDown) {
    uint16_t a = timerChannel0();
    advanceClock(1000);  // 1193 counts in a millisecond
    uint16_t b = timerChannel0();
    // The counter runs downwards, hence a - b. The cast to 16 bits keeps the difference right
    // across a wrap: from 100 down to 64443 is still 1193.
    EXPECT_NEAR(double(uint16_t(a - b)), 1193.0, 1.0);
}

TEST_F(PcTest, ConsoleWriteWrapsScrollsAndHonoursControls) {
    setTextWindow(11, 6, 20, 7);  // 10 x 2
    setTextAttr(0x1F);
    clearScreen();
    // A line feed alone keeps the column, so after X in column 1 the next row starts in column 2.
    // The backspace only moves the cursor, and '!' then replaces the 2.
    consoleWrite("abc\rX\nline2\b!");
    EXPECT_EQ(rowText(6, 11, 10), "Xbc       ");
    EXPECT_EQ(rowText(7, 11, 10), " line!    ");
    consoleWrite("\r\n0123456789more");  // scroll twice
    EXPECT_EQ(rowText(6, 11, 10), "0123456789");
    EXPECT_EQ(rowText(7, 11, 10), "more      ");
    EXPECT_EQ(cellAttr(11, 7), 0x1F);
    EXPECT_EQ(cellChar(10, 6), ' ');  // nothing outside the window
    consoleWrite("\a");
    EXPECT_EQ(screenUnit.bellCount, 1u);
}

TEST_F(PcTest, StandardOutputLandsOnTheScreenWhileItIsActive) {
    screenUnit.stdoutToScreen = true;
    gotoXY(1, 3);
    // Unlike in consoleWrite, a line feed here also returns to column 1.
    systemWrite("Warning : one\ntwo");
    EXPECT_EQ(rowText(3, 1, 13), "Warning : one");
    EXPECT_EQ(rowText(4, 1, 4), "two ");
    screenUnit.stdoutToScreen = false;
}

TEST_F(PcTest, ReadKeyGivesExtendedKeysInTwoHalves) {
    // A low byte of 0 marks an extended key: readKey gives 0 first and the scan code on the next
    // call.
    keyboardPut(0x3B00);  // F1
    keyboardPut(0x1E61);
    EXPECT_EQ(readKey(), 0);
    EXPECT_TRUE(keyPressed());
    EXPECT_EQ(readKey(), 0x3B);
    EXPECT_EQ(readKey(), 'a');
}

TEST_F(PcTest, FramedWindowGivesBackWhatItCovered) {
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) putCell(c, r, uint8_t('a' + (r + c) % 26), uint8_t(r));
    uint8_t before[videoBytes];
    std::memcpy(before, videoMemory(), videoBytes);
    gotoXY(5, 5);
    FramedWindow w;
    makeWindow(w, 20, 6, 60, 21, 0x1E, 0x17, " T ");
    displayWindow(w);
    EXPECT_EQ(cellChar(20, 6), 0xC9);
    EXPECT_EQ(cellChar(60, 21), 0xBC);
    EXPECT_EQ(cellAttr(20, 6), 0x1E);
    EXPECT_EQ(cellChar(30, 10), ' ');
    EXPECT_EQ(cellAttr(30, 10), 0x17);
    // The window is 41 columns wide and the title 3, so it starts at 20 + (41 - 3) / 2 = 39.
    EXPECT_EQ(rowText(6, 39, 3), " T ");
    eraseWindow(w);
    EXPECT_EQ(std::memcmp(before, videoMemory(), videoBytes), 0);
    EXPECT_EQ(whereX(), 5);
    EXPECT_EQ(whereY(), 5);
}

TEST_F(PcTest, DelayWithFakeClockAdvancesTime) {
    uint64_t t = clockMicros();
    // Under the fake clock the delay moves the time itself and does not really wait.
    delayMs(1500);
    EXPECT_EQ(clockMicros() - t, 1'500'000u);
}

}  // namespace
