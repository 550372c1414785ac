// The heap pool. Blocks carry a 16-byte header (own size with an in-use bit,
// and the size of the block physically before it) so that a freed block can be
// merged with both neighbours in constant time. Free blocks below the top sit in
// size-binned lists (two levels: power of two, then sixteen steps within it)
// with bitmaps of the non-empty bins, so finding a fitting hole never walks a
// list. The block just below the top is always in use: freeing it lowers the
// top instead of making a hole.
#include "platform/pc/heap.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_SANITIZED 1
#define HEAP_NO_ASAN __attribute__((no_sanitize_address))
#else
#define HEAP_SANITIZED 0
#define HEAP_NO_ASAN
#define ASAN_POISON_MEMORY_REGION(a, n) ((void)(a), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(a, n) ((void)(a), (void)(n))
#endif

namespace {

constexpr size_t defaultPoolBytes = size_t(256) << 20;
constexpr unsigned long long heapLargestPool = 1ull << 40;
constexpr size_t headerBytes = 16;
constexpr size_t minBlock = 32;  // header plus the two free-list links
constexpr uint64_t inUseBit = 1;
constexpr int slLog = 4;
constexpr int slCount = 1 << slLog;
constexpr int flCount = 48;
// Poison is laid ahead of the top in steps of this size (sanitizer build).
constexpr size_t poisonStep = size_t(64) << 10;

struct BlockHeader {
    uint64_t sizeFlags;
    uint64_t prevSize;  // 0 for the first block of the pool
};

struct FreeBlock {
    BlockHeader h;
    FreeBlock* next;
    FreeBlock* prev;
};

}  // namespace

struct HeapState {
    uint8_t* base = nullptr;
    size_t mapped = 0;       // bytes of the current mapping
    size_t size = 0;         // pool bytes (multiple of 16)
    uint8_t* top = nullptr;  // first byte above the highest block
    uint8_t* end = nullptr;  // limit of the top: the pool's end, lowered by regions taken high
    uint8_t* lowestEnd = nullptr;  // lowest end ever reached (pages to give back)
    uint64_t lastSize = 0;   // size of the block ending at top, 0 when none
    uint8_t* touched = nullptr;  // highest top ever reached (pages to give back)
    uint8_t* poisonedTo = nullptr;
    size_t holeBytes = 0;
    size_t blocksInUse = 0;
    uint64_t flBitmap = 0;
    uint32_t slBitmap[flCount] = {};
    FreeBlock* bins[flCount][slCount] = {};
};

static HeapState heapPool;
HeapState* heapState = &heapPool;

namespace {

HEAP_NO_ASAN inline uint64_t blockSize(const BlockHeader* h) { return h->sizeFlags & ~uint64_t(15); }
HEAP_NO_ASAN inline bool blockInUse(const BlockHeader* h) { return (h->sizeFlags & inUseBit) != 0; }

inline int log2Floor(uint64_t v) { return 63 - __builtin_clzll(v); }

// Bin of a block size: sizes in 16-byte units; the first 16 units one bin each.
inline void binOf(uint64_t size, int& fl, int& sl) {
    uint64_t u = size >> 4;
    int f = log2Floor(u);
    if (f < slLog) {
        fl = 0;
        sl = int(u);
    } else {
        fl = f - slLog + 1;
        sl = int((u >> (f - slLog)) & (slCount - 1));
    }
}

// Smallest size of the bin after the one that holds size (every block there fits).
inline uint64_t roundToNextBin(uint64_t size) {
    uint64_t u = size >> 4;
    int f = log2Floor(u);
    if (f < slLog) return size;
    uint64_t step = uint64_t(1) << (f - slLog);
    u = (u + step - 1) & ~(step - 1);
    return u << 4;
}

HEAP_NO_ASAN void binInsert(HeapState& s, FreeBlock* b) {
    int fl, sl;
    binOf(blockSize(&b->h), fl, sl);
    b->prev = nullptr;
    b->next = s.bins[fl][sl];
    if (b->next) b->next->prev = b;
    s.bins[fl][sl] = b;
    s.slBitmap[fl] |= 1u << sl;
    s.flBitmap |= uint64_t(1) << fl;
    s.holeBytes += blockSize(&b->h);
}

HEAP_NO_ASAN void binRemove(HeapState& s, FreeBlock* b) {
    int fl, sl;
    binOf(blockSize(&b->h), fl, sl);
    if (b->prev) b->prev->next = b->next;
    else s.bins[fl][sl] = b->next;
    if (b->next) b->next->prev = b->prev;
    if (!s.bins[fl][sl]) {
        s.slBitmap[fl] &= ~(1u << sl);
        if (!s.slBitmap[fl]) s.flBitmap &= ~(uint64_t(1) << fl);
    }
    s.holeBytes -= blockSize(&b->h);
}

// First non-empty bin at or above (fl, sl).
HEAP_NO_ASAN FreeBlock* binSearch(HeapState& s, int fl, int sl) {
    if (fl >= flCount) return nullptr;
    uint32_t slMap = s.slBitmap[fl] & (~0u << sl);
    if (!slMap) {
        uint64_t flMap = fl + 1 < 64 ? s.flBitmap & (~uint64_t(0) << (fl + 1)) : 0;
        if (!flMap) return nullptr;
        fl = __builtin_ctzll(flMap);
        slMap = s.slBitmap[fl];
    }
    return s.bins[fl][__builtin_ctz(slMap)];
}

HEAP_NO_ASAN FreeBlock* findHole(HeapState& s, uint64_t need) {
    if (!s.flBitmap) return nullptr;
    int fl, sl;
    binOf(need, fl, sl);
    // The head of the request's own bin may fit exactly; otherwise any block of
    // a higher bin does.
    FreeBlock* b = s.bins[fl][sl];
    if (b && blockSize(&b->h) >= need) return b;
    uint64_t up = roundToNextBin(need);
    if (up == need) {
        // need is the lower bound of its bin: every block there fits
        return binSearch(s, fl, sl);
    }
    binOf(up, fl, sl);
    return binSearch(s, fl, sl);
}

void poisonAhead(HeapState& s) {
    if (!HEAP_SANITIZED) return;
    if (s.top + poisonStep <= s.poisonedTo) return;
    uint8_t* to = s.top + 2 * poisonStep;
    if (to > s.end) to = s.end;
    if (to > s.poisonedTo) {
        ASAN_POISON_MEMORY_REGION(s.poisonedTo, size_t(to - s.poisonedTo));
        s.poisonedTo = to;
    }
}

void unmapPool(HeapState& s) {
    if (!s.base) return;
    ASAN_UNPOISON_MEMORY_REGION(s.base, s.mapped);
    munmap(s.base, s.mapped);
    s.base = nullptr;
    s.mapped = 0;
}

// Digits and an optional K, M or G; 0 for anything else (a sign, blanks,
// other letters, zero, more than the largest pool).
size_t parseHeapSize(const char* text) {
    if (!text || *text < '0' || *text > '9') return 0;
    unsigned long long v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v > heapLargestPool) return 0;
        v = v * 10 + unsigned(*p - '0');
    }
    unsigned long long mul = 1;
    if (*p == 'k' || *p == 'K') mul = 1024, ++p;
    else if (*p == 'm' || *p == 'M') mul = 1024 * 1024, ++p;
    else if (*p == 'g' || *p == 'G') mul = 1024ull * 1024 * 1024, ++p;
    if (*p || v == 0 || v > heapLargestPool / mul) return 0;
    return size_t(v * mul);
}

}  // namespace

size_t heapBlockSize(size_t bytes) {
    if (bytes > (size_t(1) << 62)) return ~size_t(0);
    size_t need = ((bytes + 15) & ~size_t(15)) + headerBytes;
    return need < minBlock ? minBlock : need;
}

bool heapInit(size_t poolBytes) {
    HeapState& s = *heapState;
    bool byDefault = poolBytes == 0;
    if (poolBytes == 0) poolBytes = defaultPoolBytes;
    if (poolBytes > heapLargestPool) return false;
    if (poolBytes < minBlock) poolBytes = minBlock;
    poolBytes &= ~size_t(15);
    size_t pageMask = 4095;
    size_t mapBytes = (poolBytes + pageMask) & ~pageMask;
    if (s.base && s.mapped != mapBytes) unmapPool(s);
    if (!s.base) {
        void* p = mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // Under an address-space limit, a smaller default pool is better than
        // none; a size that was asked for is had or refused.
        while (byDefault && p == MAP_FAILED && mapBytes > (size_t(1) << 20)) {
            mapBytes = (mapBytes / 2) & ~pageMask;
            poolBytes = mapBytes;
            p = mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        }
        if (p == MAP_FAILED) {
            // No pool at all: every allocation is refused.
            s = HeapState{};
            return false;
        }
#ifdef MADV_HUGEPAGE
        // Large pages where the system offers them: a big text then costs a few
        // page faults instead of thousands.
        madvise(p, mapBytes, MADV_HUGEPAGE);
#endif
        s.base = static_cast<uint8_t*>(p);
        s.mapped = mapBytes;
        s.touched = s.base;
        s.poisonedTo = s.base;
    } else {
        // Same size again: give the touched pages back, they start clean.
        if (s.touched > s.base) {
            size_t used = (size_t(s.touched - s.base) + pageMask) & ~pageMask;
            if (used > s.mapped) used = s.mapped;
            madvise(s.base, used, MADV_DONTNEED);
        }
        if (s.lowestEnd && s.lowestEnd < s.base + s.mapped) {
            size_t from = size_t(s.lowestEnd - s.base) & ~pageMask;
            madvise(s.base + from, s.mapped - from, MADV_DONTNEED);
        }
        if (HEAP_SANITIZED && s.poisonedTo > s.base)
            ASAN_POISON_MEMORY_REGION(s.base, size_t(s.poisonedTo - s.base));
    }
    uint8_t* base = s.base;
    size_t mapped = s.mapped;
    uint8_t* poisonedTo = s.poisonedTo;
    uint8_t* touched = s.touched;
    s = HeapState{};
    s.base = base;
    s.mapped = mapped;
    s.poisonedTo = poisonedTo;
    s.touched = touched;
    s.size = poolBytes;
    s.top = base;
    s.end = base + poolBytes;
    s.lowestEnd = s.end;
    poisonAhead(s);
    return true;
}

bool heapInitFromEnvironment(std::string& error) {
    const char* text = std::getenv("QUOR11_HEAP");
    if (!text) return heapInit(0) || (error = "no memory for the heap pool", false);
    size_t bytes = parseHeapSize(text);
    if (bytes == 0) {
        error = std::string("QUOR11_HEAP=") + text +
                ": not a size of the heap pool (bytes from 1 to 1T, with an optional K, M or G)";
        heapInit(0);
        return false;
    }
    if (!heapInit(bytes)) {
        error = std::string("QUOR11_HEAP=") + text + ": cannot reserve that much memory";
        heapInit(0);
        return false;
    }
    return true;
}

void heapInitFromEnvironment() {
    std::string error;
    heapInitFromEnvironment(error);
}

static void ensurePool() {
    if (!heapState->base) heapInitFromEnvironment();
}

HEAP_NO_ASAN static void* takeHole(HeapState& s, FreeBlock* hole, uint64_t need, size_t bytes) {
    binRemove(s, hole);
    BlockHeader* h = &hole->h;
    uint64_t size = blockSize(h);
    if (size - need >= minBlock) {
        // Split: the rest stays a hole. A hole never touches the top, so a
        // real block follows the rest.
        auto* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<uint8_t*>(h) + need);
        rest->h.sizeFlags = size - need;
        rest->h.prevSize = need;
        auto* after = reinterpret_cast<BlockHeader*>(reinterpret_cast<uint8_t*>(rest) + (size - need));
        after->prevSize = size - need;
        binInsert(s, rest);
        size = need;
    }
    h->sizeFlags = size | inUseBit;
    ++s.blocksInUse;
    void* payload = reinterpret_cast<uint8_t*>(h) + headerBytes;
    ASAN_UNPOISON_MEMORY_REGION(payload, bytes);
    return payload;
}

HEAP_NO_ASAN void* heapAlloc(size_t bytes) {
    ensurePool();
    HeapState& s = *heapState;
    if (!s.base) return nullptr;
    uint64_t need = heapBlockSize(bytes);
    if (need > s.size) return nullptr;
    BlockHeader* h;
    if (FreeBlock* hole = findHole(s, need)) {
        return takeHole(s, hole, need, bytes);
    } else if (need > size_t(s.end - s.top)) {
        // Neither the top nor a surely fitting bin: the request's own bin may
        // still hold a block large enough further down its list.
        FreeBlock* b = nullptr;
        if (s.flBitmap) {
            int fl, sl;
            binOf(need, fl, sl);
            for (b = s.bins[fl][sl]; b && blockSize(&b->h) < need; b = b->next) {}
        }
        if (!b) return nullptr;
        return takeHole(s, b, need, bytes);
    } else {
        h = reinterpret_cast<BlockHeader*>(s.top);
        h->sizeFlags = need | inUseBit;
        h->prevSize = s.lastSize;
        s.lastSize = need;
        s.top += need;
        if (s.top > s.touched) s.touched = s.top;
        poisonAhead(s);
    }
    ++s.blocksInUse;
    void* payload = reinterpret_cast<uint8_t*>(h) + headerBytes;
    ASAN_UNPOISON_MEMORY_REGION(payload, bytes);
    return payload;
}

HEAP_NO_ASAN void heapFree(void* block) {
    HeapState& s = *heapState;
    if (!block || !s.base) return;
    auto* p = static_cast<uint8_t*>(block);
    // Only blocks of this pool, and only once.
    if (p < s.base + headerBytes || p >= s.top || ((p - s.base) & 15) != 0) return;
    auto* h = reinterpret_cast<BlockHeader*>(p - headerBytes);
    if (!blockInUse(h)) return;
    uint64_t size = blockSize(h);
    ASAN_POISON_MEMORY_REGION(h, size);
    h->sizeFlags = size;  // a second free of this pointer finds it free
    --s.blocksInUse;
    uint8_t* start = reinterpret_cast<uint8_t*>(h);
    if (start + size == s.top) {
        // The highest block: the top comes down, over a hole below it too.
        s.top = start;
        s.lastSize = h->prevSize;
        if (h->prevSize) {
            auto* prev = reinterpret_cast<BlockHeader*>(start - h->prevSize);
            if (!blockInUse(prev)) {
                binRemove(s, reinterpret_cast<FreeBlock*>(prev));
                s.top = reinterpret_cast<uint8_t*>(prev);
                s.lastSize = prev->prevSize;
            }
        }
        return;
    }
    auto* next = reinterpret_cast<BlockHeader*>(start + size);
    if (!blockInUse(next)) {
        binRemove(s, reinterpret_cast<FreeBlock*>(next));
        size += blockSize(next);
    }
    if (h->prevSize) {
        auto* prev = reinterpret_cast<BlockHeader*>(start - h->prevSize);
        if (!blockInUse(prev)) {
            binRemove(s, reinterpret_cast<FreeBlock*>(prev));
            size += blockSize(prev);
            h = prev;
            start = reinterpret_cast<uint8_t*>(prev);
        }
    }
    h->sizeFlags = size;
    reinterpret_cast<BlockHeader*>(start + size)->prevSize = size;
    binInsert(s, reinterpret_cast<FreeBlock*>(h));
}

void* heapTakeHigh(size_t bytes) {
    ensurePool();
    HeapState& s = *heapState;
    if (!s.base || bytes > s.size) return nullptr;
    size_t need = (bytes + 15) & ~size_t(15);
    if (need == 0 || need > size_t(s.end - s.top)) return nullptr;
    s.end -= need;
    if (s.end < s.lowestEnd) s.lowestEnd = s.end;
    ASAN_UNPOISON_MEMORY_REGION(s.end, need);
    return s.end;
}

void heapGiveBackHigh() {
    HeapState& s = *heapState;
    if (!s.base) return;
    uint8_t* poolEnd = s.base + s.size;
    if (s.end < poolEnd) ASAN_POISON_MEMORY_REGION(s.end, size_t(poolEnd - s.end));
    s.end = poolEnd;
}

size_t heapHighBytes() {
    const HeapState& s = *heapState;
    return s.base ? size_t(s.base + s.size - s.end) : 0;
}

size_t heapMemAvail() {
    ensurePool();
    const HeapState& s = *heapState;
    if (!s.base) return 0;
    return s.holeBytes + size_t(s.end - s.top);
}

HEAP_NO_ASAN size_t heapMaxAvail() {
    ensurePool();
    HeapState& s = *heapState;
    if (!s.base) return 0;
    size_t best = size_t(s.end - s.top);
    if (!s.flBitmap) return best;
    int fl = log2Floor(s.flBitmap);
    int sl = log2Floor(s.slBitmap[fl]);
    // Every block of the highest bin is below the next bin's lower bound; walk
    // that one bin only when the top might be smaller.
    uint64_t lower = fl == 0 ? uint64_t(sl) << 4
                             : ((uint64_t(slCount + sl)) << (fl - 1)) << 4;
    uint64_t upper = fl == 0 ? lower + 16 : lower + ((uint64_t(1) << (fl - 1)) << 4);
    if (best >= upper) return best;
    for (FreeBlock* b = s.bins[fl][sl]; b; b = b->next)
        if (blockSize(&b->h) > best) best = blockSize(&b->h);
    return best;
}

size_t heapTopFree() {
    ensurePool();
    const HeapState& s = *heapState;
    if (!s.base) return 0;
    return size_t(s.end - s.top);
}

size_t heapPoolSize() {
    ensurePool();
    return heapState->size;
}

size_t heapBlocksInUse() { return heapState->blocksInUse; }

const void* heapPoolBase() {
    ensurePool();
    return heapState->base;
}

HEAP_NO_ASAN size_t heapBlockBytes(const void* block) {
    const HeapState& s = *heapState;
    auto* p = static_cast<const uint8_t*>(block);
    if (!p || !s.base || p < s.base + headerBytes || p >= s.top) return 0;
    auto* h = reinterpret_cast<const BlockHeader*>(p - headerBytes);
    return blockInUse(h) ? size_t(blockSize(h)) : 0;
}
