// The debugger's SCI console: what the program sends, kept as the console pane
// shows it, in lines of at most consoleColumns characters. A carriage return
// goes back to the line's start, a line feed starts a new line, a backspace
// moves back one column, a full line goes on in a new one, and a byte that is
// no printable character is shown as '.'. The last consoleKeptLines lines are
// kept, each in its own block of the platform heap; when the heap has no room
// for a new line, the oldest line's block is used for it instead, so that a
// short heap only shortens what can be looked back on. The keys typed for the
// SCI wait in a queue until its receiver takes them; keys typed when the
// queue is full are dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace debugger {

constexpr size_t consoleColumns = 80, consoleKeptLines = 200, consoleTypedKeys = 256;

struct ConsoleLine {
    uint8_t length;
    char text[consoleColumns];
};

struct ConsoleState {
    ConsoleLine* lines[consoleKeptLines];  // a ring: the oldest at first
    size_t first, count;
    size_t column;                         // where the next character goes
    char typed[consoleTypedKeys];          // a ring: the next key at typedFirst
    size_t typedFirst, typedCount;
};
extern ConsoleState consoleState;

// An empty console with one empty line. False when the heap has no room for
// that line (then the console holds nothing and consolePut drops what comes).
bool consoleInit();
// Gives every line's block back.
void consoleFree();
void consolePut(uint8_t ch);
size_t consoleLineCount();
// Line i of those kept, 0 the oldest; empty past the last.
std::string_view consoleLine(size_t i);

// A key for the SCI; false when the queue is full and the key is dropped.
bool consoleType(char key);
// The next key waiting, -1 when none; consoleTakeTyped removes it.
int consoleNextTyped();
void consoleTakeTyped();

}  // namespace debugger
