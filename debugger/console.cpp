/*
 * Keeps a ring of line pointers and a ring of typed keys in the shared consoleState. consolePut
 * edits the last line at C.column, and newLine adds a line or reuses the oldest, so consoleInit
 * has to come first to provide one. Lines are numbered from the oldest; a typed key is looked at
 * with consoleNextTyped and removed separately with consoleTakeTyped.
 */
#include "debugger/console.h"

#include <cstring>

#include "platform/pc/heap.h"

namespace debugger {

ConsoleState consoleState;

namespace {

ConsoleState& C = consoleState;

ConsoleLine* lastLine() { return C.count ? C.lines[(C.first + C.count - 1) % consoleKeptLines] : nullptr; }

// A new, empty last line: a fresh block while fewer than consoleKeptLines are
// kept and the heap has room, else the oldest line's.
void newLine() {
    C.column = 0;
    ConsoleLine* line = C.count < consoleKeptLines ? static_cast<ConsoleLine*>(heapAlloc(sizeof(ConsoleLine))) : nullptr;
    if (line) {
        C.lines[(C.first + C.count) % consoleKeptLines] = line;
        C.count++;
    } else if (C.count > 0) {
        // Moving the oldest line to the end leaves count as it is: with first 0 and count 3, the
        // block of slot 0 goes to slot 3 and first becomes 1.
        line = C.lines[C.first];
        C.first = (C.first + 1) % consoleKeptLines;
        C.lines[(C.first + C.count - 1) % consoleKeptLines] = line;
    } else {
        return;
    }
    line->length = 0;
}

}  // namespace

bool consoleInit() {
    std::memset(&C, 0, sizeof C);
    newLine();
    return C.count == 1;
}

void consoleFree() {
    for (size_t i = 0; i < C.count; i++) heapFree(C.lines[(C.first + i) % consoleKeptLines]);
    C.first = C.count = C.column = 0;
}

void consolePut(uint8_t ch) {
    if (ch == '\r') {
        C.column = 0;
    } else if (ch == '\n') {
        newLine();
    } else if (ch == 8) {
        // Only the column moves; the character stays in the line until another is written over it.
        if (C.column > 0) C.column--;
    } else {
        if (C.column >= consoleColumns) newLine();
        ConsoleLine* line = lastLine();
        if (!line) return;
        while (line->length <= C.column) line->text[line->length++] = ' ';
        line->text[C.column++] = (ch >= 0x20 && ch < 0x7F) ? char(ch) : '.';
    }
}

size_t consoleLineCount() { return C.count; }

std::string_view consoleLine(size_t i) {
    if (i >= C.count) return {};
    const ConsoleLine* line = C.lines[(C.first + i) % consoleKeptLines];
    return std::string_view(line->text, line->length);
}

bool consoleType(char key) {
    if (C.typedCount == consoleTypedKeys) return false;
    C.typed[(C.typedFirst + C.typedCount) % consoleTypedKeys] = key;
    C.typedCount++;
    return true;
}

// The cast keeps key 0xFF apart from an empty queue: it comes back as 255, not -1.
int consoleNextTyped() { return C.typedCount ? static_cast<unsigned char>(C.typed[C.typedFirst]) : -1; }

void consoleTakeTyped() {
    if (C.typedCount == 0) return;
    C.typedFirst = (C.typedFirst + 1) % consoleTypedKeys;
    C.typedCount--;
}

}  // namespace debugger
