#include "asm/encoder.h"

#include <cstring>

#include "asm/arena.h"
#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/directives.h"
#include "asm/evaluator.h"

AsmEncoder asmEncoder;

void encoderInit() { asmEncoder = AsmEncoder(); }

bool encoderStartRun() {
    asmEncoder.decisionHead = static_cast<SizeDecision*>(arenaAlloc(sizeof(SizeDecision)));
    asmEncoder.currentDecision = asmEncoder.decisionHead;
    return asmEncoder.decisionHead != nullptr;
}

void encoderStartPass() { asmEncoder.currentDecision = asmEncoder.decisionHead; }

// The search compares keys as their two words (asmutil.h), which is the
// order of their characters.
static int compareKeys(const KeyWords& a, const KeyWords& b) {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return 0;
}
static const KeyWords* templateKeys() {
    static KeyWords keys[templateCount];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < templateCount; ++i) keys[i] = loadKey(TemplateTable[i].key);
        ready = true;
    }
    return keys;
}

static int searchTemplates(const KeyWords& k) {
    const KeyWords* rows = templateKeys();
    auto cmp = [&](int row) { return compareKeys(k, rows[row - 1]); };
    int low = 1, high = templateCount;
    int middle = low + (high - low) / 2;
    for (;;) {
        int c = cmp(middle);
        if (c == 0 || high - low <= 1) break;
        bool greater = c > 0;   // written for conditional moves: the outcome is unpredictable
        low = greater ? middle : low;
        high = greater ? high : middle;
        middle = low + (high - low) / 2;
    }
    if (cmp(middle) != 0) middle = high;
    return cmp(middle) == 0 ? middle - 1 : -1;
}

// A direct-mapped memo in front of the search: the table is constant, so a
// remembered key always has the row the search would give (misses included).
constexpr int templateCacheBits = 10;
struct TemplateCacheEntry {
    KeyWords key;
    int answer;     // the search's answer + 2; 0 for an empty entry
};
static TemplateCacheEntry templateCache[1 << templateCacheBits];

int FindTemplate(const char key[16]) {
    const KeyWords k = loadKey(key);
    uint64_t h = (k.hi * 0x9E3779B97F4A7C15ull) ^ (k.lo * 0xC2B2AE3D27D4EB4Full);
    TemplateCacheEntry& e = templateCache[h >> (64 - templateCacheBits)];
    if (e.answer != 0 && e.key.hi == k.hi && e.key.lo == k.lo) return e.answer - 2;
    int row = searchTemplates(k);
    e.key = k;
    e.answer = row + 2;
    return row;
}


int CycleCount(const uint8_t* bytes, int count, int kind) {
    if (!hasCycleCount(kind) || count < 1) return 0;
    uint8_t b0 = bytes[0];
    if (count >= 2) {
        if (b0 == 0x18) return cyclesPage18[bytes[1]];
        if (b0 == 0x1A) return cyclesPage1A[bytes[1]];
        if (b0 == 0xCD) return cyclesPageCD[bytes[1]];
    }
    return cyclesPage1[b0];
}

void SizeInstruction() {
    const TemplateRow& row = TemplateTable[asmState.templateIndex];
    asmState.errorFlag = false;
    asmState.errorText.clear();
    asmState.sizeAdjust = 0;
    switch (row.kind) {
    case kindAuto:
    case kindAutoPrebyte: {
        auto* d = static_cast<SizeDecision*>(arenaAlloc(sizeof(SizeDecision)));
        if (!d) {
            asmState.stopCode = stopOutOfMemory;
            return;
        }
        asmEncoder.currentDecision->next = d;
        asmEncoder.currentDecision = d;
        EvaluateOperand(1);
        if (!asmState.errorFlag && asmEval.value >= 0 && asmEval.value <= 255) {
            d->decision = 1;
            asmState.sizeAdjust = -1;
        }
        asmState.errorFlag = false;
        break;
    }
    default:
        if (!isInstructionKind(row.kind)) SizeDirective(row.kind);
        break;
    }
}

void lineFails(const char* text) {
    asmState.errorFlag = true;
    asmState.errorText.assign(text);
}

// Operand n's value; false, with the line failed by the given text, when it
// is unknown.
static bool operandValue(int n, const char* unknown) {
    EvaluateOperand(n);
    if (!asmState.errorFlag) return true;
    lineFails(unknown);
    return false;
}

// Operand n as a byte stored at out (stored even when it does not fit, as the
// listing shows it); false with the error set when it is unknown or too large.

static bool byteOperand(int n, uint8_t& out, const char* unknown, const char* notByte) {
    if (!operandValue(n, unknown)) return false;
    out = uint8_t(asmEval.value);
    if (asmEval.value < 0 || asmEval.value > 255) {
        lineFails(notByte);
        return false;
    }
    return true;
}

// Operand n as a branch target: the offset from the end of an instruction of
// the given length, stored at out (0 when out of range).
static void branchOperand(int n, int length, uint8_t& out, const char* unknown, const char* outOfRange) {
    if (!operandValue(n, unknown)) return;
    int32_t offset = int32_t(uint32_t(asmEval.value) - (uint32_t(asmState.locationCounter) + uint32_t(length)));
    if (offset < -128 || offset > 127) {
        lineFails(outOfRange);
        offset = 0;
    }
    out = uint8_t(offset);
}


void EncodeInstruction() {
    const TemplateRow& row = TemplateTable[asmState.templateIndex];
    asmState.errorText.clear();
    asmState.errorFlag = false;
    asmState.reserveCount = 0;
    asmState.sizeAdjust = 0;
    asmState.byteCount = row.length;
    std::memcpy(asmState.objectBytes, row.bytes, sizeof row.bytes);
    const int length = row.length;
    uint8_t* b = asmState.objectBytes;   // b[0] is byte 1
    switch (row.kind) {
    case kindInherent: break;
    case kindByte:
    case kindBytePrebyte: {
        if (!operandValue(1, "parameter unknown.")) break;
        b[row.kind == kindByte ? 1 : 2] = uint8_t(asmEval.value);
        if ((uint32_t(asmEval.value) >> 8) != 0) lineFails("parameter is too large.");
        break;
    }
    case kindWord:
    case kindWordPrebyte: {
        if (!operandValue(1, "first parameter unknown.")) break;
        int hi = row.kind == kindWord ? 1 : 2;
        b[hi] = uint8_t(asmEval.value >> 8);
        b[hi + 1] = uint8_t(asmEval.value);
        if ((uint32_t(asmEval.value) >> 16) != 0) lineFails("parameter too large.");
        break;
    }
    case kindRelative:
        branchOperand(1, length, b[length - 1], "first parameter unknown.", "parameter is out of range.");
        break;
    case kindBitOp:
    case kindBitBranch: {
        int addrPos = row.kind == kindBitOp ? length - 2 : length - 3;   // 0-based
        if (!byteOperand(1, b[addrPos], "first parameter unknown.", "first parameter must be a byte value.")) break;
        if (!byteOperand(2, b[addrPos + 1], "second parameter unknown.", "second parameter must be a byte value."))
            break;
        if (row.kind == kindBitOp) break;
        branchOperand(3, length, b[length - 1], "third parameter unknown.", "third parameter is out of range.");
        break;
    }
    case kindAuto:
    case kindAutoPrebyte: {
        if (!operandValue(1, "first parameter unknown.")) break;
        uint8_t decision = 0;
        if (asmEncoder.currentDecision && asmEncoder.currentDecision->next) {
            asmEncoder.currentDecision = asmEncoder.currentDecision->next;
            decision = asmEncoder.currentDecision->decision;
        }
        int p = row.kind == kindAuto ? 0 : 1;   // position of the direct opcode
        if (decision == 1) {
            asmState.byteCount = p + 2;
            asmState.sizeAdjust = -1;
            b[p + 1] = uint8_t(asmEval.value);
        } else {
            b[p] = row.bytes[p + 1];
            b[p + 1] = uint8_t(asmEval.value >> 8);
            b[p + 2] = uint8_t(asmEval.value);
        }
        break;
    }
    default:
        if (!isInstructionKind(row.kind)) EncodeDirective(row.kind);
        break;
    }
}
