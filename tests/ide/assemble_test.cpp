/*
 * Runs the IDE's commands against a scripted keyboard and an emulated text screen, mainly
 * AssembleCommand with its result box, abort and jump to a failing line. A test fills the window
 * through setWindowText, queues its keys and then calls the command, which returns once the keys
 * it waits for have been consumed. Because the command restores the screen before it returns, the
 * lookAtScreen hook copies the interesting cells into the global seen while the command is
 * waiting. The fixture works in a temporary directory, since assembling writes NONAME files into
 * the current one.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ide/assemble.h"
#include "ide/commands.h"
#include "ide_fixture.h"

namespace {

// Puts the lines into the first window's text, as if a file had been read.
void setWindowText(const std::vector<std::string>& lines) {
    EditWindow* w = editor.currentWindow;
    TextLine* first = w->topLine;
    TextLine* prev = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The window already owns its first line, so that one is reused and only the others are
        // allocated. Text starts at index 1, which is why each line needs one byte more than its
        // length.
        TextLine* l = i == 0 ? first : allocLine(int(lines[i].size()) + 1);
        ASSERT_NE(l, nullptr);
        // Characters go to indexes 1 to size, so the capacity must be greater than the size: 8
        // characters need a capacity of 9.
        if (i == 0 && int(lines[0].size()) >= first->capacity) {
            ASSERT_TRUE(growLine(first, int(lines[0].size()) + 1, false));
        }
        std::memcpy(l->text + 1, lines[i].data(), lines[i].size());
        if (prev) {
            prev->next = l;
            l->prev = prev;
        }
        prev = l;
    }
    // Top line, current line, cursor row and line number must agree, or a command would start from
    // a position that does not match the text.
    w->topLine = w->currentLine = first;
    w->cursorRow = 1;
    w->lineNumber = 1;
    // AssembleCommand refuses to run with more than one window.
    editor.windowCount = 1;
}

class IdeCommands : public IdeFixture, protected InTempDirectory {
protected:
    void SetUp() override {
        IdeFixture::SetUp();
        // The base fixture is set up first and torn down last, so the temporary directory exists
        // only while the IDE state does.
        ASSERT_TRUE(enterTempDirectory());
    }
    void TearDown() override {
        leaveTempDirectory();
        IdeFixture::TearDown();
    }
};

// Holds what was on the screen at the last key. The attribute array has 26 entries so that screen
// rows 1 to 25 can index it directly.
struct Seen {
    std::string row19, row1, title;
    uint8_t attr19 = 0;
    uint8_t highlightAttr[26] = {};
};
Seen seen;

// Each call overwrites the last, so after several keys seen holds the screen as it was before the
// final one. Tests reset seen first, because it outlives them.
void lookAtScreen(uint16_t) {
    seen.row19 = rowText(19, 24, 35);
    seen.attr19 = cellAttr(30, 19);
    seen.row1 = rowText(1);
    seen.title = rowText(10, 20, 41);
    for (int r = 1; r <= 25; ++r) seen.highlightAttr[r] = cellAttr(40, r);
}

TEST_F(IdeCommands, SuccessShowsBlinkingLineAndWritesFiles) {
    setWindowText({"start   ldaa #1", "        staa $1000", "        bra start"});
    seen = Seen{};
    scriptedUser.beforeKey = lookAtScreen;
    type({keyForAscii(' ')});
    AssembleCommand();
    EXPECT_EQ(assembleResult.status, 0);
    EXPECT_EQ(seen.row19, "      Success  :  Hit any key      ");
    // Bit 7 of a text-mode attribute makes the character blink.
    EXPECT_EQ(seen.attr19, ide.boxTextColor | 0x80);
    EXPECT_NE(seen.title.find(" ASSEMBLE "), std::string::npos);
    struct stat st;
    EXPECT_EQ(stat("NONAME.s19", &st), 0);
    EXPECT_EQ(stat("NONAME.lst", &st), 0);
    EXPECT_EQ(stat("NONAME.map", &st), 0);
    // This cell lies inside the area of the box, so a blank shows that the text behind it was put
    // back.
    EXPECT_EQ(cellChar(20, 10), ' ');  // the box is gone
}

TEST_F(IdeCommands, StopRequestEndsTheAssembly) {
    setWindowText({"start   ldaa #1", "        staa $1000", "        bra start"});
    seen = Seen{};
    scriptedUser.beforeKey = lookAtScreen;
    pcRun.stopRequested = true;  // SIGTERM meanwhile
    AssembleCommand();
    // The flag is global and would stop the assemblies of later tests if it stayed set.
    pcRun.stopRequested = false;
    EXPECT_NE(assembleResult.status, 0);
    EXPECT_EQ(seen.row19.find("Success"), std::string::npos);
}

TEST_F(IdeCommands, EscAbortsWithTwoBellsOtherKeysDropped) {
    // The text is long so that the assembler is still busy when it looks at the keyboard and finds
    // the typed keys.
    std::vector<std::string> lines(5000, "        nop");
    setWindowText(lines);
    seen = Seen{};
    scriptedUser.beforeKey = lookAtScreen;
    // Typed while the assembler runs: x is dropped, Esc aborts; the space
    // comes later and is the key that the abort line waits for.
    type({keyForAscii('x'), keyForAscii(27)}, 0, 0);
    typeAfter(5, keyForAscii(' '));
    uint32_t bells = screenUnit.bellCount;
    AssembleCommand();
    EXPECT_EQ(assembleResult.status, 2);
    EXPECT_EQ(assembleResult.errorMessage.str(), "assembly aborted");
    EXPECT_EQ(screenUnit.bellCount, bells + 2);
    EXPECT_EQ(seen.row19, "  Assembly aborted : Hit any key   ");
    // Both queues must be empty: a key left over would mean that x was kept or that the abort line
    // did not wait for the space.
    EXPECT_TRUE(scriptedUser.keys.empty());
    EXPECT_EQ(keyboardCount(), 0);
    FILE* f = std::fopen("NONAME.lst", "rb");
    ASSERT_NE(f, nullptr);
    std::string listing;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) listing.append(buf, n);
    std::fclose(f);
    EXPECT_NE(listing.find(" ***** FATAL ERROR ***** ASSEMBLY ABORTED *****"), std::string::npos);
    EXPECT_EQ(listing.find("5000"), std::string::npos);  // pass 2 never ran
}

struct ErrorJump {
    int errorLine;
    int expectedTopLineNumber;
    int highlightedRowOffset;  // from firstTextRow
};

// IdeCommands is already a test class, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ErrorJumps : public IdeCommands, public ::testing::WithParamInterface<ErrorJump> {};

TEST_P(ErrorJumps, CursorOnTheFailingLineTwoAboveIt) {
    const ErrorJump c = GetParam();
    std::vector<std::string> lines(100, "        nop");
    lines[size_t(c.errorLine - 1)] = "        bogus";
    setWindowText(lines);
    seen = Seen{};
    scriptedUser.beforeKey = lookAtScreen;
    type({keyForAscii('x'), keyEsc});  // any other key is dropped; Esc ends the display
    AssembleCommand();
    EXPECT_EQ(assembleResult.status, 1);
    EXPECT_EQ(assembleResult.errorLine, c.errorLine);
    EditWindow* w = editor.currentWindow;
    int row = w->firstTextRow + c.highlightedRowOffset;
    EXPECT_EQ(assembleResult.highlightedRow, row);
    // This uses the colours copied before Esc was read, because the highlight is gone when the
    // command returns.
    EXPECT_EQ(seen.highlightAttr[row], colour(attrHighlight));
    EXPECT_EQ(seen.row1.substr(0, 43), "error 11 Unrecognized operation.  Hit <ESC>");
    EXPECT_EQ(seen.row1.size(), 80u);
    // After Esc the row is back in the normal colour.
    EXPECT_EQ(cellAttr(40, row), colour(attrNormal));
    // The window's top line is the expected line of the text.
    int n = 1;
    // Counts from the first line of the text to the window's top line. If the top line were not in
    // the list, the count would end at 101 and fail the check.
    for (TextLine* l = firstLine(w); l && l != w->topLine; l = l->next) ++n;
    EXPECT_EQ(n, c.expectedTopLineNumber);
    // Eight blanks fill indexes 1 to 8, so the b of bogus is at index 9 and identifies the changed
    // line.
    EXPECT_EQ(w->currentLine->text[9], 'b');
    EXPECT_EQ(w->column, 1);
    EXPECT_EQ(w->lineNumber, c.errorLine);
    char status[16];
    std::snprintf(status, sizeof status, "%-6d", c.errorLine);
    EXPECT_EQ(rowText(w->statusRow, 28, 6), status);  // the status line's line number
}

INSTANTIATE_TEST_SUITE_P(Lines, ErrorJumps,
                         ::testing::Values(ErrorJump{1, 1, 0}, ErrorJump{2, 2, 0}, ErrorJump{40, 38, 2}));

TEST_F(IdeCommands, AnErrorPastLine65535IsJumpedTo) {
    // In a 16-bit line number 70001 would wrap to 4465, so both the reported line and the walk to
    // it must use wider counters.
    std::vector<std::string> lines(70001, "        nop");
    lines.back() = "        bogus";
    setWindowText(lines);
    scriptedUser.beforeKey = nullptr;
    type({keyEsc});
    AssembleCommand();
    EXPECT_EQ(assembleResult.status, 1);
    EXPECT_EQ(assembleResult.errorLine, 70001u);
    EditWindow* w = editor.currentWindow;
    long n = 1;
    for (TextLine* l = firstLine(w); l && l != w->currentLine; l = l->next) ++n;
    EXPECT_EQ(n, 70001);
    EXPECT_EQ(w->currentLine->text[9], 'b');
}

TEST_F(IdeCommands, TwoWindowsOnlyBeepAndSayWhy) {
    setWindowText({"        nop"});
    // Only the count is raised and no second window is built; the count alone makes the command
    // refuse.
    editor.windowCount = 2;
    seen = Seen{};
    scriptedUser.beforeKey = lookAtScreen;
    type({keyForAscii(' ')});
    uint32_t bells = screenUnit.bellCount;
    AssembleCommand();
    EXPECT_EQ(screenUnit.bellCount, bells + 1);
    EXPECT_EQ(seen.row1.substr(0, 60), "Only one window may be open during assembly ... hit any key ");
    struct stat st;
    EXPECT_NE(stat("NONAME.s19", &st), 0);
}

TEST_F(IdeCommands, KeyBarAndWindowsBarFollowTheAltKey) {
    // The recorded state says Alt is down while the flags say it is up, and this difference makes
    // AltCheck draw the bar.
    ide.lastAltState = 8;
    setShiftFlagBits(shiftAlt, false);
    AltCheck();
    EXPECT_EQ(rowText(25), " F1-Help  F2-Save  F3-Load  F4-Assemble F5-Exit  F7-Comm  F9-DOS shell F10-Menu ");
    EXPECT_EQ(cellAttr(1, 25), ide.barColors[0]);
    EXPECT_EQ(cellAttr(2, 25), ide.barColors[1]);
    EXPECT_EQ(cellAttr(4, 25), ide.barColors[0]);
    EXPECT_EQ(cellAttr(72, 25), ide.barColors[1]);  // "F10"
    EXPECT_EQ(cellAttr(75, 25), ide.barColors[0]);
    setShiftFlagBits(shiftAlt, true);
    AltCheck();
    EXPECT_EQ(ide.lastAltState, 8);
    EXPECT_EQ(rowText(25), " WINDOWS:  ALT:F1-Next ALT:F2-Previous  ALT:F3-Add  ALT:F4-Resize  ALT:X-Close  ");
    EXPECT_EQ(cellAttr(12, 25), ide.barColors[1]);
    setShiftFlagBits(shiftAlt, false);
    // The bar sits one row below the last editor row: 17 puts it on row 18, and 24 on row 25. The
    // value is set back at the end because it is global.
    lastEditorRow = 17;
    AltCheck();
    EXPECT_EQ(rowText(18, 1, 9), " F1-Help ");
    lastEditorRow = 24;
}

TEST_F(IdeCommands, CommandsWithoutActionOnlyRedrawTheBar) {
    // The two numbers of the environment's range without a command, the
    // key that does nothing, an editor command and a number beyond them all.
    const int numbers[] = {commandAssemble + 1, commandCommunicate + 1, commandNothing, commandCursorLeft, 200};
    for (int c : numbers) {
        // The Z is a marker: both bars start with a blank, so finding one here shows that the row
        // was redrawn.
        putCell(1, 25, 'Z', 0x07);
        EXPECT_FALSE(IdeCommand(uint8_t(c)));
        EXPECT_EQ(cellChar(1, 25), ' ');
    }
}

TEST_F(IdeCommands, CtrlF3PushesOpenKeysAndTheCommandLineName) {
    ide.commandLineFileName.assign("PROG.ASM");
    clearTypeAhead();
    OpenCommandLineFileCommand();
    std::string pushed;
    while (typeAheadCount() > 0) pushed += char(nextKey());
    // An extended key arrives as a zero byte followed by a second byte. The length 2 is given
    // because a string built from the literal alone would end at the zero.
    EXPECT_EQ(pushed, std::string("\0\x6A", 2) + "PROG.ASM\r");
}

TEST_F(IdeCommands, ProbeCreatesDeletesAndRefusesBadNames) {
    EXPECT_TRUE(probeFileName("NEWFILE.ASM"));
    struct stat st;
    // The probe may leave nothing behind, so the name must not exist afterwards.
    EXPECT_NE(stat("NEWFILE.ASM", &st), 0);
    EXPECT_FALSE(probeFileName("NODIR\\X.ASM"));
    EXPECT_FALSE(probeFileName("A*.ASM"));
    // A dot names a directory, which exists but is no ordinary file.
    EXPECT_FALSE(ordinaryFileExists("."));
}

}  // namespace
