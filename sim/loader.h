// Loads a program image into the board's memory: Motorola S-records (S0 header,
// S1/S2/S3 data, S5/S6 counts, S7/S8/S9 start address) or Intel hex (00 data,
// 01 end, 02/04 segment and linear bases, 03/05 start address), told apart by
// the first character of the first record. Every record's length and checksum
// are checked; the first fault stops the load and is reported with its line.
// Bytes are put through boardPoke, so ROM is loaded as a programmer would and
// a byte for an address with no memory (or a register) is an error.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sim/board.h"

namespace sim {

struct LoadResult {
    bool ok = false;
    bool hasEntry = false;   // the file gave a start address other than 0
    uint16_t entry = 0;
    uint32_t bytes = 0;      // data bytes loaded
    uint16_t low = 0xFFFF, high = 0;
    char error[160] = {};    // "line N: ..." when !ok
};

LoadResult loadImage(Board& b, const char* text, size_t length);
LoadResult loadImageFile(Board& b, const char* path);

}  // namespace sim
