/*
 * Runs the communication window, CommTerminal, against a scripted serial line that records the
 * frames it is set to, the bytes sent and the modem signals. Keys are queued before the call, and
 * the last one must leave the terminal, or the call would not return. F7 goes back to the editor
 * with the port open, while F10 and Alt-X close it. Port state, window size and settings are
 * globals that carry over from one call to the next, which the re-entry and resize tests rely on.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "common/settings.h"
#include "ide_fixture.h"

namespace {

class CommWindow : public IdeFixture {};

TEST_F(CommWindow, FirstEntryOpensCom2ShippedFrameAndDraws) {
    type({keyForAscii('A'), keyF7});
    CommTerminal();
    ASSERT_NE(line, nullptr);
    ASSERT_FALSE(line->frames.empty());
    EXPECT_EQ(line->frames.back().baud, 9600u);
    EXPECT_EQ(line->frames.back().dataBits, 8);
    EXPECT_EQ(line->frames.back().parity, 'N');
    EXPECT_EQ(line->frames.back().stopBits, 1);
    EXPECT_TRUE(line->dtr);
    EXPECT_TRUE(line->rts);
    EXPECT_TRUE(ide.commPortOpen);
    // The editor gives up rows 18 to 25: its key bar moves to row 18 and the window's frame starts
    // on row 19.
    EXPECT_EQ(lastEditorRow, 17);
    EXPECT_EQ(editor.currentWindow->lastRow, 17);
    // Typed keys go to the board and are not shown locally.
    ASSERT_EQ(line->sent.size(), 1u);
    EXPECT_EQ(line->sent[0], 'A');
    EXPECT_EQ(rowText(24, 2, 5), "     ");
    // Frame on row 19 with its title, terminal area 20..24, key bar at row 25 from column 8.
    EXPECT_EQ(cellChar(1, 19), 0xC9);
    EXPECT_EQ(cellChar(80, 25), 0xBC);
    EXPECT_NE(rowText(19).find(" COMM WINDOW "), std::string::npos);
    EXPECT_EQ(rowText(25, 8, 61), " F1-Help  F6-Download F7-Edit  F8,F9-Resize F10-Close window ");
    EXPECT_EQ(cellAttr(9, 25), ide.barColors[1]);
    EXPECT_EQ(cellAttr(11, 25), ide.barColors[0]);
    // The function-key bar sits on row 18.
    EXPECT_EQ(rowText(18, 1, 9), " F1-Help ");
}

TEST_F(CommWindow, ShowsWhatTheBoardSendsInTheTerminalArea) {
    line->feedText("MONITOR 1.2\r\n>");
    // The delay gives the terminal time to take and draw the text before F7 ends it.
    typeAfter(200, keyF7);
    CommTerminal();
    // New text starts on the bottom row, 24, and the line feed scrolls the first line up to row
    // 23.
    EXPECT_EQ(rowText(23, 2, 11), "MONITOR 1.2");
    EXPECT_EQ(rowText(24, 2, 1), ">");
}

TEST_F(CommWindow, ResizingStopsAtTenAndSeventeen) {
    // Seven steps lead from 17 to 10, so the eighth F8 must have no effect. Further down, nine F9
    // make seven steps back to 17 and two without effect.
    for (int i = 0; i < 8; ++i) type({keyF8});
    type({keyF7});
    CommTerminal();
    EXPECT_EQ(lastEditorRow, 10);
    EXPECT_EQ(cellChar(1, 12), 0xC9);  // frame on row 12, terminal rows 13..24
    EXPECT_EQ(editor.currentWindow->lastRow, 10);
    for (int i = 0; i < 9; ++i) type({keyF9});
    type({keyF7});
    CommTerminal();
    EXPECT_EQ(lastEditorRow, 17);
}

TEST_F(CommWindow, LeavingAndReenteringKeepsThePort) {
    type({keyF7});
    CommTerminal();
    size_t framesAfterOpen = line->frames.size();
    type({keyF8, keyF7});
    CommTerminal();
    EXPECT_EQ(lastEditorRow, 16);
    line->feedText("x");
    type({keyF7});
    CommTerminal();  // the window keeps its size, the port stays as it was
    EXPECT_EQ(lastEditorRow, 16);
    // The recorded frames show whether the port was set up again. An unchanged count means that
    // re-entering left the line alone.
    EXPECT_EQ(line->frames.size(), framesAfterOpen);
    EXPECT_TRUE(ide.commPortOpen);
}

TEST_F(CommWindow, AltXClosesThePortAndGivesTheScreenBack) {
    type({keyF7});
    CommTerminal();
    type({keyAltX});
    CommTerminal();
    EXPECT_FALSE(ide.commPortOpen);
    EXPECT_EQ(lastEditorRow, 24);
    EXPECT_EQ(editor.currentWindow->lastRow, 24);
    // Closing drops DTR, so the board can see that the PC has gone.
    EXPECT_FALSE(line->dtr);
    EXPECT_EQ(rowText(25, 1, 9), " F1-Help ");
}

class Download : public CommWindow, protected InTempDirectory {
protected:
    void SetUp() override {
        CommWindow::SetUp();
        ASSERT_TRUE(enterTempDirectory());
    }
    void TearDown() override {
        leaveTempDirectory();
        CommWindow::TearDown();
    }
};

TEST_F(Download, SendsUpToCtrlZWithCharacterAndLinePauses) {
    {
        std::ofstream f("prog.s19", std::ios::binary);
        // The two records have 18 and 12 characters with their line ends, 30 in all. Ctrl-Z ends
        // the text as in DOS files, so neither it nor what follows may be sent.
        f << "S1060100010203F2\r\nS9030000FC\r\n\x1A" << "garbage";
    }
    type({keyF6});
    typeText("prog.s19");
    type({keyEnter});
    typeAfter(2000, keyF10);
    uint64_t start = clockMicros();
    CommTerminal();
    const std::string sent(line->sent.begin(), line->sent.end());
    EXPECT_EQ(sent, "S1060100010203F2\r\nS9030000FC\r\n");
    EXPECT_EQ(comm.downloadedBytes, 30u);
    // 30 characters at 15 ms and two line feeds at 100 ms more: 650 ms at least.
    EXPECT_GE(clockMicros() - start, 650'000u);
    EXPECT_FALSE(ide.commPortOpen);
}

TEST_F(Download, MissingFileIsReportedAndNothingIsSent) {
    type({keyF6});
    typeText("nothere.s19");
    type({keyEnter, keyF7});
    CommTerminal();
    EXPECT_TRUE(line->sent.empty());
    bool found = false;
    // The message scrolls with the terminal's other output, so each of the five text rows is
    // searched rather than one fixed row.
    for (int r = 20; r <= 24; ++r)
        if (rowText(r, 2, 28) == "File not found : nothere.s19") found = true;
    EXPECT_TRUE(found);
}

TEST_F(Download, EscAtThePromptSendsNothing) {
    type({keyF6, keyEsc, keyF7});
    CommTerminal();
    EXPECT_TRUE(line->sent.empty());
}

class NoSerialDevice : public IdeFixture {
protected:
    // Refusing here leaves the test without a scripted line, so line must not be used in tests of
    // this class.
    bool attachLine() override { return false; }
};

// Set by the key hook and read after CommTerminal returns, when the message itself is no longer on
// the screen.
bool saidCannotOpen;

TEST_F(NoSerialDevice, TerminalReportsItAndLeavesCleanly) {
    saidCannotOpen = false;
    unsetenv("QUOR11_COM2");
    scriptedUser.beforeKey = [](uint16_t word) {
        // The screen is searched just before F10 is read: by then the failure has been reported,
        // and the window is still open.
        if (word != keyF10) return;
        for (int r = 20; r <= 24; ++r)
            if (rowText(r, 2, 78).find("Cannot open COM2: QUOR11_COM2 names no host device (serial result 8906).") !=
                std::string::npos)
                saidCannotOpen = true;
    };
    type({keyForAscii('A'), keyF10});
    CommTerminal();
    EXPECT_TRUE(saidCannotOpen);
    EXPECT_FALSE(ide.commPortOpen);
    EXPECT_EQ(lastEditorRow, 24);
    EXPECT_EQ(portFront.commHandle, nullptr);
}

// A change of the line in the options menu reopens an open port with the new
// settings, on the port the settings name; a closed port stays closed, and
// the items that are no line settings reopen nothing.
TEST_F(CommWindow, MenuLineChangesReopenAnOpenPort) {
    ASSERT_NE(line, nullptr);
    auto first = std::make_unique<ScriptedLine>();
    // The plain pointer is taken before ownership moves to the UART, so that the test can still
    // read what the line recorded.
    ScriptedLine* com1 = first.get();
    ASSERT_NE(uartAttach(0x3F8, 4, std::move(first)), nullptr);
    // The port is closed here, so the choices may change settings but must not touch either line.
    for (uint32_t k : {keyComm, keyBaud, keyParity, keyLength, keyStop}) MenuChoiceAction(k);
    portsService();
    EXPECT_EQ(options.reopenCount, 0);
    EXPECT_TRUE(line->frames.empty());
    EXPECT_TRUE(com1->frames.empty());

    // Reloading gives the steps a known start, whatever the choices above did to the settings.
    loadSettingsFromInstallationArea();  // COM2 9600 N 8 1
    ide.commPortOpen = true;
    struct Step {
        uint32_t key;
        int port;
        UartFrame frame;
    } steps[] = {
        {keyParity, 2, {12, 9600, 8, 'E', 1}}, {keyComm, 1, {12, 9600, 8, 'E', 1}},
        {keyBaud, 1, {6, 19200, 8, 'E', 1}},   {keyLength, 1, {6, 19200, 7, 'E', 1}},
        {keyStop, 1, {6, 19200, 7, 'E', 2}},
    };
    int reopens = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        MenuChoiceAction(s.key);
        portsService();  // the line takes the new frame when the PC settles
        EXPECT_EQ(options.reopenCount, ++reopens);
        ASSERT_NE(portFront.commHandle, nullptr);
        // portIndex counts from 0, so COM1 has index 0.
        EXPECT_EQ(portFront.commHandle->portIndex + 1, s.port);
        ScriptedLine* l = s.port == 1 ? com1 : line;
        ASSERT_FALSE(l->frames.empty());
        EXPECT_EQ(l->frames.back(), s.frame);
        EXPECT_TRUE(l->dtr);
    }
    EXPECT_FALSE(line->dtr);  // COM2 was closed when the port changed

    // The counts taken here must not move, because none of the items that follow concerns the
    // line.
    const size_t frames = com1->frames.size();
    for (uint32_t k : {keyMacros, keyIncludes, keyObject, keyListing, keyCycleCounter, keyDebugMap})
        MenuChoiceAction(k);
    portsService();
    EXPECT_EQ(options.reopenCount, reopens);
    EXPECT_EQ(com1->frames.size(), frames);
}

// One sentence: the device (or the port alone), the reason, the result.
TEST(CommOpenFailure, OneLineNamesDeviceReasonAndResult) {
    // An empty device drops the parentheses and an empty reason drops the colon, so the sentence
    // stays well formed in each case.
    struct Case {
        HostLineReport line;
        unsigned result;
        const char* text;
    } cases[] = {
        {{"QUOR11_COM2", "", "QUOR11_COM2 names no host device"}, 8906,
         "Cannot open COM2: QUOR11_COM2 names no host device (serial result 8906)."},
        {{"QUOR11_COM2", "ttyUSB0", "no such file or directory"}, 8906,
         "Cannot open COM2 (ttyUSB0): no such file or directory (serial result 8906)."},
        {{"QUOR11_COM2", "/dev/ttyS1", ""}, 8, "Cannot open COM2 (/dev/ttyS1) (serial result 8)."},
    };
    for (const Case& c : cases) EXPECT_EQ(commOpenFailureText(2, c.line, c.result), c.text);
}

}  // namespace
