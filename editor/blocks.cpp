/*
 * Keeps one marked block and a set of place markers in the shared editor state and carries out the
 * commands on them. A block runs from its begin position up to, but not including, the end column,
 * and most commands first check that the end can be reached from the begin. Copy and move cut the
 * cursor line, link a chain of lines in and join the seams again, while a block on the cursor's
 * own line is handled inside its text buffer. Whatever changes lines must also move window
 * cursors, top lines and markers off the old places, then resync the windows. initBlocks ties it
 * to the command table.
 */
#include "editor/blocks.h"

#include <cstring>

#include "editor/keys.h"
#include "editor/screen.h"

namespace {

constexpr int msgNoBlock = 26;
constexpr int msgInvalidMarker = 28;
constexpr int msgNoMemory = 35;

// Gives the bit of a character within its byte of the set, matching the lookup in isWordChar. The
// double quote is 34, so it sits in byte 34 >> 3 = 4 as bit 34 & 7 = 2, the value 0x04.
constexpr uint8_t bit(int c) { return uint8_t(1u << (c & 7)); }

}  // namespace

// The double quote, %, digits, ;, ?, @, letters, _, | and every byte 128-254.
uint8_t wordChars[32] = {
    0, 0, 0, 0,                                   // 0-31
    uint8_t(bit('"') | bit('%')),                 // 32-39
    0,                                            // 40-47
    0xFF,                                         // 48-55: 0-7
    uint8_t(bit('8') | bit('9') | bit(';') | bit('?')),  // 56-63
    0xFF,                                         // 64-71: @ A-G
    0xFF, 0xFF,                                   // 72-87
    uint8_t(0x07 | bit('_')),                     // 88-95: X Y Z _
    0xFE,                                         // 96-103: a-g
    0xFF, 0xFF,                                   // 104-119
    uint8_t(0x07 | bit('|')),                     // 120-127: x y z |
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,  // 128-254
};

namespace {

// May be null, so the commands test the result before they use it.
EditWindow* cur() { return editor.currentWindow; }


// One text can be shown in several windows, and each of them carries its own modified flag, so the
// flag is set by text and not by window.
void markTextModified(uint16_t textId) {
    forEachWindow([&](EditWindow* w) {
        if (w->textId == textId) w->modified = true;
    });
}


// True when line lies on one of the lines from first to last (walking forward).
bool lineInRange(const TextLine* line, const TextLine* first, const TextLine* last) {
    // The line is compared before the stop test, so last itself counts as inside. If last never
    // comes up, the walk goes on to the end of the text.
    for (const TextLine* l = first; l; l = l->next) {
        if (l == line) return true;
        if (l == last) break;
    }
    return false;
}

// Moves windows off the lines that a block operation takes out of their text
// (the lines after the begin line up to the end line): such a cursor or top
// line goes to the block begin. The cursor of skip is left alone, and so is a
// cursor on the end line at or right of the end column when keepBehind is set
// (that text stays; the caller places it).
void windowsToBlockBegin(const EditWindow* skip, bool keepBehind) {
    TextLine* first = editor.blockBegin.line->next;
    TextLine* last = editor.blockEnd.line;
    // A block on one line takes no whole line out. Without this return, first would already lie
    // behind last, and the walk in lineInRange would take every following line for part of the
    // block.
    if (editor.blockBegin.line == last) return;
    forEachWindow([&](EditWindow* w) {
        bool behind = keepBehind && w->currentLine == last && w->column >= editor.blockEnd.column;
        bool cursorIn = !behind && lineInRange(w->currentLine, first, last);
        bool topIn = lineInRange(w->topLine, first, last);
        if (cursorIn && w != skip) {
            w->currentLine = editor.blockBegin.line;
            w->column = editor.blockBegin.column;
            w->topLine = editor.blockBegin.line;
            // The begin line becomes both top line and cursor line, so the cursor is on the first
            // row.
            w->cursorRow = 1;
        } else {
            // Here the cursor stays on its line, but the window may still start at a line that is
            // about to go, so the top line is moved by itself.
            if (topIn) w->topLine = editor.blockBegin.line;
            // Right of the begin column on the begin line is inside the block too.
            if (w != skip && w->currentLine == editor.blockBegin.line && w->column > editor.blockBegin.column)
                w->column = editor.blockBegin.column;
        }
    });
}

// Shared ending of copy and move. The caller must have set blockBegin and blockEnd to the new
// place first, because the cursor goes to that begin. The old line flags are dropped, and
// markBlockLines sets them again for the new extent.
void finishBlockTransfer() {
    EditWindow* w = cur();
    w->modified = true;
    gotoPosition(editor.blockBegin);
    resyncAllWindows();
    forgetPositions();
    clearBlockFlags();
    editor.blockHidden = false;
}

void clearCommandError() { keys.commandFailed = false; }

}  // namespace

// ---------------------------------------------------------------- block tests

bool blockContains(const TextLine* line, int column, bool strict) {
    // With strict set, the two edges do not count. For a block from column 5 to 8 on one line,
    // strict accepts 6 and 7, the loose test 5 to 8. Copy uses the strict test, so a copy may go
    // right at an edge; move uses the loose one, since moving a block to its own edge changes
    // nothing.
    const TextPos& b = editor.blockBegin;
    const TextPos& e = editor.blockEnd;
    if (!b.line || !e.line || !line) return false;
    if (b.line == e.line) {
        if (line != b.line) return false;
        return strict ? (column > b.column && column < e.column)
                      : (column >= b.column && column <= e.column);
    }
    if (line == b.line) return strict ? column > b.column : column >= b.column;
    for (const TextLine* l = b.line->next; l; l = l->next) {
        if (l == e.line) {
            // The end line was reached without meeting line, so line lies behind the block or in
            // another text.
            if (line != l) return false;
            return strict ? column < e.column : column <= e.column;
        }
        if (l == line) return true;
    }
    return false;
}

// Both ends on one line need begin strictly left of end, so an empty block is not valid. On
// different lines the end must turn up while walking forward, which also turns down an end that
// lies before the begin or in another text.
bool blockOrderValid() {
    const TextPos& b = editor.blockBegin;
    const TextPos& e = editor.blockEnd;
    if (!b.line || !e.line) return false;
    if (b.line == e.line) return b.column < e.column;
    for (const TextLine* l = b.line->next; l; l = l->next)
        if (l == e.line) return true;
    return false;
}

bool blockUsable() { return !editor.blockHidden && blockOrderValid(); }

// Work done before giving way is kept: lines already flagged are passed over on the next call and
// do not count as changed. A null giveWay means the walk is never interrupted.
bool markBlockLines(bool& changed, bool (*giveWay)()) {
    changed = false;
    if (editor.blockHidden || !editor.blockBegin.line || !editor.blockEnd.line) return true;
    int count = 0;
    for (TextLine* l = editor.blockBegin.line; l; l = l->next) {
        if (!(l->flags & lineInBlock)) {
            l->flags |= lineInBlock;
            changed = true;
        }
        // Tested before giveWay, so a walk that has reached the end line reports success even on a
        // fourth line.
        if (l == editor.blockEnd.line) break;
        if (giveWay && ++count % 4 == 0 && giveWay()) return false;
    }
    return true;
}

// ---------------------------------------------------------------- marking

namespace {

// Sets one end of the block at the cursor and keeps the other only if the two still form a valid
// block. The newest mark wins: with the end at column 5, marking a begin at column 8 of the same
// line drops the end and hides the block until a new end is set.
void markEnd(TextPos& end, TextPos& other) {
    EditWindow* w = cur();
    if (!w) return;
    clearBlockFlags();
    // The cursor may stand right of the text. The mark is then pulled back to just behind the last
    // character: on a line of 10 characters, a cursor at column 40 marks column 11.
    int limit = lineLength(w->currentLine) + 1;
    end = TextPos{w->currentLine, int16_t(w->column > limit ? limit : w->column)};
    if (!other.line) {
        editor.blockHidden = true;
        return;
    }
    if (blockOrderValid()) {
        editor.blockHidden = false;
    } else {
        other = TextPos{};
        editor.blockHidden = true;
    }
}

}  // namespace

void markBlockBegin() { markEnd(editor.blockBegin, editor.blockEnd); }
void markBlockEnd() { markEnd(editor.blockEnd, editor.blockBegin); }

void gotoBlockBegin() { gotoPosition(editor.blockBegin); }
void gotoBlockEnd() { gotoPosition(editor.blockEnd); }

// A hidden block is shown again only if its ends are still in order; otherwise the command changes
// nothing.
void toggleBlockHidden() {
    if (editor.blockHidden) {
        if (blockOrderValid()) editor.blockHidden = false;
    } else {
        editor.blockHidden = true;
        clearBlockFlags();
    }
}

// Marks the word under the cursor or, when there is none, the next one to the right on the same
// line. Text columns count from 1 and the end is exclusive: in "ab cd" with the cursor on the
// blank at column 3, begin becomes 4 and end 6.
void markWord() {
    EditWindow* w = cur();
    if (!w) return;
    TextLine* l = w->currentLine;
    int len = lineLength(l);
    if (len == 0) return;
    // A cursor right of the text counts as standing on the last character.
    int i = w->column < len ? w->column : len;
    if (i < 1) i = 1;
    int begin;
    if (isWordChar(l->text[i])) {
        while (i > 1 && isWordChar(l->text[i - 1])) --i;
        begin = i;
    } else {
        while (i <= len && !isWordChar(l->text[i])) ++i;
        if (i > len) return;  // no word right of the cursor: nothing is marked
        begin = i;
    }
    int end = begin + 1;
    while (end <= len && isWordChar(l->text[end])) ++end;
    clearBlockFlags();
    editor.blockBegin = TextPos{l, int16_t(begin)};
    editor.blockEnd = TextPos{l, int16_t(end)};
    editor.blockHidden = false;
}

// ---------------------------------------------------------------- markers

void showMarkers() {
    editor.markersHidden = false;
    // Flags every line with a set marker anew, so a caller may clear the flag of one line without
    // checking whether another marker shares it.
    for (const TextPos& m : editor.markers)
        if (m.line) m.line->flags |= lineHasMarker;
}

// Setting a marker where it already stands removes it, so the same command sets and clears. Either
// way, hidden markers become visible again through showMarkers.
void setMarker(int n) {
    if (n < 0 || n >= markerCount) {
        reportEditorError(msgInvalidMarker);
        return;
    }
    EditWindow* w = cur();
    if (!w) return;
    TextPos& m = editor.markers[n];
    // Another marker may stand on the same line; showMarkers below then puts the flag back.
    if (m.line) m.line->flags &= uint16_t(~lineHasMarker);
    if (m.line == w->currentLine && m.column == w->column) m = TextPos{};
    else m = TextPos{w->currentLine, w->column};
    showMarkers();
}

void gotoMarker(int n) {
    if (n < 0 || n >= markerCount) {
        reportEditorError(msgInvalidMarker);
        return;
    }
    gotoPosition(editor.markers[n]);
}

void toggleMarkersHidden() {
    if (editor.markersHidden) {
        showMarkers();
    } else {
        editor.markersHidden = true;
        // Only the line flags go. The positions stay, so the markers can still be reached and
        // shown again.
        for (const TextPos& m : editor.markers)
            if (m.line) m.line->flags &= uint16_t(~lineHasMarker);
    }
}

// ---------------------------------------------------------------- copy

void copyBlock() {
    EditWindow* w = cur();
    if (!w || !blockUsable()) return;
    TextLine* L = w->currentLine;
    int c = w->column;
    if (blockContains(L, c, true)) return;
    // The reserve is changed for the length of the command only, so each way out from here on has
    // to put the old value back.
    int reserveBefore = editor.memoryReserve;
    editor.memoryReserve = reserveCopying;
    TextPos b = editor.blockBegin;
    TextPos e = editor.blockEnd;
    // The inserted gap shifts the very text that is being copied, so the block is first saved in
    // piece. With a block from 3 to 6 and the cursor at 8, three blanks open at 8, receive the
    // copy, and the new block runs from 8 to 11.
    if (b.line == e.line && b.line == L) {
        int width = e.column - b.column;
        uint8_t piece[maxLineLength + 8];
        if (width > maxLineLength) width = maxLineLength;
        std::memset(piece, ' ', sizeof piece);
        for (int i = 0; i < width; ++i) {
            int col = b.column + i;
            // Columns beyond the line's buffer are read as blanks, not from memory behind it.
            piece[i] = col <= L->capacity ? L->text[col] : ' ';
        }
        if (!insertBlanks(L, c, width)) {
            editor.memoryReserve = reserveBefore;
            return;
        }
        std::memcpy(L->text + c, piece, size_t(width));
        editor.blockBegin = TextPos{L, int16_t(c)};
        editor.blockEnd = TextPos{L, int16_t(c + width)};
        finishBlockTransfer();
        editor.memoryReserve = reserveBefore;
        return;
    }
    // The cursor line is broken first; a block that starts on it right of the
    // cursor now starts on the broken-off part.
    TextLine* R = splitLineAt(L, c);
    if (!R) {
        editor.memoryReserve = reserveBefore;
        return;
    }
    // With the cursor at column 5 and the block starting at 9 on the same line, the block now
    // starts at column 9 - 5 + 1 = 5 of the broken-off part.
    TextPos from = b;
    if (b.line == L && b.column >= c) from = TextPos{R, int16_t(b.column - c + 1)};
    TextLine* first = nullptr;
    TextLine* last = nullptr;
    int lastSegment = 0;
    bool ranOut = false;
    // Builds the copy as a separate chain, one new line for each block line. Nothing in the text
    // points to it yet, so running out of memory here leaves the text whole.
    for (TextLine* s = from.line; s; s = s->next) {
        int start = s == from.line ? from.column : 1;
        int to = s == e.line ? e.column - 1 : lineLength(s);
        int n = to - start + 1;
        // Happens when the line has become shorter than the begin column; an empty piece still
        // keeps the line break.
        if (n < 0) n = 0;
        TextLine* copy = allocLine(n);
        if (!copy) {
            ranOut = true;
            break;
        }
        for (int i = 0; i < n; ++i) copy->text[1 + i] = start + i <= s->capacity ? s->text[start + i] : ' ';
        copy->prev = last;
        if (last) last->next = copy;
        else first = copy;
        last = copy;
        lastSegment = n;
        if (s == e.line) break;
    }
    // Not even one line could be copied, so the cursor line is put together again.
    if (!first) {
        joinLines(L, c);
        editor.memoryReserve = reserveBefore;
        return;
    }
    // The copy ends at the last whole line; the joins that finish it may use
    // what the higher reserve kept back.
    if (ranOut) {
        // The part copied so far is kept as the result, so the command goes on instead of ending
        // as failed.
        clearCommandError();
        editor.memoryReserve = reserveBefore;
    }
    L->next = first;
    first->prev = L;
    last->next = R;
    R->prev = last;
    TextPos newBegin{L, int16_t(c)};
    TextLine* endLine = last;
    // The end column counts on the last copied line. If that line is also the first and has joined
    // the cursor line, its text begins at c: with c = 4 and 3 characters, the end is column 7.
    int endColumn = lastSegment + 1;
    if (joinLines(L, c)) {
        if (last == first) {
            endLine = L;
            endColumn = c + lastSegment;
        }
    } else {
        // The join failed, so the copy stays on lines of its own and begins at column 1.
        newBegin = TextPos{first, 1};
    }
    // Brings back the text that stood right of the cursor, directly behind the copy. If this
    // fails, it stays on the next line and the block ends still hold.
    joinLines(endLine, endColumn);
    editor.blockBegin = newBegin;
    editor.blockEnd = TextPos{endLine, int16_t(endColumn)};
    finishBlockTransfer();
    editor.memoryReserve = reserveBefore;
}

// ---------------------------------------------------------------- move

void moveBlock() {
    EditWindow* w = cur();
    if (!w || !blockUsable()) return;
    TextLine* Lc = w->currentLine;
    int c = w->column;
    if (blockContains(Lc, c, false)) return;
    int reserveBefore = editor.memoryReserve;
    editor.memoryReserve = reserveMoving;
    TextPos b = editor.blockBegin;
    TextPos e = editor.blockEnd;
    // The block may come from another text than the cursor's, and that text changes too. The
    // window is looked up now, while the line is still in its old place.
    EditWindow* holder = findWindowOfLine(b.line);
    if (holder) markTextModified(holder->textId);

    if (b.line == e.line && b.line == Lc) {
        // Rotate within the line.
        TextLine* l = Lc;
        int width = e.column - b.column;
        // The cursor may stand right of the line's buffer, so the line must reach at least to the
        // cursor and to the block end before bytes are shifted.
        int need = c > e.column ? c : e.column;
        if (need > l->capacity && !growLine(l, need, true)) {
            editor.memoryReserve = reserveBefore;
            return;
        }
        uint8_t piece[maxLineLength + 8];
        std::memcpy(piece, l->text + b.column, size_t(width));
        int newBegin;
        if (c < b.column) {
            // [c, b) shifts right by width, the block goes to c.
            std::memmove(l->text + c + width, l->text + c, size_t(b.column - c));
            std::memcpy(l->text + c, piece, size_t(width));
            newBegin = c;
            // Markers travel with their characters. With a block from 6 to 9 and the cursor at 3,
            // a marker at 4 goes to 7, and one at 7 inside the block goes to 4.
            for (TextPos& m : editor.markers) {
                if (m.line != l) continue;
                if (m.column >= c && m.column < b.column) m.column = int16_t(m.column + width);
                else if (m.column >= b.column && m.column < e.column) m.column = int16_t(m.column - (b.column - c));
            }
        } else {
            // [e, c) shifts left by width, the block goes in front of c.
            std::memmove(l->text + b.column, l->text + e.column, size_t(c - e.column));
            std::memcpy(l->text + c - width, piece, size_t(width));
            // The block ends where the cursor was: for a block from 3 to 6 and the cursor at 10,
            // the new begin is 7, and a marker at 4 moves to 8.
            newBegin = c - width;
            for (TextPos& m : editor.markers) {
                if (m.line != l) continue;
                if (m.column >= e.column && m.column < c) m.column = int16_t(m.column - width);
                else if (m.column >= b.column && m.column < e.column) m.column = int16_t(m.column + (c - e.column));
            }
        }
        editor.blockBegin = TextPos{l, int16_t(newBegin)};
        editor.blockEnd = TextPos{l, int16_t(newBegin + width)};
        finishBlockTransfer();
        editor.memoryReserve = reserveBefore;
        return;
    }

    // Three new lines at most: split the end line, the begin line and the cursor line.
    if (!spaceFor(3L * (savedLineBytes + 16), editor.memoryReserve)) {
        reportEditorError(msgNoMemory);
        editor.memoryReserve = reserveBefore;
        return;
    }
    // Must come before the lines are unlinked, or other windows would go on pointing into the
    // moved chain. The current window is left out because Lc and c follow its position by hand.
    windowsToBlockBegin(w, false);
    TextLine* Lb = b.line;
    TextLine* Le = e.line;
    // The end is split before the begin. On a one-line block, splitting at the begin first would
    // carry the end to another line and make e.column wrong.
    TextLine* Re = splitLineAt(Le, e.column);
    if (!Re) {
        editor.memoryReserve = reserveBefore;
        return;
    }
    // A cursor on the end line can only be right of the block here, so its text went to Re. With
    // the end at column 6, a cursor at 9 is now at column 4.
    if (Lc == Le) {
        Lc = Re;
        c = c - e.column + 1;
    }
    TextLine* Bh = splitLineAt(Lb, b.column);
    if (!Bh) {
        joinLines(Le, e.column);
        editor.memoryReserve = reserveBefore;
        return;
    }
    TextLine* chainFirst = Bh;
    // For a block on one line, the part split off at the begin is the whole chain. Otherwise the
    // chain ends with what is left of the end line, which holds e.column - 1 characters.
    TextLine* chainLast = Lb == Le ? Bh : Le;
    int lastSegment = Lb == Le ? e.column - b.column : e.column - 1;
    // Take the chain out; the text left of the old block meets the text right of it.
    Lb->next = Re;
    Re->prev = Lb;
    chainFirst->prev = nullptr;
    chainLast->next = nullptr;
    // If the cursor was on Re, that text now continues the begin line from b.column, and the
    // cursor has to follow before its line is split. If the join fails, Re still exists and the
    // position stays as it is.
    if (joinLines(Lb, b.column) && Lc == Re) {
        Lc = Lb;
        c = b.column + c - 1;
    }
    TextLine* Rc = splitLineAt(Lc, c);
    if (!Rc) {
        // Put the chain back where it came from rather than lose it.
        Rc = Lb->next;
        Lb->next = chainFirst;
        chainFirst->prev = Lb;
        chainLast->next = Rc;
        if (Rc) Rc->prev = chainLast;
        editor.memoryReserve = reserveBefore;
        return;
    }
    Lc->next = chainFirst;
    chainFirst->prev = Lc;
    chainLast->next = Rc;
    Rc->prev = chainLast;
    TextPos newBegin{Lc, int16_t(c)};
    TextLine* endLine = chainLast;
    int endColumn = lastSegment + 1;
    // The seams are closed as in copyBlock: first the cursor line with the chain, then the chain's
    // end with the text that was right of the cursor.
    if (joinLines(Lc, c)) {
        if (chainLast == chainFirst) {
            endLine = Lc;
            endColumn = c + lastSegment;
        }
    } else {
        newBegin = TextPos{chainFirst, 1};
    }
    joinLines(endLine, endColumn);
    editor.blockBegin = newBegin;
    editor.blockEnd = TextPos{endLine, int16_t(endColumn)};
    finishBlockTransfer();
    editor.memoryReserve = reserveBefore;
}

// ---------------------------------------------------------------- delete

void deleteBlock() {
    EditWindow* w = cur();
    if (!w || !blockUsable()) return;
    TextPos b = editor.blockBegin;
    TextPos e = editor.blockEnd;
    EditWindow* holder = findWindowOfLine(b.line);
    if (holder) markTextModified(holder->textId);

    if (b.line == e.line) {
        TextLine* l = b.line;
        int width = e.column - b.column;
        int cap = l->capacity;
        if (b.column <= cap) {
            // The text behind the block moves left within the buffer and the freed tail is
            // blanked. With a capacity of 20 and a block from 5 to 8, 13 bytes move to column 5
            // and columns 18 to 20 become blanks.
            int from = e.column <= cap ? e.column : cap + 1;
            std::memmove(l->text + b.column, l->text + from, size_t(cap - from + 1));
            int blankFrom = cap - (from - b.column) + 1;
            std::memset(l->text + blankFrom, ' ', size_t(cap - blankFrom + 1));
        }
        // Markers behind the block move left with their text; those inside it are removed.
        for (TextPos& m : editor.markers) {
            if (m.line != l) continue;
            if (m.column >= e.column) m.column = int16_t(m.column - width);
            else if (m.column >= b.column) m = TextPos{};
        }
        bool anyLeft = false;
        for (const TextPos& m : editor.markers) anyLeft |= m.line == l;
        if (!anyLeft) l->flags &= uint16_t(~lineHasMarker);
        forEachWindow([&](EditWindow* o) {
            if (o->currentLine == l && (o == w || (o->column > b.column && o->column < e.column)))
                o->column = b.column;
        });
    } else {
        int reserveBefore = editor.memoryReserve;
        editor.memoryReserve = reserveDeleting;
        TextLine* Lb = b.line;
        TextLine* Le = e.line;
        // Cursors right of the block on its end line come back behind the begin
        // once the end line has joined the begin line; until then they wait there.
        struct Behind { EditWindow* window; int column; } behind[windowPoolSize];
        int behindCount = 0;
        forEachWindow([&](EditWindow* o) {
            if (o->currentLine == Le && o->column >= e.column && behindCount < windowPoolSize)
                behind[behindCount++] = Behind{o, o->column};
        });
        windowsToBlockBegin(nullptr, true);
        // Lb keeps its place through the whole operation, so it can hold these cursors while the
        // end line may be taken out.
        for (int i = 0; i < behindCount; ++i) {
            behind[i].window->currentLine = Lb;
            if (lineInRange(behind[i].window->topLine, Lb->next, Le)) behind[i].window->topLine = Lb;
        }
        TextLine* Re = Le;
        // An end at column 1 takes nothing from the end line, so the line stays whole and is not
        // split.
        if (e.column > 1) {
            Re = splitLineAt(Le, e.column);
            if (!Re) {
                editor.memoryReserve = reserveBefore;
                return;
            }
        }
        TextLine* Bh = splitLineAt(Lb, b.column);
        if (!Bh) {
            if (Re != Le) joinLines(Le, e.column);
            editor.memoryReserve = reserveBefore;
            return;
        }
        // Every whole line between goes the way of a deleted line.
        for (TextLine* l = Bh; l && l != Re;) {
            // The successor is read first, because the line is then unlinked and handed to the
            // undo store.
            TextLine* following = l->next;
            fixLineLeaving(l);
            l->prev->next = l->next;
            if (l->next) l->next->prev = l->prev;
            l->flags = 0;
            pushUndo(l);
            l = following;
        }
        bool joined = joinLines(Lb, b.column);
        for (int i = 0; i < behindCount; ++i) {
            EditWindow* o = behind[i].window;
            if (joined) {
                o->currentLine = Lb;
                // With begin column 4 and end column 7, a cursor at 10 comes back to column 7, on
                // the same character as before.
                o->column = int16_t(b.column + behind[i].column - e.column);
            } else {
                o->currentLine = Re;
                o->column = int16_t(behind[i].column - e.column + 1);
            }
        }
        editor.memoryReserve = reserveBefore;
    }
    // The begin stays set although the block is gone, so marking an end further on is enough for a
    // new block.
    editor.blockBegin = b;
    editor.blockEnd = TextPos{};
    clearBlockFlags();
    editor.blockHidden = true;
    resyncAllWindows();
    forgetPositions();
}

// ---------------------------------------------------------------- start

namespace {
// The command table takes functions without arguments, so the marker number is fixed at compile
// time, with one function for each marker.
template <int N>
void setMarkerCommand() { setMarker(N); }
template <int N>
void gotoMarkerCommand() { gotoMarker(N); }

// Relies on the set commands, and likewise the goto commands, having consecutive numbers: marker 3
// is registered at commandSetMarker0 + 3 and commandGotoMarker0 + 3.
template <int... N>
void registerMarkers(std::integer_sequence<int, N...>) {
    (registerEditorCommand(commandSetMarker0 + N, setMarkerCommand<N>), ...);
    (registerEditorCommand(commandGotoMarker0 + N, gotoMarkerCommand<N>), ...);
}
}  // namespace

void initBlocks() {
    registerEditorCommand(commandBlockBegin, markBlockBegin);
    registerEditorCommand(commandBlockEnd, markBlockEnd);
    registerEditorCommand(commandGotoBlockBegin, gotoBlockBegin);
    registerEditorCommand(commandGotoBlockEnd, gotoBlockEnd);
    registerEditorCommand(commandCopyBlock, copyBlock);
    registerEditorCommand(commandMoveBlock, moveBlock);
    registerEditorCommand(commandDeleteBlock, deleteBlock);
    registerEditorCommand(commandHideBlock, toggleBlockHidden);
    registerEditorCommand(commandMarkWord, markWord);
    registerEditorCommand(commandHideMarkers, toggleMarkersHidden);
    // Expands to the numbers from 0 to markerCount - 1, so the registered commands stay within the
    // range that setMarker and gotoMarker accept.
    registerMarkers(std::make_integer_sequence<int, markerCount>{});
}
