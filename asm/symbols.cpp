/*
 * Keeps labels in an open-addressed hash table whose slots point to nodes in the arena.
 * LookUpLabel and DefineLabel both search through findSlot, and leave their result in asmSymbols,
 * which other code reads. Nodes are never removed or moved, so probe chains have no gaps and node
 * pointers outlive a growth of the table. WriteSymbols sorts a separate array of pointers and
 * leaves the table as it is.
 */
#include "asm/symbols.h"

#include <algorithm>
#include <cstring>

#include "asm/arena.h"
#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/evaluator.h"
#include "asm/listing.h"
#include "asm/tokenizer.h"

AsmSymbols asmSymbols;

void symbolsInit() { asmSymbols = AsmSymbols(); }


// Two independent multiplies instead of a byte chain: the names are written
// sorted, so the order of the table never shows.
uint32_t hashName(const char name[16]) {
    // All 16 characters count, blanks included, so a key must be blank-filled the same way
    // wherever it is used. The copy avoids any demand on the alignment of name.
    uint64_t a, b;
    std::memcpy(&a, name, 8);
    std::memcpy(&b, name + 8, 8);
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 32;   // the low bits (the slot) then depend on every byte
    h *= 0xD6E8FEB86659FD93ull;
    return uint32_t(h ^ (h >> 29));
}

// Doubles the table, starting at 1024; the size stays a power of two, as the masks require. The
// new table is not cleared here, so arenaAlloc must return zeroed memory. On failure the old table
// remains in use.
static bool growSymbolHash() {
    uint32_t size = asmSymbols.symbolHashSize ? asmSymbols.symbolHashSize * 2 : 1024;
    auto** table = static_cast<SymbolNode**>(arenaAlloc(sizeof(SymbolNode*) * size));
    if (!table) return false;
    for (uint32_t i = 0; i < asmSymbols.symbolHashSize; ++i) {
        SymbolNode* n = asmSymbols.symbolHash[i];
        if (!n) continue;
        // Each node is placed anew because the wider mask takes in one more bit: hash 0x500 is
        // slot 0x100 of 1024, but slot 0x500 of 2048.
        uint32_t j = hashName(n->name) & (size - 1);
        while (table[j]) j = (j + 1) & (size - 1);
        table[j] = n;
    }
    asmSymbols.symbolHash = table;
    asmSymbols.symbolHashSize = size;
    return true;
}

// Gives the slot holding the name or the free one where it belongs, or null before the first table
// exists. The search ends because DefineLabel keeps at least half the slots free.
static SymbolNode** findSlot(const char name[16]) {
    if (!asmSymbols.symbolHash) return nullptr;
    uint32_t mask = asmSymbols.symbolHashSize - 1;
    uint32_t j = hashName(name) & mask;
    while (asmSymbols.symbolHash[j] && std::memcmp(asmSymbols.symbolHash[j]->name, name, 16) != 0) j = (j + 1) & mask;
    return &asmSymbols.symbolHash[j];
}

// An unknown key gives value 0 and leaves currentNode at an earlier label, so labelFound must be
// checked before using the node.
void LookUpLabel(const char key[16]) {
    asmSymbols.labelFound = false;
    asmEval.value = 0;
    SymbolNode** slot = findSlot(key);
    if (slot && *slot) {
        asmSymbols.labelFound = true;
        asmEval.value = (*slot)->value;
        asmSymbols.currentNode = *slot;
    }
}

void DefineLabel() {
    SymbolNode** slot = findSlot(asmTokens.labelField);
    if (slot && *slot) {
        // The first definition keeps its value, and currentNode is not moved to it.
        asmTokens.hasLabel = false;   // duplicate
    } else {
        // Keeps the table at most half full: 512 labels fit in 1024 slots, and the 513th doubles
        // it. With no table yet, 2 > 0 creates the first.
        if (uint64_t(asmSymbols.symbolCount + 1) * 2 > asmSymbols.symbolHashSize) {
            if (!growSymbolHash()) {
                asmState.stopCode = stopOutOfMemory;
                return;
            }
        }
        auto* node = static_cast<SymbolNode*>(arenaAlloc(sizeof(SymbolNode)));
        if (!node) {
            asmState.stopCode = stopOutOfMemory;
            return;
        }
        std::memcpy(node->name, asmTokens.labelField, 16);
        node->value = asmState.locationCounter;
        // Searched again, since growing replaces the table and the earlier slot would lie in the
        // old one.
        slot = findSlot(asmTokens.labelField);
        *slot = node;
        asmSymbols.labelCount++;
        asmSymbols.symbolCount++;
        asmSymbols.currentNode = node;
    }
    if (asmState.batchMode) return;
    // the count of labels on the screen, without a formatted print: it
    // changes with every label
    LineBuilder count;
    count.number(asmSymbols.labelCount, 0);
    screenText(screenRowLabels, screenColumnLabels, count.text, count.length);
}

void WriteSymbols() {
    if (!asmSymbols.symbolHash || asmSymbols.symbolCount == 0) return;
    auto** nodes = static_cast<SymbolNode**>(arenaAlloc(sizeof(SymbolNode*) * asmSymbols.symbolCount));
    if (!nodes) {
        asmState.stopCode = stopOutOfMemory;
        return;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < asmSymbols.symbolHashSize && n < asmSymbols.symbolCount; ++i)
        if (asmSymbols.symbolHash[i]) nodes[n++] = asmSymbols.symbolHash[i];
    // Names are unique in the table, so the order is fully determined.
    std::sort(nodes, nodes + n, [](const SymbolNode* a, const SymbolNode* b) {
        return std::memcmp(a->name, b->name, 16) < 0;
    });
    for (uint32_t i = 0; i < n; ++i) {
        // 16 characters of name, a blank and four hex digits make 21.
        char line[21];
        std::memcpy(line, nodes[i]->name, 16);
        line[16] = ' ';
        hex4(line + 17, uint32_t(nodes[i]->value));
        if (asmListing.listingSwitch) ListLine(line, 21);
        if (asmState.debugMapOn) {
            // The map leaves out the blank at index 16, so a symbol takes 20 bytes there.
            for (int k = 0; k < 16; ++k) WriteMapByte(uint8_t(line[k]));
            for (int k = 17; k < 21; ++k) WriteMapByte(uint8_t(line[k]));
        }
    }
    // One check after the loop is enough, because ioError collects every failed write.
    if (asmListing.listingFile.ioError || asmListing.mapFile.ioError) asmState.stopCode = stopListingWrite;
}

