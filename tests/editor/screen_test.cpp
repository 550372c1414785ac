/*
 * Compares the characters and colours in the video memory with the state of the windows behind
 * them: status line, blocks, markers, scrolling, splitting and closing windows, and source
 * colours. Some tests call a drawing function directly, others change the text and let runEditor
 * bring the screen up to date. The windows form a ring through next, and their rows together fill
 * rows 2 to 24, so each row that one window loses must go to another. Adapter and installation
 * settings are global, so a test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "asm/motorola.h"
#include "editor/blocks.h"
#include "platform/host/dos.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

using Screen = EditorUi;

// Repeats 0 to 9 up to the wanted length, which gives lines of known width.
std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(char('0' + i % 10));
    return s;
}

TEST_F(Screen, StatusLineFieldsAtTheirColumns) {
    EditWindow* v = w();
    std::string cwd;
    dosGetCurrentDir(cwd);
    v->fileName.assign(cwd + "/PROG.ASM");  // shown relative to the current folder
    v->lineNumber = 12;
    v->column = 7;
    v->byteOffset = 345;
    v->insertMode = true;
    v->autoIndent = true;
    v->fixedTabs = true;
    v->modified = true;
    drawStatusLine(v);
    // Each field is compared together with the blank behind it, which shows that nothing of a
    // longer earlier value is left there.
    EXPECT_EQ(cells(2, 1, 4), "    ");
    EXPECT_EQ(cells(2, 5, 9), "PROG.ASM ");
    EXPECT_EQ(cells(2, 23, 8), "Line 12 ");
    EXPECT_EQ(cells(2, 34, 6), "Col 7 ");
    EXPECT_EQ(cells(2, 42, 9), "Byte 345 ");
    EXPECT_EQ(cells(2, 56, 7), "Insert ");
    EXPECT_EQ(cells(2, 65, 7), "Indent ");
    EXPECT_EQ(cells(2, 72, 4), "Tab ");
    EXPECT_EQ(cells(2, 76, 5), "Save ");
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(cellAttr(c, 2), 0x38) << c;
    v->insertMode = v->autoIndent = v->fixedTabs = v->modified = false;
    drawStatusLine(v);
    // With all flags off, "Over" takes the place of "Insert" and the other three fields are blank
    // up to column 80.
    EXPECT_EQ(cells(2, 56, 25), "Over                     ");
}

TEST_F(Screen, StatusNameAsWrittenEndOfLongOne) {
    EditWindow* v = w();
    // The name has 17 cells, columns 5 to 21. A drive letter is dropped and backslashes are shown
    // as slashes. A name that is too long keeps its last 16 characters behind a \xFF mark; that
    // literal is split because the e after it would count as a hex digit.
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"/etc/prog.asm", "/etc/prog.asm    "},
        {"C:\\WORK\\PROG.ASM", "/WORK/PROG.ASM   "},
        {"/work/examples/timer_interrupt.asm", "\xFF" "er_interrupt.asm"},
    };
    for (const Case& c : cases) {
        v->fileName.assign(c.name);
        drawStatusLine(v);
        EXPECT_EQ(cells(2, 5, 17), c.shown) << c.name;
        EXPECT_EQ(cells(2, 22, 6), " Line ") << c.name;
    }
}

TEST_F(Screen, StatusLineReadsTheRecountedPosition) {
    text({"ab", "cdef", "g"});
    at(2, 3);
    runEditor();
    EXPECT_EQ(w()->lineNumber, 2);
    // A line end counts as two bytes: "ab" takes 4, and column 3 of the next line adds 3.
    EXPECT_EQ(w()->byteOffset, 4u + 3u);
    EXPECT_EQ(cells(2, 23, 7), "Line 2 ");
    EXPECT_EQ(cells(2, 42, 7), "Byte 7 ");
    at(2, 1);
    runEditor();
    EXPECT_EQ(w()->byteOffset, 5u);  // line 1 holds two characters: 4 + 1
}

TEST_F(Screen, BlockAcrossTwoLinesIsPainted) {
    text({digits(30), digits(30), digits(30)});
    at(1, 5);
    markBlockBegin();
    at(2, 5);
    markBlockEnd();
    runEditor();
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(cellAttr(c, 3), 0x1E) << c;
    for (int c = 5; c <= 80; ++c) EXPECT_EQ(cellAttr(c, 3), 0x17) << c;
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(cellAttr(c, 4), 0x17) << c;
    for (int c = 5; c <= 80; ++c) EXPECT_EQ(cellAttr(c, 4), 0x1E) << c;
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(cellAttr(c, 5), 0x1E) << c;
}

TEST_F(Screen, BlockOnOneLineAndThroughTheLeftColumn) {
    TextLine* l = allocLine(100);
    for (int i = 1; i <= 100; ++i) l->text[i] = 'x';
    // The line belongs to no window and no block command has run, so the flag that makes drawLine
    // look at the block is set by hand.
    l->flags = lineInBlock;
    editor.blockBegin = TextPos{l, 3};
    editor.blockEnd = TextPos{l, 6};
    drawLine(5, l, 1);
    EXPECT_EQ(cellAttr(2, 5), 0x1E);
    EXPECT_EQ(cellAttr(3, 5), 0x17);
    EXPECT_EQ(cellAttr(5, 5), 0x17);
    EXPECT_EQ(cellAttr(6, 5), 0x1E);
    // The last argument is the text column shown in screen column 1, so column 5 of the block
    // lands in cell 1 and column 6, already outside, in cell 2.
    drawLine(5, l, 5);  // columns 5.. shown: only column 5 of the block is visible
    EXPECT_EQ(cellAttr(1, 5), 0x17);
    EXPECT_EQ(cellAttr(2, 5), 0x1E);
    drawLine(5, l, 10);  // the block lies left of the window
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(cellAttr(c, 5), 0x1E);
    editor.blockBegin = TextPos{l, 95};
    editor.blockEnd = TextPos{nullptr, 0};
    drawLine(5, l, 1);  // starts right of the window: nothing painted
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(cellAttr(c, 5), 0x1E);
    // The block must let go of the line before it is freed, or later drawing would follow a
    // pointer to freed memory.
    editor.blockBegin = editor.blockEnd = TextPos{};
    freeLine(l);
}

TEST_F(Screen, ControlCharactersShowAsLetters) {
    text({std::string("a\x01" "b\x1a")});
    runEditor();
    EXPECT_EQ(cells(3, 1, 4), "aAbZ");
    EXPECT_EQ(cellAttr(1, 3), 0x1E);
    EXPECT_EQ(cellAttr(2, 3), 0x17);
    EXPECT_EQ(cellAttr(4, 3), 0x17);
}

// Only the screen shows the digit; the b in the text stays. Marker 7 stands in column 90, outside
// the 80 columns shown, and must not write anywhere.
TEST_F(Screen, MarkerDigitsReplaceTheirCharacters) {
    text({"abcdef", "ghi"});
    TextLine* l = lineAt(w(), 1);
    editor.markers[3] = TextPos{l, 2};
    editor.markers[7] = TextPos{l, 90};  // not visible
    // The markers were set directly, so the flag that tells drawLine to look for them has to be
    // set as well.
    l->flags |= lineHasMarker;
    drawLine(3, l, 1);
    EXPECT_EQ(cells(3, 1, 6), "a3cdef");
    EXPECT_EQ(cellAttr(2, 3), 0x38);
    EXPECT_EQ(cellAttr(3, 3), 0x1E);
}

TEST_F(Screen, LongLineScrollsHorizontallyAtColumn120) {
    std::string s;
    for (int i = 1; i <= 150; ++i) s.push_back(char('A' + i % 26));
    text({s});
    at(1, 120);
    runEditor();
    // The window scrolls just far enough to have column 120 in the last cell: 120 - 79 = 41. In
    // the string, which counts from 0, that is position 40.
    EXPECT_EQ(w()->leftColumn, 41);
    EXPECT_EQ(row(3), s.substr(40, 80));
    int r, c;
    biosGetCursorPosition(r, c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 79);
    at(1, 30);
    runEditor();
    // Column 30 lies left of the 41 shown before, so the window moves until it is the leftmost
    // column.
    EXPECT_EQ(w()->leftColumn, 30);
}

TEST_F(Screen, CursorShapeAndInsertFlagFollowTheWindow) {
    w()->insertMode = true;
    placeCursor();
    EXPECT_EQ(video.cursorStart, 5);
    EXPECT_EQ(video.cursorEnd, 7);
    EXPECT_TRUE(biosData.bytes[bdaShiftFlags] & shiftInsert);
    w()->insertMode = false;
    placeCursor();
    EXPECT_EQ(video.cursorStart, 6);
    EXPECT_FALSE(biosData.bytes[bdaShiftFlags] & shiftInsert);
    EXPECT_FALSE(screen.cursorPending);
}

TEST_F(Screen, MonochromeAdapterUsesItsTableAndShapes) {
    biosSetVideoMode(7);
    initScreen();
    EXPECT_FALSE(screen.colour);
    EXPECT_EQ(screen.videoSegment, 0xB000);
    EXPECT_EQ(screen.overwriteCursor, 0x0B0C);
    EXPECT_EQ(screen.insertCursor, 0x090C);
    EXPECT_EQ(colour(attrNormal), 0x07);
    EXPECT_EQ(colour(attrBlock), 0x0F);
    EXPECT_EQ(colour(attrStatus), 0x70);
    EXPECT_EQ(screen.controlAttribute, 0x0F);
    EXPECT_FALSE(screen.snowControl);
}

TEST_F(Screen, VideoModeSetUpAndRestore) {
    biosSetVideoMode(0);
    initScreen();
    // Modes 0 and 1 have 40 columns, and the editor needs 80, so they become 2 and 3.
    // restoreScreen returns to the mode found at the start.
    EXPECT_EQ(biosGetVideoMode(), 2);
    EXPECT_TRUE(screen.colour);
    restoreScreen();
    EXPECT_EQ(biosGetVideoMode(), 0);
    biosSetVideoMode(1);
    initScreen();
    EXPECT_EQ(biosGetVideoMode(), 3);
    setEgaPresent(false);
    initScreen();
    EXPECT_TRUE(screen.snowControl);  // a CGA
    // The installation byte overrules what was found out about the adapter.
    screenInstallationArea.noSnowControl = 1;
    initScreen();
    EXPECT_FALSE(screen.snowControl);
    // Both settings are global; left as they are, they would change the drawing path of later
    // tests.
    screenInstallationArea.noSnowControl = 0;
    setEgaPresent(true);
    initScreen();
    EXPECT_FALSE(screen.snowControl);
}

TEST_F(Screen, SnowControlledCopyStillWritesEveryCell) {
    setEgaPresent(false);
    initScreen();
    ASSERT_TRUE(screen.snowControl);
    fastWrite("snow", 10, 5, 0x1F);
    // The helpers differ in argument order: cells takes row, column and count, while cellAttr
    // takes column and row.
    EXPECT_EQ(cells(10, 5, 4), "snow");
    EXPECT_EQ(cellAttr(8, 10), 0x1F);
    changeAttribute(2, 10, 5, 0x4A);
    // changeAttribute covers two cells from column 5, so column 7 keeps its colour and the letters
    // are untouched.
    EXPECT_EQ(cellAttr(5, 10), 0x4A);
    EXPECT_EQ(cellAttr(6, 10), 0x4A);
    EXPECT_EQ(cellAttr(7, 10), 0x1F);
    EXPECT_EQ(cells(10, 5, 4), "snow");
    setEgaPresent(true);
}

TEST_F(Screen, FastWriteIsClippedAtTheEdge) {
    fastWrite("abcdef", 25, 78, 0x07);
    // From column 78 only three cells are left on the row, and the rest must not run on into the
    // memory behind it.
    EXPECT_EQ(cells(25, 78, 3), "abc");
    fastWrite("x", 26, 1, 0x07);
    changeAttribute(10, 1, 75, 0x70);
    // Ten cells from column 75 would reach 84; the change stops at 80.
    EXPECT_EQ(cellAttr(80, 1), 0x70);
}

// The settings are found by their distance from the label, also in the program file, so the order
// and size of the fields must not change. The label is a length byte of 24 and 24 characters,
// which puts the first colour table at offset 25 and the second at 41.
TEST_F(Screen, InstallationAreaLayout) {
    const uint8_t* label = screenInstallationArea.marker;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(label), 25),
              std::string(1, char(24)) + "SCREEN INSTALLATION AREA");
    EXPECT_EQ(label[-2], 24);  // lastEditorRow two bytes before the label
    EXPECT_EQ(label[-1], 0);
    EXPECT_EQ(&lastEditorRow, &label[-2]);
    const uint8_t mono[16] = {0x07, 0x0F, 0x70, 0x07, 0x70, 0x07, 0x0F, 0x70,
                              0x0F, 0x0F, 0x0F, 0x01, 0x0F, 0x0F, 0x0F, 0x0F};
    const uint8_t colour16[16] = {0x1E, 0x17, 0x38, 0x0F, 0x4A, 0x70, 0x78, 0x1F,
                                  0x71, 0x1F, 0x14, 0x7F, 0x15, 0x16, 0x1D, 0x1A};
    EXPECT_EQ(0, std::memcmp(label + 25, mono, 16));
    EXPECT_EQ(0, std::memcmp(label + 41, colour16, 16));
    EXPECT_EQ(label[57], 0);
    // The source colours behind it: label, operation, operand, number, string,
    // comment and two spare, for monochrome then colour.
    const uint8_t sourceMono[8] = {0x0F, 0x0F, 0x07, 0x07, 0x07, 0x01, 0x07, 0x07};
    const uint8_t sourceColour[8] = {0x1F, 0x1B, 0x1E, 0x1A, 0x1D, 0x13, 0x1E, 0x1E};
    EXPECT_EQ(0, std::memcmp(label + 58, sourceMono, 8));
    EXPECT_EQ(0, std::memcmp(label + 66, sourceColour, 8));
    // 2 bytes before the label, 25 for the label, two tables of 16, one byte, and two tables of 8
    // make 76, so there is no padding.
    EXPECT_EQ(sizeof(ScreenInstallationArea), 76u);
}

TEST_F(Screen, InstallationAreaInTheProgramFile) {
    std::string path = std::string(QUOR11_BINARY_DIR) + "/ide/quor11";
    std::ifstream in(path, std::ios::binary);
    // The program may not have been built; the test is then skipped instead of failing.
    if (!in) GTEST_SKIP() << "no program at " << path;
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = image.find(std::string(1, char(24)) + "SCREEN INSTALLATION AREA");
    ASSERT_NE(at, std::string::npos);
    // size_t has no negative values, so at - 2 would wrap round if the label stood at the very
    // start.
    ASSERT_GE(at, 2u);
    EXPECT_EQ(uint8_t(image[at - 2]), 24);
    EXPECT_EQ(uint8_t(image[at + 25 + 16]), 0x1E);
    EXPECT_EQ(uint8_t(image[at + 66]), 0x1F);  // the first source colour
}

// ---------------------------------------------------------------- redraw

TEST_F(Screen, RedrawGivesWayToAWaitingKey) {
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("line " + std::to_string(i + 1));
    text(many);
    at(10, 1);
    screen.screenDirty = true;
    keyboardPut(key('a'));
    redrawAll();
    EXPECT_TRUE(screen.screenDirty);
    EXPECT_EQ(cells(12, 1, 7), "line 10");  // the current line came first
    EXPECT_EQ(cells(3, 1, 6), "      ");     // the rest waits
    keyboardClear();
    // A waiting key can sit in the keyboard or already in the type-ahead buffer; both have to be
    // empty for the redraw to finish.
    keys.readIndex = keys.writeIndex;
    redrawAll();
    EXPECT_FALSE(screen.screenDirty);
    EXPECT_EQ(cells(3, 1, 6), "line 1");
    EXPECT_EQ(cells(24, 1, 7), "line 22");
    EXPECT_EQ(cells(2, 23, 7), "Line 10");
}

TEST_F(Screen, RedrawAfterASplitIsNotInterrupted) {
    text({"abc", "def"});
    at(1, 2);
    screen.screenDirty = true;
    screen.redrawInterruptible = false;
    keyboardPut(key('a'));
    redrawAll();
    EXPECT_FALSE(screen.screenDirty);
    // The switch holds for one redraw only: redrawAll sets it back, so the next one gives way to
    // keys again.
    EXPECT_TRUE(screen.redrawInterruptible);
    EXPECT_EQ(cells(4, 1, 3), "def");
}

TEST_F(Screen, PromptLineIsDrawnInThePromptAttribute) {
    showPromptMessage(" Working");
    // Spoils one cell directly on the screen; the redraw must bring it back from the stored prompt
    // line.
    putCell(2, 1, 'x', 0x07);
    screen.screenDirty = true;
    redrawAll();
    EXPECT_EQ(cells(1, 1, 8), " Working");
    EXPECT_EQ(cellAttr(2, 1), 0x0F);
}

TEST_F(Screen, HeldDownKeysScrollWithoutFullRedraws) {
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i) many.push_back("line " + std::to_string(i + 1));
    text(many);
    at(22, 1);  // the last text row
    runEditor();
    uint32_t redraws = screen.redrawCount;
    // All five keys wait at once, as when a key is held down, so the editor never becomes idle
    // between them.
    for (int i = 0; i < 5; ++i) keyboardPut(ext(scDown));
    while (pollKeyboard()) dispatchKey();
    EXPECT_EQ(screen.redrawCount, redraws);
    EXPECT_EQ(screen.scrollCount, 5u);
    EXPECT_EQ(cells(24, 1, 7), "line 27");
    EXPECT_EQ(cells(3, 1, 7), "line 6 ");
    EXPECT_EQ(w()->topLine, lineAt(w(), 6));
    runEditor();
    // The full redraw is only put off; it comes as soon as no key is waiting.
    EXPECT_GT(screen.redrawCount, redraws);
    EXPECT_EQ(cells(3, 1, 7), "line 6 ");
    // Up from the first text row scrolls the other way.
    at(6, 1);
    runEditor();
    keyboardPut(ext(scUp));
    while (pollKeyboard()) dispatchKey();
    EXPECT_EQ(cells(3, 1, 7), "line 5 ");
    EXPECT_EQ(cells(4, 1, 7), "line 6 ");
}

TEST_F(Screen, ModifiedSpreadsToWindowsOfTheSameText) {
    EditWindow* a = w();
    EditWindow* b = shareWindow(a, 14, 24);
    a->lastRow = 13;
    a->modified = true;
    // The windows share their lines but each has its own modified flag, so a change made in one
    // has to be copied to the other while idle.
    idleUpdate();
    EXPECT_TRUE(b->modified);
}

// ---------------------------------------------------------------- windows

TEST_F(Screen, FirstWindowCoversTheEditorRows) {
    EditWindow* v = w();
    EXPECT_EQ(v->statusRow, 2);
    EXPECT_EQ(v->firstTextRow, 3);
    EXPECT_EQ(v->lastRow, 24);
    EXPECT_EQ(v->fileName.str(), "NONAME.ASM");
    EXPECT_EQ(editor.firstWindow, v);
    // A single window is its own successor, so following the ring needs no test for an end.
    EXPECT_EQ(v->next, v);
    EXPECT_EQ(editor.previousPosition.line, v->topLine);
    EXPECT_EQ(editor.previousPosition.column, 1);
}

TEST_F(Screen, SplittingGivesTwelveAndElevenRows) {
    EditWindow* upper = w();
    ASSERT_TRUE(openWindow());
    EditWindow* lower = w();
    ASSERT_NE(lower, upper);
    EXPECT_EQ(upper->statusRow, 2);
    // 23 rows, 2 to 24, are divided into 12 above and 11 below, each with its status line.
    EXPECT_EQ(upper->lastRow, 13);
    EXPECT_EQ(lower->statusRow, 14);
    EXPECT_EQ(lower->firstTextRow, 15);
    EXPECT_EQ(lower->lastRow, 24);
    EXPECT_EQ(upper->next, lower);
    EXPECT_EQ(lower->next, upper);
    EXPECT_EQ(lower->fileName.str(), "NONAME.ASM");
    // A new window starts a text of its own, even with the same default name; sharing goes by
    // textId and not by name.
    EXPECT_NE(lower->textId, upper->textId);
}

TEST_F(Screen, SplitKeepsTheUpperCursorVisible) {
    std::vector<std::string> many(40, "x");
    text(many);
    at(20, 1);
    ASSERT_TRUE(openWindow());
    EditWindow* upper = editor.firstWindow;
    EXPECT_EQ(upper->currentLine, lineAt(upper, 20));
    EXPECT_LE(upper->cursorRow, windowTextRows(upper));
}

TEST_F(Screen, SplittingASmallWindowIsRefused) {
    EditWindow* a = w();
    // Five windows fill the screen, four of five rows and one of three, so none is tall enough to
    // be divided.
    a->lastRow = 6;  // five rows, status line included
    EditWindow* b = addWindow(7, 11, {"b"});
    EditWindow* c = addWindow(12, 16, {"c"});
    EditWindow* d = addWindow(17, 21, {"d"});
    EditWindow* e = addWindow(22, 24, {"e"});
    (void)b; (void)c; (void)d; (void)e;
    type({snapshotMark, escKey});
    EXPECT_FALSE(openWindow());
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 24), " Window size too small -");
    // A refusal leaves the ring, the rows and the current window as they were.
    EXPECT_EQ(ringWindowCount(), 5);
    EXPECT_EQ(a->lastRow, 6);
    EXPECT_EQ(w(), a);
}

TEST_F(Screen, SmallCurrentWindowSplitsTheTopmostTallOne) {
    EditWindow* a = w();
    a->lastRow = 12;                   // 11 rows
    EditWindow* b = addWindow(13, 24, {"b"});  // 12 rows
    // The current window is too small to split, so the topmost one that is tall enough is taken,
    // and the new window follows that one in the ring.
    editor.currentWindow = b;
    b->lastRow = 17;                   // 5 rows now; make a third small one below
    EditWindow* c = addWindow(18, 24, {"c"});
    (void)c;
    ASSERT_TRUE(openWindow());
    EXPECT_EQ(a->lastRow, 7);          // 11 rows: 6 stay above, 5 go to the new window
    EXPECT_EQ(w()->statusRow, 8);
    EXPECT_EQ(w()->lastRow, 12);
    EXPECT_EQ(a->next, w());
}

TEST_F(Screen, SixCountedWindowsAreTheLimit) {
    // Only the counter is raised. The one real window is tall enough to split, so the refusal can
    // come only from the limit.
    editor.windowCount = 6;
    type({snapshotMark, escKey});
    EXPECT_FALSE(openWindow());
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 35), " Cannot create another window now -");
}

TEST_F(Screen, FirstOpenUsesTheStartWindow) {
    editor.windowCount = 0;
    EditWindow* a = w();
    ASSERT_TRUE(openWindow());
    // With no window counted yet, the start window itself is used and nothing is split.
    EXPECT_EQ(w(), a);
    EXPECT_EQ(ringWindowCount(), 1);
    // The argument is the window count as it stood before the open. 0 means there is nothing to
    // return to, so the editor ends.
    abandonOpenWindow(0);
    EXPECT_TRUE(keys.quitEditor);
    EXPECT_EQ(editor.currentWindow, nullptr);
}

TEST_F(Screen, AbandonedSplitGivesTheRowsBack) {
    EditWindow* a = w();
    ASSERT_TRUE(openWindow());
    abandonOpenWindow(1);
    EXPECT_EQ(w(), a);
    EXPECT_EQ(a->lastRow, 24);
    EXPECT_EQ(ringWindowCount(), 1);
    // openWindow does not raise the count, so giving up the split has nothing to take back.
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_FALSE(keys.quitEditor);
}

TEST_F(Screen, ClosingTheTopmostGivesItsRowsBelow) {
    EditWindow* top = w();
    ASSERT_TRUE(openWindow());
    // The count is raised by hand because openWindow leaves that to its caller.
    ++editor.windowCount;
    EditWindow* lower = w();
    editor.currentWindow = top;
    closeWindow();
    EXPECT_EQ(w(), lower);
    // The window below moves up to the freed rows, status line included, and becomes the first of
    // the ring.
    EXPECT_EQ(editor.firstWindow, lower);
    EXPECT_EQ(lower->statusRow, 2);
    EXPECT_EQ(lower->firstTextRow, 3);
    EXPECT_EQ(lower->lastRow, 24);
    EXPECT_EQ(lower->next, lower);
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_FALSE(top->inUse);
}

TEST_F(Screen, ClosingALowerWindowGivesItsRowsAbove) {
    EditWindow* top = w();
    ASSERT_TRUE(openWindow());
    ++editor.windowCount;
    closeWindow();
    EXPECT_EQ(w(), top);
    // A window that has another one above it gives its rows to that one, which only grows at its
    // lower edge.
    EXPECT_EQ(top->lastRow, 24);
    EXPECT_EQ(editor.firstWindow, top);
}

TEST_F(Screen, ClosingTheLastWindowEndsTheEditor) {
    closeWindow();
    EXPECT_TRUE(keys.quitEditor);
    EXPECT_EQ(editor.currentWindow, nullptr);
    EXPECT_EQ(editor.firstWindow, nullptr);
    EXPECT_EQ(editor.windowCount, 0);
}

TEST_F(Screen, SharedTextSurvivesClosingOneWindow) {
    text({"kept"});
    EditWindow* a = w();
    EditWindow* b = shareWindow(a, 14, 24);
    a->lastRow = 13;
    editor.currentWindow = b;
    // The lines belong to both windows, so closing one must not free them while the other still
    // shows the text.
    closeWindow();
    EXPECT_EQ(w(), a);
    EXPECT_EQ(lines(), std::vector<std::string>{"kept"});
}

TEST_F(Screen, NextAndPreviousFollowTheRing) {
    EditWindow* a = w();
    ASSERT_TRUE(openWindow());
    EditWindow* b = w();
    ASSERT_TRUE(openWindow());
    EditWindow* c = w();  // split from b
    EXPECT_EQ(b->next, c);
    type({ext(scAltF1)});
    runEditor();
    // The ring runs a, b, c, so the window after c is a again. Two steps back from a then lead
    // over c to b.
    EXPECT_EQ(w(), a);
    type({ext(scAltF2), ext(scAltF2)});
    runEditor();
    EXPECT_EQ(w(), b);
}

TEST_F(Screen, ResizeMovesTheBoundaryWithinLimits) {
    EditWindow* upper = w();
    ASSERT_TRUE(openWindow());
    EditWindow* lower = w();
    editor.currentWindow = upper;
    type({ext(scAltF4), ext(scDown), ext(scDown), snapshotMark, enterKey});
    runEditor();
    // Two steps down move the boundary from row 13 to 15, and the lower window's status line and
    // text start follow it.
    EXPECT_EQ(upper->lastRow, 15);
    EXPECT_EQ(lower->statusRow, 16);
    EXPECT_EQ(lower->firstTextRow, 17);
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    const std::string help = " Use \x18\x19 to resize window, <Enter> to accept ";
    EXPECT_EQ(user.promptSnapshots[0].substr(0, help.size()), help);
    // Down until the lower window has two text rows: then no more.
    type({ext(scAltF4)});
    // More steps than there is room for: the boundary stops when the lower window is left with its
    // status line and two text rows.
    for (int i = 0; i < 20; ++i) type({ext(scDown)});
    type({escKey});
    runEditor();
    EXPECT_EQ(windowTextRows(lower), 2);
    EXPECT_EQ(lower->lastRow, 24);
    // The bottom window moves the boundary above it; up until the upper has two.
    editor.currentWindow = lower;
    type({ext(scAltF4)});
    for (int i = 0; i < 30; ++i) type({ext(scUp)});
    type({key('x'), enterKey});
    runEditor();
    EXPECT_EQ(windowTextRows(upper), 2);
    // Status line on row 2 and text on 3 and 4 is the smallest the upper window may become.
    EXPECT_EQ(upper->lastRow, 4);
    EXPECT_EQ(lower->statusRow, 5);
    EXPECT_EQ(lines(), std::vector<std::string>{""});  // the x was ignored
}

TEST_F(Screen, ResizeWithOneWindowIsRefused) {
    type({ext(scAltF4), snapshotMark, escKey});
    runEditor();
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 34), " You only have one window open! - ");
    // With one window there is no boundary to move, so it keeps all its rows.
    EXPECT_EQ(w()->lastRow, 24);
}

}  // namespace

// ---------------------------------------------------------------- source colours

TEST_F(Screen, SourceColoursFollowTheReadingRules) {
    screen.sourceColoursChoice = -1;  // by the extension: NONAME.ASM has them
    text({"LOOP  LDAA #$10,X ; go", "* note"});
    at(1, 1);
    runEditor();
    // Entry 0 colours labels, 1 operations, 2 operands, 3 numbers and 5 comments. In the first
    // line the label is in columns 1 to 4, LDAA in 7 to 10, # in 12, $10 in 13 to 15, ,X in 16 and
    // 17, and the comment from 19 to 22. Blanks between the fields and behind the text keep the
    // normal 0x1E.
    const uint8_t* c = screenInstallationArea.sourceColourAttributes;
    struct {
        int column;
        uint8_t attr;
    } cases[] = {{1, c[0]}, {4, c[0]}, {5, 0x1E}, {7, c[1]}, {10, c[1]}, {12, c[2]},
                 {13, c[3]}, {15, c[3]}, {16, c[2]}, {17, c[2]}, {19, c[5]}, {22, c[5]}, {23, 0x1E}};
    for (auto& k : cases) EXPECT_EQ(cellAttr(k.column, 3), k.attr) << k.column;
    EXPECT_EQ(cellAttr(1, 4), c[5]);
    EXPECT_EQ(cells(3, 1, 22), "LOOP  LDAA #$10,X ; go");  // the text is what is stored
    // The block stays on top.
    at(1, 1);
    markBlockBegin();
    at(1, 5);
    markBlockEnd();
    runEditor();
    EXPECT_EQ(cellAttr(2, 3), 0x17);
    toggleBlockHidden();  // the line's own colours come back
    screen.screenDirty = true;
    runEditor();
    EXPECT_EQ(cellAttr(2, 3), c[0]);
    EXPECT_EQ(cellAttr(7, 3), c[1]);
    // Alt-C turns them off for the run, and on again.
    toggleSourceColours();
    runEditor();
    EXPECT_EQ(cellAttr(7, 3), 0x1E);
    w()->fileName.assign("NOTES.TXT");
    // Turned on by hand the colours apply to any file, even to a .TXT, which would have none by
    // its extension.
    toggleSourceColours();
    screen.screenDirty = true;
    runEditor();
    EXPECT_EQ(cellAttr(7, 3), c[1]);
}

TEST_F(Screen, SourceColoursOfALineScrolledSideways) {
    screen.sourceColoursChoice = -1;
    // Operation at 5, operand 10..71, comment from 73.
    text({"L1  LDAA " + std::string(60, 'X') + ",X ; note", "  NOP"});
    const uint8_t* c = screenInstallationArea.sourceColourAttributes;
    // Column 90 moves the window to left column 11, and the second 1 checks that coming back draws
    // the start of the line correctly again.
    for (int column : {1, 90, 1}) {
        at(1, column);
        runEditor();
        int left = w()->leftColumn;
        SCOPED_TRACE(left);
        EXPECT_EQ(cells(3, 1, 4), std::string("L1  LDAA XXXXXXXXXX").substr(size_t(left - 1), 4));
        // Turns a text column into the screen column it is shown in; the caller must ask only for
        // columns that are visible.
        auto shown = [&](int textColumn) { return cellAttr(textColumn - left + 1, 3); };
        if (left == 1) {
            EXPECT_EQ(shown(5), c[1]);
        }
        EXPECT_EQ(shown(20), c[2]);
        EXPECT_EQ(shown(73), c[5]);
        EXPECT_EQ(shown(78), c[5]);
        EXPECT_EQ(shown(79), 0x1E);
        // Scrolled to column 11, the short second line has nothing left on the screen and its
        // cells are plain.
        EXPECT_EQ(cellAttr(3, 4), left == 1 ? c[1] : 0x1E);
    }
}

TEST_F(Screen, SourceColoursOfTheMotorolaDialect) {
    screen.sourceColoursChoice = -1;
    screen.motorolaOperations = motorolaOperation;  // as the environment wires it
    text({" DIALECT MOTOROLA", "LOOP  LDAA 10 count", "  RTS  back", "* note"});
    at(1, 1);
    runEditor();
    const uint8_t* c = screenInstallationArea.sourceColourAttributes;
    struct {
        int column, row;
        // Each cell is checked in both dialects. In the Motorola one a blank ends the operand, so
        // "count" is a comment, and RTS takes no operand, so "back" is one too. Read as native,
        // both still belong to the operand.
        uint8_t motorola, native;
    } cases[] = {{1, 4, c[0], c[0]},  {7, 4, c[1], c[1]},  {12, 4, c[3], c[3]}, {15, 4, c[5], c[2]},
                 {19, 4, c[5], c[2]}, {3, 5, c[1], c[1]},  {8, 5, c[5], c[2]},  {1, 6, c[5], c[5]}};
    for (auto& k : cases) EXPECT_EQ(cellAttr(k.column, k.row), k.motorola) << k.column << "," << k.row;
    // The first line changed: the text is read as the native dialect.
    const char* native = " DIALECT NATIVE  ";
    // Both lines are 17 characters long, the new one filled up with blanks, so it can be written
    // over the old one without changing the line's length. Characters in a line count from 1.
    for (int i = 0; native[i]; ++i) w()->topLine->text[i + 1] = uint8_t(native[i]);
    screen.screenDirty = true;
    runEditor();
    for (auto& k : cases) EXPECT_EQ(cellAttr(k.column, k.row), k.native) << k.column << "," << k.row;
    EXPECT_EQ(cells(4, 1, 19), "LOOP  LDAA 10 count");
}

TEST_F(Screen, TheDialectFollowsAFirstLineOutOfSight) {
    screen.sourceColoursChoice = -1;
    screen.motorolaOperations = motorolaOperation;
    std::vector<std::string> t{" DIALECT MOTOROLA"};
    for (int i = 2; i <= 100; ++i) t.push_back("  LDAA 10 count");
    text(t);
    // Moves the window far down, so that the line naming the dialect is no longer among the lines
    // drawn.
    at(90, 1);
    runEditor();
    ASSERT_EQ(w()->topLine->prev != nullptr, true);
    const uint8_t* c = screenInstallationArea.sourceColourAttributes;
    EXPECT_EQ(cellAttr(11, 3), c[5]);  // a comment after the operand
    // The first line changed by a command elsewhere (as a replace does):
    // the recount after it walks back to the first line.
    const char* native = " DIALECT NATIVE  ";
    for (int i = 0; native[i]; ++i) firstLine(w())->text[i + 1] = uint8_t(native[i]);
    // The line was changed behind the editor's back. Dropping the remembered positions forces the
    // recount that meets the first line again.
    forgetPositions();
    runEditor();
    EXPECT_EQ(cellAttr(11, 3), c[2]);  // an operand
}

TEST_F(Screen, PagesAroundTheWindowAreReadWhileIdle) {
    screen.sourceColoursChoice = -1;
    std::vector<std::string> t;
    for (int i = 1; i <= 100; ++i) t.push_back("L" + std::to_string(i) + "  LDAA #" + std::to_string(i) + " ; line");
    text(t);
    at(40, 1);
    runEditor();
    // Counts the lines that had to be read for their colours during drawing. Lines read ahead
    // while idle do not count, so an unchanged number shows that they were ready in time.
    const uint32_t before = screen.linesReadToDraw;
    const std::string top = cells(3, 1, 3);
    type({keyWord(0x51, 0)});  // PgDn: the page below was read while idle
    runEditor();
    EXPECT_NE(cells(3, 1, 3), top);
    type({keyWord(0x49, 0), keyWord(0x49, 0)});  // PgUp twice: back over the page above
    runEditor();
    EXPECT_EQ(screen.linesReadToDraw, before);
    EXPECT_EQ(cellAttr(1, 3), screenInstallationArea.sourceColourAttributes[0]);
    // A line edited since it was read is read again.
    w()->topLine->text[1] = 'M';
    screen.screenDirty = true;
    runEditor();
    // The one changed line is noticed by its contents and read again; the other lines on the
    // screen keep their earlier result.
    EXPECT_EQ(screen.linesReadToDraw, before + 1);
}

TEST_F(Screen, SourceColoursByExtension) {
    screen.sourceColoursChoice = -1;
    struct {
        const char* name;
        // Upper and lower case are the same. Only a dot in the file's own name counts, so the
        // folder SRC.S does not make README a source file.
        bool on;
    } cases[] = {{"PROG.ASM", true}, {"regs.inc", true}, {"a.s", true}, {"NOTES.TXT", false},
                 {"C:\\SRC.S\\README", false}, {"MAKEFILE", false}};
    for (auto& k : cases) {
        w()->fileName.assign(k.name);
        EXPECT_EQ(sourceColoursFor(w()), k.on) << k.name;
    }
}
