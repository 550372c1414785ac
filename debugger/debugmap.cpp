#include "debugger/debugmap.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace debugger {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// A label as the assembler keeps it: printable, no blank inside, blank-filled.
bool isLabelField(const char* field) {
    int length = 16;
    while (length > 0 && field[length - 1] == ' ') length--;
    if (length == 0) return false;
    for (int i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c <= ' ' || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

bool debugMapParse(const std::string& bytes, DebugMap& out) {
    out.labels.clear();
    out.error.clear();
    if (bytes.size() < mapHeaderBytes || bytes.compare(0, mapHeaderBytes, mapHeader, mapHeaderBytes) != 0) {
        out.error = "it is no debug map (its header is not the assembler's)";
        return false;
    }
    size_t body = bytes.size() - mapHeaderBytes;
    if (body % mapRecordBytes != 0) {
        out.error = "it is cut short (" + std::to_string(body % mapRecordBytes) + " bytes of a last label)";
        return false;
    }
    uint8_t previous = mapChainStart;
    std::string lastName;
    for (size_t at = mapHeaderBytes, record = 1; at < bytes.size(); at += mapRecordBytes, record++) {
        char plain[mapRecordBytes];
        for (size_t k = 0; k < mapRecordBytes; k++) {
            previous = uint8_t(uint8_t(bytes[at + k]) ^ previous);
            plain[k] = char(previous);
        }
        bool ok = isLabelField(plain);
        for (int k = 16; k < 20; k++) ok = ok && isHexDigit(plain[k]);
        std::string field(plain, 16);
        if (ok && record > 1 && std::memcmp(field.data(), lastName.data(), 16) <= 0) ok = false;
        if (!ok) {
            out.labels.clear();
            out.error = "its check fails at label " + std::to_string(record);
            return false;
        }
        lastName = field;
        size_t length = field.find_last_not_of(' ') + 1;
        out.labels.push_back({field.substr(0, length), uint16_t(std::stoul(std::string(plain + 16, 4), nullptr, 16))});
    }
    return true;
}

std::string debugMapEncode(const std::vector<Label>& labels) {
    std::string out(mapHeader, mapHeaderBytes);
    uint8_t previous = mapChainStart;
    for (const Label& l : labels) {
        char plain[21];
        std::snprintf(plain, sizeof plain, "%-16.16s%04X", l.name.c_str(), l.value);
        for (size_t k = 0; k < mapRecordBytes; k++) {
            out += char(uint8_t(plain[k]) ^ previous);
            previous = uint8_t(plain[k]);
        }
    }
    return out;
}

const Label* labelAt(const DebugMap& map, uint16_t value) {
    for (const Label& l : map.labels)
        if (l.value == value) return &l;
    return nullptr;
}

const Label* labelNamed(const DebugMap& map, const std::string& name) {
    for (const Label& l : map.labels) {
        if (l.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; i++)
            same = std::toupper(static_cast<unsigned char>(l.name[i])) == std::toupper(static_cast<unsigned char>(name[i]));
        if (same) return &l;
    }
    return nullptr;
}

}  // namespace debugger
