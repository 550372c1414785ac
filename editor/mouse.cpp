/*
 * Turns mouse events into editor commands and cursor moves. A left press stores its window and
 * screen cell in the shared pointer state and runs commandMousePlace, whose handler reads them
 * back, so the target must be set before the command runs. The press then records an anchor, and
 * later drag events move the cursor the same way and mark the block again between anchor and
 * cursor. Wheel turns become repeated scroll commands, and presses below the editor's rows go to
 * the hook. initMouseCommands clears the state and registers the handler.
 */
#include "editor/mouse.h"

#include "editor/blocks.h"
#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"

void (*mouseBarHook)(int column) = nullptr;

namespace {

constexpr int wheelLines = 3;

struct MouseDrag {
    bool active;            // the left button went down in a text row
    EditWindow* window;
    TextLine* anchorLine;   // where it went down
    int16_t anchorColumn;
    // Line pointers carry no order, so this number tells which end of the drag comes first in the
    // text.
    uint32_t anchorNumber;  // its line number (from 0)
    bool moved;             // a block is being marked
};

struct PointerState {
    MouseDrag drag;
    EditWindow* targetWindow;  // the place the next placing command goes to
    int targetRow, targetColumn;
};
PointerState pointer;

// The status row counts as part of its window; a row in no window, such as the prompt row, gives
// null.
EditWindow* windowAtRow(int row) {
    for (EditWindow& w : editor.windowPool)
        if (w.inUse && w.currentLine && row >= w.statusRow && row <= w.lastRow) return &w;
    return nullptr;
}

void makeCurrent(EditWindow* w) {
    if (editor.currentWindow == w) return;
    editor.currentWindow = w;
    screen.screenDirty = true;
    screen.cursorPending = true;
}

// The cursor of the current window on a screen cell of its text rows.
void placeAt(int row, int column) {
    EditWindow* w = editor.currentWindow;
    if (!w || !w->currentLine) return;
    int rows = windowTextRows(w);
    int offset = row - w->firstTextRow;
    // A pointer dragged outside the text rows lands on the nearest one.
    if (offset < 0) offset = 0;
    if (offset >= rows) offset = rows - 1;
    TextLine* l = w->topLine;
    int at = 0;
    // Stops at the last line, so a click below the end of the text places the cursor there.
    while (at < offset && l->next) {
        l = l->next;
        ++at;
    }
    w->currentLine = l;
    w->cursorRow = int16_t(at + 1);
    // Screen column to text column: with leftColumn 21, screen column 5 is text column 25.
    int c = w->leftColumn + column - 1;
    if (c < 1) c = 1;
    if (c > maxLineLength) c = maxLineLength;
    w->column = int16_t(c);
}

void placeCommand() {
    if (!pointer.targetWindow || !pointer.targetWindow->inUse) return;
    makeCurrent(pointer.targetWindow);
    placeAt(pointer.targetRow, pointer.targetColumn);
}

// The block from the anchor to the cursor, marked as ^K^B and ^K^K would.
void markDragged() {
    MouseDrag& d = pointer.drag;
    EditWindow* w = editor.currentWindow;
    if (!w || w != d.window) return;
    TextLine* cursorLine = w->currentLine;
    int16_t cursorColumn = w->column;
    // Has to come before currentLine is changed below, because the count is made for the window's
    // current line.
    uint32_t cursorNumber = currentLineIndex(w);
    bool anchorFirst = d.anchorNumber < cursorNumber ||
                       (d.anchorNumber == cursorNumber && d.anchorColumn <= cursorColumn);
    TextLine* firstLine = anchorFirst ? d.anchorLine : cursorLine;
    int16_t firstColumn = anchorFirst ? d.anchorColumn : cursorColumn;
    TextLine* secondLine = anchorFirst ? cursorLine : d.anchorLine;
    int16_t secondColumn = anchorFirst ? cursorColumn : d.anchorColumn;
    editor.blockBegin = editor.blockEnd = TextPos{};
    // The marking calls take no position, so the cursor is moved to each end in turn and put back
    // afterwards.
    w->currentLine = firstLine;
    w->column = firstColumn;
    markBlockBegin();
    w->currentLine = secondLine;
    w->column = secondColumn;
    markBlockEnd();
    w->currentLine = cursorLine;
    w->column = cursorColumn;
    screen.screenDirty = true;
}

void dragTo(const MouseEvent& e) {
    MouseDrag& d = pointer.drag;
    EditWindow* w = d.window;
    // The drag ends once its window is closed or no longer current.
    if (!w || !w->inUse || editor.currentWindow != w) {
        d.active = false;
        return;
    }
    // Above or below the window the text scrolls one line towards the pointer.
    if (e.row < w->firstTextRow && w->topLine->prev) runCommand(commandScrollUp);
    if (e.row > w->lastRow && w->topLine->next) runCommand(commandScrollDown);
    pointer.targetWindow = w;
    pointer.targetRow = e.row;
    pointer.targetColumn = e.column;
    runCommand(commandMousePlace);
    // Still on the anchor cell nothing is marked, so a plain click leaves an existing block alone.
    if (w->currentLine == d.anchorLine && w->column == d.anchorColumn) return;
    d.moved = true;
    markDragged();
}

}  // namespace

void initMouseCommands() {
    pointer = PointerState{};
    registerEditorCommand(commandMousePlace, placeCommand);
}

void editorMouse(const MouseEvent& e) {
    if (e.modifiers & mouseShift) return;  // the terminal's own selection
    EditWindow* w = windowAtRow(e.row);
    switch (e.action) {
    case MouseAction::wheelUp:
    case MouseAction::wheelDown: {
        // Scroll commands name no window, so the one under the pointer must become current first.
        if (w) makeCurrent(w);
        const int command = e.action == MouseAction::wheelUp ? commandScrollUp : commandScrollDown;
        for (int i = 0; i < wheelLines; ++i) runCommand(command);
        return;
    }
    case MouseAction::press:
        pointer.drag.active = false;
        if (e.button != mouseLeft) return;
        if (e.row > lastEditorRow) {
            if (mouseBarHook) mouseBarHook(e.column);
            return;
        }
        if (!w) return;
        if (e.row == w->statusRow) {
            // The status line: that window becomes current, its cursor stays.
            pointer.targetWindow = w;
            // The inverse of placeAt's arithmetic: with firstTextRow 3 and cursorRow 4 this gives
            // row 6, which placeAt turns back into cursorRow 4.
            pointer.targetRow = w->firstTextRow + w->cursorRow - 1;
            pointer.targetColumn = w->column - w->leftColumn + 1;
            runCommand(commandMousePlace);
            return;
        }
        pointer.targetWindow = w;
        pointer.targetRow = e.row;
        pointer.targetColumn = e.column;
        runCommand(commandMousePlace);
        // The anchor is read after the command has run, so it holds the clamped position, and only
        // if the window did become current.
        if (editor.currentWindow == w) {
            pointer.drag = MouseDrag{true, w, w->currentLine, w->column, currentLineIndex(w), false};
        }
        return;
    case MouseAction::drag:
        if (pointer.drag.active && e.button == mouseLeft) dragTo(e);
        return;
    case MouseAction::release:
        if (e.button == mouseLeft) pointer.drag.active = false;
        return;
    }
}
