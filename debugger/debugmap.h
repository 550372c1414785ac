// The debug map the assembler writes beside the object file: a 17-byte header
// ("QUOR debug file " and byte 26) and then, for every label in ascending name
// order, its 16 name characters (blank-filled) and the 4 upper-case hex digits
// of its value, each byte stored exclusive-or the plain byte before it (the
// first one with the chain's starting value). Reading undoes the chain; a map
// whose plain bytes are not names and hex digits in that order does not check
// and is refused as a whole, with the record where it fails. The labels read
// are kept in one block of the platform heap; when the heap has no room for
// them the map is not read either, and the result says so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace debugger {

constexpr uint8_t mapChainStart = 0x5A;
constexpr const char mapHeader[] = "QUOR debug file \x1A";
constexpr size_t mapHeaderBytes = 17, mapRecordBytes = 20, labelNameChars = 16;

struct Label {
    char name[labelNameChars + 1];  // without the blanks that fill the field
    uint16_t value;
};

struct DebugMap {
    Label* labels = nullptr;  // count labels, ascending by name, as written
    size_t count = 0;
    bool noRoom = false;      // the heap had no block for the labels
    std::string error;        // why the map was not read; empty when read
};

// From the file's bytes, dropping what out held. False (and error set) when the
// map does not check or its labels do not fit in the heap (then noRoom too).
bool debugMapParse(const char* bytes, size_t size, DebugMap& out);
// Gives the labels' block back; the map is then empty.
void debugMapFree(DebugMap& map);
// The map's bytes for the labels given (in the order given): the writer's rule,
// for tests and for tools.
std::string debugMapEncode(const Label* labels, size_t count);

// The label whose value is value (the first by name), nullptr when none.
const Label* labelAt(const DebugMap& map, uint16_t value);
// The label named name, without regard to case; nullptr when none.
const Label* labelNamed(const DebugMap& map, std::string_view name);

}  // namespace debugger
