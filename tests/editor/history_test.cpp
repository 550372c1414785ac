/*
 * Drives the editor with simulated keys and checks that undo and redo move through the text in
 * whole steps. A test loads text, places the cursor, queues key words on user.pending and lets
 * runEditor work them off, then compares lines, cursor, modified flag and step counts. Step counts
 * are looked up by a window's textId, which ties a history to a text. The fixture moves the
 * process into a temporary directory, so the relative file names used by the save and read tests
 * resolve there.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "editor/history.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

using Lines = std::vector<std::string>;
constexpr uint8_t scAltU = 0x16, scAltR = 0x13;
const uint16_t undoKey = ext(scAltU), redoKey = ext(scAltR);

struct History : EditorUi {
    std::string tempDir, oldDir;
    // The old directory must be noted before chdir, as TearDown goes back to it. mkdtemp writes
    // the final name over the X's, so pattern has to be a writable array and not a pointer to a
    // literal.
    void SetUp() override {
        EditorUi::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        char pattern[] = "/tmp/quor11-history-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tempDir = pattern;
        ASSERT_EQ(chdir(tempDir.c_str()), 0);
    }
    // Leaves the temporary directory before deleting it; otherwise later tests would start in a
    // working directory that no longer exists.
    void TearDown() override {
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        EXPECT_EQ(std::system(("rm -rf '" + tempDir + "'").c_str()), 0);
        EditorUi::TearDown();
    }
    // Each call is a run of its own on the same text and history, so a test can look at the state
    // between two groups of keys.
    void keysOf(const std::vector<uint16_t>& words) {
        for (uint16_t k : words) user.pending.push_back(k);
        runEditor();
    }
    int cursorLine() { return countLineNumber(w()); }
};

// One row of the table test. Line and column count from 1, and a column may lie just past the
// text: typing xyz at column 3 of "ab" gives "abxyz".
struct Case {
    const char* name;
    Lines start;
    int line, column;
    std::vector<uint16_t> keys;   // the change (one step)
    Lines after;
    std::vector<uint16_t> setup;  // keys before the change (not part of the step)
};

// Marks lines 1 and 2 as the block (^K^B at 1,1 then ^K^K at 3,1), back to the top.
const std::vector<uint16_t> markLines12 = {ext(0x77), ctrl('K'), ctrl('B'), ext(scDown), ext(scDown),
                                           ctrl('K'), ctrl('K'), ext(0x77)};

// A step is not the same as a key: three typed letters count once, and the PgDn before a block
// copy adds nothing, as it only moves the cursor.
TEST_F(History, EveryKindOfChangeIsOneStep) {
    const Case cases[] = {
        {"typed word", {"ab", "cd"}, 1, 3, {key('x'), key('y'), key('z')}, {"abxyz", "cd"}, {}},
        {"enter splits", {"abcd", "ef"}, 1, 3, {enterKey}, {"ab", "cd", "ef"}, {}},
        {"backspace joins", {"ab", "cd"}, 2, 1, {ctrl('H')}, {"abcd"}, {}},
        {"delete character", {"abc", "cd"}, 1, 2, {ext(scDel)}, {"ac", "cd"}, {}},
        {"delete line", {"a", "b", "c"}, 2, 1, {ctrl('Y')}, {"a", "c"}, {}},
        {"delete last line", {"a", "b"}, 2, 1, {ctrl('Y')}, {"a", ""}, {}},
        {"delete word", {"one two", "x"}, 1, 1, {ctrl('T')}, {"two", "x"}, {}},
        {"delete to end", {"one two", "x"}, 1, 4, {ctrl('Q'), ctrl('Y')}, {"one", "x"}, {}},
        {"line break", {"abcd"}, 1, 3, {ctrl('N')}, {"ab", "cd"}, {}},
        {"tab", {"LOOP    LDAA", "X"}, 2, 1, {key('\t')}, {"LOOP    LDAA", "        X"}, {}},
        {"literal", {"ab"}, 1, 2, {ctrl('P'), ctrl('A')}, {"a\x01" "b"}, {}},
        {"undelete", {"a", "b", "c"}, 2, 1, {ctrl('Q'), ctrl('U')}, {"a", "b", "c"}, {ctrl('Y')}},
        {"block copy", {"l1", "l2", "l3"}, 1, 1, {ext(scPgDn), ctrl('K'), ctrl('C')},
         {"l1", "l2", "l1", "l2", "l3"}, markLines12},
        {"block move", {"l1", "l2", "l3", "l4"}, 1, 1, {ext(scPgDn), ctrl('K'), ctrl('V')},
         {"l3", "l1", "l2", "l4"}, markLines12},
        {"block delete", {"l1", "l2", "l3"}, 1, 1, {ctrl('K'), ctrl('Y')}, {"l3"}, markLines12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text(c.start);
        at(c.line, c.column);
        keysOf(c.setup);
        // Taken after the setup keys, so undo is measured against the state just before the
        // change. For the undelete row that is a, c and not the a, b, c it started with.
        Lines before = lines();
        // Compared as a difference because setup can leave steps of its own, such as the ^Y of the
        // undelete row.
        int stepsBefore = historyUndoable(w()->textId);
        keysOf(c.keys);
        ASSERT_EQ(lines(), c.after);
        EXPECT_EQ(historyUndoable(w()->textId) - stepsBefore, 1);
        keysOf({undoKey});
        EXPECT_EQ(lines(), before);
        keysOf({redoKey});
        EXPECT_EQ(lines(), c.after);
        // The second undo shows that a redone step can be undone again.
        keysOf({undoKey});
        EXPECT_EQ(lines(), before);
    }
}

TEST_F(History, CursorGoesToTheChangeAndSaveFollows) {
    std::vector<std::string> many;
    for (int i = 1; i <= 60; ++i) many.push_back("line " + std::to_string(i));
    text(many);
    at(5, 1);
    EXPECT_FALSE(w()->modified);
    keysOf({key('A'), key('B')});
    EXPECT_TRUE(w()->modified);
    keysOf({ctrl('Q'), ctrl('C')});  // end of text: line 5 is out of sight
    EXPECT_EQ(cursorLine(), 60);
    keysOf({undoKey});
    EXPECT_EQ(cursorLine(), 5);
    EXPECT_EQ(w()->column, 1);
    EXPECT_EQ(current(), "line 5");
    EXPECT_FALSE(w()->modified);     // back to the text as it was read
    EXPECT_NE(cells(3, 1, 80).find("line"), std::string::npos);
    keysOf({redoKey});
    EXPECT_EQ(current(), "ABline 5");
    // Redo leaves the cursor behind the text it put back: A and B fill columns 1 and 2, so it
    // stands in column 3.
    EXPECT_EQ(w()->column, 3);
    EXPECT_TRUE(w()->modified);
    // The status line shows the cursor where the change is.
    EXPECT_EQ(cells(2, 23, 7), "Line 5 ");
    EXPECT_EQ(cells(2, 76, 4), "Save");
}

// The modified flag tells whether the text differs from the saved state, in either direction. With
// abc1 saved, undoing " 2" clears it, undoing the 1 sets it again, and redoing the 1 clears it
// once more.
TEST_F(History, SavingMovesTheSavedPoint) {
    text({"abc"});
    at(1, 4);
    w()->fileName.assign("T.ASM");
    keysOf({key('1'), ctrl('K'), ctrl('S')});
    ASSERT_FALSE(w()->modified);
    std::ifstream in("T.ASM");
    std::string saved;
    std::getline(in, saved);
    // getline removes just the \n, so a carriage return before it would still be in the string;
    // hence the comparison of four characters.
    EXPECT_EQ(saved.substr(0, 4), "abc1");
    keysOf({key(' '), key('2')});
    EXPECT_TRUE(w()->modified);
    keysOf({undoKey});
    EXPECT_EQ(current(), "abc1");
    EXPECT_FALSE(w()->modified);  // the saved state
    keysOf({undoKey});
    EXPECT_EQ(current(), "abc");
    EXPECT_TRUE(w()->modified);   // older than the saved state
    keysOf({redoKey});
    EXPECT_FALSE(w()->modified);
}

// Four replacements on three lines must come back with one undo. BB is longer than A, so the line
// lengths have to be restored too.
TEST_F(History, ReplaceAllIsOneStep) {
    text({"AxA", "yA", "A"});
    at(1, 1);
    // The three answers, each ended by Enter, are the text to find, its replacement and the
    // options.
    keysOf({ctrl('Q'), ctrl('A'), key('A'), enterKey, key('B'), key('B'), enterKey,
            key('G'), key('N'), enterKey});
    ASSERT_EQ(lines(), (Lines{"BBxBB", "yBB", "BB"}));
    keysOf({undoKey});
    EXPECT_EQ(lines(), (Lines{"AxA", "yA", "A"}));
    keysOf({redoKey});
    EXPECT_EQ(lines(), (Lines{"BBxBB", "yBB", "BB"}));
}

// The file goes in at column 2 of "ab": p1 joins the a, p2 gets its own line, and the line end
// after p2 pushes the b onto the next. Undo has to join these three lines into one again.
TEST_F(History, ReadingAFileIntoTheTextIsOneStep) {
    {
        std::ofstream out("PART.ASM", std::ios::binary);
        out << "p1\r\np2\r\n";
    }
    text({"ab", "cd"});
    at(1, 2);
    user.pending.push_back(ctrl('K'));
    user.pending.push_back(ctrl('R'));
    for (char c : std::string("PART.ASM")) user.pending.push_back(key(c));
    user.pending.push_back(enterKey);
    runEditor();
    ASSERT_EQ(lines(), (Lines{"ap1", "p2", "b", "cd"}));
    keysOf({undoKey});
    EXPECT_EQ(lines(), (Lines{"ab", "cd"}));
    keysOf({redoKey});
    EXPECT_EQ(lines(), (Lines{"ap1", "p2", "b", "cd"}));
}

TEST_F(History, TypingGoesAWordAtATimeNewChangeEndsRedo) {
    text({""});
    at(1, 1);
    typeText("LDAA #1");
    runEditor();
    // The space opens the second step: LDAA is one and " #1" the other, so the first undo leaves
    // LDAA without a trailing blank.
    EXPECT_EQ(historyUndoable(w()->textId), 2);
    keysOf({undoKey});
    EXPECT_EQ(current(), "LDAA");
    keysOf({undoKey, undoKey});  // the second has nothing left to undo
    EXPECT_EQ(current(), "");
    // Both undone steps could still be redone at this point. The new x discards them, which leaves
    // one step in the history and nothing for the redo key.
    keysOf({key('x')});
    EXPECT_EQ(historySteps(w()->textId), 1);
    keysOf({redoKey});
    EXPECT_EQ(current(), "x");
}

// Undoing ^Y restores the line but does not take it off the deleted-line stack, so ^Q^U afterwards
// inserts a second b.
TEST_F(History, DeletedLineStackStillWorksBesideIt) {
    text({"a", "b", "c"});
    at(2, 1);
    keysOf({ctrl('Y'), undoKey});
    EXPECT_EQ(lines(), (Lines{"a", "b", "c"}));
    keysOf({ctrl('Q'), ctrl('U')});  // the deleted line is still on the stack
    EXPECT_EQ(lines(), (Lines{"a", "b", "b", "c"}));
}

// A step is applied only if the text still matches it. With the b turned into Z behind its back,
// undo leaves the line as it is and empties the history.
TEST_F(History, AnUnseenChangeStopsUndoUnspoilt) {
    text({"abc"});
    at(1, 4);
    keysOf({key('d')});
    // Changed behind the editor's back.
    w()->currentLine->text[1] = 'Z';
    keysOf({undoKey});
    EXPECT_EQ(current(), "Zbcd");
    EXPECT_EQ(historySteps(w()->textId), 0);
}

TEST_F(History, EachTextHasItsOwnHistory) {
    text({"one"});
    at(1, 4);
    keysOf({key('1')});
    EditWindow* first = w();
    EditWindow* second = addWindow(13, 24, {"two"});
    // The first window gives up the rows from 13 on, which the second one now takes.
    first->lastRow = 12;
    editor.currentWindow = second;
    placeAt(second, 1, 4);
    keysOf({key('2'), undoKey});
    EXPECT_EQ(lineText(second->currentLine), "two");
    EXPECT_EQ(lineText(first->currentLine), "one1");
    editor.currentWindow = first;
    keysOf({undoKey});
    EXPECT_EQ(lineText(first->currentLine), "one");
}

TEST_F(History, OldestStepsGiveWayToTheText) {
    // The editor state and first window are built again after heapInit, before text is loaded, so
    // that text and history share the small pool.
    heapInit(60000);
    initEditorState();
    createFirstWindow();
    editor.windowCount = 1;
    text({""});
    at(1, 1);
    // Many short lines: far more history than the pool holds beside the text.
    for (int i = 0; i < 500; ++i) {
        typeText("abc def ghi");
        user.pending.push_back(enterKey);
    }
    runEditor();
    EXPECT_EQ(editor.errorCount, 0);  // no change was refused
    // 500 Enters make 500 lines plus the empty one after the last.
    EXPECT_EQ(lines().size(), 501u);
    int kept = historyUndoable(w()->textId);
    EXPECT_GT(kept, 0);
    // A round types three words and an Enter, at most four steps, so 2000 is the ceiling; fewer
    // means the oldest were dropped.
    EXPECT_LT(kept, 500 * 4);
    // Everything kept can be undone, and then nothing more.
    for (int i = 0; i < kept + 3; ++i) user.pending.push_back(undoKey);
    runEditor();
    EXPECT_EQ(historyUndoable(w()->textId), 0);
    EXPECT_EQ(editor.errorCount, 0);
    EXPECT_TRUE(w()->modified);  // the text as read is out of reach
}

}  // namespace
