#include "asm/tokenizer.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/macros.h"
#include "asm/reader.h"
#include "common/sourcerules.h"

AsmTokens asmTokens;

void tokensInit() { asmTokens = AsmTokens(); }

// Byte `at` of the operation key held as two words (memory order). Every
// position is written once, over the blank it starts with.
[[gnu::always_inline]] static inline void putKeyByte(uint64_t& key0, uint64_t& key1, int at, char c) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    int shift = (7 - (at & 7)) * 8;
#else
    int shift = (at & 7) * 8;
#endif
    uint64_t bits = uint64_t(uint8_t(c) ^ uint8_t(' ')) << shift;
    if (at < 8) key0 ^= bits;
    else if (at < 16) key1 ^= bits;
}
static inline void storeKeyWords(uint64_t key0, uint64_t key1) {
    std::memcpy(asmTokens.operationKey, &key0, 8);
    std::memcpy(asmTokens.operationKey + 8, &key1, 8);
}

// Where the tokenizer stops, one bit per character of the normalized line
// (none at or past its end): found for the whole line at once, 16 characters
// at a time where the machine has the instructions for it.
// Most lines fit one word, whose masks then stay in registers.
constexpr int maskWords = (normalizedBufferChars + 63) / 64;
constexpr int noBit = maskWords * 64;
template <int Words>
struct LineMasks {
    uint64_t blank[Words];      // ' ': the end of the operation
    uint64_t fieldEnd[Words];   // ' ' and ':': the end of a label
    uint64_t stop[Words];       // the operand separators, '{' and '"'
};

enum : uint8_t { maskBlank = 1, maskFieldEnd = 2, maskStop = 4 };
static const uint8_t* maskClasses() {
    static uint8_t table[256];
    static bool ready = false;
    if (!ready) {
        static_assert(sourceOperandSeparators == ",#@<>/", "the wide scan below tests these separators");
        static_assert(rawLineChars == sourceLineChars && normalizedChars == sourceNormalizedChars,
                      "the source colours read as much of a line as the reader");
        for (char c : sourceOperandSeparators) table[uint8_t(c)] = maskStop;
        table[uint8_t(sourceBraceOpen)] = table[uint8_t('"')] = maskStop;
        table[uint8_t(' ')] = maskBlank | maskFieldEnd | maskStop;
        table[uint8_t(':')] = maskFieldEnd;
        ready = true;
    }
    return table;
}

// One word of the masks: the characters from..to-1 of the line.
struct MaskWord {
    uint64_t blank, fieldEnd, stop;
};

#if defined(__SSE2__)
static inline MaskWord maskWordWide(const char* line, int from, int to) {
    MaskWord w{0, 0, 0};
    for (int at = from; at < to; at += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        __m128i blanks = is(' ');
        __m128i stops = _mm_or_si128(_mm_or_si128(_mm_or_si128(blanks, is(',')), _mm_or_si128(is('#'), is('@'))),
                                     _mm_or_si128(_mm_or_si128(is('<'), is('>')),
                                                  _mm_or_si128(_mm_or_si128(is('/'), is('{')), is('"'))));
        int shift = at - from;
        uint64_t b = uint32_t(_mm_movemask_epi8(blanks));
        w.blank |= b << shift;
        w.fieldEnd |= (b | uint32_t(_mm_movemask_epi8(is(':')))) << shift;
        w.stop |= uint64_t(uint32_t(_mm_movemask_epi8(stops))) << shift;
    }
    return w;
}
#endif

static MaskWord maskWordBytes(const char* line, int from, int to) {
    static const uint8_t* classes = maskClasses();
    MaskWord w{0, 0, 0};
    for (int i = from; i < to; ++i) {
        uint8_t k = classes[uint8_t(line[i])];
        uint64_t bit = uint64_t(1) << (i - from);
        if (k & maskBlank) w.blank |= bit;
        if (k & maskFieldEnd) w.fieldEnd |= bit;
        if (k & maskStop) w.stop |= bit;
    }
    return w;
}

template <int Words>
[[gnu::always_inline]] static inline void findLineMasks(const char* line, int n, LineMasks<Words>& m) {
    for (int w = 0; w < Words; ++w) {
        const int from = w * 64, to = std::max(from, std::min(n, from + 64));
#if defined(__SSE2__)
        MaskWord bits = asmPortableScans ? maskWordBytes(line, from, to) : maskWordWide(line, from, to);
#else
        MaskWord bits = maskWordBytes(line, from, to);
#endif
        // the last block ends past the line: nothing there counts
        uint64_t keep = to - from >= 64 ? ~uint64_t(0) : (uint64_t(1) << (to - from)) - 1;
        m.blank[w] = bits.blank & keep;
        m.fieldEnd[w] = bits.fieldEnd & keep;
        m.stop[w] = bits.stop & keep;
    }
}

// The first marked position at or after `from`, or noBit.
template <int Words>
[[gnu::always_inline]] static inline int nextMarked(const uint64_t (&mask)[Words], int from) {
    if (Words == 1) {
        if (from >= 64) return noBit;
        uint64_t bits = mask[0] >> from;
        return bits ? from + __builtin_ctzll(bits) : noBit;
    }
    int w = from >> 6;
    if (w >= Words) return noBit;
    uint64_t bits = mask[w] & (~uint64_t(0) << (from & 63));
    while (bits == 0) {
        if (++w >= Words) return noBit;
        bits = mask[w];
    }
    return w * 64 + __builtin_ctzll(bits);
}

// The operation key's two words from the `length` characters at `text`, the
// rest blanks. Loads whole words (the buffer has room) and masks them, so no
// load waits for narrower stores.
static inline void keyWords(const char* text, int length, uint64_t& key0, uint64_t& key1) {
    constexpr uint64_t blanks = 0x2020202020202020ull;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    char k[16];
    std::memset(k, ' ', 16);
    std::memcpy(k, text, size_t(length < 16 ? length : 16));
    std::memcpy(&key0, k, 8);
    std::memcpy(&key1, k + 8, 8);
#else
    std::memcpy(&key0, text, 8);
    std::memcpy(&key1, text + 8, 8);
    auto keep = [](uint64_t v, int n) {
        if (n <= 0) return blanks;
        if (n >= 8) return v;
        uint64_t low = (uint64_t(1) << (n * 8)) - 1;
        return (v & low) | (blanks & ~low);
    };
    key0 = keep(key0, length);
    key1 = keep(key1, length - 8);
#endif
}

template <int Words>
static void tokenizeFields(const char* line, int n);

void TokenizeLine() {
    asmTokens.hasLabel = false;
    asmTokens.hasOperation = false;
    fillBlanks(asmTokens.labelField, 16);
    fillBlanks(asmTokens.operationKey, 16);
    asmTokens.operandCount = 0;
    const char* line = asmReader.normalizedLine;
    const int n = asmReader.normalizedLength;
    if (n == 0) return;
    char first = line[0];
    if (skippingLines() && !(first == '#' || first == '$' || first == '.' || first == '/'))
        return;
    if (n <= 64) tokenizeFields<1>(line, n);
    else tokenizeFields<maskWords>(line, n);
}

// The label, the operation key and the operands of a line that is not
// passed over; the masks cover Words words.
template <int Words>
static void tokenizeFields(const char* line, const int n) {
    const char first = line[0];
    LineMasks<Words> m;
    findLineMasks(line, n, m);
    int pos;
    if (startsSourceLabel(uint8_t(first))) {
        asmTokens.hasLabel = true;
        int end = std::min(nextMarked(m.fieldEnd, 0), n);
        std::memcpy(asmTokens.labelField, line, size_t(end < 16 ? end : 16));
        pos = end + 1;
    } else {
        pos = 1;
    }
    if (pos < n && line[pos] == ' ') ++pos;
    if (pos >= n) return;
    const int opEnd = std::min(nextMarked(m.blank, pos), n);
    const int opLength = opEnd - pos;
    if (opLength == 0) return;
    asmTokens.hasOperation = true;
    // The key is built in two words and stored once. Characters past the
    // 16th are dropped.
    uint64_t key0, key1;
    keyWords(line + pos, opLength, key0, key1);
    if (opLength >= 16) {
        storeKeyWords(key0, key1);
        asmState.stopCode = stopOpcodeTooLong;
        return;
    }
    pos = opEnd + 1;   // past the blank after the operation
    int keyPos = opLength + 1;
    OperandSlot* slots = asmTokens.operands;
    int count = 0;
    auto store = [&](const char* text, int length) __attribute__((always_inline)) {
        OperandSlot& slot = slots[count++];
        if (length > operandSlotChars) length = operandSlotChars;
        std::memcpy(slot.text, text, size_t(length));
        slot.length = uint16_t(length);
    };
    int start = -1;   // start of the plain operand being collected
    auto finishCurrent = [&]() __attribute__((always_inline)) {
        if (start < 0) return;
        int length = pos - start;
        if (length > 16) {
            length = 16;
            asmTokens.operandCut = true;
        }
        if (length == 1 && (line[start] == 'X' || line[start] == 'Y')) {
            putKeyByte(key0, key1, keyPos++, line[start]);
        } else {
            putKeyByte(key0, key1, keyPos++, '^');
            OperandSlot& slot = slots[count++];
            std::memcpy(slot.text, line + start, 16);   // a fixed copy: the line's buffer has room
            slot.length = uint16_t(length);
        }
        start = -1;
    };
    bool unclosed = false;
    while (pos < n && count < operandSlotCount) {
        // letters, digits and every other character up to the next stop
        // belong to the operand
        int next = std::min(nextMarked(m.stop, pos), n);
        if (next > pos) {
            start = pos;
            pos = next;
            if (pos >= n) break;
        }
        char c = line[pos];
        finishCurrent();
        if (count >= operandSlotCount) break;
        if (c == '{') {
            char braced[normalizedChars + 2];
            int bl = 0;
            bool closed = false;
            while (pos < n) {
                char d = line[pos++];
                if (d != ' ') braced[bl++] = d;
                if (d == '}') {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                unclosed = true;
                break;
            }
            putKeyByte(key0, key1, keyPos++, '^');
            store(braced, bl);
        } else if (c == '"') {
            int from = pos;
            ++pos;
            while (pos < n && line[pos] != '\'') ++pos;
            if (pos < n) ++pos;   // the closing apostrophe
            putKeyByte(key0, key1, keyPos++, '^');
            store(line + from, pos - from);
        } else {   // a separator
            putKeyByte(key0, key1, keyPos++, c);
            ++pos;
        }
    }
    if (!unclosed && count < operandSlotCount) finishCurrent();
    storeKeyWords(key0, key1);
    asmTokens.operandCount = count;
    if (unclosed) asmState.stopCode = stopBraceNotFound;
}

