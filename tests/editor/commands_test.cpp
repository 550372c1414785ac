/*
 * Drives the editor with scripted input and checks the text, the window state and the drawn screen
 * that result. A typical test loads lines with text(), places the cursor with at(), queues keys
 * with type() or typeText(), and lets runEditor() work through them before it checks anything. The
 * order matters: the keys act on the text and cursor set up before the run, and several runs in
 * one test build on each other. Some tests skip the keyboard and call runCommand(), gotoLine() or
 * idleUpdate() directly. Besides the window behind w(), the tests read and set the globals editor,
 * ideSettings, user, video and keys.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace uitest;

namespace {

using Commands = EditorUi;
using Lines = std::vector<std::string>;

std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("line " + std::to_string(i));
    return v;
}

// With a tab size of 8 the stops are columns 1, 9, 17 and 25. A cursor already on a stop goes on
// to the next one, so 9 leads to 17, while 8 is just one step short of 9.
TEST_F(Commands, FixedTabStopsEveryTabSize) {
    w()->fixedTabs = true;
    ideSettings.tabSize = 8;
    struct {
        int from, to;
        bool insert;
    } cases[] = {{1, 9, true}, {8, 9, true}, {9, 17, true}, {16, 17, false}, {17, 25, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.from);
        text({"abcdefghijklmnopqrstuvwxyz"});
        at(1, c.from);
        w()->insertMode = c.insert;
        type({key('\t')});
        runEditor();
        EXPECT_EQ(w()->column, c.to);
        std::string expected = "abcdefghijklmnopqrstuvwxyz";
        // The number of blanks equals the distance moved: from 16 to 17 one blank goes in before
        // the 16th character, from 9 to 17 eight go in before the 9th.
        expected.insert(size_t(c.from - 1), size_t(c.to - c.from), ' ');
        EXPECT_EQ(current(), expected);  // blanks opened in both modes
    }
}

// The tab stops come from the starts of the words above: LOOP begins in column 1, LDAA in 9 and #1
// in 14. On the empty second line the cursor moves without adding blanks, so the line stays "".
TEST_F(Commands, AligningTabFollowsTheLineAbove) {
    w()->fixedTabs = false;
    w()->insertMode = true;
    text({"LOOP    LDAA #1", ""});
    at(2, 1);
    type({key('\t')});
    runEditor();
    EXPECT_EQ(w()->column, 9);
    EXPECT_EQ(lines(), (Lines{"LOOP    LDAA #1", ""}));
    type({key('\t')});
    runEditor();
    EXPECT_EQ(w()->column, 14);
    // Within the text of the line, insert mode opens blanks up to the target.
    text({"LOOP    LDAA #1", "X"});
    at(2, 1);
    type({key('\t')});
    runEditor();
    EXPECT_EQ(current(), "        X");
    EXPECT_EQ(w()->column, 9);
    EXPECT_TRUE(w()->modified);
}

// Same target column as in insert mode, but the X stays in column 1 and the cursor ends up beyond
// the text.
TEST_F(Commands, AligningTabOverwriteOnlyMoves) {
    w()->fixedTabs = false;
    w()->insertMode = false;
    text({"LOOP    LDAA #1", "X"});
    at(2, 1);
    type({key('\t')});
    runEditor();
    EXPECT_EQ(current(), "X");
    EXPECT_EQ(w()->column, 9);
}

TEST_F(Commands, AligningTabFallsBackToTheNextLine) {
    w()->fixedTabs = false;
    text({"", "", "", "    NEXT"});
    at(2, 1);
    type({key('\t')});
    runEditor();
    EXPECT_EQ(w()->column, 5);
    text({"", "", "LABEL   LDX"});
    at(2, 1);
    type({key('\t')});
    runEditor();
    EXPECT_EQ(w()->column, 9);  // its second word when it starts with a word
    text({"AB", "XYZ"});
    at(2, 3);
    type({key('\t')});
    runEditor();
    EXPECT_EQ(w()->column, 3);  // beyond the line above and inside the text: stays
}

TEST_F(Commands, BackspaceAtColumnOneJoinsWithTheLineAbove) {
    text({"abc", "def", "ghi"});
    at(2, 1);
    type({key('\b')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"abcdef", "ghi"}));
    EXPECT_EQ(w()->column, 4);
    EXPECT_EQ(w()->currentLine, lineAt(w(), 1));
    EXPECT_EQ(w()->lineNumber, 1);
    // At the very start of the text there is no line above to join with, so nothing changes.
    at(1, 1);
    type({key('\b')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"abcdef", "ghi"}));
    at(1, 3);
    // Both codes delete to the left: the first takes the b and leaves the cursor in column 2, the
    // second takes the a.
    type({key('\b'), key(127)});
    runEditor();
    EXPECT_EQ(current(), "cdef");
    EXPECT_EQ(w()->column, 1);
}

// A line holds at most 200 characters, so a full line has no room for "tail". The join must leave
// both lines whole instead of cutting off the overflow.
TEST_F(Commands, BackspaceOntoAFullLineLosesNothing) {
    std::string full(200, 'f');
    text({full, "tail"});
    at(2, 1);
    type({key('\b'), snapshotMark, escKey});
    runEditor();
    EXPECT_EQ(lines(), (Lines{full, "tail"}));
    EXPECT_LE(w()->column, 200);
}

TEST_F(Commands, DeleteWordTakesTheRestOfTheWordAndItsBlanks) {
    // The cursor does not move; what is right of it closes up. From column 3 of "hello world" the
    // command takes "llo" and the blank, which gives "heworld". On blanks it takes just the run of
    // blanks, and a run of punctuation such as ",," goes as one unit.
    struct {
        const char* line;
        int column;
        const char* result;
    } cases[] = {
        {"hello world", 3, "heworld"},
        {"hello   world", 6, "helloworld"},
        {"a,,b c", 2, "ab c"},
        {"word", 1, ""},
        {"ab  ", 3, "ab"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        text({c.line});
        at(1, c.column);
        type({ctrl('T')});
        runEditor();
        EXPECT_EQ(current(), c.result);
        EXPECT_EQ(w()->column, c.column);
    }
}

// The line is first filled with blanks up to the cursor: "ab" grows to 4 characters, so that "cd"
// starts exactly in column 5.
TEST_F(Commands, DeleteWordBeyondTheEndPullsTheNextLineUp) {
    text({"ab", "cd", "ef"});
    at(1, 5);
    type({ctrl('T')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"ab  cd", "ef"}));
    EXPECT_TRUE(w()->modified);
}

TEST_F(Commands, DeleteToEndOfLine) {
    text({"abcdef", "x"});
    at(1, 3);
    TextLine* l = lineAt(w(), 1);
    // The marker sits on the e, inside the part to be deleted. Marker and line flag are set by
    // hand as a pair because no marker command runs here; afterwards the marker must stand at the
    // cursor, column 3, and not point past the text.
    editor.markers[2] = TextPos{l, 5};
    l->flags |= lineHasMarker;
    type({ctrl('Q'), ctrl('Y')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"ab", "x"}));
    EXPECT_EQ(editor.markers[2].column, 3);
    // The expression yields 200, far right of "ab". There is nothing to delete there, and unlike
    // delete word the command neither pads the line nor pulls up the next one. The lower-case y
    // also shows that the second key works without Ctrl.
    at(1, 300 > 200 ? 200 : 1);
    type({ctrl('Q'), key('y')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"ab", "x"}));
}

TEST_F(Commands, DeleteToEndMovesTheBlockBegin) {
    text({"abcdef", "ghijkl", "mno"});
    editor.blockBegin = TextPos{lineAt(w(), 1), 5};
    editor.blockEnd = TextPos{lineAt(w(), 2), 3};
    editor.blockHidden = false;
    at(1, 2);
    runCommand(commandDeleteToEnd);
    EXPECT_EQ(editor.blockBegin.line, lineAt(w(), 2));
    EXPECT_EQ(editor.blockBegin.column, 1);
    // Begin and end on one line right of the cursor: the block goes.
    editor.blockBegin = TextPos{lineAt(w(), 2), 4};
    editor.blockEnd = TextPos{lineAt(w(), 2), 6};
    at(2, 2);
    runCommand(commandDeleteToEnd);
    EXPECT_EQ(editor.blockBegin.line, nullptr);
    EXPECT_EQ(editor.blockEnd.line, nullptr);
    // Only the end right of the cursor: it comes to the cursor.
    editor.blockBegin = TextPos{lineAt(w(), 1), 1};
    editor.blockEnd = TextPos{lineAt(w(), 3), 3};
    at(3, 2);
    runCommand(commandDeleteToEnd);
    EXPECT_EQ(editor.blockEnd.column, 2);
}

// Deleting a line puts the cursor in column 1, whatever column it was in. Undo puts the line back
// between its old neighbours, not at the end of the text.
TEST_F(Commands, DeleteLineAndUndo) {
    text({"one", "two", "three"});
    at(2, 3);
    type({ctrl('Y')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"one", "three"}));
    EXPECT_EQ(w()->column, 1);
    type({ctrl('Q'), ctrl('U')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"one", "two", "three"}));
}

TEST_F(Commands, PageDownStopsWithTheLastLineOnTop) {
    text(numbered(30));
    at(1, 1);
    type({ext(scPgDn)});
    runEditor();
    EXPECT_EQ(w()->topLine, lineAt(w(), 22));
    EXPECT_EQ(w()->currentLine, lineAt(w(), 22));
    type({ctrl('C')});
    runEditor();
    EXPECT_EQ(w()->topLine, lineAt(w(), 30));
    EXPECT_EQ(w()->currentLine, lineAt(w(), 30));
    EXPECT_EQ(w()->cursorRow, 1);
    EXPECT_EQ(w()->lineNumber, 30);
    type({ext(scPgDn)});
    runEditor();
    EXPECT_EQ(w()->topLine, lineAt(w(), 30));
    // The first text row of the window is screen row 3, so row 4 must be blank below the last
    // line.
    EXPECT_EQ(cells(3, 1, 8), "line 30 ");
    EXPECT_EQ(cells(4, 1, 8), "        ");
}

// The cursor cannot move down any further, yet the window still scrolls until the last line is on
// top. The cursor row must drop from 10 to 1 to match.
TEST_F(Commands, PageDownWithTheCursorOnTheLastLine) {
    text(numbered(10));
    at(10, 1);  // row 10 of the window
    type({ext(scPgDn)});
    runEditor();
    EXPECT_EQ(w()->topLine, lineAt(w(), 10));
    EXPECT_EQ(w()->currentLine, lineAt(w(), 10));
    EXPECT_EQ(w()->cursorRow, 1);
}

TEST_F(Commands, PageUpMovesTopAndCursor) {
    text(numbered(60));
    at(50, 1);
    type({ext(scPgUp)});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 29));
    EXPECT_EQ(w()->topLine, lineAt(w(), 8));
    EXPECT_EQ(w()->cursorRow, 22);
    at(40, 1);  // top line 19: 18 steps move both, the last three only the cursor
    type({ext(scPgUp)});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 19));
    EXPECT_EQ(w()->cursorRow, 19);
    type({ctrl('R'), ctrl('R')});
    runEditor();
    EXPECT_EQ(w()->topLine, lineAt(w(), 1));
    EXPECT_EQ(w()->currentLine, lineAt(w(), 1));
    EXPECT_EQ(w()->lineNumber, 1);
}

// Down goes to "def", x and y are put in front and Del removes the d, leaving "xyef". The restore
// returns the line to "def" and the cursor to column 1, but the text still counts as modified.
TEST_F(Commands, RestoreLineUndoesTheTypingOnTheLine) {
    text({"abc", "def"});
    type({ext(scDown), key('x'), key('y'), ext(scDel), ctrl('Q'), ctrl('L')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"abc", "def"}));
    EXPECT_EQ(w()->column, 1);
    EXPECT_EQ(w()->leftColumn, 1);
    EXPECT_TRUE(w()->modified);
}

TEST_F(Commands, RestoreLineDoesNothingBeforeTheFirstCopy) {
    text({"abc"});
    editor.savedLine.taken = false;
    runCommand(commandRestoreLine);
    EXPECT_EQ(lines(), Lines{"abc"});
}

TEST_F(Commands, GoToLineCountsFromTheCurrentLine) {
    struct {
        std::string typed;
        int line;
    } cases[] = {{"+10", 15}, {"-3", 2}, {"7", 7}, {"99", 40}, {"-20", 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.typed);
        text(numbered(40));
        at(5, 1);
        type({ctrl('J'), ctrl('L')});
        typeText(c.typed);
        type({enterKey});
        runEditor();
        EXPECT_EQ(w()->currentLine, lineAt(w(), c.line));
        EXPECT_EQ(w()->topLine, lineAt(w(), c.line));
        EXPECT_EQ(w()->lineNumber, c.line);
    }
}

// The message waits for a key: the snapshot mark records the prompt while it is shown, then Esc
// dismisses it. The size is asserted first because the next check reads element 0.
TEST_F(Commands, GoToLineWithLettersShowsInvalidInteger) {
    text(numbered(40));
    at(5, 1);
    type({ctrl('J'), ctrl('L'), key('a'), key('b'), enterKey, snapshotMark, escKey});
    runEditor();
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 19), " Invalid integer - ");
    EXPECT_EQ(w()->currentLine, lineAt(w(), 5));
}

// Numbers out of range are refused, not limited: 250 leaves the cursor in column 3. The cases
// share one cursor, so their order matters; the 200 expected after "201" is the column left by the
// case before.
TEST_F(Commands, GoToColumnTakesOnly1To200) {
    text({"abc"});
    struct {
        const char* typed;
        int column;
    } cases[] = {{"250", 3}, {"0", 3}, {"40", 40}, {"200", 200}, {"201", 200}};
    at(1, 3);
    for (auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type({ctrl('J'), ctrl('C')});
        typeText(c.typed);
        type({enterKey});
        runEditor();
        EXPECT_EQ(w()->column, c.column);
    }
}

TEST_F(Commands, CursorStepsStayInsideTheLine) {
    text({"abc", "def"});
    at(1, 1);
    type({ext(scLeft), ctrl('S')});
    runEditor();
    EXPECT_EQ(w()->column, 1);
    EXPECT_EQ(w()->currentLine, lineAt(w(), 1));  // no wrap
    // Column 199 is far beyond "abc", as the cursor may stand right of the text. Three steps to
    // the right then end at column 200, the last one.
    w()->column = 199;
    type({ext(scRight), ctrl('D'), ext(scRight)});
    runEditor();
    EXPECT_EQ(w()->column, 200);
    type({ext(scHome)});
    runEditor();
    EXPECT_EQ(w()->column, 1);
    type({ext(scEnd)});
    runEditor();
    EXPECT_EQ(w()->column, 4);
    type({ctrl('X'), ctrl('E'), ctrl('E')});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 1));
    EXPECT_EQ(w()->lineNumber, 1);
}

// The columns to count with: LDAA 1 to 4, # in 7, $ in 8, 10 in 9 to 10, the comma in 11, X in 12,
// the semicolon in 15, load in 17 to 20. Column 21 is therefore the end of the line.
TEST_F(Commands, WordLeftAndRight) {
    text({"LDAA  #$10,X  ; load", "NEXT"});
    struct {
        int from;
        uint16_t k;
        int to;
        int line;
    } cases[] = {
        {1, ctrl('F'), 9, 1},      // over LDAA, then blanks, # and $ (no word characters)
        {9, ctrl('F'), 12, 1},
        {12, ext(0x74), 15, 1},    // the semicolon is a word character
        {3, ctrl('A'), 1, 1},      // inside a word: to its start
        {9, ctrl('A'), 1, 1},      // at a word start: to the previous word
        {18, ctrl('F'), 1, 2},     // "load" is the last word: on to the next line... at its end
        {22, ctrl('F'), 1, 2},     // beyond the end: to the next line
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.from);
        at(1, c.from);
        type({c.k});
        runEditor();
        // From inside the last word the command stops right behind it and does not go to the next
        // line yet, so this case has its own checks in place of the table's target.
        if (c.from == 18) {
            EXPECT_EQ(w()->column, 21);  // behind the last word
            EXPECT_EQ(w()->currentLine, lineAt(w(), 1));
            continue;
        }
        EXPECT_EQ(w()->column, c.to);
        EXPECT_EQ(w()->currentLine, lineAt(w(), c.line));
    }
    // Word left from the start of a line goes to the end of the line above, column 21, not to the
    // start of its last word.
    at(2, 1);
    type({ctrl('A')});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 1));
    EXPECT_EQ(w()->column, 21);
    at(2, 5);
    type({ctrl('F')});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 2));
    EXPECT_EQ(w()->column, 5);  // nothing on the last line at its end
}

// In insert mode Enter splits the line at the cursor. In overwrite mode it just goes to the next
// line, as long as there is one.
TEST_F(Commands, EnterSplitsOrMovesDown) {
    text({"abcdef", "gh"});
    w()->insertMode = true;
    w()->autoIndent = false;
    at(1, 4);
    type({enterKey});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"abc", "def", "gh"}));
    EXPECT_EQ(w()->currentLine, lineAt(w(), 2));
    EXPECT_EQ(w()->column, 1);
    w()->insertMode = false;
    at(1, 2);
    type({enterKey});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"abc", "def", "gh"}));
    EXPECT_EQ(w()->currentLine, lineAt(w(), 2));
    at(3, 2);
    type({enterKey});  // overwrite mode on the last line still splits
    runEditor();
    EXPECT_EQ(lines(), (Lines{"abc", "def", "g", "h"}));
}

// Unlike Enter, this break leaves the cursor on the first half, in column 3 right behind "ab".
TEST_F(Commands, LineBreakKeepsTheCursor) {
    text({"abcdef"});
    at(1, 3);
    type({ctrl('N')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"ab", "cdef"}));
    EXPECT_EQ(w()->currentLine, lineAt(w(), 1));
    EXPECT_EQ(w()->column, 3);
}

// Ctrl-P takes the next key as a character, so neither Ctrl-A nor Esc runs as a command. On screen
// a control code appears as the character 64 above it: 1 becomes A (65) and 27 becomes [ (91).
TEST_F(Commands, LiteralInsertsControlCodes) {
    text({""});
    type({ctrl('P'), ctrl('A'), ctrl('P'), escKey});
    runEditor();
    EXPECT_EQ(current(), std::string("\x01\x1b"));
    EXPECT_EQ(cells(3, 1, 2), "A[");
}

TEST_F(Commands, TogglesShowOnTheStatusLine) {
    w()->insertMode = true;
    w()->autoIndent = true;
    w()->fixedTabs = false;
    type({ext(scIns), ctrl('Q'), ctrl('I'), ctrl('O'), ctrl('T')});
    runEditor();
    EXPECT_FALSE(w()->insertMode);
    EXPECT_FALSE(w()->autoIndent);
    EXPECT_TRUE(w()->fixedTabs);
    EXPECT_EQ(cells(2, 56, 4), "Over");
    EXPECT_EQ(cells(2, 65, 6), "      ");
    EXPECT_EQ(cells(2, 72, 3), "Tab");
    EXPECT_EQ(video.cursorStart, 6);
    // Ctrl-V toggles the same mode as Ins, and Ctrl-Q Ctrl-T the same tab setting as Ctrl-O
    // Ctrl-T.
    type({ctrl('V'), ctrl('Q'), ctrl('T')});
    runEditor();
    EXPECT_TRUE(w()->insertMode);
    EXPECT_FALSE(w()->fixedTabs);
    EXPECT_EQ(video.cursorStart, 5);
}

// The number goes to the running editor and to the settings alike. Input that is no number leaves
// the limit at 5.
TEST_F(Commands, UndoLimitIsSetForTheRun) {
    type({ctrl('J'), ctrl('U'), key('5'), enterKey});
    runEditor();
    EXPECT_EQ(editor.undoLimit, 5);
    EXPECT_EQ(ideSettings.undoLimit, 5);
    type({ctrl('J'), ctrl('U'), key('x'), enterKey, snapshotMark, escKey});
    runEditor();
    EXPECT_EQ(editor.undoLimit, 5);
}

// The jump back stores the place it leaves, so two positions change places: 3:2 and 50:8.
TEST_F(Commands, PreviousPositionGoesBackAndForth) {
    text(numbered(50));
    at(3, 2);
    type({ctrl('Q'), ctrl('C')});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 50));
    type({ctrl('Q'), ctrl('P')});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 3));
    EXPECT_EQ(w()->column, 2);
    type({ctrl('Q'), ctrl('P')});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 50));
    EXPECT_EQ(w()->column, 8);
}

TEST_F(Commands, StartAndEndOfText) {
    std::vector<std::string> v = numbered(50);
    text(v);
    at(10, 5);
    // Scrolled sideways on purpose, so that the jump to the start has to bring the left column
    // back to 1.
    w()->leftColumn = 3;
    type({ext(0x76)});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 50));
    EXPECT_EQ(w()->column, 8);
    EXPECT_EQ(w()->lineNumber, 50);
    EXPECT_EQ(w()->cursorRow, 22);
    type({ext(0x84)});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 1));
    EXPECT_EQ(w()->topLine, lineAt(w(), 1));
    EXPECT_EQ(w()->column, 1);
    EXPECT_EQ(w()->leftColumn, 1);
}

TEST_F(Commands, TopAndBottomOfWindow) {
    text(numbered(50));
    at(30, 1);
    TextLine* top = w()->topLine;
    type({ext(0x77)});
    runEditor();
    EXPECT_EQ(w()->currentLine, top);
    EXPECT_EQ(w()->cursorRow, 1);
    type({ext(0x75)});
    runEditor();
    EXPECT_EQ(w()->cursorRow, 22);
    EXPECT_EQ(w()->lineNumber, 30);
    text(numbered(5));
    type({ctrl('Q'), ctrl('X')});
    runEditor();
    EXPECT_EQ(w()->currentLine, lineAt(w(), 5));
}

TEST_F(Commands, ScrollKeysMoveTheWindowNotTheCursor) {
    text(numbered(50));
    at(30, 1);
    TextLine* cur = w()->currentLine;
    TextLine* top = w()->topLine;
    type({ctrl('W')});
    runEditor();
    EXPECT_EQ(w()->topLine, top->prev);
    EXPECT_EQ(w()->currentLine, lineAt(w(), 29));  // it was on the last row
    type({ctrl('Z'), ctrl('Z')});
    runEditor();
    EXPECT_EQ(w()->topLine, top->next);
    EXPECT_EQ(w()->currentLine, lineAt(w(), 29));
    (void)cur;
    at(1, 1);
    type({ctrl('W')});
    runEditor();
    EXPECT_EQ(w()->topLine, lineAt(w(), 1));
}

TEST_F(Commands, GotoLineFromTheIde) {
    text(numbered(20));
    gotoLine(12);
    EXPECT_EQ(w()->currentLine, lineAt(w(), 12));
    EXPECT_EQ(w()->lineNumber, 12);
    gotoLine(0);
    EXPECT_EQ(w()->currentLine, lineAt(w(), 1));
    gotoLine(1000);
    EXPECT_EQ(w()->lineNumber, 20);
    scrollWindowUp();
    EXPECT_EQ(w()->topLine, lineAt(w(), 19));
}

// Each message stays until Esc, so the keys alternate between command, snapshot and Esc. The
// second text is searched for instead of compared from the start, as a number comes before it.
TEST_F(Commands, InformationCommandsWait) {
    type({ctrl('J'), ctrl('V'), snapshotMark, escKey, ctrl('J'), ctrl('R'), snapshotMark, escKey});
    runEditor();
    ASSERT_EQ(user.promptSnapshots.size(), 2u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 17), "QUOR version 3.02");
    EXPECT_NE(user.promptSnapshots[1].find("RAM bytes free - Press <Esc> to continue"), std::string::npos);
}

// The a fills column 199 and moves the cursor to 200, where the b is dropped. The length of 199
// comes from 198 blanks in front of the a.
TEST_F(Commands, TypingAtColumn200IsIgnored) {
    text({""});
    at(1, 199);
    typeText("ab");
    runEditor();
    EXPECT_EQ(lineLength(w()->currentLine), 199);
    EXPECT_EQ(w()->column, 200);
}

}  // namespace

namespace {

// The first runEditor() draws the text, so that the saved row is a true picture of "abc". Each
// dispatchKey() then runs one pushed key, which lets the test look between the two.
TEST_F(Commands, PushedKeysSkipTheImmediateScreenWork) {
    text({"abc"});
    runEditor();
    std::string before = row(3);
    pushKeys("xy");
    dispatchKey();
    EXPECT_EQ(current(), "xabc");
    EXPECT_EQ(row(3), before);  // nothing drawn while more of the program's keys wait
    dispatchKey();
    EXPECT_EQ(cells(3, 1, 5), "xyabc");  // the last one is no longer pending when it runs
    runEditor();
    EXPECT_EQ(cells(3, 1, 5), "xyabc");
}

// The line number is recounted in idle time by walking back from the current line, and a waiting
// key breaks that off without storing a partial count. Both key stores are emptied before the
// second try, so nothing stops the walk to 390.
TEST_F(Commands, RecountGivesWayToKeys) {
    text(numbered(400));
    at(390, 1);
    w()->lineNumber = 1;  // stale
    keyboardPut(key('a'));
    idleUpdate();
    EXPECT_EQ(w()->lineNumber, 1);  // the walk back stopped for the key
    keyboardClear();
    clearTypeAhead();
    idleUpdate();
    EXPECT_EQ(w()->lineNumber, 390);
}

TEST_F(Commands, RestoreLinePutsTheBlockEndsBack) {
    text({"abcdefgh", "ijkl"});
    at(1, 1);
    editor.blockBegin = TextPos{lineAt(w(), 1), 5};
    editor.blockEnd = TextPos{lineAt(w(), 2), 3};
    editor.blockHidden = false;
    // Must come after the block is set: the copy records the begin at column 5 along with the
    // text, and that is where the restore gets it from.
    takeSavedLine();
    at(1, 2);
    runCommand(commandDeleteToEnd);  // the begin moves to the next line
    ASSERT_EQ(editor.blockBegin.line, lineAt(w(), 2));
    runCommand(commandRestoreLine);
    EXPECT_EQ(current(), "abcdefgh");
    EXPECT_EQ(editor.blockBegin.line, lineAt(w(), 1));
    EXPECT_EQ(editor.blockBegin.column, 5);
    EXPECT_EQ(w()->column, 1);
}

// The marker is set after the copy was taken, so the copy does not know it. The restore drops it,
// and with no marker left on the line its flag must go too.
TEST_F(Commands, RestoreLineClearsMarkersSetSince) {
    text({"abcdef"});
    takeSavedLine();
    TextLine* l = lineAt(w(), 1);
    editor.markers[4] = TextPos{l, 3};
    l->flags |= lineHasMarker;
    runCommand(commandRestoreLine);
    EXPECT_EQ(editor.markers[4].line, nullptr);
    EXPECT_FALSE(l->flags & lineHasMarker);
}

// The split at column 9 falls between "MOV " and "A,B". The blank at the end of the first half is
// dropped, and the new line gets the four leading blanks of the old one, which puts the cursor in
// column 5.
TEST_F(Commands, EnterIndentsLikeTheLineAbove) {
    text({"    MOV A,B"});
    w()->insertMode = true;
    w()->autoIndent = true;
    at(1, 9);
    type({enterKey});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"    MOV", "    A,B"}));
    EXPECT_EQ(w()->column, 5);
    EXPECT_EQ(w()->leftColumn, 1);
}

// The sequences that match no command are swallowed whole, so the second key is not typed into the
// text. The last Ctrl-K is left without a partner, and the prompt row shows "^K " while it waits.
TEST_F(Commands, UnboundAndPartialKeysLeaveTheTextAlone) {
    text({"keep", "this"});
    at(2, 3);
    type({ctrl('K'), key('#'), ctrl('Q'), key('%'), ctrl('J'), ext(scDown), keyWord(0x90, 0),
          keyWord(0x5F, 0), ctrl('O'), ctrl('O'), ctrl('K')});
    runEditor();
    EXPECT_EQ(lines(), (Lines{"keep", "this"}));
    EXPECT_EQ(w()->currentLine, lineAt(w(), 2));
    EXPECT_EQ(w()->column, 3);
    EXPECT_EQ(cells(1, 1, 3), "^K ");
    type({escKey});  // ^K Esc matches nothing either
    runEditor();
    EXPECT_EQ(lines(), (Lines{"keep", "this"}));
    EXPECT_EQ(keys.sequenceLength, 0);
}

}  // namespace
