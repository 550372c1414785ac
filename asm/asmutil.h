// Small helpers of every assembler stage: blank-filled 16-character keys and
// the two words a key is built and compared in, hexadecimal digits, a line
// built to a bounded length, and the texts the run writes into the assembly
// window at fixed places.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

inline void fillBlanks(char* key, int n) { std::memset(key, ' ', size_t(n)); }

// The key of a name: its first 16 characters, blanks after it.
inline void setKey(char key[16], const char* text, int length) {
    fillBlanks(key, 16);
    if (length > 16) length = 16;
    if (length > 0) std::memcpy(key, text, size_t(length));
}

// A 16-character key as two words, its first character the highest byte of
// hi: comparing the words compares the keys. A key is built in these words
// and stored whole, so that a reader loading it word-wide gets the words
// straight from the stores (a key written byte by byte and then read
// word-wide waits until the bytes have reached memory). A word goes to and
// from memory as one load or store, in the host's byte order turned round
// where the host puts the low byte first.
struct KeyWords {
    uint64_t hi, lo;
};
inline constexpr uint64_t blankWord = 0x2020202020202020ull;
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
inline uint64_t keyOrder(uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
    else return w;
}
inline uint64_t loadKeyWord(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return keyOrder(w);
}
inline void storeKeyWord(char* p, uint64_t w) {
    w = keyOrder(w);
    std::memcpy(p, &w, 8);
}
inline KeyWords loadKey(const char* key) { return KeyWords{loadKeyWord(key), loadKeyWord(key + 8)}; }
inline void storeKey(char* key, KeyWords k) {
    storeKeyWord(key, k.hi);
    storeKeyWord(key + 8, k.lo);
}
// The first n characters of a word, blanks after them.
inline uint64_t keepChars(uint64_t w, int n) {
    if (n >= 8) return w;
    if (n <= 0) return blankWord;
    uint64_t kept = ~uint64_t(0) << (8 * (8 - n));
    return (w & kept) | (blankWord & ~kept);
}
// The key of text[0..length): its first 16 characters, blanks after them.
// 16 characters must be readable at text (the ones past length are not used).
inline KeyWords keyOfText(const char* text, int length) {
    return KeyWords{keepChars(loadKeyWord(text), length), keepChars(loadKeyWord(text + 8), length - 8)};
}
// Character c at position pos (0..15) of a key that has a blank there.
inline void putKeyChar(KeyWords& k, int pos, char c) {
    uint64_t bits = uint64_t(uint8_t(c) ^ uint8_t(' ')) << (8 * (7 - (pos & 7)));
    if (pos < 8) k.hi ^= bits;
    else k.lo ^= bits;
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
