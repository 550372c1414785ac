/*
 * Turns the bytes of a debug map into a heap block of labels and back, and looks labels up by
 * value or by name. debugMapParse first drops the old labels, then checks and decodes record by
 * record, and sets count only when the last record has passed, so a refused map leaves no labels
 * behind. Both lookups walk the block from its start, and the ascending name order decides which
 * of several labels with one value is found.
 */
#include "debugger/debugmap.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/pc/heap.h"

namespace debugger {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// A label as the assembler keeps it: printable, no blank inside, blank-filled.
bool isLabelField(const char* field) {
    int length = labelNameChars;
    while (length > 0 && field[length - 1] == ' ') length--;
    // A field of blanks alone is refused here, which also lets debugMapParse strip trailing blanks
    // later without running off the front of the name.
    if (length == 0) return false;
    for (int i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c <= ' ' || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

void debugMapFree(DebugMap& map) {
    heapFree(map.labels);
    map.labels = nullptr;
    map.count = 0;
}

bool debugMapParse(const char* bytes, size_t size, DebugMap& out) {
    debugMapFree(out);
    out.noRoom = false;
    out.error.clear();
    if (size < mapHeaderBytes || std::memcmp(bytes, mapHeader, mapHeaderBytes) != 0) {
        out.error = "it is no debug map (its header is not the assembler's)";
        return false;
    }
    size_t body = size - mapHeaderBytes;
    if (body % mapRecordBytes != 0) {
        out.error = "it is cut short (" + std::to_string(body % mapRecordBytes) + " bytes of a last label)";
        return false;
    }
    size_t records = body / mapRecordBytes;
    if (records > 0) {
        out.labels = static_cast<Label*>(heapAlloc(records * sizeof(Label)));
        if (!out.labels) {
            out.noRoom = true;
            out.error = "the heap has no room for its " + std::to_string(records) + " labels";
            return false;
        }
    }
    uint8_t previous = mapChainStart;
    char lastField[labelNameChars] = {};
    for (size_t record = 0; record < records; record++) {
        const char* stored = bytes + mapHeaderBytes + record * mapRecordBytes;
        char plain[mapRecordBytes];
        for (size_t k = 0; k < mapRecordBytes; k++) {
            // previous holds the plain byte just decoded and runs on across records. With the
            // start 0x5A, a stored 0x1B gives 0x41 ('A'), and a stored 0x03 after it gives 0x42
            // ('B').
            previous = uint8_t(uint8_t(stored[k]) ^ previous);
            plain[k] = char(previous);
        }
        bool ok = isLabelField(plain);
        for (size_t k = labelNameChars; k < mapRecordBytes; k++) ok = ok && isHexDigit(plain[k]);
        // The blank-filled fields can be compared whole, because a blank sorts below any character
        // a name may hold: "A" comes before "AB". Equal names fail too, so a map with a duplicate
        // is refused.
        if (ok && record > 0 && std::memcmp(plain, lastField, labelNameChars) <= 0) ok = false;
        if (!ok) {
            debugMapFree(out);
            out.error = "its check fails at label " + std::to_string(record + 1);
            return false;
        }
        std::memcpy(lastField, plain, labelNameChars);
        Label& l = out.labels[record];
        size_t length = labelNameChars;
        while (plain[length - 1] == ' ') length--;
        std::memcpy(l.name, plain, length);
        l.name[length] = 0;
        l.value = 0;
        // Each digit shifts the value by four bits: "E012" goes through 0x000E, 0x00E0 and 0x0E01
        // to 0xE012.
        for (size_t k = labelNameChars; k < mapRecordBytes; k++) l.value = uint16_t(l.value << 4 | hexValue(plain[k]));
    }
    out.count = records;
    return true;
}

std::string debugMapEncode(const Label* labels, size_t count) {
    std::string out(mapHeader, mapHeaderBytes);
    uint8_t previous = mapChainStart;
    for (size_t i = 0; i < count; i++) {
        char plain[mapRecordBytes + 1];
        // The format fills or cuts the name to 16 characters and adds four digits, the 20 bytes of
        // a record; the array's extra byte takes the ending zero.
        std::snprintf(plain, sizeof plain, "%-16.16s%04X", labels[i].name, labels[i].value);
        for (size_t k = 0; k < mapRecordBytes; k++) {
            out += char(uint8_t(plain[k]) ^ previous);
            previous = uint8_t(plain[k]);
        }
    }
    return out;
}

const Label* labelAt(const DebugMap& map, uint16_t value) {
    for (size_t i = 0; i < map.count; i++)
        if (map.labels[i].value == value) return &map.labels[i];
    return nullptr;
}

const Label* labelNamed(const DebugMap& map, std::string_view name) {
    for (size_t i = 0; i < map.count; i++) {
        const Label& l = map.labels[i];
        // Names of another length are passed over first, so the comparison below stays within both
        // texts.
        if (std::strlen(l.name) != name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < name.size() && same; k++)
            same = std::toupper(static_cast<unsigned char>(l.name[k])) == std::toupper(static_cast<unsigned char>(name[k]));
        if (same) return &l;
    }
    return nullptr;
}

}  // namespace debugger
