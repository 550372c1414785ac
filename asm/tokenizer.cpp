#include "asm/tokenizer.h"

#include <algorithm>
#include <cstring>

#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/macros.h"
#include "asm/reader.h"
#include "common/sourcerules.h"

AsmTokens asmTokens;

void tokensInit() { asmTokens = AsmTokens(); }

// The characters where the tokenizer stops.
enum : uint8_t { stopsOperation = 1, stopsLabel = 2, stopsOperand = 4 };
static_assert(rawLineChars == sourceLineChars && normalizedChars == sourceNormalizedChars,
              "the source colours read as much of a line as the reader");
struct StopClasses {
    uint8_t of[256];
};
static constexpr StopClasses stopClasses() {
    StopClasses t{};
    for (char c : sourceOperandSeparators) t.of[uint8_t(c)] = stopsOperand;
    t.of[uint8_t(sourceBraceOpen)] = t.of[uint8_t('"')] = stopsOperand;
    t.of[uint8_t(' ')] = stopsOperation | stopsLabel | stopsOperand;
    t.of[uint8_t(':')] = stopsLabel;
    return t;
}
static constexpr StopClasses classes = stopClasses();

// The first position from `from` on whose character stops `what`, or n.
[[gnu::always_inline]] static inline int nextStop(const char* line, int from, int n, uint8_t what) {
    while (from < n && !(classes.of[uint8_t(line[from])] & what)) ++from;
    return from;
}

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
    tokenizeFields(line, n);
}

// The label, the operation key and the operands of a line that is not
// passed over.
static void tokenizeFields(const char* line, const int n) {
    const char first = line[0];
    int pos;
    if (startsSourceLabel(uint8_t(first))) {
        asmTokens.hasLabel = true;
        int end = nextStop(line, 0, n, stopsLabel);
        storeKey(asmTokens.labelField, keyOfText(line, end));   // the line's buffer has room past it
        pos = end + 1;
    } else {
        pos = 1;
    }
    if (pos < n && line[pos] == ' ') ++pos;
    if (pos >= n) return;
    const int opEnd = nextStop(line, pos, n, stopsOperation);
    const int opLength = opEnd - pos;
    if (opLength == 0) return;
    asmTokens.hasOperation = true;
    // The key: the operation (characters past the 16th dropped), then one
    // character for each operand and separator, built in words and stored
    // whole (the line's buffer has room past the operation).
    KeyWords key = keyOfText(line + pos, opLength);
    if (opLength >= 16) {
        storeKey(asmTokens.operationKey, key);
        asmState.stopCode = stopOpcodeTooLong;
        return;
    }
    pos = opEnd + 1;   // past the blank after the operation
    int keyPos = opLength + 1;
    auto putKey = [&](char c) __attribute__((always_inline)) {
        if (keyPos < 16) putKeyChar(key, keyPos, c);
        ++keyPos;
    };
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
            putKey(line[start]);
        } else {
            putKey('^');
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
        int next = nextStop(line, pos, n, stopsOperand);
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
            putKey('^');
            store(braced, bl);
        } else if (c == '"') {
            int from = pos;
            ++pos;
            while (pos < n && line[pos] != '\'') ++pos;
            if (pos < n) ++pos;   // the closing apostrophe
            putKey('^');
            store(line + from, pos - from);
        } else {   // a separator
            putKey(c);
            ++pos;
        }
    }
    if (!unclosed && count < operandSlotCount) finishCurrent();
    storeKey(asmTokens.operationKey, key);
    asmTokens.operandCount = count;
    if (unclosed) asmState.stopCode = stopBraceNotFound;
}

