/*
 * Reads an assembler listing into one heap block that holds the line records, their source texts
 * and their object bytes. listingParse goes over the text three times through eachRow: to find out
 * whether there is a cycle column, to measure, and to fill the block. The last two passes share
 * readLines, so that both take the same lines; a decision that differed between them would write
 * past the measured sizes. listingLineAt then searches the records by address.
 */
#include "debugger/listing.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/pc/heap.h"

namespace debugger {

namespace {

// Lower case is refused, so that source text such as "ab" in the byte columns is not read as
// object code.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c)); }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

bool allBlank(std::string_view s, size_t from, size_t to) {
    for (size_t i = from; i < to && i < s.size(); i++)
        if (s[i] != ' ') return false;
    return true;
}

// Hex digit pairs from column `at` up to the first blank: how many, or -1 when
// there are none or they are not pairs.
int bytePairs(std::string_view s, size_t at, size_t width) {
    size_t end = at;
    while (end < s.size() && end < at + width && isHex(s[end])) end++;
    // An odd number of digits means the column holds something other than bytes. "8601B7" gives 3,
    // "860" gives -1.
    if (end == at || (end - at) % 2 != 0) return -1;
    if (end < s.size() && s[end] != ' ') return -1;
    return int(end - at) / 2;
}

int number(std::string_view s, size_t at, size_t digits) {
    int n = 0;
    // Blanks are skipped, so a number padded on the left reads right: "  42" gives 42.
    for (size_t i = at; i < at + digits; i++)
        if (isDigit(s[i])) n = n * 10 + (s[i] - '0');
    return n;
}

constexpr std::string_view symbolTableTitle = " Symbol Table ";

// Calls row(text) for each line of the text, without its line end, up to the
// symbol table.
template <typename Row>
void eachRow(const char* text, size_t size, Row row) {
    size_t start = 0;
    while (start < size) {
        const void* nl = std::memchr(text + start, '\n', size - start);
        size_t end = nl ? size_t(static_cast<const char*>(nl) - text) : size;
        std::string_view r(text + start, end - start);
        if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
        // The title has to match the whole line; a source line that merely contains the words does
        // not end the reading.
        if (r == symbolTableTitle) return;
        row(r);
        start = end + 1;
    }
}

bool isCycleLine(std::string_view r) {
    // Matches lines such as " E000 [02] ". One of them anywhere in the text settles the layout for
    // the whole listing.
    if (r.size() < 11 || r[0] != ' ' || r[5] != ' ' || r[6] != '[' || r[9] != ']' || r[10] != ' ') return false;
    for (size_t i = 1; i <= 4; i++)
        if (!isHex(r[i])) return false;
    for (size_t i = 7; i <= 8; i++)
        if (!isDigit(r[i]) && r[i] != ' ') return false;
    return true;
}

// What the listing's lines take: the lines, the characters of their text (with
// the zeros that end them) and their object bytes.
struct Sizes {
    size_t lines = 0, chars = 0, bytes = 0;
};

// The fields of every listed line, measured (fill null) or written into fill's
// block, whose text starts at chars and bytes at bytes.
Sizes readLines(const char* text, size_t size, bool cycleColumn, ListedLine* fill, char* chars, uint8_t* bytes) {
    // 0-based columns of the fields.
    const size_t bytesAt = cycleColumn ? 11 : 6, numberAt = cycleColumn ? 21 : 16, sourceAt = numberAt + 6;
    Sizes n;
    int lastLineBytes = 0;
    auto takeBytes = [&](std::string_view r, size_t pairs) {
        if (fill) {
            // n.bytes is where the next byte goes. Continuation bytes land right behind those of
            // their line, since no other line is taken in between, and so line.bytes can point to
            // one unbroken run.
            for (size_t i = 0; i < pairs; i++)
                bytes[n.bytes + i] = uint8_t(hexValue(r[bytesAt + 2 * i]) << 4 | hexValue(r[bytesAt + 2 * i + 1]));
            fill[n.lines - 1].byteCount += int(pairs);
        }
        n.bytes += pairs;
        lastLineBytes += int(pairs);
    };
    eachRow(text, size, [&](std::string_view r) {
        // A listed line is known by its number: two blanks, four places of digits or blanks ending
        // in a digit, then up to two blanks. Without the cycle column the number is in 0-based
        // columns 16 to 19 and the source starts at 22; with it, 21 to 24 and 27. The length test
        // comes first and makes the later accesses by index valid.
        bool numbered = r.size() >= numberAt + 4 && allBlank(r, numberAt - 2, numberAt) && isDigit(r[numberAt + 3]);
        for (size_t i = numberAt; numbered && i < numberAt + 4; i++) numbered = r[i] == ' ' || isDigit(r[i]);
        if (numbered && r.size() > numberAt + 4) numbered = allBlank(r, numberAt + 4, numberAt + 6);
        if (!numbered) {
            // More object bytes of the line before.
            if (n.lines > 0 && lastLineBytes > 0 && r.size() > bytesAt && allBlank(r, 0, bytesAt)) {
                int more = bytePairs(r, bytesAt, 8);
                if (more > 0 && allBlank(r, bytesAt + 2 * size_t(more), r.size())) takeBytes(r, size_t(more));
            }
            return;
        }
        std::string_view source = r.size() > sourceAt ? r.substr(sourceAt) : std::string_view();
        bool hasAddress = r[0] == ' ' && isHex(r[1]) && isHex(r[2]) && isHex(r[3]) && isHex(r[4]) && r[5] == ' ';
        if (fill) {
            ListedLine& line = fill[n.lines];
            // The block comes from the heap unset, so the record gets its defaults here, among
            // them cycles -1 and no address.
            line = ListedLine{};
            line.number = number(r, numberAt, 4);
            if (!source.empty()) std::memcpy(chars + n.chars, source.data(), source.size());
            chars[n.chars + source.size()] = 0;
            line.source = chars + n.chars;
            line.bytes = bytes + n.bytes;
            if (hasAddress) {
                line.hasAddress = true;
                line.address = 0;
                for (size_t i = 1; i <= 4; i++) line.address = uint16_t(line.address << 4 | hexValue(r[i]));
                if (cycleColumn && r[6] == '[' && r[9] == ']' && isDigit(r[8])) line.cycles = number(r, 7, 2);
            }
        }
        n.lines++;
        n.chars += source.size() + 1;
        // Cleared before this line's own bytes are taken. A line without bytes therefore accepts
        // no continuation, and an indented row of hex digits after it is ignored.
        lastLineBytes = 0;
        int pairs = hasAddress ? bytePairs(r, bytesAt, 8) : -1;
        if (pairs > 0) takeBytes(r, size_t(pairs));
    });
    return n;
}

}  // namespace

void listingFree(Listing& listing) {
    heapFree(listing.lines);
    listing.lines = nullptr;
    listing.count = 0;
}

bool listingParse(const char* text, size_t size, Listing& out) {
    listingFree(out);
    out.cycleColumn = false;
    eachRow(text, size, [&](std::string_view r) { out.cycleColumn = out.cycleColumn || isCycleLine(r); });
    Sizes n = readLines(text, size, out.cycleColumn, nullptr, nullptr, nullptr);
    // A text without listed lines needs no block and counts as read; false is left to mean that
    // the heap had no room.
    if (n.lines == 0) return true;
    size_t linesBytes = n.lines * sizeof(ListedLine);
    auto* block = static_cast<unsigned char*>(heapAlloc(linesBytes + n.chars + n.bytes));
    if (!block) return false;
    // The records come first because they need alignment; characters and bytes can start anywhere.
    // out.lines is also the block's start, which is what listingFree gives back.
    out.lines = reinterpret_cast<ListedLine*>(block);
    char* chars = reinterpret_cast<char*>(block + linesBytes);
    readLines(text, size, out.cycleColumn, out.lines, chars, block + linesBytes + n.chars);
    out.count = n.lines;
    return true;
}

int listingLineAt(const Listing& listing, uint16_t address) {
    for (size_t i = 0; i < listing.count; i++) {
        const ListedLine& l = listing.lines[i];
        // Lines that show an address but have no bytes are passed over, so the line that holds the
        // code at that address is found and not a label line before it.
        if (l.hasAddress && l.byteCount > 0 && l.address == address) return int(i);
    }
    return -1;
}

}  // namespace debugger
