#include "asm/tokenrecords.h"

#include <cstring>

#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/macros.h"
#include "asm/reader.h"
#include "asm/tokenizer.h"
#include "platform/pc/heap.h"

AsmTokenRecords asmRecords;

void recordsInit() { asmRecords = AsmTokenRecords(); }

void recordsStartPass() {
    asmRecords.replayBlock = asmRecords.tokenRecords;
    asmRecords.replayOffset = 0;
    asmRecords.tokensReplayed = false;
}

struct TokenRecordBlock {
    TokenRecordBlock* next;
    uint32_t used;
};
constexpr size_t tokenBlockHeader = (sizeof(TokenRecordBlock) + 15) & ~size_t(15);
constexpr uint32_t tokenBlockBytes = 65536;   // more than the largest record
constexpr uint32_t tokenRecordHead = 8;       // line index, flags, operand count, template row

enum : uint8_t { recordLabel = 1, recordOperation = 2, recordSkipping = 4 };

static uint8_t* tokenBlockData(TokenRecordBlock* b) { return reinterpret_cast<uint8_t*>(b) + tokenBlockHeader; }

bool dropTokenRecords() {
    if (!asmRecords.tokenRecords) return false;
    heapGiveBackHigh();
    asmRecords.tokenRecords = nullptr;
    asmRecords.tokenRecordTail = nullptr;
    asmRecords.replayBlock = nullptr;
    return true;
}

// Keeps the tokenizer's output of the current editor line (pass 1, right
// after TokenizeLine, before anything changes the operands).
void recordTokens() {
    if (asmRecords.tokenRecordsOff || asmReader.readAgain) return;
    uint32_t need = tokenRecordHead + (asmTokens.hasLabel ? 16 : 0) + (asmTokens.hasOperation ? 16 : 0);
    for (int i = 0; i < asmTokens.operandCount; ++i) need += 1 + asmTokens.operands[i].length;
    TokenRecordBlock* b = asmRecords.tokenRecordTail;
    if (!b || b->used + need + 16 > tokenBlockBytes) {   // room for whole 16-byte copies
        auto* fresh = static_cast<TokenRecordBlock*>(heapTakeHigh(tokenBlockHeader + tokenBlockBytes));
        if (!fresh) {   // no room for the cache: pass 2 reads the rest of the lines
            asmRecords.tokenRecordsOff = true;
            return;
        }
        fresh->next = nullptr;
        fresh->used = 0;
        if (b) b->next = fresh;
        else asmRecords.tokenRecords = fresh;
        asmRecords.tokenRecordTail = b = fresh;
    }
    uint8_t* p = tokenBlockData(b) + b->used;
    b->used += need;
    uint32_t index = asmReader.editorLineIndex;
    std::memcpy(p, &index, 4);
    p[4] = uint8_t((asmTokens.hasLabel ? recordLabel : 0) | (asmTokens.hasOperation ? recordOperation : 0) |
                   (skippingLines() ? recordSkipping : 0));
    p[5] = uint8_t(asmTokens.operandCount);
    int16_t row = int16_t(asmState.templateIndex);
    std::memcpy(p + 6, &row, 2);
    p += tokenRecordHead;
    if (asmTokens.hasLabel) {
        std::memcpy(p, asmTokens.labelField, 16);
        p += 16;
    }
    if (asmTokens.hasOperation) {
        std::memcpy(p, asmTokens.operationKey, 16);
        p += 16;
    }
    for (int i = 0; i < asmTokens.operandCount; ++i) {
        const OperandSlot& slot = asmTokens.operands[i];
        *p++ = uint8_t(slot.length);
        if (slot.length <= 16) std::memcpy(p, slot.text, 16);   // the bytes past it are written over next
        else std::memcpy(p, slot.text, slot.length);
        p += slot.length;
    }
}

// Pass 2: the record of the editor line just read, when there is one that
// serves; it sets the tokenizer's output and the template row.
bool takeTokenRecord() {
    for (;;) {
        TokenRecordBlock* b = asmRecords.replayBlock;
        if (!b) return false;
        if (asmRecords.replayOffset >= b->used) {
            asmRecords.replayBlock = b->next;
            asmRecords.replayOffset = 0;
            continue;
        }
        const uint8_t* start = tokenBlockData(b) + asmRecords.replayOffset;
        uint32_t index;
        std::memcpy(&index, start, 4);
        if (index > asmReader.editorLineIndex) return false;   // this line has none
        uint8_t flags = start[4];
        int count = start[5];
        const uint8_t* q = start + tokenRecordHead;
        const uint8_t* label = q;
        if (flags & recordLabel) q += 16;
        const uint8_t* key = q;
        if (flags & recordOperation) q += 16;
        // a line pass 2 did not ask for, or one it skips otherwise than pass 1 did
        bool serves = index == asmReader.editorLineIndex && ((flags & recordSkipping) != 0) == skippingLines();
        if (!serves) {
            for (int i = 0; i < count; ++i) q += 1 + *q;
            asmRecords.replayOffset += uint32_t(q - start);
            if (index < asmReader.editorLineIndex) continue;
            return false;
        }
        asmTokens.hasLabel = (flags & recordLabel) != 0;
        if (asmTokens.hasLabel) std::memcpy(asmTokens.labelField, label, 16);
        else fillBlanks(asmTokens.labelField, 16);
        asmTokens.hasOperation = (flags & recordOperation) != 0;
        if (asmTokens.hasOperation) std::memcpy(asmTokens.operationKey, key, 16);
        else fillBlanks(asmTokens.operationKey, 16);
        int16_t row;
        std::memcpy(&row, start + 6, 2);
        asmState.templateIndex = row;
        asmTokens.operandCount = count;
        for (int i = 0; i < count; ++i) {
            OperandSlot& slot = asmTokens.operands[i];
            int length = *q++;
            slot.length = uint16_t(length);
            if (length <= 16) std::memcpy(slot.text, q, 16);   // the block has room past its records
            else std::memcpy(slot.text, q, size_t(length));
            q += length;
        }
        asmRecords.replayOffset += uint32_t(q - start);
        asmRecords.tokensReplayed = true;
        return true;
    }
}

