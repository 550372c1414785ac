// The assembler's listing read back for the debugger: for every listed source
// line its line number, the address (when the line has one), the object bytes
// (continuation lines of more bytes joined on), the cycle column (when the
// listing has one) and the source text. Page headers, wrapped rests of long
// lines and the symbol table are left out. The listing's own layout is told
// from its lines: with the cycle column the bytes start in column 12, without
// it in column 7. The lines, their bytes and their text are kept in one block
// of the platform heap, measured before it is taken; when the heap has no room
// for it the listing stays empty and the reader says so.
#pragma once
#include <cstddef>
#include <cstdint>

namespace debugger {

struct ListedLine {
    int number = 0;
    bool hasAddress = false;
    uint16_t address = 0;
    const uint8_t* bytes = nullptr;  // byteCount bytes: the line's object code
    int byteCount = 0;
    int cycles = -1;                 // the cycle column, -1 when none
    const char* source = "";         // the source text, ended by a zero
};

struct Listing {
    ListedLine* lines = nullptr;  // count lines; the start of the listing's heap block
    size_t count = 0;
    bool cycleColumn = false;
};

// Reads the listing's text, dropping what out held; lines that are not listed
// source lines are skipped. False, with out empty, when the heap has no room.
bool listingParse(const char* text, size_t size, Listing& out);
// Gives the listing's block back; the listing is then empty.
void listingFree(Listing& listing);

// The index of the line whose object code starts at address, -1 when none.
int listingLineAt(const Listing& listing, uint16_t address);

}  // namespace debugger
