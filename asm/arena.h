// The run's arena: every block an assembly allocates (the operand area,
// symbol nodes, size decisions, macro definitions and lines, include and
// output buffers) comes from large heap blocks that are given back together
// at the end of the run. Blocks come zero-filled, 16-byte aligned.
#pragma once
#include <cstddef>

struct ArenaBlock;

struct AsmArena {
    ArenaBlock* blocks;   // the newest first
};
extern AsmArena asmArena;

// Null when the heap has no room, even after the token records were given
// back to make some.
void* arenaAlloc(size_t bytes);
// Gives every block back to the heap.
void arenaFree();
