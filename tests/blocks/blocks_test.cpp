/*
 * Drives the editor's block and marker commands on small texts held in windows, then compares the
 * resulting lines, block ends, markers and cursor. All of them act on the global editor object,
 * which is made fresh before each fixture test; a test sets the text first, then the block, then
 * the cursor, since positions are given by line number and column. Lines and columns count from 1,
 * and the block's end column lies just behind its last character. The final test reaches the same
 * commands through queued keystrokes.
 */
#include <gtest/gtest.h>

#include "../textbuf/editor_fixture.h"
#include "editor/blocks.h"
#include "editor/keys.h"
#include "platform/pc/keyboard.h"
#include "editor/textbuf.h"

using namespace edtest;

namespace {

// Gives each test a fresh editor with one empty window on rows 2 to 24. A test that calls
// freshEditor() again must also replace w, as the memory test does.
struct Blocks : ::testing::Test {
    EditWindow* w = nullptr;
    void SetUp() override {
        freshEditor();
        w = addWindow(2, 24, {""});
    }
    // Marks a block through the real commands. These work on the current window, so the target is
    // made current for the duration and the former one put back. The target's cursor stays at the
    // block end, which is why tests place the cursor afterwards. The begin must come before the
    // end, or the closing check fails.
    void markBlock(int line1, int col1, int line2, int col2, EditWindow* in = nullptr) {
        EditWindow* win = in ? in : w;
        EditWindow* keep = editor.currentWindow;
        editor.currentWindow = win;
        placeAt(win, line1, col1);
        markBlockBegin();
        placeAt(win, line2, col2);
        markBlockEnd();
        editor.currentWindow = keep;
        // Inside a helper a fatal check leaves only the helper; the test itself runs on. The
        // current window is already restored by then.
        ASSERT_FALSE(editor.blockHidden);
    }
    void cursor(int line, int col) {
        // Makes w current again as well, so a test working in a second window has to place its
        // cursor directly.
        editor.currentWindow = w;
        placeAt(w, line, col);
    }
};

TEST_F(Blocks, EndBeforeBeginClearsTheBeginAndHides) {
    setText(w, {"line one", "line two", "line three"});
    cursor(2, 3);
    markBlockBegin();
    EXPECT_TRUE(editor.blockHidden);  // only one end yet
    cursor(1, 2);
    markBlockEnd();
    EXPECT_TRUE(editor.blockHidden);
    // When the two ends are in the wrong order, the one marked last stays and the older one is
    // dropped.
    EXPECT_EQ(editor.blockBegin.line, nullptr);
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 1));
    // Begin left of end on one line is needed too.
    cursor(1, 5);
    markBlockBegin();
    EXPECT_TRUE(editor.blockHidden);
    EXPECT_EQ(editor.blockEnd.line, nullptr);
}

TEST_F(Blocks, MarkedEndsAreLimitedToTheLineEnd) {
    setText(w, {"abc", "defgh"});
    markBlock(1, 2, 2, 60);
    // "defgh" has five characters, so column 60 is cut to 6, just behind the 'h'.
    EXPECT_EQ(editor.blockEnd.column, 6);
    EXPECT_TRUE(blockUsable());
    bool changed = false;
    EXPECT_TRUE(markBlockLines(changed, nullptr));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(lineAt(w, 1)->flags & lineInBlock);
    EXPECT_TRUE(lineAt(w, 2)->flags & lineInBlock);
    // A second call finds the line flags already right and must report no change.
    markBlockLines(changed, nullptr);
    EXPECT_FALSE(changed);
    toggleBlockHidden();
    EXPECT_TRUE(editor.blockHidden);
    // Hiding keeps both ends but takes the flags off the lines, so that showing the block again
    // needs no new marking.
    EXPECT_EQ(lineAt(w, 1)->flags & lineInBlock, 0);
    EXPECT_FALSE(blockUsable());
    toggleBlockHidden();
    EXPECT_FALSE(editor.blockHidden);
}

// Without strict, both end positions count as inside, even column 5 on the last line, which is
// behind the block's last character. With strict, neither does. On a line between the ends every
// column is inside, also one past the text, such as 100.
TEST_F(Blocks, BlockContains) {
    setText(w, {"0123456789", "abcdefghij", "ABCDEFGHIJ", "outside"});
    markBlock(1, 3, 3, 5);
    TextLine* l1 = lineAt(w, 1);
    TextLine* l2 = lineAt(w, 2);
    TextLine* l3 = lineAt(w, 3);
    TextLine* l4 = lineAt(w, 4);
    struct Case { TextLine* line; int col; bool strict; bool in; } cases[] = {
        {l1, 2, false, false}, {l1, 3, false, true}, {l1, 3, true, false}, {l1, 4, true, true},
        {l2, 1, true, true}, {l2, 100, true, true}, {l3, 4, true, true}, {l3, 5, true, false},
        {l3, 5, false, true}, {l3, 6, false, false}, {l4, 1, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blockContains(c.line, c.col, c.strict), c.in) << c.col << " strict " << c.strict;
}

TEST_F(Blocks, CopyTwoLinesIntoTheMiddleOfALine) {
    setText(w, {"AB", "CD", "xyz"});
    markBlock(1, 2, 2, 2);  // "B" CR LF "C"
    cursor(3, 2);
    copyBlock();
    // The target line splits at the cursor: "x" takes the "B" and "yz" follows the "C". The block
    // then marks the copy, with the cursor at its start.
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"AB", "CD", "xB", "Cyz"}));
    EXPECT_EQ(editor.blockBegin.line, lineAt(w, 3));
    EXPECT_EQ(editor.blockBegin.column, 2);
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 4));
    EXPECT_EQ(editor.blockEnd.column, 2);
    EXPECT_EQ(w->currentLine, lineAt(w, 3));
    EXPECT_EQ(w->column, 2);
    EXPECT_TRUE(w->modified);
    EXPECT_FALSE(editor.blockHidden);
}

TEST_F(Blocks, CopyWithinALineMovesMarkersRightOfTheCursor) {
    setText(w, {"abcdef"});
    TextLine* l = lineAt(w, 1);
    markBlock(1, 2, 1, 4);  // "bc"
    cursor(1, 5);
    setMarker(0);
    cursor(1, 5);
    copyBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"abcdbcef"}));
    EXPECT_EQ(editor.blockBegin.column, 5);
    EXPECT_EQ(editor.blockEnd.column, 7);
    EXPECT_EQ(editor.markers[0].line, l);
    // The marker stood on the 'e' at column 5. Two characters went in at that very column, so it
    // moves to 7 with its letter.
    EXPECT_EQ(editor.markers[0].column, 7);
}

TEST_F(Blocks, CopyRefusedWithTheCursorInsideOrNoBlock) {
    setText(w, {"abcdef", "ghijkl"});
    cursor(1, 1);
    copyBlock();  // no block
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"abcdef", "ghijkl"}));
    markBlock(1, 2, 2, 3);
    cursor(1, 4);
    copyBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"abcdef", "ghijkl"}));
    EXPECT_FALSE(w->modified);
    // At the begin column itself the copy is allowed.
    cursor(1, 2);
    copyBlock();
    // The block is "bcdef", a line end and "gh". Put in behind the 'a', it gives "abcdef" and then
    // "gh" in front of the old "bcdef".
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"abcdef", "ghbcdef", "ghijkl"}));
}

TEST_F(Blocks, CopyThatWouldPass200CharactersLosesNothing) {
    // Within one line: refused, nothing changes.
    std::string longLine(185, 'x');
    setText(w, {longLine + "ABCDEFGHIJKL"});
    // Ten characters on a line of 197 would make 207, so the copy is refused with error 41.
    markBlock(1, 186, 1, 196);
    cursor(1, 1);
    editor.lastErrorNumber = 0;
    copyBlock();
    EXPECT_EQ(editor.lastErrorNumber, 41);
    EXPECT_EQ(textOf(w), (std::vector<std::string>{longLine + "ABCDEFGHIJKL"}));
    // Across lines: a join that cannot be made leaves a line break, every character kept.
    setText(w, {longLine, std::string(20, 'a'), "bb"});
    markBlock(2, 1, 3, 2);  // 20 a's, line end, one b
    // The cursor is behind the last 'x'. Joining 20 characters to those 185 would make 205, so the
    // first copied line starts a line of its own and the block begins there at column 1.
    cursor(1, 186);
    copyBlock();
    std::string all;
    for (const std::string& l : textOf(w)) all += l + "|";
    EXPECT_EQ(all, longLine + "|" + std::string(20, 'a') + "|b|" + std::string(20, 'a') + "|bb|");
    EXPECT_EQ(editor.blockBegin.line, lineAt(w, 2));
    EXPECT_EQ(editor.blockBegin.column, 1);
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 3));
    EXPECT_EQ(editor.blockEnd.column, 2);
}

// A block that ends at column 1 takes in the line end before it but nothing of that last line.
// Here it is "one" and "two" with their line ends, and the copy ends in front of "three".
TEST_F(Blocks, CopyWholeLinesBlockEndingAtColumn1) {
    setText(w, {"one", "two", "three"});
    markBlock(1, 1, 3, 1);
    cursor(3, 1);
    copyBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"one", "two", "one", "two", "three"}));
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 5));
    EXPECT_EQ(editor.blockEnd.column, 1);
}

TEST_F(Blocks, CopyStopsAtTheLastWholeLineWhenMemoryRunsOut) {
    freshEditor(48 * 1024);
    w = addWindow(2, 24, {""});
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) lines.push_back(std::string(150, char('a' + i % 26)));
    lines.push_back("tail");
    setText(w, lines);
    // Use up memory until only a few lines more fit.
    std::vector<TextLine*> hog;
    while (spaceFor(20 * (160 + 16), editor.memoryReserve)) hog.push_back(allocLine(150));
    markBlock(1, 1, 61, 1);
    cursor(61, 1);
    keys.commandFailed = false;
    copyBlock();
    // Running out of memory is reported as error 35, yet the command does not count as failed,
    // since the lines already copied stay.
    EXPECT_FALSE(keys.commandFailed);
    EXPECT_EQ(editor.lastErrorNumber, 35);
    int total = lineCount(w);
    EXPECT_GT(total, 61);
    // A complete copy would give 61 + 60 = 121 lines.
    EXPECT_LT(total, 121);
    // The block ends behind the last copied line's last character, and the
    // text right of the cursor follows it.
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, total));
    EXPECT_EQ(lineText(lineAt(w, total)).substr(150), "tail");
    EXPECT_EQ(editor.blockEnd.column, 151);
    // These lines were never linked into a text, so they have to be freed here.
    for (TextLine* l : hog) freeLine(l);
}

TEST_F(Blocks, MoveLinesWithinText) {
    setText(w, {"A1", "B2", "C3", "D4", "E5"});
    markBlock(2, 1, 4, 1);  // lines B2, C3
    cursor(5, 2);
    moveBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"A1", "D4", "EB2", "C3", "5"}));
    EXPECT_EQ(editor.blockBegin.line, lineAt(w, 3));
    EXPECT_EQ(editor.blockBegin.column, 2);
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 5));
    EXPECT_EQ(editor.blockEnd.column, 1);
    EXPECT_EQ(w->currentLine, lineAt(w, 3));
    EXPECT_EQ(w->column, 2);
    // And back up, in front of the first line.
    cursor(1, 1);
    moveBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"B2", "C3", "A1", "D4", "E5"}));
}

TEST_F(Blocks, MoveFromTheEndLineRightOfTheBlock) {
    setText(w, {"ab", "cdXYZ"});
    markBlock(1, 2, 2, 3);  // "b" CR LF "cd"
    cursor(2, 4);           // between Y and Z
    moveBlock();
    // Without the block the text is "aXYZ". The cursor stood one character past the block end, so
    // it belongs behind the 'X', at column 3 of the joined line, and the block goes in there.
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"aXb", "cdYZ"}));
    EXPECT_EQ(editor.blockBegin.column, 3);
    EXPECT_EQ(editor.blockEnd.column, 3);
}

TEST_F(Blocks, MoveToTheLeftOnTheBeginLine) {
    setText(w, {"abXY", "cd"});
    markBlock(1, 3, 2, 2);  // "XY" CR LF "c"
    cursor(1, 1);
    moveBlock();
    // Taking the block out leaves "abd". The cursor is in front of the block, so its position
    // needs no correction.
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"XY", "cabd"}));
    EXPECT_EQ(editor.blockBegin.line, lineAt(w, 1));
    EXPECT_EQ(editor.blockBegin.column, 1);
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 2));
    EXPECT_EQ(editor.blockEnd.column, 2);
}

TEST_F(Blocks, CopyFromAnotherText) {
    setText(w, {"keep", "this"});
    // Shortens the first window to make room for the second on rows 13 to 24.
    w->lastRow = 12;
    EditWindow* d = addWindow(13, 24, {"target"});
    markBlock(1, 1, 2, 5, w);
    editor.currentWindow = d;
    placeAt(d, 1, 4);
    copyBlock();
    EXPECT_EQ(textOf(d), (std::vector<std::string>{"tarkeep", "thisget"}));
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"keep", "this"}));
    EXPECT_TRUE(d->modified);
    EXPECT_FALSE(w->modified);
    // After the copy the block marks the new lines, which belong to the other text.
    EXPECT_EQ(findWindowOfLine(editor.blockBegin.line), d);
}

TEST_F(Blocks, MoveBetweenTextsMarksBothModified) {
    setText(w, {"src1", "src2", "src3"});
    w->lastRow = 12;
    EditWindow* d = addWindow(13, 24, {"dst1", "dst2"});
    markBlock(1, 4, 2, 3, w);  // "1" CR LF "sr"
    editor.currentWindow = d;
    placeAt(d, 2, 4);
    moveBlock();
    // What is left of the source joins up: "src" before the block and "c2" after it. In the
    // target, "dst" takes the "1" and the "2" follows "sr".
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"srcc2", "src3"}));
    EXPECT_EQ(textOf(d), (std::vector<std::string>{"dst1", "dst1", "sr2"}));
    EXPECT_TRUE(w->modified);
    EXPECT_TRUE(d->modified);
    EXPECT_EQ(editor.currentWindow, d);
    EXPECT_EQ(findWindowOfLine(editor.blockBegin.line), d);
    EXPECT_EQ(findWindowOfLine(editor.blockEnd.line), d);
}

TEST_F(Blocks, MoveKeepsOtherWindowsOutOfTheMovedLines) {
    setText(w, {"a", "b", "c", "d", "e", "f"});
    w->lastRow = 12;
    // A second window on the same text. Its top and current lines are put inside the block, where
    // they would otherwise travel along with the moved lines.
    EditWindow* o = shareWindow(w, 13, 24);
    o->topLine = lineAt(w, 3);
    o->currentLine = lineAt(w, 4);
    markBlock(2, 1, 5, 1);  // b, c, d
    editor.currentWindow = w;
    placeAt(w, 6, 1);
    // Kept from before the move, because the checks below compare the line itself, not its number.
    TextLine* begin = lineAt(w, 2);
    moveBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"a", "e", "b", "c", "d", "f"}));
    // The other window was set to the block begin line (which stayed in place).
    EXPECT_EQ(lineText(o->currentLine), "e");
    // The line record that held "b" stays in place and takes over the "e" behind the block, so the
    // same pointer now shows other text.
    EXPECT_EQ(o->currentLine, begin);
    EXPECT_EQ(o->topLine, begin);
}

// Moving left, the block begins at the cursor. Moving right, it begins at the cursor less its own
// length: 7-2 = 5. With the cursor at column 20, past the text, 11 blanks fill columns 9 to 19
// first, and the block ends up at 20-2 = 18. The marker on 'c' follows its letter in each case.
TEST_F(Blocks, MoveWithinALineRotates) {
    struct Case { int b, e, c; const char* after; int newBegin; int marker; };
    // marker on 'c' (column 3) in "abcdefgh"
    Case cases[] = {
        {5, 7, 2, "aefbcdgh", 2, 5},   // "ef" to column 2
        {2, 4, 7, "adefbcgh", 5, 6},   // "bc" in front of 'g'
        {2, 4, 20, "adefgh" "           " "bc", 18, 19},
    };
    for (const Case& c : cases) {
        setText(w, {"abcdefgh"});
        // setMarker() clears a marker that is set again at the same place, so the slot is emptied
        // before each case.
        editor.markers[1] = TextPos{};
        markBlock(1, c.b, 1, c.e);
        cursor(1, 3);
        setMarker(1);
        cursor(1, c.c);
        moveBlock();
        EXPECT_EQ(lineText(lineAt(w, 1)), c.after) << c.b << ".." << c.e << " to " << c.c;
        EXPECT_EQ(editor.blockBegin.column, c.newBegin);
        EXPECT_EQ(editor.blockEnd.column, c.newBegin + (c.e - c.b));
        EXPECT_EQ(editor.markers[1].column, c.marker);
    }
}

TEST_F(Blocks, MoveRefusedAtTheBlockEnds) {
    setText(w, {"abcdef"});
    markBlock(1, 2, 1, 4);
    // Column 2 is the block begin, 3 lies inside and 4 is the end; at none of them would a move
    // change anything. A copy, in contrast, is allowed at the begin.
    for (int col : {2, 3, 4}) {
        cursor(1, col);
        moveBlock();
        EXPECT_EQ(lineText(lineAt(w, 1)), "abcdef");
    }
}

TEST_F(Blocks, DeleteWithinALine) {
    setText(w, {"abcdefgh"});
    TextLine* l = lineAt(w, 1);
    cursor(1, 4);
    setMarker(2);  // inside the block
    cursor(1, 7);
    setMarker(3);  // right of it
    markBlock(1, 3, 1, 6);  // "cde"
    cursor(1, 8);
    deleteBlock();
    EXPECT_EQ(lineText(l), "abfgh");
    // A marker on deleted text is cleared, while one to the right of it moves left by the three
    // deleted characters, from 7 to 4.
    EXPECT_EQ(editor.markers[2].line, nullptr);
    EXPECT_EQ(editor.markers[3].column, 4);
    // The cursor stood on column 8 and is set to the block begin.
    EXPECT_EQ(w->column, 3);
    EXPECT_TRUE(editor.blockHidden);
    // The begin stays where the text was removed; only the end is cleared, and that leaves the
    // block hidden.
    EXPECT_EQ(editor.blockEnd.line, nullptr);
    EXPECT_EQ(editor.blockBegin.line, l);
    EXPECT_TRUE(w->modified);
}

TEST_F(Blocks, DeleteFiveWholeLinesGoesToTheUndoStack) {
    setText(w, {"keep1", "d1", "d2", "d3", "d4", "d5", "keep2"});
    markBlock(2, 1, 7, 1);
    cursor(7, 3);
    deleteBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"keep1", "keep2"}));
    // Each whole line is one entry. The last line deleted is on top, so undo brings back "d5"
    // first, in front of the current line.
    EXPECT_EQ(editor.undoCount, 5);
    EXPECT_EQ(w->currentLine, lineAt(w, 2));
    EXPECT_EQ(w->column, 3);
    ASSERT_TRUE(undoDelete());
    EXPECT_EQ(lineText(w->currentLine), "d5");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"keep1", "d5", "keep2"}));
}

TEST_F(Blocks, DeleteAcrossLinesJoinsTheRest) {
    setText(w, {"abCD", "EF", "GHij", "after"});
    TextLine* l1 = lineAt(w, 1);
    l1->flags |= lineHasMarker;
    // Set directly and not with setMarker(), so the line's marker flag has to be set by hand too.
    editor.markers[4] = TextPos{lineAt(w, 2), 1};
    lineAt(w, 2)->flags |= lineHasMarker;
    editor.markers[5] = TextPos{lineAt(w, 3), 4};
    lineAt(w, 3)->flags |= lineHasMarker;
    markBlock(1, 3, 3, 3);
    cursor(3, 4);  // on 'j'
    deleteBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"abij", "after"}));
    EXPECT_EQ(w->currentLine, l1);
    // The cursor stays on the 'j': it was the second character behind the block end, and the rest
    // now begins at column 3. Marker 5 stood at the same place and moves the same way.
    EXPECT_EQ(w->column, 4);
    EXPECT_EQ(editor.markers[4].line, nullptr);
    EXPECT_EQ(editor.markers[5].line, l1);
    EXPECT_EQ(editor.markers[5].column, 4);
    // The pieces "CD", "EF" and "GH" each become an entry, including those that were only parts of
    // lines.
    EXPECT_EQ(editor.undoCount, 3);
    EXPECT_EQ(lineText(editor.undoTop), "GH");
    EXPECT_EQ(editor.blockBegin.line, l1);
    EXPECT_EQ(editor.blockBegin.column, 3);
}

TEST_F(Blocks, DeleteMovesWindowsInsideTheBlockToItsBegin) {
    setText(w, {"a", "b", "c", "d"});
    w->lastRow = 12;
    EditWindow* o = shareWindow(w, 13, 24);
    o->topLine = lineAt(w, 2);
    o->currentLine = lineAt(w, 3);
    markBlock(2, 1, 4, 1);
    cursor(1, 1);
    deleteBlock();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"a", "d"}));
    // Both lines the other window pointed to are gone, so it must be moved to the line that now
    // stands at the block begin, "d".
    EXPECT_EQ(o->currentLine, lineAt(w, 2));
    EXPECT_EQ(o->topLine, lineAt(w, 2));
}

TEST_F(Blocks, DeleteWithUndoLimitZeroReleasesTheLines) {
    editor.undoLimit = 0;
    setText(w, {"a", "b", "c", "d"});
    // Counted after the text and the undo limit are set, so the drop below comes from the delete
    // alone.
    size_t before = heapBlocksInUse();
    markBlock(2, 1, 4, 1);
    deleteBlock();
    EXPECT_EQ(editor.undoCount, 0);
    EXPECT_LT(heapBlocksInUse(), before);
    EXPECT_FALSE(undoDelete());
}

// The word under the cursor is taken first, otherwise the next one to the right. Beyond the end of
// the line the last word is taken. At column 8 the '#' and '$' are passed over and "10" is marked,
// from column 10 up to but not including 12.
TEST_F(Blocks, MarkWord) {
    struct Case { const char* text; int col; int begin; int end; };
    Case cases[] = {
        {"  LDAA #$10 ; load", 5, 3, 7},    // inside a word
        {"  LDAA #$10 ; load", 3, 3, 7},    // on its first letter
        {"  LDAA #$10 ; load", 1, 3, 7},    // blanks before: the next word
        {"  LDAA #$10 ; load", 8, 10, 12},  // '#' '$' are no word characters
        {"  LDAA #$10 ; load", 40, 15, 19}, // beyond the end: the last word
        {"x_y9@\"%|?;z", 4, 1, 12},         // every kind of word character
    };
    for (const Case& c : cases) {
        setText(w, {c.text});
        cursor(1, c.col);
        markWord();
        EXPECT_EQ(editor.blockBegin.column, c.begin) << c.text << " at " << c.col;
        EXPECT_EQ(editor.blockEnd.column, c.end) << c.text << " at " << c.col;
        EXPECT_FALSE(editor.blockHidden);
    }
}

// The cursor is on a '+' within the text and only another '+' follows, so the search to the right
// finds nothing. It does not turn back to "word".
TEST_F(Blocks, MarkWordRightOfTheLastWordMarksNothing) {
    setText(w, {"word ++"});
    cursor(1, 6);
    markWord();
    EXPECT_EQ(editor.blockBegin.line, nullptr);
    EXPECT_TRUE(editor.blockHidden);
    setText(w, {""});
    markWord();
    EXPECT_EQ(editor.blockBegin.line, nullptr);
}

TEST(WordChars, TheSet) {
    std::string yes = "\"%0123456789;?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz|";
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        bool expected = yes.find(char(c)) != std::string::npos || (c >= 128 && c <= 254);
        EXPECT_EQ(isWordChar(uint8_t(c)), expected) << c;
        count += isWordChar(uint8_t(c));
    }
    // The codes 128 to 254 add 127 word characters to the listed ones; 255 is not among them.
    EXPECT_EQ(count, int(yes.size()) + 127);
}

TEST_F(Blocks, MarkersSetClearHideShow) {
    setText(w, {"abc", "def"});
    cursor(2, 2);
    setMarker(3);
    EXPECT_EQ(editor.markers[3].line, lineAt(w, 2));
    EXPECT_TRUE(lineAt(w, 2)->flags & lineHasMarker);
    setMarker(3);  // same place: cleared
    EXPECT_EQ(editor.markers[3].line, nullptr);
    EXPECT_EQ(lineAt(w, 2)->flags & lineHasMarker, 0);
    setMarker(3);
    cursor(1, 1);
    setMarker(3);  // elsewhere: moved
    EXPECT_EQ(editor.markers[3].line, lineAt(w, 1));
    // Moving a marker also has to take the flag off the line it leaves, as no other marker is
    // there.
    EXPECT_EQ(lineAt(w, 2)->flags & lineHasMarker, 0);
    toggleMarkersHidden();
    EXPECT_TRUE(editor.markersHidden);
    // Hiding takes the flags off the lines but keeps the positions, so the next call can set them
    // again.
    EXPECT_EQ(lineAt(w, 1)->flags & lineHasMarker, 0);
    toggleMarkersHidden();
    EXPECT_TRUE(lineAt(w, 1)->flags & lineHasMarker);
    editor.lastErrorNumber = 0;
    setMarker(10);
    // The valid numbers are 0 to 9. A number outside them gives error 28, while going to a marker
    // that is not set gives 29.
    EXPECT_EQ(editor.lastErrorNumber, 28);
    gotoMarker(5);
    EXPECT_EQ(editor.lastErrorNumber, 29);
    cursor(2, 3);
    gotoMarker(3);
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 1);
}

TEST_F(Blocks, MarkerMovesWithAWordInsertedBeforeIt) {
    setText(w, {"LDAA #1"});
    cursor(1, 6);
    setMarker(3);
    cursor(1, 1);
    for (char ch : std::string("LOOP ")) insertChar(uint8_t(ch));
    EXPECT_EQ(lineText(lineAt(w, 1)), "LOOP LDAA #1");
    // Five characters typed at column 1 move the marker from 6 to 11.
    EXPECT_EQ(editor.markers[3].column, 11);
    // The text array is indexed by column, so column 11 is element 11 and not 10.
    EXPECT_EQ(lineAt(w, 1)->text[11], '#');
}

TEST_F(Blocks, GotoBlockEnds) {
    setText(w, {"aaa", "bbb", "ccc"});
    cursor(2, 1);
    gotoBlockBegin();
    // Without a block the jump fails with the same error number as for a marker that is not set.
    EXPECT_EQ(editor.lastErrorNumber, 29);
    markBlock(1, 2, 3, 3);
    cursor(2, 1);
    gotoBlockEnd();
    EXPECT_EQ(w->currentLine, lineAt(w, 3));
    EXPECT_EQ(w->column, 3);
    gotoBlockBegin();
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 2);
}

}  // namespace

namespace {

TEST(BlockKeys, CommandsAreReachedThroughTheKeyTable) {
    freshEditor();
    for (int n : {commandFind, commandReplace, commandRepeatSearch, commandClose, commandCloseSecond,
                  commandCloseThird, commandReadBlock, commandSave, commandWriteBlock,
                  commandSaveAndClose, commandOpenWindow, commandPrintBlock, commandBlockBegin,
                  commandBlockEnd, commandGotoBlockBegin, commandGotoBlockEnd, commandCopyBlock,
                  commandMoveBlock, commandDeleteBlock, commandHideBlock, commandMarkWord,
                  commandHideMarkers, commandSetMarker0, commandSetMarker9, commandGotoMarker0,
                  commandGotoMarker9, commandChangeDirectory, commandDefaultExtension, commandSaveAs})
        EXPECT_NE(editorCommandFor(n), nullptr) << n;
    EditWindow* w = addWindow(2, 24, {"alpha", "beta"});
    // ^K B on column 2, Down, ^K ^K, then ^K C at the start of line 2: "lpha\nb" copied there.
    keyboardClear();
    keyboardPut(keyForAscii(0x0B));
    keyboardPut(keyForAscii('b'));
    keyboardPut(keyWord(0x50, 0));  // Down
    keyboardPut(keyForAscii(0x0B));
    keyboardPut(keyForAscii(0x0B));
    keyboardPut(keyForAscii(0x0B));
    keyboardPut(keyForAscii('c'));
    // Can be set after the keys are queued, since none of them is handled before editorLoop().
    // Down keeps this column, so the block ends behind the 'b' of "beta" and the copy goes in at
    // that same spot.
    w->column = 2;
    editorLoop();
    // The 'b' left of the cursor takes "lpha", and the copied 'b' is followed by "eta", so the
    // third line reads "beta" again.
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"alpha", "blpha", "beta"}));
    EXPECT_FALSE(editor.blockHidden);
    EXPECT_EQ(editor.blockBegin.line, lineAt(w, 2));
    EXPECT_EQ(editor.blockBegin.column, 2);
}

}  // namespace
