/*
 * Exercises the editor's line storage and the edits built on it: sizing lines within a heap
 * reserve, typing, splitting, joining, deleting with undo, cursor placement and window records.
 * The tests drive one global editor state, and edits such as insertChar, splitLine and deleteLine
 * take no window because they act on the current one. Every test therefore starts from
 * freshEditor, either directly or through the fixture, before it allocates a line or opens a
 * window. Blocks and markers are raw line pointers with 1-based columns, so much of the checking
 * is that they follow their characters and never stay on a line that has been freed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "editor_fixture.h"
#include "editor/textbuf.h"
#include "common/settings.h"
#include "platform/pc/heap.h"

using namespace edtest;

namespace {

// Gives each test one current window whose text is a single empty line. The window is opened only
// after freshEditor, which sets up the heap and the editor state it is taken from and linked into.
// With the status line on row 2, its text rows are 3 to 24.
struct TextBuf : ::testing::Test {
    EditWindow* w = nullptr;
    void SetUp() override {
        freshEditor();
        w = addWindow(2, 24, {""});
    }
};

// A text buffer has one byte more than its capacity, because characters start at index 1. Normal
// sizing rounds that buffer up to a multiple of 8: 8 characters need 9 bytes, get 16 and so have
// capacity 15, while 199 need exactly 200 and gain nothing. Exact sizing keeps the requested
// number, even 0.
TEST(LineSizing, RoundingAndExactSizes) {
    freshEditor();
    struct Case { int n; bool exact; int capacity; } cases[] = {
        {1, false, 7}, {0, false, 7}, {7, false, 7}, {8, false, 15}, {15, false, 15},
        {16, false, 23}, {199, false, 199}, {200, false, 207},
        {1, true, 1}, {5, true, 5}, {0, true, 0}, {200, true, 200},
    };
    for (const Case& c : cases) {
        editor.exactSizing = c.exact;
        TextLine* l = allocLine(c.n);
        ASSERT_NE(l, nullptr) << c.n;
        EXPECT_EQ(l->capacity, c.capacity) << "n=" << c.n << " exact=" << c.exact;
        EXPECT_EQ(l->flags, 0);
        EXPECT_EQ(l->next, nullptr);
        EXPECT_EQ(l->prev, nullptr);
        // A new line is filled with blanks over its whole capacity; since trailing blanks do not
        // count, its length is 0.
        for (int i = 1; i <= l->capacity; ++i) ASSERT_EQ(l->text[i], ' ');
        EXPECT_EQ(lineLength(l), 0);
        freeLine(l);
    }
}

TEST(LineSizing, LongerThan200IsRefusedWithMessage41) {
    freshEditor();
    EXPECT_EQ(allocLine(201), nullptr);
    EXPECT_EQ(editor.lastErrorNumber, 41);
    TextLine* l = allocLine(10);
    // Cleared so that the 41 expected below must come from growLine and not from the refused
    // allocation above.
    editor.lastErrorNumber = 0;
    EXPECT_FALSE(growLine(l, 201, true));
    EXPECT_EQ(editor.lastErrorNumber, 41);
    // A request for 10 gave 15 (11 bytes rounded to 16), and the refused growth must leave that as
    // it was.
    EXPECT_EQ(l->capacity, 15);
    freeLine(l);
}

TEST(LineSizing, GrowKeepsOrDropsTheCharacters) {
    freshEditor();
    TextLine* l = allocLine(5);
    std::memcpy(l->text + 1, "ABCDE", 5);
    // Kept to show that a request which already fits leaves the buffer where it is.
    uint8_t* before = l->text;
    EXPECT_TRUE(growLine(l, 6, true));  // capacity 7 > 6: nothing happens
    EXPECT_EQ(l->text, before);
    EXPECT_TRUE(growLine(l, 7, true));   // 7 fits a buffer of 8 exactly
    EXPECT_EQ(l->capacity, 7);
    EXPECT_TRUE(growLine(l, 8, true));
    EXPECT_EQ(l->capacity, 15);
    EXPECT_EQ(lineText(l), "ABCDE");
    for (int i = 6; i <= 15; ++i) EXPECT_EQ(l->text[i], ' ');
    // Without keeping, the new buffer is all blank: 30 characters need 31 bytes, rounded to 32, so
    // the capacity is 31 and the length drops to 0.
    EXPECT_TRUE(growLine(l, 30, false));
    EXPECT_EQ(l->capacity, 31);
    EXPECT_EQ(lineLength(l), 0);
    freeLine(l);
}

// The length is the column of the last character that is not a blank, so it is worked out from the
// text and not stored. A tab in column 5 makes the blank in column 4 count as well.
TEST(LineSizing, TrailingBlanksDoNotCountButTabsDo) {
    freshEditor();
    TextLine* l = allocLine(6);
    std::memcpy(l->text + 1, "ABC   ", 6);
    EXPECT_EQ(lineLength(l), 3);
    l->text[5] = '\t';
    EXPECT_EQ(lineLength(l), 5);
    freeLine(l);
}

// Fills a small heap with lines until allocLine gives up, then checks that it stopped at the
// reserve and not at the real end of the heap.
TEST(MemoryBudget, ReserveIsKeptAndFailureReports35) {
    freshEditor(64 * 1024);
    editor.memoryReserve = reserveNormal;
    int made = 0;
    TextLine* prev = nullptr;
    TextLine* l;
    while ((l = allocLine(100)) != nullptr) {
        // Only prev is linked, which is enough to walk back from the newest line and free them all
        // at the end.
        l->prev = prev;
        prev = l;
        ++made;
        // Ends the test if the reserve is never enforced, as the loop stops only on a failed
        // allocation.
        ASSERT_LT(made, 10000);
    }
    EXPECT_GT(made, 100);
    EXPECT_EQ(editor.lastErrorNumber, 35);
    // What is left at the top is the reserve (rounded) plus less than one line.
    EXPECT_GE(heapTopFree(), size_t(4000 - 16));
    // 4016 is the reserve of 4000 plus 16. A 100-character line has a buffer of 104 bytes, which
    // is 112 in steps of 16; the remainder allows for the line record and rounding.
    EXPECT_LT(heapTopFree(), size_t(4016 + 112 + 16 + 64));
    // The same size is refused under one reserve and granted under the other, so the reserve alone
    // decides.
    EXPECT_FALSE(spaceFor(112, reserveNormal));
    // A lower reserve (moving a block) lets a few more through.
    EXPECT_TRUE(spaceFor(112, reserveMoving));
    while (prev) {
        // The link has to be read before freeLine gives the record back.
        TextLine* p = prev->prev;
        freeLine(prev);
        prev = p;
    }
}

TEST(MemoryBudget, SpaceForRule) {
    freshEditor(64 * 1024);
    long top = long(heapTopFree());
    // n must be smaller than top - ((reserve & ~15) + 16).
    EXPECT_TRUE(spaceFor(top - 4016 - 1, 4000));
    // The comparison is strict: with a reserve of 4000 exactly 4016 bytes are held back, so top -
    // 4017 passes and top - 4016 does not.
    EXPECT_FALSE(spaceFor(top - 4016, 4000));
    EXPECT_FALSE(spaceFor(top - 4016, 4015));  // 4015 rounds down to 4000 too
    EXPECT_TRUE(spaceFor(top - 4017, 4015));
    // 4016 is already a multiple of 16, so 4032 bytes are held back and the size that passed with
    // 4015 is now too large.
    EXPECT_FALSE(spaceFor(top - 4017, 4016));
}

// Column 200 is as far as typing moves the cursor, but a character typed there is dropped in both
// insert and overwrite mode. Typing at 199 in an empty line also shows that the columns before it
// become part of the line.
TEST_F(TextBuf, TypingAtColumn199WorksAt200IsIgnored) {
    w->column = 199;
    insertChar('X');
    EXPECT_EQ(lineLength(w->currentLine), 199);
    EXPECT_EQ(w->currentLine->text[199], 'X');
    EXPECT_EQ(w->column, 200);
    EXPECT_TRUE(w->modified);
    insertChar('Y');
    EXPECT_EQ(lineLength(w->currentLine), 199);
    EXPECT_EQ(w->column, 200);
    w->insertMode = false;
    w->column = 200;
    insertChar('Z');
    EXPECT_EQ(lineLength(w->currentLine), 199);
}

// Inserting would need a 201st character, so the line reports 41 and neither text nor cursor
// changes. Overwriting needs no extra room and goes through.
TEST_F(TextBuf, InsertIntoAFull200CharacterLineIsRefused) {
    setText(w, {std::string(200, 'a')});
    w->column = 5;
    insertChar('X');
    EXPECT_EQ(editor.lastErrorNumber, 41);
    EXPECT_EQ(lineText(w->currentLine), std::string(200, 'a'));
    EXPECT_EQ(w->column, 5);
    // Overwriting is still possible.
    w->insertMode = false;
    insertChar('X');
    EXPECT_EQ(w->currentLine->text[5], 'X');
    EXPECT_EQ(lineLength(w->currentLine), 200);
}

TEST_F(TextBuf, InsertAndOverwriteModes) {
    setText(w, {"ABCDEFG"});  // capacity 7: full line
    w->column = 3;
    // All 7 places are in use, so the line must grow before the tail can shift right.
    insertChar('x');
    EXPECT_EQ(lineText(w->currentLine), "ABxCDEFG");
    EXPECT_EQ(w->column, 4);
    EXPECT_GE(w->currentLine->capacity, 9);
    w->insertMode = false;
    // The cursor went on to column 4, so this replaces the C and the length stays the same.
    insertChar('y');
    EXPECT_EQ(lineText(w->currentLine), "ABxyDEFG");
    // Beyond the end of the line: blanks in between.
    w->insertMode = true;
    w->column = 30;
    insertChar('z');
    EXPECT_EQ(lineLength(w->currentLine), 30);
    EXPECT_EQ(w->currentLine->text[29], ' ');
    w->insertMode = false;
    w->column = 60;
    // Overwriting beyond the end extends the line just as inserting does, here from 30 to 60.
    insertChar('q');
    EXPECT_EQ(lineLength(w->currentLine), 60);
}

// On an insert, a marker at or after the cursor column moves right, while a block begin exactly at
// the column stays. The block end is exclusive, so the block "CD" in columns 3 to 5 becomes "xCD"
// in 3 to 6: the new character joins the block.
TEST_F(TextBuf, MarkerAndBlockEndFollowInsertedCharacter) {
    setText(w, {"ABCDEF", "GHI"});
    TextLine* l1 = lineAt(w, 1);
    editor.markers[3] = TextPos{l1, 4};
    editor.markers[4] = TextPos{l1, 2};
    // The markers are written directly into the table here, so the flag their line carries has to
    // be set by hand.
    l1->flags |= lineHasMarker;
    editor.blockBegin = TextPos{l1, 3};
    editor.blockEnd = TextPos{l1, 5};
    w->column = 3;
    insertChar('x');
    EXPECT_EQ(editor.markers[3].column, 5);   // after the cursor: moves
    EXPECT_EQ(editor.markers[4].column, 2);   // before: stays
    EXPECT_EQ(editor.blockBegin.column, 3);   // at the column: stays
    EXPECT_EQ(editor.blockEnd.column, 6);
    w->column = 5;
    insertChar('y');                          // at the marker's own column
    EXPECT_EQ(editor.markers[3].column, 6);
}

// Positions after the deleted column move left and those on it stay. The block "CD" from 3 to 5
// shrinks to "D" from 3 to 4; the second deletion would make it 3 to 3, and an empty block is
// cleared together with its line flag.
TEST_F(TextBuf, DeleteCharFixesBlockMarkersClearsEmptyBlock) {
    setText(w, {"ABCDEF"});
    TextLine* l = w->currentLine;
    l->flags |= lineHasMarker | lineInBlock;
    editor.blockHidden = false;
    editor.markers[0] = TextPos{l, 3};
    editor.markers[1] = TextPos{l, 4};
    editor.blockBegin = TextPos{l, 3};
    editor.blockEnd = TextPos{l, 5};
    deleteChar(3);
    EXPECT_EQ(lineText(l), "ABDEF");
    EXPECT_EQ(editor.markers[0].column, 3);   // at the deleted column: stays
    EXPECT_EQ(editor.markers[1].column, 3);
    EXPECT_EQ(editor.blockBegin.column, 3);
    EXPECT_EQ(editor.blockEnd.column, 4);
    EXPECT_TRUE(w->modified);
    deleteChar(3);
    EXPECT_EQ(editor.blockBegin.line, nullptr);  // begin = end: block cleared
    EXPECT_EQ(editor.blockEnd.line, nullptr);
    EXPECT_EQ(l->flags & lineInBlock, 0);
    // Beyond the capacity nothing happens.
    w->modified = false;
    deleteChar(l->capacity + 1);
    EXPECT_FALSE(w->modified);
}

// The first deletion moves the marker from 2 to 1. In the second it stands on the deleted column
// itself and must stay, since column 0 is not a text position.
TEST_F(TextBuf, MarkersDoNotGoBelowColumn1) {
    setText(w, {"ABCDEF"});
    TextLine* l = w->currentLine;
    l->flags |= lineHasMarker;
    editor.markers[2] = TextPos{l, 2};
    deleteChar(1);
    EXPECT_EQ(editor.markers[2].column, 1);
    deleteChar(1);
    EXPECT_EQ(editor.markers[2].column, 1);
}

// The whole line moves down with its own four blanks, so adding the indent as well would give
// eight.
TEST_F(TextBuf, SplitAtColumn1WithAutoIndentGivesNoIndent) {
    setText(w, {"    MOV A,B"});
    w->autoIndent = true;
    w->column = 1;
    ASSERT_TRUE(splitLine(1));
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"", "    MOV A,B"}));
    EXPECT_EQ(w->column, 1);
    EXPECT_EQ(w->currentLine, lineAt(w, 2));
    EXPECT_EQ(w->cursorRow, 2);
    EXPECT_EQ(w->lineNumber, 2);
}

TEST_F(TextBuf, SplitWithAutoIndentIndentsTheNewLine) {
    setText(w, {"    MOV A,B"});
    w->autoIndent = true;
    w->column = 9;
    // Column 9 is the A. The blank before it stays on the upper line but does not count, and the
    // new line gets four blanks, which puts the cursor on column 5.
    ASSERT_TRUE(splitLine(9));
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"    MOV", "    A,B"}));
    EXPECT_EQ(w->column, 5);
    EXPECT_TRUE(w->modified);
    w->autoIndent = false;
    placeAt(w, 1, 5);
    // With auto-indent off, only blanks stay above, which read as an empty line, and the rest
    // starts in column 1.
    ASSERT_TRUE(splitLine(5));
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"", "MOV", "    A,B"}));
    EXPECT_EQ(w->column, 1);
}

TEST_F(TextBuf, SplitBeyondTheEndMakesAnEmptyLine) {
    setText(w, {"ABC", "DEF"});
    ASSERT_TRUE(splitLine(10));
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"ABC", "", "DEF"}));
    // Both back links around the new line are checked, because textOf follows next only.
    EXPECT_EQ(lineAt(w, 2)->prev, lineAt(w, 1));
    EXPECT_EQ(lineAt(w, 3)->prev, lineAt(w, 2));
}

// Positions left of the split stay on the old line; the others go to the new one at column - 5 +
// 1, plus the indent of 2. The block thus moves from 7 and 9 to 5 and 7.
TEST_F(TextBuf, SplitCarriesMarkersAndBlockEnds) {
    setText(w, {"  ABCDEFGH"});
    w->autoIndent = true;
    TextLine* l = w->currentLine;
    l->flags |= lineHasMarker | lineInBlock;
    editor.blockHidden = false;
    editor.markers[0] = TextPos{l, 2};
    editor.markers[1] = TextPos{l, 6};
    editor.blockBegin = TextPos{l, 7};
    editor.blockEnd = TextPos{l, 9};
    ASSERT_TRUE(splitLine(5));
    TextLine* n = w->currentLine;
    EXPECT_EQ(lineText(l), "  AB");
    EXPECT_EQ(lineText(n), "  CDEFGH");
    EXPECT_EQ(editor.markers[0].line, l);
    // Column 6 - 5 + 1 = 2 on the new line, then pushed by the two indent blanks.
    EXPECT_EQ(editor.markers[1].line, n);
    EXPECT_EQ(editor.markers[1].column, 4);
    EXPECT_TRUE(n->flags & lineHasMarker);
    // Marker 0 is still on the old line, so that line keeps its flag too.
    EXPECT_TRUE(l->flags & lineHasMarker);
    EXPECT_EQ(editor.blockBegin.line, n);
    EXPECT_EQ(editor.blockBegin.column, 5);
    EXPECT_EQ(editor.blockEnd.line, n);
    EXPECT_EQ(editor.blockEnd.column, 7);
    // The whole block went to the new line, so the old one no longer belongs to it.
    EXPECT_EQ(l->flags & lineInBlock, 0);
    // The block text is still "EF".
    EXPECT_EQ(n->text[5], 'E');
    EXPECT_EQ(n->text[6], 'F');
}

// The only marker goes along to column 4 - 3 + 1 = 2, and with none left on the old line its flag
// must go.
TEST_F(TextBuf, SplitMovesEveryMarkerAwayAndClearsTheFlag) {
    setText(w, {"ABCDEF"});
    TextLine* l = w->currentLine;
    l->flags |= lineHasMarker;
    editor.markers[5] = TextPos{l, 4};
    ASSERT_TRUE(splitLine(3));
    EXPECT_EQ(l->flags & lineHasMarker, 0);
    EXPECT_EQ(editor.markers[5].line, w->currentLine);
    EXPECT_EQ(editor.markers[5].column, 2);
}

// The marker has to be found by its line pointer, since no flag points to it. It moves to 6 - 4 +
// 1 = 3, and the new line gets no flag while markers are hidden.
TEST_F(TextBuf, SplitTakesAHiddenMarkerAlongToTheNewLine) {
    setText(w, {"ABCDEFGH"});
    TextLine* l = w->currentLine;
    editor.markersHidden = true;  // hidden markers carry no flag on their line
    editor.markers[3] = TextPos{l, 6};
    ASSERT_TRUE(splitLine(4));
    EXPECT_EQ(editor.markers[3].line, w->currentLine);
    EXPECT_EQ(editor.markers[3].column, 3);
    EXPECT_EQ(w->currentLine->flags & lineHasMarker, 0);
}

// The second argument is the column where the next line's text is attached, here 3, just after
// "AB". A column c from the lower line becomes c + 2, so the block begin goes from 1 to 3 and the
// marker from 2 to 4. Both must leave the lower line because its record is released.
TEST_F(TextBuf, JoinMovesBlockEndsAndMarkersAndFreesTheLine) {
    setText(w, {"AB", "CDE", "F"});
    TextLine* l1 = lineAt(w, 1);
    TextLine* l2 = lineAt(w, 2);
    l2->flags |= lineHasMarker;
    editor.markers[7] = TextPos{l2, 2};
    editor.blockHidden = false;
    editor.blockBegin = TextPos{l2, 1};
    editor.blockEnd = TextPos{lineAt(w, 3), 2};
    ASSERT_TRUE(joinLines(l1, 3));
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"ABCDE", "F"}));
    EXPECT_EQ(editor.blockBegin.line, l1);
    EXPECT_EQ(editor.blockBegin.column, 3);
    EXPECT_TRUE(l1->flags & lineInBlock);
    EXPECT_EQ(editor.markers[7].line, l1);
    EXPECT_EQ(editor.markers[7].column, 4);
    EXPECT_TRUE(l1->flags & lineHasMarker);
    EXPECT_EQ(l1->next->prev, l1);
    EXPECT_FALSE(joinLines(lineAt(w, 2), 1));  // no next line
}

// 150 and 60 characters would make 210. The refusal has to come before any position is moved, or
// the block begin would end up on the wrong line.
TEST_F(TextBuf, JoinPast200IsRefusedAndChangesNothing) {
    setText(w, {std::string(150, 'a'), std::string(60, 'b')});
    TextLine* l2 = lineAt(w, 2);
    editor.blockBegin = TextPos{l2, 3};
    EXPECT_FALSE(joinLines(lineAt(w, 1), 151));
    EXPECT_EQ(editor.lastErrorNumber, 41);
    EXPECT_EQ(lineCount(w), 2);
    EXPECT_EQ(editor.blockBegin.line, l2);
    EXPECT_EQ(editor.blockBegin.column, 3);
}

// A join that looked only at flagged lines would leave this marker pointing to a freed line.
TEST_F(TextBuf, JoinKeepsAHiddenMarkerOffTheFreedLine) {
    setText(w, {"AB", "CD"});
    TextLine* l1 = lineAt(w, 1);
    TextLine* l2 = lineAt(w, 2);
    editor.markersHidden = true;  // hidden: the line carries no flag
    editor.markers[1] = TextPos{l2, 2};
    ASSERT_TRUE(joinLines(l1, 3));
    EXPECT_EQ(editor.markers[1].line, l1);
    EXPECT_EQ(editor.markers[1].column, 4);
    EXPECT_EQ(l1->flags & lineHasMarker, 0);
}

TEST_F(TextBuf, InsertBlanksOpensAGap) {
    setText(w, {"ABCD"});
    TextLine* l = w->currentLine;
    l->flags |= lineHasMarker;
    editor.markers[0] = TextPos{l, 3};
    ASSERT_TRUE(insertBlanks(l, 2, 3));
    EXPECT_EQ(lineText(l), "A   BCD");
    EXPECT_EQ(editor.markers[0].column, 6);
    ASSERT_TRUE(insertBlanks(l, 20, 5));  // beyond the end: only room is made
    EXPECT_EQ(lineText(l), "A   BCD");
    EXPECT_GE(l->capacity, 26);
    setText(w, {std::string(198, 'x')});
    // 198 characters and 3 blanks make 201, one over the limit.
    EXPECT_FALSE(insertBlanks(w->currentLine, 1, 3));
    EXPECT_EQ(lineLength(w->currentLine), 198);
}

// A text never becomes empty of lines: deleting the only one leaves a blank line in its place.
// Undo then fills that blank line instead of adding a second one, and once the list is used up it
// returns false.
TEST_F(TextBuf, DeletingOnlyLineLeavesAnEmptyOneUndoRestores) {
    setText(w, {"ONLY LINE"});
    ASSERT_TRUE(deleteLine());
    EXPECT_EQ(textOf(w), (std::vector<std::string>{""}));
    EXPECT_EQ(w->topLine, w->currentLine);
    EXPECT_EQ(w->currentLine->prev, nullptr);
    EXPECT_EQ(editor.undoCount, 1);
    EXPECT_TRUE(w->modified);
    TextLine* keep = w->currentLine;
    ASSERT_TRUE(undoDelete());
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"ONLY LINE"}));
    EXPECT_EQ(w->currentLine, keep);  // the text went into the empty line
    EXPECT_EQ(editor.undoCount, 0);
    EXPECT_FALSE(undoDelete());
}

TEST_F(TextBuf, DeleteLinePositionsAndUndoOrder) {
    setText(w, {"L1", "L2", "L3", "L4"});
    placeAt(w, 2, 2);
    ASSERT_TRUE(deleteLine());
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"L1", "L3", "L4"}));
    EXPECT_EQ(lineText(w->currentLine), "L3");
    EXPECT_EQ(w->column, 1);
    EXPECT_EQ(w->cursorRow, 2);
    ASSERT_TRUE(deleteLine());
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"L1", "L4"}));
    // Undo gives back the last deleted line first, puts it above the current line and makes it
    // current, so repeated undo restores the original order.
    ASSERT_TRUE(undoDelete());
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"L1", "L3", "L4"}));
    EXPECT_EQ(lineText(w->currentLine), "L3");
    ASSERT_TRUE(undoDelete());
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"L1", "L2", "L3", "L4"}));
    EXPECT_EQ(lineText(w->currentLine), "L2");
    // Deleting the first line: the next one becomes top and current.
    placeAt(w, 1, 1);
    ASSERT_TRUE(deleteLine());
    EXPECT_EQ(w->topLine, w->currentLine);
    EXPECT_EQ(lineText(w->topLine), "L2");
    // The last line, not blank: an empty line takes its place, the text is kept.
    placeAt(w, 3, 1);
    ASSERT_TRUE(deleteLine());
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"L2", "L3", ""}));
    EXPECT_EQ(editor.undoCount, 2);
    // An empty last line is simply released.
    ASSERT_TRUE(deleteLine());
    // A blank last line leaves the text looking the same and is not worth an undo entry, so the
    // count stays at the two lines L1 and L4.
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"L2", "L3", ""}));
    EXPECT_EQ(editor.undoCount, 2);
}

TEST_F(TextBuf, UndoLimits) {
    struct Case { int limit; std::vector<std::string> after; };
    Case cases[] = {
        {0, {"E"}},
        {2, {"C", "D", "E"}},
        {40, {"A", "B", "C", "D", "E"}},
    };
    for (const Case& c : cases) {
        setText(w, {"A", "B", "C", "D", "E"});
        // Each case starts with an empty undo list, so deletions from the case before cannot be
        // restored into this text.
        clearUndo();
        editor.undoLimit = c.limit;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(deleteLine());
        EXPECT_EQ(editor.undoCount, c.limit < 4 ? c.limit : 4);
        // Runs until the list is empty. With a limit of 2 only the newest deletions, C and D, are
        // left to come back above E; with 0 nothing is.
        while (undoDelete()) {
        }
        EXPECT_EQ(textOf(w), c.after) << "limit " << c.limit;
    }
}

TEST_F(TextBuf, LoweredUndoLimitDropsTheOldestAtTheNextDelete) {
    setText(w, {"A", "B", "C", "D", "E"});
    for (int i = 0; i < 3; ++i) deleteLine();
    EXPECT_EQ(editor.undoCount, 3);
    editor.undoLimit = 1;
    // Lowering the limit does not itself shorten the list; this deletion does, and leaves only D
    // in it.
    deleteLine();
    EXPECT_EQ(editor.undoCount, 1);
    ASSERT_TRUE(undoDelete());
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"D", "E"}));
}

// Deleting a line clears its markers, but a block end on it moves to a neighbour so that the rest
// of the block survives. A begin goes to column 1 of the next line.
TEST_F(TextBuf, DeleteLineMovesBlockEndsAndClearsMarkers) {
    setText(w, {"L1", "L2", "L3"});
    TextLine* l2 = lineAt(w, 2);
    TextLine* l3 = lineAt(w, 3);
    l2->flags |= lineHasMarker;
    editor.markers[9] = TextPos{l2, 1};
    editor.blockBegin = TextPos{l2, 2};
    editor.blockEnd = TextPos{l3, 2};
    placeAt(w, 2, 1);
    deleteLine();
    EXPECT_EQ(editor.markers[9].line, nullptr);
    EXPECT_EQ(editor.blockBegin.line, l3);
    EXPECT_EQ(editor.blockBegin.column, 1);
    // Block end on the deleted last line goes to the end of the previous one.
    editor.blockBegin = TextPos{lineAt(w, 1), 1};
    editor.blockEnd = TextPos{l3, 1};
    placeAt(w, 2, 1);
    deleteLine();
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 1));
    // Column 3 is just behind "L1", so the exclusive end still covers all of the previous line.
    EXPECT_EQ(editor.blockEnd.column, 3);
    // Both ends on the deleted line: the block is gone.
    setText(w, {"X", "Y"});
    editor.blockBegin = TextPos{lineAt(w, 1), 1};
    editor.blockEnd = TextPos{lineAt(w, 1), 2};
    deleteLine();
    EXPECT_EQ(editor.blockBegin.line, nullptr);
    EXPECT_EQ(editor.blockEnd.line, nullptr);
}

// The undo list belongs to the editor and not to a text, so a line deleted in one window can be
// brought back into another, above that window's current line.
TEST_F(TextBuf, UndoAcrossTexts) {
    EditWindow* b = addWindow(13, 24, {"B1", "B2"});
    w->lastRow = 12;
    setText(w, {"A1", "A2"});
    editor.currentWindow = w;
    deleteLine();
    editor.currentWindow = b;
    placeAt(b, 2, 1);
    ASSERT_TRUE(undoDelete());
    EXPECT_EQ(textOf(b), (std::vector<std::string>{"B1", "A1", "B2"}));
    EXPECT_TRUE(b->modified);
}

// Two windows on one text share its line records, so a deletion in one must move the other's top
// and current line off the freed record. Here both go to the previous line, L2.
TEST_F(TextBuf, OtherWindowsLeaveADeletedLine) {
    setText(w, {"L1", "L2", "L3", "L4", "L5"});
    w->lastRow = 12;
    EditWindow* o = shareWindow(w, 13, 24);
    o->topLine = lineAt(w, 3);
    o->currentLine = lineAt(w, 3);
    o->cursorRow = 1;
    placeAt(w, 3, 1);
    deleteLine();
    EXPECT_EQ(lineText(o->topLine), "L2");
    EXPECT_EQ(lineText(o->currentLine), "L2");
    EXPECT_EQ(o->cursorRow, 1);
    // A window whose cursor is below the deleted line moves up one row.
    o->topLine = lineAt(w, 1);
    o->currentLine = lineAt(w, 4);
    o->cursorRow = 4;
    placeAt(w, 2, 1);
    deleteLine();
    EXPECT_EQ(o->currentLine, lineAt(w, 3));
    // The other window's line moved from fourth to third below an unchanged top line, so its
    // cursor row must drop by one to match.
    EXPECT_EQ(o->cursorRow, 3);
}

TEST_F(TextBuf, ByteOffsetCountsLineEnds) {
    setText(w, {"AB", "CDE", ""});
    placeAt(w, 2, 1);
    EXPECT_EQ(byteOffset(w), 5u);
    placeAt(w, 1, 1);
    EXPECT_EQ(byteOffset(w), 1u);
    placeAt(w, 2, 50);
    EXPECT_EQ(byteOffset(w), 7u);
    placeAt(w, 3, 1);
    EXPECT_EQ(byteOffset(w), 9u);
    setText(w, {""});
    EXPECT_EQ(byteOffset(w), 0u);
}

TEST_F(TextBuf, ResyncKeepsTheCurrentLineInTheWindow) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 50; ++i) lines.push_back("line " + std::to_string(i));
    setText(w, lines);
    w->lastRow = 10;  // 7 text rows (3..10)
    w->currentLine = lineAt(w, 20);
    resyncWindow(w);
    EXPECT_EQ(w->cursorRow, 8);
    EXPECT_EQ(w->topLine, lineAt(w, 13));
    w->currentLine = lineAt(w, 15);
    resyncWindow(w);
    EXPECT_EQ(w->cursorRow, 3);
    EXPECT_EQ(w->topLine, lineAt(w, 13));
    // A current line above the top line is put on the first row.
    w->currentLine = lineAt(w, 2);
    resyncWindow(w);
    EXPECT_EQ(w->topLine, lineAt(w, 2));
    EXPECT_EQ(w->cursorRow, 1);
}

// A position without a line reports 29; a line that belongs to no window's text reports 30.
// Otherwise the window holding the line becomes current, and its line number, row and top line are
// brought into step.
TEST_F(TextBuf, GotoPosition) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 100; ++i) lines.push_back("line " + std::to_string(i));
    setText(w, lines);
    w->lastRow = 12;
    EditWindow* o = addWindow(13, 24, {"other 1", "other 2", "other 3"});
    editor.currentWindow = w;
    EXPECT_FALSE(gotoPosition(TextPos{}));
    EXPECT_EQ(editor.lastErrorNumber, 29);
    // Allocated but never linked into a text, so no window can be found for it.
    TextLine* stray = allocLine(1);
    EXPECT_FALSE(gotoPosition(TextPos{stray, 1}));
    EXPECT_EQ(editor.lastErrorNumber, 30);
    freeLine(stray);
    // In another window: that window becomes current.
    ASSERT_TRUE(gotoPosition(TextPos{lineAt(o, 3), 4}));
    EXPECT_EQ(editor.currentWindow, o);
    EXPECT_EQ(o->currentLine, lineAt(o, 3));
    EXPECT_EQ(o->column, 4);
    EXPECT_EQ(o->lineNumber, 3);
    EXPECT_EQ(o->cursorRow, 3);
    // Far down: the window scrolls, the target ends on the last row.
    ASSERT_TRUE(gotoPosition(TextPos{lineAt(w, 60), 2}));
    EXPECT_EQ(editor.currentWindow, w);
    EXPECT_EQ(w->currentLine, lineAt(w, 60));
    EXPECT_EQ(w->lineNumber, 60);
    EXPECT_EQ(w->cursorRow, 10);
    EXPECT_EQ(w->topLine, lineAt(w, 51));
    // Back up above the top line: shown on the first row.
    ASSERT_TRUE(gotoPosition(TextPos{lineAt(w, 5), 1}));
    EXPECT_EQ(w->currentLine, lineAt(w, 5));
    EXPECT_EQ(w->lineNumber, 5);
    EXPECT_EQ(w->topLine, lineAt(w, 5));
    EXPECT_EQ(w->cursorRow, 1);
}

TEST_F(TextBuf, FindWindowOfLineSearchesBothWays) {
    setText(w, {"a", "b", "c", "d"});
    placeAt(w, 3, 1);
    // Top and current line are both the third, so the lines before and after can be found only by
    // following prev as well as next.
    w->topLine = lineAt(w, 3);
    EXPECT_EQ(findWindowOfLine(lineAt(w, 1)), w);
    EXPECT_EQ(findWindowOfLine(lineAt(w, 4)), w);
    EXPECT_EQ(findWindowOfLine(nullptr), nullptr);
}

// Ids run from 0 to 32766 and then start again at 0.
TEST_F(TextBuf, TextIdsCountModulo32767) {
    editor.nextTextId = 32766;
    EXPECT_EQ(takeTextId(), 32766);
    EXPECT_EQ(editor.nextTextId, 0);
    EXPECT_EQ(takeTextId(), 0);
    EXPECT_EQ(takeTextId(), 1);
}

// Releasing a text frees its lines, so the block and markers on them must be cleared, and the
// block is hidden again. The marker on the other window's text stays.
TEST_F(TextBuf, ReleasingATextClearsBlockAndMarkersOnIt) {
    EditWindow* o = addWindow(13, 24, {"x", "y"});
    w->lastRow = 12;
    setText(w, {"keep"});
    editor.blockBegin = TextPos{lineAt(o, 1), 1};
    editor.blockEnd = TextPos{lineAt(o, 2), 1};
    editor.blockHidden = false;
    editor.markers[0] = TextPos{lineAt(o, 2), 1};
    editor.markers[1] = TextPos{lineAt(w, 1), 1};
    releaseText(o);
    EXPECT_EQ(editor.blockBegin.line, nullptr);
    EXPECT_EQ(editor.blockEnd.line, nullptr);
    EXPECT_TRUE(editor.blockHidden);
    EXPECT_EQ(editor.markers[0].line, nullptr);
    EXPECT_EQ(editor.markers[1].line, lineAt(w, 1));
}

// Checks the start values that the other tests build on, then the defaults of a fresh window
// record and of its first text.
TEST(EditorStart, InitialState) {
    freshEditor();
    EXPECT_EQ(editor.windowCount, 0);
    EXPECT_EQ(editor.currentWindow, nullptr);
    EXPECT_TRUE(editor.blockHidden);
    EXPECT_FALSE(editor.markersHidden);
    for (const TextPos& m : editor.markers) EXPECT_EQ(m.line, nullptr);
    EXPECT_EQ(editor.undoCount, 0);
    EXPECT_EQ(editor.undoLimit, 40);
    EXPECT_EQ(editor.memoryReserve, 4000);
    EXPECT_EQ(editor.nextTextId, 0);
    EXPECT_NE(editor.savedLine.line.text, nullptr);
    EXPECT_FALSE(editor.savedLine.taken);
    int free = 0;
    for (const EditWindow& w : editor.windowPool) free += !w.inUse;
    EXPECT_EQ(free, 7);
    EditWindow* w = takeWindowRecord();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->fileName, "NONAME.ASM");
    EXPECT_TRUE(w->insertMode);
    EXPECT_TRUE(w->autoIndent);
    EXPECT_FALSE(w->fixedTabs);
    EXPECT_FALSE(w->modified);
    EXPECT_EQ(w->lineNumber, 1);
    EXPECT_EQ(w->leftColumn, 1);
    ASSERT_TRUE(createText(w));
    EXPECT_EQ(w->topLine, w->currentLine);
    EXPECT_EQ(w->currentLine->capacity, 7);
    EXPECT_EQ(w->textId, 0);
    // The pool holds seven records and one was taken above; six more use it up, and the next
    // request returns null.
    for (int i = 0; i < 6; ++i) EXPECT_NE(takeWindowRecord(), nullptr);
    EXPECT_EQ(takeWindowRecord(), nullptr);
}

}  // namespace
