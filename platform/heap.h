// The heap pool: one pool of a fixed size (large by default, QUOR11_HEAP bytes
// when set) against which the editor's and the assembler's allocations count.
// An allocation that does not fit returns null; nothing ends the program.
// Freed blocks become holes that later allocations may reuse; the free space at
// the top of the pool (above the highest block in use) is reported separately,
// because the editor's memory budget counts only that.
#pragma once
#include <cstddef>
#include <cstdint>

struct HeapState;  // defined in heap.cpp
extern HeapState* heapState;

void heapInit(size_t poolBytes);      // drops every block; 0 = default size
void heapInitFromEnvironment();       // QUOR11_HEAP (bytes, or with K/M suffix)
void* heapAlloc(size_t bytes);        // null when no block fits
void heapFree(void* block);           // null is ignored
size_t heapMemAvail();                // all free bytes (holes and top)
size_t heapMaxAvail();                // the largest free block
size_t heapTopFree();                 // contiguous free space above the highest block in use
size_t heapPoolSize();
size_t heapBlocksInUse();
