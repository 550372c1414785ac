// An editor run as the environment starts it: one window, the keys of the
// open-window command and the file name queued, then the editor loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ui_fixture.h"

using namespace uitest;

namespace {

// Works in a temporary folder of its own, since the tests open files by bare names relative to the
// current folder.
struct EditorRun : EditorUi {
    std::string oldDir, tempDir;
    void SetUp() override {
        EditorUi::SetUp();
        // A fresh start: no window counted yet.
        closeWindow();
        // Closing the last window raised quitEditor and left no current window; these two calls
        // prepare the keys and a window for a new run.
        initKeys();
        createFirstWindow();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quor11-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tempDir = pattern;
        ASSERT_EQ(chdir(tempDir.c_str()), 0);
    }
    void TearDown() override {
        // Leaves the temporary folder before it is deleted.
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        EXPECT_EQ(std::system(("rm -rf '" + tempDir + "'").c_str()), 0);
        EditorUi::TearDown();
    }
    // Queues what a user would type: the open-window command, the name and Enter. Nothing is
    // opened until runEditor reads the keys.
    void startWith(const std::string& name) {
        std::string k = keysForCommand(commandOpenWindow).str() + name + "\r";
        pushKeys(k);
    }
};

TEST_F(EditorRun, StartFileIsOpenedThroughQueuedKeys) {
    {
        // The inner block closes the file, so that its contents are on disk before the editor
        // reads them.
        std::ofstream f(tempDir + "/PROG.ASM", std::ios::binary);
        f << "LOOP    LDAA #1\r\n        BRA LOOP\r\n\x1a";
    }
    startWith("prog.asm");
    runEditor();
    ASSERT_NE(w(), nullptr);
    EXPECT_EQ(editor.windowCount, 1);
    // The line ends are taken off, the 0x1A ends the text, and the last line end leaves an empty
    // third line.
    EXPECT_EQ(lines(), (std::vector<std::string>{"LOOP    LDAA #1", "        BRA LOOP", ""}));
    EXPECT_EQ(cells(3, 1, 15), "LOOP    LDAA #1");
    EXPECT_EQ(cells(2, 5, 8), "PROG.ASM");
    EXPECT_EQ(row(1), std::string(80, ' '));  // the queued prompt was never shown
    EXPECT_FALSE(keys.quitEditor);
    // Typing after the start goes into the text.
    typeText("X");
    runEditor();
    EXPECT_EQ(lineText(lineAt(w(), 1)), "XLOOP    LDAA #1");
    EXPECT_EQ(cells(2, 76, 4), "Save");
}

TEST_F(EditorRun, NewNameGivesAnEmptyText) {
    startWith("NONAME.ASM");
    runEditor();
    ASSERT_NE(w(), nullptr);
    EXPECT_EQ(editor.windowCount, 1);
    // The stored name has its folder in front, so only the last ten characters are compared.
    EXPECT_EQ(w()->fileName.str().substr(w()->fileName.size() - 10), "NONAME.ASM");
}

TEST_F(EditorRun, SecondWindowSplitsEscAtItsPromptRemovesIt) {
    startWith("NONAME.ASM");
    runEditor();
    ASSERT_EQ(editor.windowCount, 1);
    EditWindow* first = w();
    // The first Esc leaves the path prompt, the second the display after it.
    type({keyWord(0x6A, 0), snapshotMark, escKey, snapshotMark, escKey});
    runEditor();
    EXPECT_EQ(w(), first);
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_EQ(ringWindowCount(), 1);
    EXPECT_EQ(first->lastRow, 24);
    ASSERT_FALSE(user.promptSnapshots.empty());
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 18), " Pathname of file ");
}

// No window was counted yet, so giving up the first open leaves nothing to edit and ends the run.
TEST_F(EditorRun, AbandonedFirstOpenEndsTheRun) {
    type({keyWord(0x6A, 0), snapshotMark, escKey, snapshotMark, escKey});
    runEditor();
    EXPECT_TRUE(keys.quitEditor);
    EXPECT_EQ(editor.currentWindow, nullptr);
}

TEST_F(EditorRun, TwoWindowsAndExitClosesOnlyTheCurrent) {
    startWith("NONAME.ASM");
    runEditor();
    type({keyWord(0x6A, 0)});
    typeText("two.asm");
    type({enterKey});
    runEditor();
    ASSERT_EQ(editor.windowCount, 2);
    EXPECT_EQ(ringWindowCount(), 2);
    EXPECT_EQ(w()->statusRow, 14);
    type({ctrl('K'), ctrl('Q')});
    runEditor();
    // Closing one of two windows gives its rows to the other; only closing the last one raises
    // quitEditor.
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_FALSE(keys.quitEditor);
    EXPECT_EQ(w()->statusRow, 2);
    EXPECT_EQ(w()->lastRow, 24);
    type({ctrl('K'), ctrl('Q')});
    runEditor();
    EXPECT_TRUE(keys.quitEditor);
}

}  // namespace
