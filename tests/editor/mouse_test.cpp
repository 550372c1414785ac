/*
 * Feeds mouse events into the editor and checks the cursor, block, window or scroll position they
 * lead to. mousePut only queues an event; runEditor then works through the queue. Positions are
 * screen cells counted from 1, with the prompt on row 1, the first window's status line on row 2
 * and its text from row 3, so row r shows line r - 2 while the text is not scrolled.
 */
#include <gtest/gtest.h>

#include "editor/mouse.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

using Mouse = EditorUi;

// Numbers its lines from 1, so a line's text names its own line number.
std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("line " + std::to_string(i) + " of the text");
    return v;
}

void click(int column, int row, MouseAction action = MouseAction::press, uint8_t modifiers = 0) {
    mousePut(MouseEvent{action, mouseLeft, modifiers, int16_t(column), int16_t(row)});
}

TEST_F(Mouse, AClickPlacesTheCursor) {
    text(numbered(40));
    at(1, 1);
    struct {
        int column, row, line, col;
    } cases[] = {{5, 7, 5, 5}, {1, 3, 1, 1}, {80, 24, 22, 80}, {12, 10, 8, 12}};
    for (auto& c : cases) {
        click(c.column, c.row);
        runEditor();
        EXPECT_EQ(countLineNumber(w()), c.line) << c.row;
        EXPECT_EQ(w()->column, c.col) << c.row;
    }
    // Below the end of a short text: its last line.
    text(numbered(3));
    at(1, 1);
    click(4, 20);
    runEditor();
    EXPECT_EQ(current(), "line 3 of the text");
    // Shift-click belongs to the terminal.
    click(4, 3, MouseAction::press, mouseShift);
    runEditor();
    EXPECT_EQ(current(), "line 3 of the text");
}

TEST_F(Mouse, AClickInAnotherWindowMakesItCurrent) {
    text(numbered(10));
    EditWindow* upper = w();
    upper->lastRow = 12;
    // The windows are laid out by hand. The lower one has its status line on row 13 and its text
    // from row 14, so a click on row 15 meets its second line.
    EditWindow* lower = addWindow(13, 24, {"other text", "second"});
    editor.currentWindow = upper;
    click(3, 15);
    runEditor();
    EXPECT_EQ(editor.currentWindow, lower);
    EXPECT_EQ(lineText(lower->currentLine), "second");
    EXPECT_EQ(lower->column, 3);
    // Its status line: current again, the cursor stays.
    click(30, 2);
    runEditor();
    EXPECT_EQ(editor.currentWindow, upper);
    EXPECT_EQ(countLineNumber(upper), 1);
}

TEST_F(Mouse, ADragMarksTheBlockEitherWay) {
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        text(numbered(10));
        at(1, 1);
        int from[2] = {3, 3}, to[2] = {6, 5};
        // Backwards, the pointer starts at the end of the block and moves up. The block must still
        // come out with its begin before its end; only the cursor differs.
        if (backwards) std::swap(from, to);
        click(from[0], from[1]);
        click(from[0] + 1, from[1], MouseAction::drag);
        // Running the editor in the middle of the drag shows that the starting point is kept from
        // one run to the next.
        runEditor();
        click(to[0], to[1], MouseAction::drag);
        click(to[0], to[1], MouseAction::release);
        runEditor();
        EXPECT_FALSE(editor.blockHidden);
        EXPECT_EQ(editor.blockBegin.line, lineAt(w(), 1));
        EXPECT_EQ(editor.blockBegin.column, 3);
        EXPECT_EQ(editor.blockEnd.line, lineAt(w(), 3));
        EXPECT_EQ(editor.blockEnd.column, 6);
        EXPECT_EQ(cellAttr(5, 4), 0x17);  // line 2 is in the block on the screen
        EXPECT_EQ(countLineNumber(w()), backwards ? 1 : 3);  // the cursor where the pointer let go
    }
}

TEST_F(Mouse, TheWheelScrollsThreeLines) {
    text(numbered(60));
    at(30, 1);
    TextLine* top = w()->topLine;
    mousePut(MouseEvent{MouseAction::wheelDown, 0, 0, 10, 10});
    runEditor();
    EXPECT_EQ(w()->topLine, top->next->next->next);
    mousePut(MouseEvent{MouseAction::wheelUp, 0, 0, 10, 10});
    mousePut(MouseEvent{MouseAction::wheelUp, 0, 0, 10, 10});
    runEditor();
    // One notch down and two up are 3 - 6 lines, so the window ends three lines above where it
    // began.
    EXPECT_EQ(w()->topLine, top->prev->prev->prev);
}

TEST_F(Mouse, AClickOnTheKeyBarGoesToTheEnvironment) {
    // The lambda captures nothing and can reach only a static variable; it is set to 0 again below
    // because it outlives a single run of the test.
    static int clicked = 0;
    clicked = 0;
    mouseBarHook = [](int column) { clicked = column; };
    click(14, 25);
    runEditor();
    EXPECT_EQ(clicked, 14);
    // The hook is global and would otherwise still be called in later tests.
    mouseBarHook = nullptr;
}

}  // namespace

namespace {

TEST_F(Mouse, ClicksWhileAPromptWaitsAreDropped) {
    text(numbered(10));
    at(1, 1);
    // ^J^L asks for a line number; a click arrives while it waits.
    type({ctrl('J'), ctrl('L')});
    user.onSnapshot = [] { mousePut(MouseEvent{MouseAction::press, mouseLeft, 0, 5, 8}); };
    user.pending.push_back(snapshotMark);
    typeText("4");
    type({enterKey});
    runEditor();
    EXPECT_EQ(countLineNumber(w()), 4);
    EXPECT_EQ(w()->column, 1);
}

}  // namespace
