/*
 * Drives the search and replace commands by queueing the answers to their prompts, then checks
 * where the cursor lands, what the text becomes and what findState holds. A test fills the window
 * with setText, places the cursor and calls find, replace or repeat, which all go through run.
 * findState carries the texts, the options and the last command from one call to the next, so the
 * order of calls within a test matters. Lines and columns count from 1, and a forward match leaves
 * the cursor just behind its last character. The last test compares replace-all with a simple
 * model on random text.
 */
#include <gtest/gtest.h>

#include <random>

#include "../textbuf/editor_fixture.h"
#include "editor/blocks.h"
#include "editor/find.h"
#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/pc/video.h"

using namespace edtest;

namespace {

struct Find : ::testing::Test {
    EditWindow* w = nullptr;
    void SetUp() override {
        videoInit();
        keyboardInit();
        freshEditor();
        initScreen();
        w = addWindow(2, 24, {""});
    }
    void cursor(int line, int col) {
        editor.currentWindow = w;
        placeAt(w, line, col);
    }
    // Runs a command with the given keys typed ahead, as the dispatcher would.
    void run(void (*command)(), const char* typed) {
        // Keys left over from a command that ended early would otherwise answer the prompts of
        // this one.
        keyboardClear();
        keyboardPutText(typed);
        command();
        // No dispatcher runs here to clear these flags, so an abort or failure would otherwise
        // still be set when the next command starts.
        keys.abortRequested = keys.commandFailed = keys.abortable = false;
    }
    // The typed text answers two prompts, the search text and then the options, with a CR ending
    // each.
    void find(const char* typed) { run(findCommand, typed); }
    // Three prompts here: search text, replacement, options. Without N among the options, further
    // keys answer the question asked at a match: Y, N, A or Q.
    void replace(const char* typed) { run(replaceCommand, typed); }
    void repeat() { run(repeatSearch, ""); }
};

TEST_F(Find, StopRequestEndsTheSearch) {
    setText(w, {"one", "two", "END"});
    cursor(1, 1);
    find("END\r\r");
    ASSERT_EQ(w->currentLine, lineAt(w, 3));
    cursor(1, 1);
    pcRun.stopRequested = true;  // SIGTERM meanwhile
    repeat();
    // pcRun outlives the test, so a flag left set would also stop the searches of later tests.
    pcRun.stopRequested = false;
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
}

TEST_F(Find, WholeWords) {
    setText(w, {"  ENDM", "  END", "X END; done", "ENDING", "END"});
    cursor(1, 1);
    find("END\rW\r");
    EXPECT_EQ(w->currentLine, lineAt(w, 2));
    EXPECT_EQ(w->column, 6);
    repeat();
    // The semicolon ends a word just as a blank or the line end does.
    EXPECT_EQ(w->currentLine, lineAt(w, 3));
    EXPECT_EQ(w->column, 6);
    repeat();
    EXPECT_EQ(w->currentLine, lineAt(w, 5));
    EXPECT_EQ(w->column, 4);
    EXPECT_EQ(findState.notFoundCount, 0);
    repeat();
    // A failed search only raises the count; the cursor stays where the last match left it.
    EXPECT_EQ(findState.notFoundCount, 1);
    EXPECT_EQ(w->currentLine, lineAt(w, 5));
    // Without W the first one is inside ENDM.
    cursor(1, 1);
    find("END\r\x18\r");  // ^X empties the options field
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 6);
}

TEST_F(Find, OptionsFieldTakesSixCharactersInItsTenColumns) {
    setText(w, {"FOO one FOO", "bar FOO"});
    cursor(2, 1);
    keyboardClear();
    keyboardPutText("FOO\rUUUUUU");
    // Home has no character, so it cannot go through run, and the queue is filled by hand here.
    keyboardPut(0x4700);  // Home: a seventh character in front is refused
    keyboardPutText("B\r");
    findCommand();
    keys.abortRequested = keys.commandFailed = keys.abortable = false;
    EXPECT_EQ(findState.searchOptions.str(), "UUUUUU");
    EXPECT_EQ(w->currentLine, lineAt(w, 2));  // forward from line 2: the FOO behind bar
    EXPECT_EQ(w->column, 8);
}

TEST_F(Find, ReplaceGrowsALineByTheRuleOfEveryGrowth) {
    // As read from a file: a buffer of exactly the length and one more.
    editor.exactSizing = true;
    setText(w, {std::string(195, 'A') + " "});
    // Only the loading is sized exactly; the replace below has to grow the line by the normal
    // rule.
    editor.exactSizing = false;
    ASSERT_EQ(lineAt(w, 1)->capacity, 196);
    cursor(1, 1);
    // Each A becomes AB: the line grows to capacity + 1 each time (196 ->
    // rounded 199 -> 207), and the next growth would pass 200.
    replace("A\rAB\rGN\r");
    // The 195 A's plus two replacements make 197; the trailing space is not counted. The
    // characters begin at text[1].
    EXPECT_EQ(lineLength(lineAt(w, 1)), 197);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lineAt(w, 1)->text + 1), 4), "ABAB");
}

TEST_F(Find, BackwardFromColumn1FindsTheEndOfThePreviousLine) {
    setText(w, {"FOO one FOO", "bar FOO"});
    cursor(2, 1);
    find("FOO\rB\r");
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 9);  // onto the first character
    repeat();
    // Only text before the cursor counts when going backward, so the match at column 9 is not
    // found twice and the one at column 1 comes next.
    EXPECT_EQ(w->column, 1);
    // From beyond the end of a line the whole line is searched.
    cursor(2, 40);
    repeat();
    EXPECT_EQ(w->currentLine, lineAt(w, 2));
    EXPECT_EQ(w->column, 5);
}

TEST_F(Find, IgnoreCaseAndGlobalStart) {
    setText(w, {"LdAa #1", "nop", "ldaa #2"});
    cursor(3, 5);
    find("ldaa\rU\r");
    EXPECT_EQ(findState.notFoundCount, 1);  // nothing after the cursor
    find("ldaa\rGu\r");
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 5);
    find("ldaa\r\x18\r");  // case matters without U
    EXPECT_EQ(w->currentLine, lineAt(w, 3));
}

TEST_F(Find, PatternEndingInALineEnd) {
    setText(w, {"ab", "cd"});
    cursor(1, 1);
    // ^P makes the next key part of the pattern; a bare CR would end the prompt.
    find("b\x10\x0d\x10\x0a\r\r");  // b, ^P CR, ^P LF
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    // The line end counts as two characters: b is at 2, CR at 3, LF at 4, so the cursor stands on
    // 5, beyond the two characters of the line.
    EXPECT_EQ(w->column, 5);
}

TEST_F(Find, InBlockOnly) {
    setText(w, {"AX AX AX", "AX"});
    cursor(1, 1);
    // Cleared first, so that the 26 can only come from this find, made while no block is marked.
    editor.lastErrorNumber = 0;
    find("AX\rL\r");
    EXPECT_EQ(editor.lastErrorNumber, 26);
    placeAt(w, 1, 4);
    markBlockBegin();
    placeAt(w, 1, 7);
    markBlockEnd();
    // The cursor is outside the block on purpose: with L the search starts at the block begin,
    // wherever the cursor is.
    cursor(2, 1);
    find("AX\rL\r");
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 6);
    repeat();  // a repeat starts at the block begin again
    EXPECT_EQ(w->column, 6);
    EXPECT_EQ(findState.notFoundCount, 0);
    // A match that reaches out of the block does not count.
    placeAt(w, 1, 5);
    markBlockEnd();
    cursor(2, 1);
    repeat();
    EXPECT_EQ(findState.notFoundCount, 1);
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 4);
}

TEST_F(Find, MatchIsHighlightedAndMadeVisible) {
    std::string line(150, '.');
    line.replace(120, 6, "TARGET");
    setText(w, {line});
    cursor(1, 1);
    find("TARGET\r\r");
    EXPECT_EQ(w->column, 127);
    // TARGET fills columns 121 to 126, and the window scrolls just far enough for its last
    // character to take the last of 78 text columns.
    EXPECT_EQ(w->leftColumn, 126 - 78);
    // With leftColumn 48, text column 121 appears at screen column 74.
    int col = 121 - w->leftColumn + 1;
    int row = w->firstTextRow + w->cursorRow - 1;
    EXPECT_EQ(rowText(row, col, 6), "TARGET");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cellAttr(col + i, row), colour(attrStatus));
    EXPECT_EQ(cellAttr(col - 1, row), colour(attrNormal));
}

TEST_F(Find, CancelledPromptDoesNothing) {
    setText(w, {"abc"});
    // This text would match the line, so a cursor still on column 1 shows that Esc stopped the
    // command before any search.
    findState.searchText.assign("abc");
    cursor(1, 1);
    find("\x1b");
    EXPECT_EQ(w->column, 1);
    EXPECT_EQ(findState.lastSearchCommand, SearchCommand::none);
    EXPECT_EQ(findState.searchText, "abc");
    // An empty search text ends the command quietly.
    find("\x18\r");
    EXPECT_EQ(findState.lastSearchCommand, SearchCommand::none);
    EXPECT_EQ(findState.notFoundCount, 0);
}

TEST_F(Find, ReplaceGlobalWithoutConfirmation) {
    setText(w, {"AAA", "xAx"});
    cursor(1, 1);
    replace("A\rBB\rGN\r");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"BBBBBB", "xBBx"}));
    EXPECT_EQ(w->currentLine, lineAt(w, 2));
    EXPECT_EQ(w->column, 4);
    EXPECT_TRUE(w->modified);
    setText(w, {"AAA"});
    cursor(1, 1);
    replace("A\rBB\rGN\r");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"BBBBBB"}));
    EXPECT_EQ(w->column, 7);  // behind the last replacement
}

TEST_F(Find, ReplaceSkippedMatchGoesOnOneColumnLater) {
    setText(w, {"AAAA"});
    cursor(1, 1);
    // N refuses the match at column 1, the search resumes at column 2, and Y replaces columns 2
    // and 3. The single A left over cannot match.
    replace("AA\rBB\rG\rNY");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"ABBA"}));
}

TEST_F(Find, ReplaceAllAndQuit) {
    setText(w, {"x x x", "x x"});
    cursor(1, 1);
    // Y replaces one match; A then replaces the rest without asking, on the following line too.
    replace("x\ryy\rG\rYA");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"yy yy yy", "yy yy"}));
    setText(w, {"x x x"});
    cursor(1, 1);
    replace("x\ryy\rG\rYQ");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"yy x x"}));
    EXPECT_EQ(w->column, 5);  // behind the skipped match
}

TEST_F(Find, ReplaceOnceWithoutG) {
    setText(w, {"one two one"});
    // Column 2 is already past the start of the first "one", so only the one at column 9 can
    // match.
    cursor(1, 2);
    replace("one\r1\rN\r");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"one two 1"}));
    EXPECT_EQ(w->column, 10);
}

TEST_F(Find, ReplaceBackwardGlobal) {
    setText(w, {"ab ab", "ab"});
    cursor(2, 3);
    replace("ab\rX\rBGN\r");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"X X", "X"}));
}

TEST_F(Find, ReplaceShorterMovesBlockEndsAndMarkers) {
    setText(w, {"LONGWORD tail"});
    // This pointer is still read after both replaces, so the test also relies on a shortened line
    // staying in the same TextLine.
    TextLine* l = lineAt(w, 1);
    cursor(1, 10);
    setMarker(0);
    placeAt(w, 1, 10);
    markBlockBegin();
    placeAt(w, 1, 14);
    markBlockEnd();
    cursor(1, 1);
    replace("LONGWORD\rW\rN\r");
    EXPECT_EQ(lineText(l), "W tail");
    // Eight characters become one, so positions behind the match move 7 to the left: 10 becomes 3
    // and 14 becomes 7.
    EXPECT_EQ(editor.markers[0].column, 3);
    EXPECT_EQ(editor.blockBegin.column, 3);
    EXPECT_EQ(editor.blockEnd.column, 7);
    // An empty replacement deletes.
    cursor(1, 1);
    // ^X clears the replacement field, which still holds the W of the previous replace.
    replace("W \r\x18\rN\r");
    EXPECT_EQ(lineText(l), "tail");
}

TEST_F(Find, ReplaceThatWouldPass200IsRefused) {
    setText(w, {std::string(195, 'a') + "XY"});
    cursor(1, 1);
    editor.lastErrorNumber = 0;
    // Replacing 2 characters by 6 would make 197 into 201, above the limit of 200, so the line
    // must stay untouched.
    replace("XY\rLONGER\rN\r");
    EXPECT_EQ(editor.lastErrorNumber, 41);
    EXPECT_EQ(lineLength(lineAt(w, 1)), 197);
    EXPECT_EQ(lineText(lineAt(w, 1)).substr(195), "XY");
}

TEST_F(Find, ReplaceInBlockOnly) {
    setText(w, {"a a a a"});
    cursor(1, 3);
    markBlockBegin();
    cursor(1, 6);
    markBlockEnd();
    cursor(1, 1);
    // The a's stand at columns 1, 3, 5 and 7; the block from 3 up to 6 holds the middle two.
    replace("a\rb\rLN\r");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"a b b a"}));
    setText(w, {"a"});
    cursor(1, 1);
    editor.lastErrorNumber = 0;
    replace("a\rb\rL\r");  // the block went with the old text
    EXPECT_EQ(editor.lastErrorNumber, 26);
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"a"}));
}

TEST_F(Find, ReplaceNotFoundAndRepeat) {
    setText(w, {"abc"});
    cursor(1, 1);
    replace("zz\ryy\rN\r");
    EXPECT_EQ(findState.notFoundCount, 1);
    EXPECT_FALSE(w->modified);
    setText(w, {"zz zz"});
    cursor(1, 1);
    // The failed replace above still counts as the last command. Without G, a repeat replaces one
    // match and leaves the cursor behind it, ready for the next.
    repeat();  // the last replace, no prompts
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"yy zz"}));
    repeat();
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"yy yy"}));
}

TEST_F(Find, RepeatWithNothingBeforeDoesNothing) {
    setText(w, {"abc"});
    cursor(1, 1);
    repeat();
    EXPECT_EQ(w->column, 1);
    EXPECT_EQ(findState.notFoundCount, 0);
}

}  // namespace

namespace {

// Replace-all without confirmation against the plain left-to-right,
// non-overlapping replacement of each line.
TEST_F(Find, RandomReplaceAllMatchesTheModel) {
    // The fixed seed gives the same cases on every run, so a failing round can be reproduced.
    std::mt19937 rng(5);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto word = [&](int lo, int hi) {
        std::string s;
        int n = pick(lo, hi);
        // Two letters make overlapping matches and replacements that contain the pattern frequent.
        for (int i = 0; i < n; ++i) s += char('a' + pick(0, 1));
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines;
        int n = pick(1, 5);
        for (int i = 0; i < n; ++i) lines.push_back(word(0, 12));
        // At least one character: an empty pattern would match without moving i, and the model
        // would loop forever.
        std::string pattern = word(1, 3);
        // At most 4 characters for each of at most 12 gives 48, far below the length limit, so no
        // replacement is refused for length.
        std::string replacement = word(0, 4);
        std::vector<std::string> expect;
        for (const std::string& l : lines) {
            std::string out;
            size_t i = 0;
            while (i < l.size()) {
                if (l.compare(i, pattern.size(), pattern) == 0) {
                    // The replacement goes to out and is not searched again, so a replaced by aa
                    // turns "ab" into "aab" and stops there.
                    out += replacement;
                    i += pattern.size();
                } else {
                    out += l[i++];
                }
            }
            expect.push_back(out);
        }
        setText(w, lines);
        cursor(1, 1);
        findState.searchText.assign(pattern);
        findState.replaceText.assign(replacement);
        findState.searchOptions.assign("GN");
        // Setting the state directly makes repeat run a replace without any prompts.
        findState.lastSearchCommand = SearchCommand::replace;
        repeat();
        EXPECT_EQ(textOf(w), expect) << "round " << round << " " << pattern << " -> " << replacement;
    }
}

}  // namespace
