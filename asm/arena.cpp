/*
 * Hands out zero-filled memory by advancing an offset in the newest heap block, and chains a new
 * block in front when a request does not fit. Single requests are not given back: the whole chain
 * goes at once.
 */
#include "asm/arena.h"

#include <cstring>

#include "asm/tokenrecords.h"
#include "platform/pc/heap.h"

AsmArena asmArena;

struct ArenaBlock {
    ArenaBlock* next;
    size_t size;
    size_t used;
};
constexpr size_t arenaHeader = (sizeof(ArenaBlock) + 15) & ~size_t(15);
constexpr size_t arenaChunk = 60000;

void* arenaAlloc(size_t bytes) {
    // Rounding keeps the next offset a multiple of 16: a request for 20 bytes takes 32.
    bytes = (bytes + 15) & ~size_t(15);
    ArenaBlock* b = asmArena.blocks;
    if (!b || b->used + bytes > b->size) {
        size_t size = bytes > arenaChunk ? bytes : arenaChunk;
        void* p = heapAlloc(arenaHeader + size);
        if (!p && dropTokenRecords()) {   // the run comes first
            asmRecords.tokenRecordsDropped = true;
            asmRecords.tokenRecordsOff = true;
            p = heapAlloc(arenaHeader + size);
        }
        if (!p) return nullptr;
        b = static_cast<ArenaBlock*>(p);
        b->next = asmArena.blocks;
        b->size = size;
        b->used = 0;
        asmArena.blocks = b;
    }
    unsigned char* p = reinterpret_cast<unsigned char*>(b) + arenaHeader + b->used;
    b->used += bytes;
    std::memset(p, 0, bytes);
    return p;
}

void arenaFree() {
    while (asmArena.blocks) {
        // The link lies inside the block, so it is read before the block is freed.
        ArenaBlock* next = asmArena.blocks->next;
        heapFree(asmArena.blocks);
        asmArena.blocks = next;
    }
}
