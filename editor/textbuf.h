// The text buffer: every open text is a doubly linked list of blank-padded
// lines; windows point into it. The assembler reads the lines straight from here.
#pragma once
#include <cstdint>

constexpr uint16_t lineInBlock = 0x4000;
constexpr uint16_t lineHasMarker = 0x8000;
constexpr int maxLineLength = 200;

struct TextLine {
    TextLine* next;     // following line, null for the last line
    TextLine* prev;     // preceding line, null for the first line
    uint8_t* text;      // capacity + 1 bytes; characters at 1..capacity, always blank-filled
    uint16_t flags;     // lineInBlock, lineHasMarker
    int16_t capacity;   // usable character positions
};

// Position of the last character that is not a blank (0 for a blank line).
inline int lineLength(const TextLine* line) {
    int n = line->capacity;
    while (n > 0 && line->text[n] == ' ') --n;
    return n;
}
