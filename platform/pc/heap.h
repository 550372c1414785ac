// The heap pool: one pool of a fixed size (large by default, QUOR11_HEAP bytes
// when set) against which the editor's and the assembler's allocations count.
// An allocation that does not fit returns null; nothing ends the program.
// Freed blocks become holes that later allocations may reuse; the free space at
// the top of the pool (above the highest block in use) is reported separately,
// because the editor's memory budget counts only that.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct HeapState;  // defined in heap.cpp
extern HeapState* heapState;

// Drops every block; 0 = the default size. False when the pool could not be
// had at that size (then no allocation succeeds until the next init).
bool heapInit(size_t poolBytes);
// QUOR11_HEAP: bytes from 1 to 1T, with an optional K, M or G; unset, the
// default. False, with the reason in error and the default pool, for a value
// that is no such size (0, a sign, other text) or cannot be reserved.
bool heapInitFromEnvironment(std::string& error);
void heapInitFromEnvironment();       // the same, a bad value silently giving the default
void* heapAlloc(size_t bytes);        // null when no block fits
void heapFree(void* block);           // null is ignored
// Space taken from the far end of the free space at the top, for a cache that
// must never stand in the way of ordinary blocks: ordinary blocks are placed
// just as if it were not there (it only lowers the limit of the top), and it
// is given back whole, in one step.
void* heapTakeHigh(size_t bytes);     // 16-byte aligned; null when the top's free space is smaller
void heapGiveBackHigh();              // every region taken since the pool was set up or last given back
size_t heapHighBytes();               // bytes taken so far
size_t heapMemAvail();                // all free bytes (holes and top)
size_t heapMaxAvail();                // the largest free block
size_t heapTopFree();                 // contiguous free space above the highest block in use
size_t heapPoolSize();
size_t heapBlocksInUse();
// Pool bytes that a request of n bytes takes: n rounded up to 16 plus a 16-byte
// header (at least 32). The free figures above are in these pool bytes.
size_t heapBlockSize(size_t bytes);
// Pool bytes a live block occupies: heapBlockSize of its request, or 16 more when
// it filled a hole whose rest was too small to stay a hole.
size_t heapBlockBytes(const void* block);
const void* heapPoolBase();           // for tests: where the pool starts
