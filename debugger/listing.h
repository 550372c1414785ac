// The assembler's listing read back for the debugger: for every listed source
// line its line number, the address (when the line has one), the object bytes
// (continuation lines of more bytes joined on), the cycle column (when the
// listing has one) and the source text. Page headers, wrapped rests of long
// lines and the symbol table are left out. The listing's own layout is told
// from its lines: with the cycle column the bytes start in column 12, without
// it in column 7.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace debugger {

struct ListedLine {
    int number = 0;
    bool hasAddress = false;
    uint16_t address = 0;
    std::vector<uint8_t> bytes;  // the line's object code
    int cycles = -1;             // the cycle column, -1 when none
    std::string source;
};

struct Listing {
    std::vector<ListedLine> lines;
    bool cycleColumn = false;
};

// Reads the listing's text; lines that are not listed source lines are skipped.
void listingParse(const std::string& text, Listing& out);

// The index of the line whose object code starts at address, -1 when none.
int listingLineAt(const Listing& listing, uint16_t address);

}  // namespace debugger
