/*
 * Carries out the cursor, editing and toggle commands on the current window and ties the handlers
 * to their command constants. Moves keep topLine, currentLine, cursorRow and lineNumber in step:
 * currentLine lies cursorRow - 1 lines below topLine, so a change to one usually needs a change to
 * another. Columns and text indexes count from 1. An edit inside one line is followed by
 * currentLineEdited; Enter, line break and a joining backspace call resyncAllWindows instead,
 * because the chain of lines has changed. takeSavedLine copies the current line together with its
 * block columns, and restoreLine writes that copy back.
 */
#include "editor/commands.h"

#include <cstring>

#include "editor/blocks.h"
#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "common/settings.h"

namespace {

EditWindow* win() { return editor.currentWindow; }

// The column just behind the last character: 13 for a line of 12. A full line has no such column,
// so the cursor then stands on its last one.
int endOfLineColumn(const TextLine* l) {
    int c = lineLength(l) + 1;
    return c > maxLineLength ? maxLineLength : c;
}

// Columns outside the stored text read as blanks, so the word scans may look one place past either
// end without a check of their own.
uint8_t charAt(const TextLine* l, int c) { return (c >= 1 && c <= l->capacity) ? l->text[c] : ' '; }

// Adds up the scroll steps still to be shown: +1 when the text moves down a line, -1 when it moves
// up, so opposite steps cancel out.
void addScroll(int d) { screen.pendingScroll += d; }

// Cursor left and right show the cursor and the status line at once.
void showCursorNow() {
    EditWindow* w = win();
    // With pushed keys still waiting, the drawing is skipped.
    if (!w || keys.pushedCount > 0) return;
    int16_t left = w->leftColumn;
    keepColumnVisible(w);
    placeCursor();
    // If keepColumnVisible shifted the window sideways, the text of the visible rows has moved
    // too, and refreshing the status line alone would not be enough.
    if (w->leftColumn == left) {
        updatePositionIfKnown(w);
        drawStatusLine(w);
    }
}

// ---------------------------------------------------------------- cursor

void cursorLeft() {
    EditWindow* w = win();
    if (!w) return;
    if (w->column > 1) --w->column;
    showCursorNow();
}

void cursorRight() {
    EditWindow* w = win();
    if (!w) return;
    if (w->column < maxLineLength) ++w->column;
    showCursorNow();
}

// Goes to the start of the word under the cursor, or to the word before it when already there. In
// "ab cd", column 5 gives 4 and column 4 gives 1. From column 1 it goes to the end of the line
// above.
void wordLeft() {
    EditWindow* w = win();
    if (!w) return;
    TextLine* l = w->currentLine;
    if (w->column <= 1) {
        if (!l->prev) return;
        cursorLineUp();
        w->column = int16_t(endOfLineColumn(w->currentLine));
        return;
    }
    // The cursor may stand beyond the stored text, so the scan begins at the last stored column,
    // or at 1 for a line with no capacity.
    int c = w->column > l->capacity ? l->capacity : w->column;
    if (c < 1) c = 1;
    if (isWordChar(charAt(l, c)) && c > 1 && isWordChar(charAt(l, c - 1))) {
        while (c > 1 && isWordChar(charAt(l, c - 1))) --c;
        w->column = int16_t(c);
        return;
    }
    // Two scans to the left: first over everything that is not a word, then to the first character
    // of the word found. With no word on the way, the cursor goes to column 1.
    int i = c - 1;
    while (i >= 1 && !isWordChar(charAt(l, i))) --i;
    if (i < 1) {
        w->column = 1;
        return;
    }
    while (i > 1 && isWordChar(charAt(l, i - 1))) --i;
    w->column = int16_t(i);
}

// From inside a word it goes to the next word of the same line, or behind the text if none
// follows. From a blank or a sign with no word after it, it goes on to column 1 of the next line.
void wordRight() {
    EditWindow* w = win();
    if (!w) return;
    TextLine* l = w->currentLine;
    int len = lineLength(l);
    if (!l->next && w->column >= len) return;
    int c = w->column > l->capacity ? l->capacity : w->column;
    if (c < 1) c = 1;
    if (isWordChar(charAt(l, c))) {
        while (c <= l->capacity && isWordChar(charAt(l, c))) ++c;
        while (c <= l->capacity && !isWordChar(charAt(l, c))) ++c;
        w->column = int16_t(c > l->capacity ? endOfLineColumn(l) : c);
        return;
    }
    while (c <= l->capacity && !isWordChar(charAt(l, c))) ++c;
    if (c > l->capacity) {
        if (!l->next) {
            w->column = int16_t(endOfLineColumn(l));
            return;
        }
        cursorLineDown();
        w->column = 1;
        return;
    }
    w->column = int16_t(c);
}

// Moves the text up under a cursor that keeps its line. Only a cursor on the top row has to take
// the next line, since its own has left the window.
void scrollWindowDown() {
    EditWindow* w = win();
    if (!w || !w->topLine->next) return;
    w->topLine = w->topLine->next;
    if (w->cursorRow <= 1) {
        if (w->currentLine->next) {
            w->currentLine = w->currentLine->next;
            ++w->lineNumber;
        }
        w->cursorRow = 1;
    } else {
        --w->cursorRow;
    }
    addScroll(-1);
}

// Moves rows - 1 lines, so a window of 20 rows goes on by 19 and one old line stays in view.
// Window top and cursor line advance together, which leaves the cursor row as it is.
void pageDown() {
    EditWindow* w = win();
    if (!w) return;
    int rows = windowTextRows(w);
    for (int i = 1; i < rows; ++i) {
        if (!w->topLine->next) break;
        w->topLine = w->topLine->next;
        if (w->currentLine->next) {
            w->currentLine = w->currentLine->next;
            ++w->lineNumber;
        } else if (w->cursorRow > 1) {
            // The cursor is already on the last line of the text, so its row shrinks while the top
            // goes on, and it keeps pointing at the same line.
            --w->cursorRow;
        }
    }
}

void pageUp() {
    EditWindow* w = win();
    if (!w) return;
    int rows = windowTextRows(w);
    for (int i = 1; i < rows; ++i) {
        if (w->topLine->prev && w->currentLine->prev) {
            w->topLine = w->topLine->prev;
            w->currentLine = w->currentLine->prev;
            --w->lineNumber;
        } else {
            // The window already shows the first line, so the remaining steps move the cursor up
            // inside it until it reaches that line.
            cursorLineUp();
        }
    }
}

void startOfLine() {
    if (EditWindow* w = win()) w->column = 1;
}

void endOfLine() {
    if (EditWindow* w = win()) w->column = int16_t(endOfLineColumn(w->currentLine));
}

void topOfWindow() {
    EditWindow* w = win();
    if (!w) return;
    w->lineNumber = uint16_t(w->lineNumber - (w->cursorRow - 1));
    w->currentLine = w->topLine;
    w->cursorRow = 1;
}

// Starts from the top row and walks down, so a text that ends early leaves the cursor on its last
// line and not on an empty row.
void bottomOfWindow() {
    EditWindow* w = win();
    if (!w) return;
    topOfWindow();
    int rows = windowTextRows(w);
    while (w->cursorRow < rows && w->currentLine->next) {
        w->currentLine = w->currentLine->next;
        ++w->cursorRow;
        ++w->lineNumber;
    }
}

void gotoLineCommand() {
    EditWindow* w = win();
    if (!w) return;
    // Comes before the prompt because lineNumber is handed to it.
    recountPosition(w);
    long n = promptNumber(msgGotoLine, w->lineNumber);
    if (n != 0) gotoLine(n);
}

void gotoColumnCommand() {
    EditWindow* w = win();
    if (!w) return;
    long n = promptNumber(msgGotoColumn, w->column);
    // A column out of range is ignored, not pulled to the nearest valid one.
    if (n >= 1 && n <= maxLineLength) w->column = int16_t(n);
}

void previousPositionCommand() { gotoPosition(editor.previousPosition); }

// ---------------------------------------------------------------- editing

void undoCommand() {
    undoDelete();
    screen.redrawInterruptible = false;
}

// With fixed tabs, blanks are inserted up to the next multiple of the tab size, whatever the
// insert mode. Otherwise the tab stops come from the fields of neighbouring lines: first the line
// directly above, then the next line below that is not empty.
void tabCommand() {
    EditWindow* w = win();
    if (!w) return;
    TextLine* l = w->currentLine;
    int column = w->column;
    if (w->fixedTabs) {
        int size = ideSettings.tabSize > 0 ? ideSettings.tabSize : 8;
        // Stops lie one column behind each multiple of the size. With size 8, column 10 gives (9 /
        // 8 + 1) * 8 + 1 = 17, and column 17 itself gives 25.
        int stop = ((column - 1) / size + 1) * size + 1;
        if (stop > maxLineLength) stop = maxLineLength;
        if (stop <= column) return;
        // When the blanks cannot be inserted, the cursor and the modified flag stay as they were.
        if (!insertBlanks(l, column, stop - column)) return;
        w->modified = true;
        w->column = int16_t(stop);
        currentLineEdited();
        return;
    }
    // The start of the next field of a line, counted from column `from`:
    // the rest of a word standing there, then the blanks. 1 when none follows.
    auto fieldAfter = [](const TextLine* t, int from) {
        int len = lineLength(t);
        if (from > len) return 1;
        int c = from;
        while (c <= len && t->text[c] != ' ') ++c;
        while (c <= len && t->text[c] == ' ') ++c;
        return c > len ? 1 : c;
    };
    auto moveTo = [&](int target) {
        if (target > maxLineLength) target = maxLineLength;
        // Only insert mode inside the text pushes characters to the right. In overwrite mode, or
        // behind the end of the line, the cursor just moves.
        if (w->insertMode && column <= lineLength(l)) {
            if (!insertBlanks(l, column, target - column)) return;
            w->modified = true;
            currentLineEdited();
        }
        w->column = int16_t(target);
    };
    int target = 0;
    // The target stays 0 when the line above is missing or empty. With "mov ax" above and the
    // cursor in column 1, it becomes 5.
    if (l->prev && lineLength(l->prev) > 0) target = fieldAfter(l->prev, column);
    if (target != 0) {
        if (target > column) {
            moveTo(target);
            return;
        }
        // The line above has no further field. Inside the text the tab then does nothing; behind
        // the end of the line, the line below may still give a stop.
        if (column <= lineLength(l)) return;
    }
    const TextLine* below = l->next;
    while (below && lineLength(below) == 0) below = below->next;
    if (!below) return;
    // Counted from column 1, not from the cursor: this finds the second field of the line below,
    // or its first word when that line is indented. It counts only if it lies to the right of the
    // cursor.
    target = fieldAfter(below, 1);
    if (target > column) moveTo(target);
}

void literalCommand() {
    if (!win()) return;
    if (keys.pushedCount == 0) showPromptMessage("^P");
    // Set only for the duration of this one wait; it must be cleared again before any return, or
    // it would stay on for later keys.
    keys.abortKeyOff = true;
    // Cleared first, so that the test after the wait speaks of this key and not of an earlier one.
    keys.lastKeyStarved = false;
    uint8_t k = waitKey();
    keys.abortKeyOff = false;
    clearPrompt();
    if (keys.abortRequested || keys.lastKeyStarved) return;
    typeCharacter(k);
}

void enterCommand() {
    EditWindow* w = win();
    if (!w) return;
    // In overwrite mode Enter only goes to the next line, but on the last line there is none, so
    // one is made by splitting.
    if (w->insertMode || !w->currentLine->next) {
        if (splitLine(w->column)) resyncAllWindows();
        screen.redrawInterruptible = false;
    } else {
        cursorLineDown();
        w->column = 1;
    }
    w->leftColumn = 1;
}

// Splits the line but leaves the cursor in front of the break. The position is saved before
// splitLine and put back before resyncAllWindows, so the other windows are brought in line with
// the final state.
void lineBreakCommand() {
    EditWindow* w = win();
    if (!w) return;
    TextLine* line = w->currentLine;
    TextLine* top = w->topLine;
    int16_t column = w->column, row = w->cursorRow;
    uint16_t number = w->lineNumber;
    if (!splitLine(column)) return;
    w->currentLine = line;
    w->topLine = top;
    w->column = column;
    w->cursorRow = row;
    w->lineNumber = number;
    resyncAllWindows();
    screen.redrawInterruptible = false;
}

void deleteCharCommand() {
    EditWindow* w = win();
    if (!w) return;
    deleteChar(w->column);
    currentLineEdited();
}

void backspaceCommand() {
    EditWindow* w = win();
    if (!w) return;
    if (w->column > 1) {
        --w->column;
        deleteChar(w->column);
        currentLineEdited();
        return;
    }
    if (!w->currentLine->prev) return;
    w->modified = true;
    cursorLineUp();
    // Joined behind the last character; a line already 200 long takes nothing more.
    int at = lineLength(w->currentLine) + 1;
    // A full line gives a join column one past the limit. The cursor is held at the limit, while
    // joinLines below still gets the true value.
    w->column = int16_t(at > maxLineLength ? maxLineLength : at);
    joinLines(w->currentLine, at);
    resyncAllWindows();
    forgetPositions();
    screen.redrawInterruptible = false;
}

// Sorts characters into blanks, word characters and other signs, so that deleteWordCommand can
// remove a run of one kind.
int charClass(uint8_t ch) { return ch == ' ' ? 1 : isWordChar(ch) ? 2 : 3; }

void deleteWordCommand() {
    EditWindow* w = win();
    if (!w) return;
    TextLine* l = w->currentLine;
    int c = w->column;
    screen.redrawInterruptible = false;
    // Behind the last character there is no word to delete, so the next line is joined on at the
    // cursor.
    if (c > lineLength(l)) {
        joinLines(l, c);
        w->modified = true;
        // The joined line becomes the new restore state. With the older copy, restoreLine would
        // write the text from before the join over it and lose what came up from the next line.
        takeSavedLine();
        forgetPositions();
        return;
    }
    uint8_t ch = charAt(l, c);
    // Removes the run under the cursor and then the blanks behind it: "mov  ax" from column 1
    // leaves "ax". The column stays fixed because each deletion pulls the rest to the left. The
    // blank loop also checks the line length, as a blank tail would otherwise never run out.
    if (ch != ' ') {
        int k = charClass(ch);
        while (c <= l->capacity && charAt(l, c) != ' ' && charClass(charAt(l, c)) == k) deleteChar(c);
    }
    while (charAt(l, c) == ' ' && c < lineLength(l)) deleteChar(c);
    currentLineEdited();
}

void deleteToEndCommand() {
    EditWindow* w = win();
    if (!w) return;
    TextLine* l = w->currentLine;
    int c = w->column;
    if (c > l->capacity) return;
    for (int i = c; i <= l->capacity; ++i) l->text[i] = ' ';
    w->modified = true;
    if (editor.blockBegin.line == l && editor.blockBegin.column > c) {
        // The block began in the part that was cut, so this line no longer belongs to it. The
        // block goes on from column 1 of the next line, or is cleared if it also ended here or no
        // line follows.
        l->flags &= uint16_t(~lineInBlock);
        if (editor.blockEnd.line == l || !l->next) {
            clearBlock();
        } else {
            editor.blockBegin = TextPos{l->next, 1};
        }
    }
    // Block ends and markers behind the cut are pulled back to it: a marker in column 30 moves to
    // 12 when the line is cut at 12.
    if (editor.blockEnd.line == l && editor.blockEnd.column > c) editor.blockEnd.column = int16_t(c);
    if (l->flags & lineHasMarker) {
        for (TextPos& m : editor.markers)
            if (m.line == l && m.column > c) m.column = int16_t(c);
    }
    currentLineEdited();
}

void deleteLineCommand() {
    deleteLine();
    screen.redrawInterruptible = false;
}

// ---------------------------------------------------------------- toggles and information

void toggleInsert() {
    EditWindow* w = win();
    if (!w) return;
    w->insertMode = !w->insertMode;
    placeCursor();
}

void toggleIndent() {
    if (EditWindow* w = win()) w->autoIndent = !w->autoIndent;
}

void toggleTabs() {
    if (EditWindow* w = win()) w->fixedTabs = !w->fixedTabs;
}

void undoLimitCommand() {
    int value = editor.undoLimit;
    // The prompt works on a local copy, so an answer that is not stored leaves both the running
    // limit and the setting unchanged.
    if (promptRange(msgUndoLimit, value, 0, 32767) == RangeResult::stored) {
        editor.undoLimit = value;
        ideSettings.undoLimit = uint16_t(value);
    }
}

}  // namespace

void cursorLineUp() {
    EditWindow* w = win();
    if (!w || !w->currentLine->prev) return;
    --w->lineNumber;
    w->currentLine = w->currentLine->prev;
    // On the top row the window has to follow, and the new line becomes its top. On a lower row
    // only the cursor row changes.
    if (w->cursorRow <= 1) {
        w->topLine = w->currentLine;
        w->cursorRow = 1;
        addScroll(+1);
    } else {
        --w->cursorRow;
    }
}

void cursorLineDown() {
    EditWindow* w = win();
    if (!w || !w->currentLine->next) return;
    ++w->lineNumber;
    w->currentLine = w->currentLine->next;
    if (w->cursorRow >= windowTextRows(w)) {
        if (w->topLine->next) w->topLine = w->topLine->next;
        addScroll(-1);
    } else {
        ++w->cursorRow;
    }
}

// Moves the text down under the cursor. On the bottom row the cursor's line would leave the
// window, so the line above is taken and the row stays.
void scrollWindowUp() {
    EditWindow* w = win();
    if (!w || !w->topLine->prev) return;
    w->topLine = w->topLine->prev;
    if (w->cursorRow >= windowTextRows(w)) {
        if (w->currentLine->prev) {
            w->currentLine = w->currentLine->prev;
            --w->lineNumber;
        }
    } else {
        ++w->cursorRow;
    }
    addScroll(+1);
}

void startOfText() {
    EditWindow* w = win();
    if (!w) return;
    TextLine* first = firstLine(w);
    w->topLine = w->currentLine = first;
    w->lineNumber = 1;
    w->cursorRow = 1;
    w->column = 1;
    w->leftColumn = 1;
}

void endOfText() {
    EditWindow* w = win();
    if (!w) return;
    while (w->currentLine->next) cursorLineDown();
    endOfLine();
}

void gotoLine(long n) {
    EditWindow* w = win();
    if (!w) return;
    TextLine* l = firstLine(w);
    long number = 1;
    while (number < n && l->next) {
        l = l->next;
        ++number;
    }
    w->topLine = w->currentLine = l;
    w->cursorRow = 1;
    w->lineNumber = uint16_t(number);
}

void takeSavedLine() {
    EditWindow* w = win();
    SavedLine& s = editor.savedLine;
    if (!w || !w->currentLine || !s.line.text) return;
    TextLine* l = w->currentLine;
    // Text starts at index 1, so the buffer holds one character less than its size in bytes.
    int capacity = l->capacity < savedLineBytes - 1 ? l->capacity : savedLineBytes - 1;
    std::memset(s.line.text, ' ', savedLineBytes);
    if (capacity > 0) std::memcpy(s.line.text + 1, l->text + 1, size_t(capacity));
    s.line.capacity = int16_t(capacity);
    s.line.flags = l->flags;
    s.column = w->column;
    s.beginLine = editor.blockBegin.line;
    // A column is kept only if the block end lies on this line; 0 marks one that lies elsewhere.
    // The line pointer is stored in either case, so that restoreLine can tell the two apart.
    s.beginColumn = editor.blockBegin.line == l ? editor.blockBegin.column : 0;
    s.endLine = editor.blockEnd.line;
    s.endColumn = editor.blockEnd.line == l ? editor.blockEnd.column : 0;
    s.taken = true;
}

// The copy holds no pointer to its own line and is written into whichever line is current, so
// takeSavedLine must have run for that line beforehand.
void restoreLine() {
    EditWindow* w = win();
    SavedLine& s = editor.savedLine;
    if (!w || !s.taken || !s.line.text) return;
    TextLine* l = w->currentLine;
    // Block ends. Only a begin or end that was on this line (or unset) is set
    // back: any other line it pointed to may be gone since.
    if (editor.blockBegin.line == l && s.beginLine == l) editor.blockBegin.column = s.beginColumn;
    if (editor.blockBegin.line != s.beginLine && (s.beginLine == l || !s.beginLine)) {
        editor.blockBegin = TextPos{s.beginLine, s.beginColumn};
        clearBlockFlags();
    }
    if (editor.blockEnd.line == l && s.endLine == l) editor.blockEnd.column = s.endColumn;
    if (editor.blockEnd.line != s.endLine && (s.endLine == l || !s.endLine)) {
        editor.blockEnd = TextPos{s.endLine, s.endColumn};
        clearBlockFlags();
    }
    // The flags are overwritten below. Markers set since the copy must go first, or they would
    // point at a line without its marker flag, and code that tests the flag, like
    // deleteToEndCommand, would pass them by.
    if ((l->flags & lineHasMarker) && !(s.line.flags & lineHasMarker)) clearMarkersOnLine(l);
    if (l->capacity < s.line.capacity && !growLine(l, s.line.capacity, false)) return;
    l->flags = s.line.flags;
    // The line may have grown since the copy was taken: with 20 columns saved and 30 now, columns
    // 21 to 30 become blanks.
    for (int i = 1; i <= l->capacity; ++i) l->text[i] = i <= s.line.capacity ? s.line.text[i] : ' ';
    w->column = s.column;
    w->leftColumn = 1;
    w->modified = true;
    currentLineEdited();
}

void typeCharacter(uint8_t ch) {
    EditWindow* w = win();
    if (!w) return;
    editor.previousPosition = TextPos{w->currentLine, w->column};
    TextLine* before = w->currentLine;
    insertChar(ch);
    currentLineEdited();
    if (keys.pushedCount == 0) {
        // insertChar may have moved the cursor to another line, and the saved copy would then
        // belong to the old one.
        if (w->currentLine != before) takeSavedLine();
        int16_t left = w->leftColumn;
        keepColumnVisible(w);
        placeCursor();
        if (w->leftColumn == left) {
            drawCurrentLine();
            updatePositionIfKnown(w);
            drawStatusLine(w);
        }
    }
    screen.screenDirty = true;
}

// The handlers in the unnamed namespace can be reached from outside only through this table, so a
// new one has no effect until it is registered here.
void initCommands() {
    registerEditorCommand(commandCursorLeft, cursorLeft);
    registerEditorCommand(commandCursorRight, cursorRight);
    registerEditorCommand(commandWordLeft, wordLeft);
    registerEditorCommand(commandWordRight, wordRight);
    registerEditorCommand(commandLineUp, cursorLineUp);
    registerEditorCommand(commandLineDown, cursorLineDown);
    registerEditorCommand(commandScrollUp, scrollWindowUp);
    registerEditorCommand(commandScrollDown, scrollWindowDown);
    registerEditorCommand(commandPageDown, pageDown);
    registerEditorCommand(commandPageUp, pageUp);
    registerEditorCommand(commandStartOfText, startOfText);
    registerEditorCommand(commandEndOfText, endOfText);
    registerEditorCommand(commandStartOfLine, startOfLine);
    registerEditorCommand(commandEndOfLine, endOfLine);
    registerEditorCommand(commandTopOfWindow, topOfWindow);
    registerEditorCommand(commandBottomOfWindow, bottomOfWindow);
    registerEditorCommand(commandGotoLine, gotoLineCommand);
    registerEditorCommand(commandGotoColumn, gotoColumnCommand);
    registerEditorCommand(commandPreviousPosition, previousPositionCommand);
    registerEditorCommand(commandUndoDelete, undoCommand);
    registerEditorCommand(commandRestoreLine, restoreLine);
    registerEditorCommand(commandTab, tabCommand);
    registerEditorCommand(commandLiteral, literalCommand);
    registerEditorCommand(commandEnter, enterCommand);
    registerEditorCommand(commandLineBreak, lineBreakCommand);
    registerEditorCommand(commandDeleteChar, deleteCharCommand);
    registerEditorCommand(commandBackspace, backspaceCommand);
    registerEditorCommand(commandDeleteWord, deleteWordCommand);
    registerEditorCommand(commandDeleteToEnd, deleteToEndCommand);
    registerEditorCommand(commandDeleteLine, deleteLineCommand);
    registerEditorCommand(commandResizeWindow, resizeWindow);
    registerEditorCommand(commandNextWindow, nextWindow);
    registerEditorCommand(commandShowVersion, showVersion);
    registerEditorCommand(commandShowFreeMemory, showFreeMemory);
    registerEditorCommand(commandToggleInsert, toggleInsert);
    registerEditorCommand(commandToggleIndent, toggleIndent);
    registerEditorCommand(commandToggleTabs, toggleTabs);
    registerEditorCommand(commandUndoLimit, undoLimitCommand);
    registerEditorCommand(commandPreviousWindow, previousWindow);
    registerEditorCommand(commandSourceColours, toggleSourceColours);
}
