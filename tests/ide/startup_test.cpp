#include <gtest/gtest.h>

#include <cstring>

#include "ide/ide.h"
#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"

namespace {

class StartUpBox : public ::testing::Test {
protected:
    void SetUp() override {
        clockInit();
        useFakeClock(true);
        biosDataInit();
        videoInit();
        keyboardInit();
        screenUnitInit();
        initIdeState();
        deriveIdeColors(0x1E, 0x17, 0x38);
    }
    void TearDown() override { useFakeClock(false); }
};

// The box as it stands while the program waits for the key: capture the cells
// when the box reads its key.
struct Snapshot {
    uint8_t cells[videoBytes];
    bool cursorHidden;
};
Snapshot snapshot;

TEST_F(StartUpBox, DerivedColoursFollowEntriesZeroOneTwo) {
    deriveIdeColors(0x01, 0x02, 0x03);
    EXPECT_EQ(ide.boxFrameColor, 0x01);
    EXPECT_EQ(ide.boxTextColor, 0x02);
    const uint8_t pick[6] = {2, 1, 1, 3, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ide.pickColors[i], pick[i]) << i;
    const uint8_t menu[8] = {1, 1, 2, 3, 3, 0x0E, 0x19, 0x78};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ide.menuColors[i], menu[i]) << i;
    const uint8_t help[5] = {1, 2, 1, 3, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ide.helpColors[i], help[i]) << i;
    EXPECT_EQ(ide.barColors[0], 1);
    EXPECT_EQ(ide.barColors[1], 2);
}

TEST_F(StartUpBox, DrawsAtItsPositionsThenGivesTheScreenBack) {
    for (int c = 1; c <= 80; ++c) putCell(c, 10, 'x', 0x07);
    // Capture the screen at the moment the box waits for its key: the keyboard
    // is empty, so the first read is the wait. A hook on the presenter does it.
    static bool captured;
    captured = false;
    auto presentHook = +[]() {
        if (!captured && cellChar(20, 6) != ' ') {
            std::memcpy(snapshot.cells, videoMemory(), videoBytes);
            snapshot.cursorHidden = (video.cursorStart & 0x20) != 0;
            captured = true;
        }
    };
    pcRun.present = presentHook;
    keyboardPut(0x3B00);  // an extended key (F1) pressed during the pause
    keyboardPut(0x1E61);  // and one more that must stay in the buffer
    uint64_t t0 = clockMicros();
    showStartUpBox();
    pcRun.present = nullptr;
    EXPECT_GE(clockMicros() - t0, 1'500'000u);
    ASSERT_TRUE(captured);

    auto ch = [](int c, int r) { return snapshot.cells[((r - 1) * 80 + c - 1) * 2]; };
    auto at = [](int c, int r) { return snapshot.cells[((r - 1) * 80 + c - 1) * 2 + 1]; };
    auto text = [&](int c, int r, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(ch(c + i, r));
        return s;
    };
    EXPECT_TRUE(snapshot.cursorHidden);
    EXPECT_EQ(ch(20, 6), 0xC9);
    EXPECT_EQ(ch(60, 6), 0xBB);
    EXPECT_EQ(ch(20, 21), 0xC8);
    EXPECT_EQ(ch(60, 21), 0xBC);
    EXPECT_EQ(at(20, 6), 0x1E);
    EXPECT_EQ(at(60, 15), 0x1E);
    EXPECT_NE(text(21, 6, 39).find(" QUOR11 "), std::string::npos);
    EXPECT_EQ(text(22, 8, 36), " QUOR11 - The Integrated Assembler  ");
    EXPECT_EQ(text(22, 9, 36), "           Version 3.06             ");
    EXPECT_EQ(text(22, 20, 36), "            hit any key ...         ");
    EXPECT_EQ(at(22, 8), 0x17);
    EXPECT_EQ(at(22, 20), 0x17 | 0x80);  // blinks
    EXPECT_EQ(at(23, 20), 0x17 | 0x80);
    EXPECT_EQ(at(30, 16), 0x17);         // cleared interior
    EXPECT_EQ(ch(30, 16), ' ');
    for (int r = 11; r <= 14; ++r) EXPECT_NE(text(22, r, 36), std::string(36, ' ')) << r;
    EXPECT_EQ(ch(19, 10), ' ');  // cleared screen outside the box

    // The extended key was read whole; the next key is still waiting.
    EXPECT_EQ(keyboardCount(), 1);
    EXPECT_EQ(biosReadKey(), 0x1E61);
    // The box is gone and the normal cursor is back.
    EXPECT_EQ(cellChar(20, 6), ' ');
    EXPECT_EQ(cellChar(22, 8), ' ');
    EXPECT_FALSE(cursorHidden());
}

TEST_F(StartUpBox, ShutDownClearsTheWholeScreen) {
    setTextWindow(10, 10, 20, 20);
    putCell(1, 1, 'A', 0x1E);
    putCell(80, 25, 'B', 0x1E);
    IdeShutDown();
    EXPECT_EQ(cellChar(1, 1), ' ');
    EXPECT_EQ(cellChar(80, 25), ' ');
    EXPECT_EQ(screenUnit.windowLeft, 1);
    EXPECT_EQ(screenUnit.windowBottom, 25);
}

}  // namespace
