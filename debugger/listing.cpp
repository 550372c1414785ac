#include "debugger/listing.h"

#include <cctype>
#include <regex>

namespace debugger {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c)); }

bool allBlank(const std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to && i < s.size(); i++)
        if (s[i] != ' ') return false;
    return true;
}

// Hex digit pairs from column `at` up to the first blank; false when there are
// none or they are not pairs.
bool readBytes(const std::string& s, size_t at, size_t width, std::vector<uint8_t>& out) {
    size_t end = at;
    while (end < s.size() && end < at + width && isHex(s[end])) end++;
    if (end == at || (end - at) % 2 != 0) return false;
    if (end < s.size() && s[end] != ' ') return false;
    for (size_t i = at; i < end; i += 2) out.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
    return true;
}

}  // namespace

void listingParse(const std::string& text, Listing& out) {
    out.lines.clear();
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        if (!row.empty() && row.back() == '\r') row.pop_back();
        rows.push_back(row);
        start = end + 1;
    }
    static const std::regex cycleLine("^ [0-9A-F]{4} \\[[0-9 ]{2}\\] ");
    out.cycleColumn = false;
    for (const std::string& r : rows) {
        if (r == " Symbol Table ") break;
        if (std::regex_search(r, cycleLine)) {
            out.cycleColumn = true;
            break;
        }
    }
    // 0-based columns of the fields.
    const size_t bytesAt = out.cycleColumn ? 11 : 6, numberAt = out.cycleColumn ? 21 : 16, sourceAt = numberAt + 6;
    for (const std::string& r : rows) {
        if (r == " Symbol Table ") break;
        bool numbered = r.size() >= numberAt + 4 && allBlank(r, numberAt - 2, numberAt) && isdigit(static_cast<unsigned char>(r[numberAt + 3]));
        for (size_t i = numberAt; numbered && i < numberAt + 4; i++)
            numbered = r[i] == ' ' || std::isdigit(static_cast<unsigned char>(r[i]));
        if (numbered && r.size() > numberAt + 4) numbered = allBlank(r, numberAt + 4, numberAt + 6);
        if (!numbered) {
            // More object bytes of the line before.
            if (!out.lines.empty() && !out.lines.back().bytes.empty() && r.size() > bytesAt && allBlank(r, 0, bytesAt)) {
                std::vector<uint8_t> more;
                if (readBytes(r, bytesAt, 8, more) && allBlank(r, bytesAt + 2 * more.size(), r.size()))
                    out.lines.back().bytes.insert(out.lines.back().bytes.end(), more.begin(), more.end());
            }
            continue;
        }
        ListedLine line;
        line.number = std::stoi(r.substr(numberAt, 4));
        line.source = r.size() > sourceAt ? r.substr(sourceAt) : std::string();
        if (r[0] == ' ' && isHex(r[1]) && isHex(r[2]) && isHex(r[3]) && isHex(r[4]) && r[5] == ' ') {
            line.hasAddress = true;
            line.address = uint16_t(std::stoul(r.substr(1, 4), nullptr, 16));
            readBytes(r, bytesAt, 8, line.bytes);
            if (out.cycleColumn && r[6] == '[' && r[9] == ']' && std::isdigit(static_cast<unsigned char>(r[8])))
                line.cycles = std::stoi(r.substr(7, 2));
        }
        out.lines.push_back(line);
    }
}

int listingLineAt(const Listing& listing, uint16_t address) {
    for (size_t i = 0; i < listing.lines.size(); i++) {
        const ListedLine& l = listing.lines[i];
        if (l.hasAddress && !l.bytes.empty() && l.address == address) return int(i);
    }
    return -1;
}

}  // namespace debugger
