// The debug map the assembler writes beside the object file: a 17-byte header
// ("QUOR debug file " and byte 26) and then, for every label in ascending name
// order, its 16 name characters (blank-filled) and the 4 upper-case hex digits
// of its value, each byte stored exclusive-or the plain byte before it (the
// first one with the chain's starting value). Reading undoes the chain; a map
// whose plain bytes are not names and hex digits in that order does not check
// and is refused as a whole, with the record where it fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace debugger {

constexpr uint8_t mapChainStart = 0x5A;
constexpr const char mapHeader[] = "QUOR debug file \x1A";
constexpr size_t mapHeaderBytes = 17, mapRecordBytes = 20;

struct Label {
    std::string name;
    uint16_t value;
};

struct DebugMap {
    std::vector<Label> labels;  // ascending by name, as written
    std::string error;          // why the map was refused; empty when read
};

// From the file's bytes. False (and error set) when the map does not check.
bool debugMapParse(const std::string& bytes, DebugMap& out);
// The map's bytes for the labels given (in the order given): the writer's rule,
// for tests and for tools.
std::string debugMapEncode(const std::vector<Label>& labels);

// The label whose value is value (the first by name), nullptr when none.
const Label* labelAt(const DebugMap& map, uint16_t value);
// The label named name, without regard to case; nullptr when none.
const Label* labelNamed(const DebugMap& map, const std::string& name);

}  // namespace debugger
