// Small helpers of every assembler stage: blank-filled 16-character keys,
// hexadecimal digits, a line built to a bounded length, and the texts the
// run writes into the assembly window at fixed places.
#pragma once
#include <cstdint>
#include <cstring>

inline void fillBlanks(char* key, int n) { std::memset(key, ' ', size_t(n)); }

// The key of a name: its first 16 characters, blanks after it.
inline void setKey(char key[16], const char* text, int length) {
    fillBlanks(key, 16);
    if (length > 16) length = 16;
    if (length > 0) std::memcpy(key, text, size_t(length));
}

inline constexpr char hexDigits[] = "0123456789ABCDEF";

inline void hex4(char* out, uint32_t v) {
    out[0] = hexDigits[(v >> 12) & 15];
    out[1] = hexDigits[(v >> 8) & 15];
    out[2] = hexDigits[(v >> 4) & 15];
    out[3] = hexDigits[v & 15];
}
inline void hex2(char* out, uint32_t v) {
    out[0] = hexDigits[(v >> 4) & 15];
    out[1] = hexDigits[v & 15];
}

// Builds a line of bounded length.
struct LineBuilder {
    char text[512];
    int length = 0;
    void add(const char* s, int n) {
        int room = int(sizeof text) - length;
        if (n > room) n = room;
        if (n <= 0) return;
        std::memcpy(text + length, s, size_t(n));
        length += n;
    }
    void add(const char* s) { add(s, int(std::strlen(s))); }
    void add(char c) {
        if (length < int(sizeof text)) text[length++] = c;
    }
    void blanks(int n) {
        int room = int(sizeof text) - length;
        if (n > room) n = room;
        if (n <= 0) return;
        std::memset(text + length, ' ', size_t(n));
        length += n;
    }
    void number(unsigned v, int width) {
        char b[16];
        int n = 0;
        do {
            b[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        blanks(width - n);
        while (n > 0) add(b[--n]);
    }
};

// Writes characters into the assembly window (row and column from 1, the
// whole screen) without changing their colours; nothing in batch runs.
void screenText(int row, int column, const char* text, int length);
void screenText(int row, int column, const char* text);
// The text (at most 80 characters) filled with blanks to width.
void screenPadded(int row, int column, const char* text, int width);

// Where the run writes its progress in the assembly window.
constexpr int screenRowFile = 12, screenColumnFile = 37;         // the file being read
constexpr int screenRowLabels = 14, screenColumnLabels = 38;     // labels defined
constexpr int screenRowLines = 16, screenColumnLines = 38;       // lines of this pass
constexpr int screenColumnFileLine = 45;                          // the line in the current file
constexpr int screenRowPass = 18, screenColumnPass = 24;         // the pass
