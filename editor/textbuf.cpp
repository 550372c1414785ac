/*
 * Keeps texts as doubly linked lists of lines and does the edits on them: growing, splitting,
 * joining, deleting and restoring lines. Windows, block ends, markers, the previous position and
 * the saved line point straight at line records, so an edit that moves text or removes a line must
 * also correct those pointers and columns. Several windows can share one text, known by an equal
 * text id, and the fix-ups therefore go round the ring of windows. Characters are counted from 1:
 * text[1] to text[capacity] hold the line, padded with blanks, and text[0] is not part of it.
 * Edits that need memory ask for it before they change the line list, and refusals are reported
 * through reportEditorError.
 */
#include "editor/textbuf.h"

#include <cstring>

#include "editor/blocks.h"
#include "editor/commands.h"
#include "editor/files.h"
#include "editor/find.h"
#include "editor/history.h"
#include "editor/keys.h"
#include "editor/screen.h"
#include "common/settings.h"
#include "platform/pc/heap.h"

EditorState editor;
void (*editorErrorHook)(int messageNumber) = nullptr;

namespace {

constexpr int msgLineTooLong = 41;
constexpr int msgNoMemory = 35;
constexpr int msgMarkerNotSet = 29;
constexpr int msgMarkerNotFound = 30;
constexpr long lineRecordBytes = 16;   // what the budget counts for a line record

// Both ends are included, and nothing is written when to is below from.
void blankFill(uint8_t* text, int from, int to) {
    for (int i = from; i <= to; ++i) text[i] = ' ';
}

// Falls back to the current window while no first window is set, so that a walk round the ring
// still has somewhere to begin.
EditWindow* ringStart() { return editor.firstWindow ? editor.firstWindow : editor.currentWindow; }

// Walks out from a line both ways at once, so that a line near it is found
// after a few steps whatever the size of the text. -1: above, +1: below, 0: not
// in this text (or the line itself, see from == target).
int directionInText(const TextLine* from, const TextLine* target) {
    // The upward pointer is tested first, so equal pointers would come out as -1. Both callers
    // rule out equality beforehand. Once one end of the list is reached, the other direction goes
    // on alone.
    const TextLine* up = from;
    const TextLine* down = from;
    while (up || down) {
        if (up) {
            if (up == target) return -1;
            up = up->prev;
        }
        if (down) {
            if (down == target) return 1;
            down = down->next;
        }
    }
    return 0;
}

bool lineInText(const TextLine* from, const TextLine* target) {
    return from && (from == target || directionInText(from, target) != 0);
}

}  // namespace

// The number and the count are recorded even when no hook is set, so a caller can notice a failure
// by comparing the count before and after.
void reportEditorError(int messageNumber) {
    editor.lastErrorNumber = messageNumber;
    ++editor.errorCount;
    if (editorErrorHook) editorErrorHook(messageNumber);
}

// ---------------------------------------------------------------- storage

int roundedBufferSize(int n) {
    // Both forms leave room for the unused byte 0. Exact sizing gives capacity n; otherwise the
    // buffer is a multiple of 8 above n, so n = 10 gives 16 bytes and capacity 15, and n = 7 gives
    // 8 bytes and capacity 7.
    if (editor.exactSizing) return n + 1;
    return (n & ~7) + 8;
}

// The reserve is rounded down to a multiple of 16 and 16 is added: a reserve of 100 keeps 112
// bytes. The request must be strictly smaller than what is left above that. The loop ends with
// false when the history has nothing more to give.
bool spaceFor(long n, int reserve) {
    long keep = long(reserve & ~15) + 16;
    // The undo history gives way to the text: its oldest steps go first.
    while (!(n < long(heapTopFree()) - keep))
        if (!historyGiveWay()) return false;
    return true;
}

// Returns an unlinked blank line that can hold at least n characters, or null after reporting the
// error. The caller owns it until it is linked in or passed to freeLine. A negative n counts as 0.
TextLine* allocLine(int n) {
    if (n > maxLineLength) {
        reportEditorError(msgLineTooLong);
        return nullptr;
    }
    if (n < 0) n = 0;
    int size = roundedBufferSize(n);
    // While a file is read its own test of the largest free block decides.
    if (!editor.exactSizing && !spaceFor(size + lineRecordBytes, editor.memoryReserve)) {
        reportEditorError(msgNoMemory);
        return nullptr;
    }
    auto* line = static_cast<TextLine*>(heapAlloc(sizeof(TextLine)));
    auto* text = line ? static_cast<uint8_t*>(heapAlloc(size_t(size))) : nullptr;
    if (!line || !text) {
        heapFree(line);
        reportEditorError(msgNoMemory);
        return nullptr;
    }
    // Blanks throughout, byte 0 included: the edits rely on unused places holding blanks, not
    // leftovers of the heap.
    std::memset(text, ' ', size_t(size));
    line->next = line->prev = nullptr;
    line->text = text;
    line->flags = 0;
    line->capacity = int16_t(size - 1);
    return line;
}

// Makes text[n] a valid place. The record stays where it is and only its buffer is exchanged, so
// windows, markers and block ends that point at the line remain good, but a pointer into
// line->text does not. On failure the old buffer is untouched.
bool growLine(TextLine* line, int n, bool keep) {
    // A capacity of exactly n is not enough for this shortcut, so such a line gets a new buffer. A
    // caller that needs no more than n places has to compare for itself, as joinLines does.
    if (line->capacity > n) return true;
    if (n > maxLineLength) {
        reportEditorError(msgLineTooLong);
        return false;
    }
    int size = roundedBufferSize(n);
    if (!editor.exactSizing && !spaceFor(size, editor.memoryReserve)) {
        reportEditorError(msgNoMemory);
        return false;
    }
    auto* text = static_cast<uint8_t*>(heapAlloc(size_t(size)));
    if (!text) {
        reportEditorError(msgNoMemory);
        return false;
    }
    std::memset(text, ' ', size_t(size));
    // Copies byte 0 too. The new buffer is at least as long, since this point is reached only when
    // n is not below the old capacity.
    if (keep) std::memcpy(text, line->text, size_t(line->capacity) + 1);
    heapFree(line->text);
    line->text = text;
    line->capacity = int16_t(size - 1);
    return true;
}

// Frees the memory only. Links, windows, markers and block ends that name the line must have been
// moved away before.
void freeLine(TextLine* line) {
    if (!line) return;
    heapFree(line->text);
    heapFree(line);
}

// ---------------------------------------------------------------- fix-ups

void clearBlockFlags() {
    // Each text once: windows that share a text share its lines.
    uint16_t done[windowPoolSize];
    int doneCount = 0;
    forEachWindow(ringStart(), [&](EditWindow* w) {
        for (int i = 0; i < doneCount; ++i)
            if (done[i] == w->textId) return;
        if (doneCount < windowPoolSize) done[doneCount++] = w->textId;
        for (TextLine* l = firstLine(w); l; l = l->next) l->flags &= uint16_t(~lineInBlock);
    });
}

// Forgets the ends and takes the block flag from the lines of all texts in the ring, so no line
// goes on being drawn as part of the block.
void clearBlock() {
    editor.blockBegin = TextPos{};
    editor.blockEnd = TextPos{};
    clearBlockFlags();
}

void clearMarkersOnLine(TextLine* line) {
    for (TextPos& m : editor.markers)
        if (m.line == line) m = TextPos{};
    line->flags &= uint16_t(~lineHasMarker);
}

// Corrects columns after text was inserted (shift above 0) or removed (below 0) at a column. With
// 3 characters removed at column 5, a block end at 10 goes to 7, while one at 6 would land on 3
// and is held at 5.
void fixColumns(TextLine* line, int column, int shift) {
    auto move = [&](int16_t& col, int lowest) {
        int v = col + shift;
        if (shift < 0 && v < lowest) v = lowest;
        if (v < 1) v = 1;
        col = int16_t(v);
    };
    // Block ends move only when strictly right of the column, unlike markers: 2 blanks inserted at
    // column 5 leave a block end at 5 in place but push a marker at 5 to 7.
    if (editor.blockBegin.line == line && editor.blockBegin.column > column)
        move(editor.blockBegin.column, column);
    if (editor.blockEnd.line == line && editor.blockEnd.column > column)
        move(editor.blockEnd.column, column);
    if (!(line->flags & lineHasMarker)) return;
    for (TextPos& m : editor.markers) {
        if (m.line != line) continue;
        // Inserted text pushes a marker standing at the column; a removal moves
        // only the markers right of it, never into the removed text's left side.
        if (shift > 0 ? m.column >= column : m.column > column) move(m.column, column);
    }
}

// The end column is the first one outside the block, so equal columns on one line enclose nothing.
// Ends on different lines are not examined.
void fixEmptyBlock() {
    const TextPos& b = editor.blockBegin;
    const TextPos& e = editor.blockEnd;
    if (b.line && b.line == e.line && b.column >= e.column) clearBlock();
}

// Call this while the line is still linked, because the replacements are taken from its
// neighbours. It does not unlink or free the line, and block ends and markers are left to the
// caller.
void fixLineLeaving(TextLine* line) {
    EditWindow* cur = editor.currentWindow;
    forEachWindow(ringStart(), [&](EditWindow* w) {
        if (w->topLine == line) {
            if (line->prev) {
                bool wasCurrent = w->currentLine == line;
                w->topLine = line->prev;
                if (wasCurrent) {
                    w->currentLine = line->prev;
                    w->cursorRow = 1;
                }
            } else if (line->next) {
                w->topLine = w->currentLine = line->next;
                w->cursorRow = 1;
            } else if (cur && cur != w) {
                w->topLine = w->currentLine = cur->currentLine;
                w->cursorRow = 1;
            }
        } else if (w->currentLine == line) {
            if (line->next) {
                // The next line moves up into the same screen row, so the row stays. Only when the
                // last line goes does the cursor step up a row.
                w->currentLine = line->next;
            } else if (line->prev) {
                w->currentLine = line->prev;
                if (w->cursorRow > 1) --w->cursorRow;
            }
        } else {
            // The line may lie between the top line and the cursor, and then the cursor's line
            // moves up by one. Lines outside that stretch do not affect the row.
            for (TextLine* l = w->topLine; l && l != w->currentLine; l = l->next) {
                if (l == line) {
                    if (w->cursorRow > 1) --w->cursorRow;
                    break;
                }
            }
        }
    });
    // Nothing may keep pointing at a line that is gone.
    if (editor.previousPosition.line == line) editor.previousPosition = TextPos{};
    SavedLine& s = editor.savedLine;
    if (s.beginLine == line) s.beginLine = nullptr;
    if (s.endLine == line) s.endLine = nullptr;
}

// ---------------------------------------------------------------- line edits

bool insertBlanks(TextLine* line, int column, int count) {
    if (count <= 0) return true;
    int len = lineLength(line);
    if (column <= len && len + count > maxLineLength) {
        reportEditorError(msgLineTooLong);
        return false;
    }
    // Room is needed for the longer of the text and the column. With length 5, column 3 and count
    // 2 this asks for 8, and characters 3 to 5 go to 5 to 7.
    int hold = count + (len > column ? len : column) + 1;
    if (!growLine(line, hold, true)) return false;
    // Right of the text there are only blanks, so nothing has to be shifted there; the columns are
    // still corrected below.
    if (column <= len) {
        std::memmove(line->text + column + count, line->text + column, size_t(len - column + 1));
        blankFill(line->text, column, column + count - 1);
    }
    fixColumns(line, column, count);
    return true;
}

// Puts a character at the current window's cursor and steps the cursor right. When the line cannot
// grow, the text, the cursor and the modified flag stay as they were.
void insertChar(uint8_t ch) {
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    TextLine* l = w->currentLine;
    int c = w->column;
    if (c >= maxLineLength) return;
    if (c < 1) c = 1;
    if (w->insertMode) {
        int len = lineLength(l);
        // A full 200-character line takes nothing more.
        if (c <= len && len >= maxLineLength) {
            reportEditorError(msgLineTooLong);
            return;
        }
        // b is the last place in use after the insertion, and it must stay below the capacity
        // because the move drops text[capacity]. With capacity 7, length 6 and column 3, b is 7,
        // so the line grows first and no character is lost.
        int b = c < l->capacity ? len + 1 : c;
        if (b >= l->capacity && !growLine(l, b + 1, true)) return;
        std::memmove(l->text + c + 1, l->text + c, size_t(l->capacity - c));
        fixColumns(l, c, 1);
    } else {
        // Overwriting moves no text, so markers and block ends keep their columns. One place
        // beyond the character is still asked for.
        if (c + 1 >= l->capacity && !growLine(l, c + 1, true)) return;
    }
    l->text[c] = ch;
    w->column = int16_t(c + 1);
    w->modified = true;
}

// Removes the character at column c of the current line and closes the gap; the cursor column is
// left to the caller.
void deleteChar(int c) {
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    TextLine* l = w->currentLine;
    if (c > l->capacity || c < 1) return;
    w->modified = true;
    std::memmove(l->text + c, l->text + c + 1, size_t(l->capacity - c));
    // The move leaves the last place holding its old character, which would otherwise appear
    // twice.
    l->text[l->capacity] = ' ';
    fixColumns(l, c, -1);
    // Removing the only character between two block ends makes them meet, and the block is then
    // dropped.
    fixEmptyBlock();
}

// Splits a line at column c without moving the cursor and without indenting:
// the characters from c on go to a new line linked in after it, and so do the
// markers standing there. Block ends are left to the caller.
TextLine* splitLineAt(TextLine* l, int c) {
    if (c < 1) c = 1;
    int len = lineLength(l);
    // With length 10 and c = 4, n is 7: characters 4 to 10 become 1 to 7 of the new line. A split
    // beyond the text gives 0 and an empty new line.
    int n = len - c + 1;
    if (n < 0) n = 0;
    // Allocated before any link is changed, so a failure leaves the text whole.
    TextLine* nl = allocLine(n);
    if (!nl) return nullptr;
    nl->next = l->next;
    nl->prev = l;
    if (l->next) l->next->prev = nl;
    l->next = nl;
    if (n > 0) {
        std::memcpy(nl->text + 1, l->text + c, size_t(n));
        blankFill(l->text, c, c + n - 1);
    }
    bool stayed = false, moved = false;
    for (TextPos& m : editor.markers) {
        if (m.line != l) continue;
        if (m.column >= c) {
            m.line = nl;
            // Counts from the start of the new line: split at 4, a marker at column 6 comes to
            // column 3.
            m.column = int16_t(m.column - c + 1);
            moved = true;
        } else {
            stayed = true;
        }
    }
    // Hidden markers still change line and column above; only the flags wait until markers are
    // shown.
    if (!editor.markersHidden) {
        if (moved) nl->flags |= lineHasMarker;
        if (!stayed) l->flags &= uint16_t(~lineHasMarker);
    }
    return nl;
}

// Splits the current window's line at c and moves the cursor to the new line, under the first
// character of the left part when auto-indent is on. Returns false, with nothing changed, when
// there is no window or no memory.
bool splitLine(int c) {
    EditWindow* w = editor.currentWindow;
    if (!w) return false;
    if (c < 1) c = 1;
    TextLine* l = w->currentLine;
    TextLine* nl = splitLineAt(l, c);
    if (!nl) return false;
    w->currentLine = nl;
    ++w->cursorRow;
    ++w->lineNumber;
    w->column = 1;
    int indent = 0;
    if (w->autoIndent) {
        int i = 0;
        // The left part is searched after the split, so if only blanks remain in it, i stays 0 and
        // nothing is indented.
        for (int k = 1; k <= l->capacity; ++k)
            if (l->text[k] != ' ') {
                i = k;
                break;
            }
        // If the blanks do not fit, the split stands without indentation. Markers already on the
        // new line are shifted by insertBlanks.
        if (i > 1 && insertBlanks(nl, 1, i - 1)) {
            indent = i - 1;
            w->column = int16_t(i);
        }
    }
    // The new line first takes over the block flag; the two cases below remove it from whichever
    // half turns out to lie outside.
    if ((l->flags & lineInBlock) && !editor.blockHidden) nl->flags |= lineInBlock;
    TextPos& b = editor.blockBegin;
    TextPos& e = editor.blockEnd;
    if (b.line == l && b.column >= c) {
        b.line = nl;
        // The indent is added by hand because the block ends were not yet on the new line when
        // insertBlanks corrected its columns. Split at 12 with 4 blanks of indent, column 15
        // becomes 15 - 12 + 1 + 4 = 8.
        b.column = int16_t(b.column - c + 1 + indent);
        l->flags &= uint16_t(~lineInBlock);
    }
    if (e.line == l) {
        if (e.column > c) {
            e.line = nl;
            e.column = int16_t(e.column - c + 1 + indent);
        } else {
            // A block end at or before c stays on the left line, so no part of the new line
            // belongs to the block.
            nl->flags &= uint16_t(~lineInBlock);
        }
    }
    w->modified = true;
    screen.redrawInterruptible = false;
    return true;
}

// Copies the following line into l from column c on and frees it. Characters of l in that range
// are overwritten, not pushed right, so c normally lies just after its text. The modified flag is
// not set here.
bool joinLines(TextLine* l, int c) {
    TextLine* n = l ? l->next : nullptr;
    if (!n) return false;
    if (c < 1) c = 1;
    int nlen = lineLength(n);
    // Grow first: a refused join leaves everything as it was. A line that
    // already has room is not grown again.
    int need = c - 1 + nlen;
    if (need > maxLineLength) {
        reportEditorError(msgLineTooLong);
        return false;
    }
    if (need > l->capacity && !growLine(l, need, true)) return false;
    TextPos& b = editor.blockBegin;
    TextPos& e = editor.blockEnd;
    bool shown = !editor.blockHidden;
    if (b.line == n) {
        b.line = l;
        // With c = 11, column 3 of the following line becomes column 13.
        b.column = int16_t(b.column + c - 1);
        if (shown) l->flags |= lineInBlock;
    }
    if (e.line == n) {
        e.line = l;
        e.column = int16_t(e.column + c - 1);
        if (shown) l->flags |= lineInBlock;
    }
    // Must come before the unlinking below, since it finds the replacement lines through n's
    // links.
    fixLineLeaving(n);
    // Markers go with their line even while hidden, so none is left on a freed line.
    for (TextPos& m : editor.markers) {
        if (m.line != n) continue;
        m.line = l;
        m.column = int16_t(m.column + c - 1);
        if (!editor.markersHidden) l->flags |= lineHasMarker;
    }
    if (nlen > 0) std::memcpy(l->text + c, n->text + 1, size_t(nlen));
    l->next = n->next;
    if (n->next) n->next->prev = l;
    freeLine(n);
    return true;
}

// ---------------------------------------------------------------- undo stack

void clearUndo() {
    // In this stack next leads to the older line and prev to the newer one.
    TextLine* l = editor.undoTop;
    while (l) {
        TextLine* older = l->next;
        freeLine(l);
        l = older;
    }
    editor.undoTop = editor.undoOldest = nullptr;
    editor.undoCount = 0;
}

// Takes ownership of a line already unlinked from its text, as its links are reused for the stack.
// With no undo allowed the line is freed at once, so the caller must not use it afterwards.
void pushUndo(TextLine* line) {
    for (TextPos& m : editor.markers)
        if (m.line == line) m = TextPos{};
    if (editor.undoLimit <= 0) {
        freeLine(line);
        return;
    }
    // The oldest lines are dropped before the new one goes on, so the count does not exceed the
    // limit.
    while (editor.undoCount >= editor.undoLimit && editor.undoOldest) {
        TextLine* old = editor.undoOldest;
        editor.undoOldest = old->prev;
        if (editor.undoOldest) editor.undoOldest->next = nullptr;
        else editor.undoTop = nullptr;
        freeLine(old);
        --editor.undoCount;
    }
    line->flags &= uint16_t(~lineHasMarker);
    line->prev = nullptr;
    line->next = editor.undoTop;
    if (editor.undoTop) editor.undoTop->prev = line;
    editor.undoTop = line;
    if (!editor.undoOldest) editor.undoOldest = line;
    ++editor.undoCount;
}

// Deletes the current line and keeps it for undoDelete. All windows that show the text are
// corrected before the line is unlinked.
bool deleteLine() {
    EditWindow* w = editor.currentWindow;
    if (!w) return false;
    TextLine* l = w->currentLine;
    bool hadNext = l->next != nullptr;
    if (!hadNext) {
        // A text keeps at least one line, so the last line is replaced by a new blank one. It is
        // allocated first, and without memory nothing is deleted.
        TextLine* fresh = allocLine(1);
        if (!fresh) return false;
        fresh->prev = l;
        l->next = fresh;
        w->currentLine = fresh;
        if (w->topLine == l) w->topLine = fresh;
    } else if (!l->prev) {
        w->topLine = w->currentLine = l->next;
    } else {
        w->currentLine = l->next;
        if (w->topLine == l) w->topLine = l->next;
    }
    TextPos& b = editor.blockBegin;
    TextPos& e = editor.blockEnd;
    // A block wholly on this line disappears. One that begins here now begins at the start of the
    // next line.
    if (b.line == l) {
        if (e.line == l) clearBlock();
        else b = TextPos{l->next, 1};
    }
    if (e.line == l) {
        // When the last line goes, the end moves just behind the text of the line before, so the
        // new blank line is not drawn into the block.
        if (!hadNext && l->prev) e = TextPos{l->prev, int16_t(lineLength(l->prev) + 1)};
        else e = TextPos{l->next, 1};
    }
    fixLineLeaving(l);
    bool blank = lineLength(l) == 0;
    if (l->prev) l->prev->next = l->next;
    if (l->next) l->next->prev = l->prev;
    for (TextPos& m : editor.markers)
        if (m.line == l) m = TextPos{};
    l->flags = 0;
    // A blank last line is not kept, so repeated deleting at the end of the text does not push
    // useful lines off the stack.
    if (hadNext || !blank) pushUndo(l);
    else freeLine(l);
    w->column = 1;
    w->modified = true;
    screen.redrawInterruptible = false;
    // Counts the cursor rows anew from the lists. This also corrects the current window, whose row
    // fixLineLeaving may have lowered although the next line moved up into it.
    resyncAllWindows();
    return true;
}

bool undoDelete() {
    EditWindow* w = editor.currentWindow;
    if (!w || editor.undoLimit <= 0 || editor.undoCount <= 0 || !editor.undoTop) return false;
    TextLine* e = editor.undoTop;
    TextLine* cur = w->currentLine;
    // True when the text consists of one empty line, as after everything was deleted. The restored
    // text then fills that line instead of leaving a blank one below it.
    bool single = !w->topLine->prev && !w->topLine->next && lineLength(cur) == 0;
    if (single) {
        // Put the text into the one empty line, which stays in place for every
        // window that shows it. A line that cannot take it stays on the stack.
        int len = lineLength(e);
        int want = e->capacity + 1;
        if (want > maxLineLength) want = len > 0 ? len : 1;
        if (!growLine(cur, want, false)) return false;
        // Needed when growLine found enough room and kept the old buffer, which it does not clear.
        std::memset(cur->text, ' ', size_t(cur->capacity) + 1);
        std::memcpy(cur->text + 1, e->text + 1, size_t(len));
    }
    editor.undoTop = e->next;
    if (editor.undoTop) editor.undoTop->prev = nullptr;
    else editor.undoOldest = nullptr;
    --editor.undoCount;
    e->flags = 0;
    w->modified = true;
    // The text was copied in the single case, so the record is freed; otherwise the record itself
    // goes back in above the current line and becomes current.
    if (single) {
        freeLine(e);
    } else {
        e->prev = cur->prev;
        e->next = cur;
        if (cur->prev) cur->prev->next = e;
        cur->prev = e;
        if (w->topLine == cur) w->topLine = e;
        w->currentLine = e;
    }
    resyncAllWindows();
    return true;
}

// ---------------------------------------------------------------- texts and windows

TextLine* firstLine(const EditWindow* window) {
    TextLine* l = window->topLine;
    if (!l) return nullptr;
    while (l->prev) l = l->prev;
    return l;
}

TextLine* lastLine(const EditWindow* window) {
    TextLine* l = window->topLine;
    if (!l) return nullptr;
    while (l->next) l = l->next;
    return l;
}

uint16_t takeTextId() {
    uint16_t id = editor.nextTextId;
    // Ids run from 0 to 32766 and then begin again at 0.
    editor.nextTextId = uint16_t((id + 1) % 32767);
    return id;
}

// Gives the window a new text of one blank line under a new id. Lines the window pointed at before
// are not freed.
bool createText(EditWindow* window) {
    TextLine* l = allocLine(1);
    if (!l) return false;
    window->topLine = window->currentLine = l;
    window->cursorRow = 1;
    window->column = 1;
    window->lineNumber = 1;
    window->byteOffset = 0;
    window->textId = takeTextId();
    return true;
}

bool textShownElsewhere(const EditWindow* window) {
    bool found = false;
    forEachWindow(ringStart(), [&](EditWindow* w) {
        if (w != window && w->inUse && w->textId == window->textId) found = true;
    });
    return found;
}

// Frees all lines of the window's text without asking whether another window shows it;
// textShownElsewhere answers that beforehand.
void releaseText(EditWindow* window) {
    historyForgetText(window->textId);
    // On a fast exit the lines are not freed one by one, only the window lets go of them.
    if (editor.fastExit && editor.closingLastForExit) {
        window->topLine = window->currentLine = nullptr;
        return;
    }
    TextLine* l = firstLine(window);
    bool blockGone = false;
    while (l) {
        TextLine* following = l->next;
        if (l == editor.blockBegin.line || l == editor.blockEnd.line) blockGone = true;
        for (TextPos& m : editor.markers)
            if (m.line == l) m = TextPos{};
        if (editor.previousPosition.line == l) editor.previousPosition = TextPos{};
        if (editor.savedLine.beginLine == l) editor.savedLine.beginLine = nullptr;
        if (editor.savedLine.endLine == l) editor.savedLine.endLine = nullptr;
        freeLine(l);
        l = following;
    }
    // Cleared before clearBlockFlags runs: that walk starts from each window's top line and would
    // otherwise follow lines just freed.
    window->topLine = window->currentLine = nullptr;
    if (blockGone) {
        editor.blockBegin = TextPos{};
        editor.blockEnd = TextPos{};
        editor.blockHidden = true;
        clearBlockFlags();
    }
}

// Returns a record set up as a ring of one, without any text, or null when the whole pool is in
// use. Linking it to other windows is left to the caller.
EditWindow* takeWindowRecord() {
    for (EditWindow& w : editor.windowPool) {
        if (w.inUse) continue;
        w = EditWindow{};
        w.inUse = true;
        w.next = w.prev = &w;
        w.fileName.assign("NONAME.ASM");
        w.insertMode = defaultInsertMode();
        w.autoIndent = defaultAutoIndent();
        w.fixedTabs = defaultFixedTabs();
        w.modified = false;
        w.cursorRow = 1;
        w.column = 1;
        w.lineNumber = 1;
        w.byteOffset = 0;
        w.leftColumn = 1;
        return &w;
    }
    return nullptr;
}

// Neither frees the text nor mends the neighbours' links, so both must be done before the record
// is given back.
void returnWindowRecord(EditWindow* window) {
    if (!window) return;
    window->inUse = false;
    window->next = window->prev = nullptr;
    window->topLine = window->currentLine = nullptr;
}

EditWindow* findWindowOfLine(const TextLine* line) {
    if (!line) return nullptr;
    EditWindow* found = nullptr;
    forEachWindow(editor.currentWindow, [&](EditWindow* w) {
        if (!found && w->currentLine && lineInText(w->currentLine, line)) found = w;
    });
    return found;
}

// Makes the window that holds the line current and moves its cursor there. Stepping is tried
// first, so that the window scrolls as it does for cursor keys; a line not reached that way is put
// on the first row.
bool gotoPosition(TextPos pos) {
    if (!pos.line) {
        reportEditorError(msgMarkerNotSet);
        return false;
    }
    EditWindow* w = findWindowOfLine(pos.line);
    if (!w) {
        reportEditorError(msgMarkerNotFound);
        return false;
    }
    editor.currentWindow = w;
    while (w->currentLine != pos.line && w->currentLine != w->topLine && w->currentLine->prev) {
        TextLine* before = w->currentLine;
        cursorLineUp();
        // Stops when a step does not move the cursor, or the loop would not end.
        if (w->currentLine == before) break;
    }
    // A target above the window is not reached by stepping down: that walk
    // would only run to the end of the text before the jump below.
    bool below = w->currentLine == pos.line || directionInText(w->currentLine, pos.line) > 0;
    while (below && w->currentLine != pos.line && w->currentLine->next) {
        TextLine* before = w->currentLine;
        cursorLineDown();
        if (w->currentLine == before) break;
    }
    if (w->currentLine != pos.line) {
        w->topLine = w->currentLine = pos.line;
        w->cursorRow = 1;
        // The jump passed over an unknown number of lines, so the number is counted from the start
        // of the text.
        w->lineNumber = countLineNumber(w);
    }
    w->column = pos.column < 1 ? 1 : pos.column;
    return true;
}

void resyncWindow(EditWindow* w) {
    if (!w || !w->topLine || !w->currentLine) return;
    w->cursorRow = 1;
    TextLine* l = w->topLine;
    while (l && l != w->currentLine) {
        // Once the cursor row reaches the last text row, the top line moves down instead. With
        // text rows 2 to 11 and the cursor 12 lines below the top, the row rises to 10 in 9 steps
        // and the top line moves 3 lines.
        if (w->cursorRow > w->lastRow - w->firstTextRow) w->topLine = w->topLine->next;
        else ++w->cursorRow;
        l = l->next;
    }
    if (!l) {
        // The current line lay above the top line: show it on the first row.
        w->topLine = w->currentLine;
        w->cursorRow = 1;
    }
}

void resyncAllWindows() {
    forEachWindow(ringStart(), [](EditWindow* w) { resyncWindow(w); });
}

// Sums the lengths before the cursor with 2 more per earlier line. Earlier lines of 5 and 3
// characters and column 4 in a line of 10 give 7 + 5 + 4 = 16; a column beyond the text counts
// only up to its length.
uint32_t byteOffset(const EditWindow* w) {
    uint32_t sum = 0;
    for (TextLine* l = w->currentLine ? w->currentLine->prev : nullptr; l; l = l->prev)
        sum += uint32_t(lineLength(l) + 2);
    if (w->currentLine) {
        int len = lineLength(w->currentLine);
        sum += uint32_t(w->column < len ? w->column : len);
    }
    return sum;
}

// The first line gives 1, and a window without a current line gives 0. The walk goes all the way
// back, so its cost grows with the line's number.
uint16_t countLineNumber(const EditWindow* w) {
    uint32_t n = 0;
    for (TextLine* l = w->currentLine; l; l = l->prev) ++n;
    return uint16_t(n);
}

// ---------------------------------------------------------------- start

void initTextBuffer() {
    EditorState& s = editor;
    s.currentWindow = s.firstWindow = nullptr;
    s.windowCount = 0;
    for (EditWindow& w : s.windowPool) {
        w = EditWindow{};
        w.inUse = false;
    }
    s.blockBegin = s.blockEnd = TextPos{};
    s.blockHidden = true;
    for (TextPos& m : s.markers) m = TextPos{};
    s.markersHidden = false;
    s.undoTop = s.undoOldest = nullptr;
    s.undoCount = 0;
    s.undoLimit = ideSettings.undoLimit;
    s.previousPosition = TextPos{};
    s.memoryReserve = reserveNormal;
    s.nextTextId = 0;
    s.exactSizing = false;
    s.lastErrorNumber = 0;
    s.errorCount = 0;
    SavedLine& sl = s.savedLine;
    sl = SavedLine{};
    // The saved line has one fixed buffer, allocated here. Its pointer stays null when memory is
    // short.
    sl.line.text = static_cast<uint8_t*>(heapAlloc(savedLineBytes));
    if (sl.line.text) std::memset(sl.line.text, ' ', savedLineBytes);
    sl.line.capacity = 0;
    sl.taken = false;
}

void initEditorState() {
    // Settings come first because initTextBuffer copies the undo limit from them.
    loadSettingsFromInstallationArea();
    initTextBuffer();
    initEditorInterface();
    initBlocks();
    initFind();
    initFiles();
    initHistory();
}
