/*
 * Splits an image into lines, decodes each as a hex record, checks it and pokes its data into the
 * board. Both entry points feed loadLine, which settles the format on the first line that is not
 * blank and hands each record to srecord or intel. One Loader per load carries the result, the
 * line number, the Intel base and the end mark between lines. Bytes stored before a fault stay in
 * the board's memory, so a failed load can leave part of the image behind.
 */
#include "sim/loader.h"

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Hex bytes of a record body into out; false on a character that is no digit
// or an odd count.
bool hexBytes(const char* s, size_t n, uint8_t* out, size_t& count) {
    // An odd count returns before count is set, so callers may look at count only after success.
    if (n % 2) return false;
    count = n / 2;
    for (size_t i = 0; i < count; i++) {
        int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}

struct Loader {
    Board& b;
    LoadResult r;
    int line = 0;

    // Returns false so that a caller can report and leave in one statement. loadLine then sees
    // r.ok cleared and ends the load, which keeps the first message from being overwritten.
    bool fail(const char* what) {
        std::snprintf(r.error, sizeof r.error, "line %d: %s", line, what);
        r.ok = false;
        return false;
    }

    // Stores byte by byte, so a record that runs into a hole has already written the bytes before
    // it. low starts at $FFFF and high at 0, so the first byte stored sets both bounds.
    bool put(uint32_t address, const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n; i++) {
            uint32_t a = address + uint32_t(i);
            if (a > 0xFFFF || !boardPoke(b, uint16_t(a), data[i])) {
                char msg[96];
                std::snprintf(msg, sizeof msg, "address $%04X has no memory on this board", unsigned(a));
                return fail(msg);
            }
            if (a < r.low) r.low = uint16_t(a);
            if (a > r.high) r.high = uint16_t(a);
            r.bytes++;
        }
        return true;
    }

    // A start address of 0 counts as none given: the record is accepted, but hasEntry and any
    // earlier entry stay as they were.
    void entry(uint32_t a) {
        if (a != 0) {
            r.hasEntry = true;
            r.entry = uint16_t(a);
        }
    }

    bool srecord(const char* s, size_t n) {
        if (n < 4 || s[0] != 'S') return fail("not an S-record");
        char type = s[1];
        uint8_t buf[300];
        size_t count;
        if (!hexBytes(s + 2, n - 2, buf, count) || count < 1) return fail("bad hex digits");
        if (buf[0] != count - 1) return fail("record length does not match its count byte");
        unsigned sum = 0;
        for (size_t i = 0; i < count; i++) sum += buf[i];
        // The checksum is the complement of the other bytes' sum, so all together end in $FF.
        // S104010012E8: 04 + 01 + 00 + 12 = $17, and $17 + $E8 = $FF.
        if ((sum & 0xFF) != 0xFF) return fail("checksum error");
        size_t addrBytes;
        switch (type) {
        case '0': case '1': case '5': case '9': addrBytes = 2; break;
        case '2': case '6': case '8': addrBytes = 3; break;
        case '3': case '7': addrBytes = 4; break;
        default: return fail("unknown S-record type");
        }
        // The 2 stands for the count byte and the checksum; without this test dataCount below
        // would wrap to a huge value.
        if (count < addrBytes + 2) return fail("record too short");
        uint32_t a = 0;
        for (size_t i = 0; i < addrBytes; i++) a = a << 8 | buf[1 + i];
        const uint8_t* data = buf + 1 + addrBytes;
        size_t dataCount = count - 2 - addrBytes;
        switch (type) {
        case '1': case '2': case '3': return put(a, data, dataCount);
        case '7': case '8': case '9': entry(a); return true;
        default: return true;  // header and counts
        }
    }

    // Added to the 16-bit address of each data record, and kept until the next 02 or 04 record
    // replaces it.
    uint32_t base = 0;
    bool ended = false;

    bool intel(const char* s, size_t n) {
        if (s[0] != ':') return fail("not an Intel hex record");
        uint8_t buf[300];
        size_t count;
        if (!hexBytes(s + 1, n - 1, buf, count) || count < 5) return fail("bad hex digits");
        // The 5 bytes besides data are count, two of address, type and checksum.
        if (buf[0] != count - 5) return fail("record length does not match its count byte");
        unsigned sum = 0;
        for (size_t i = 0; i < count; i++) sum += buf[i];
        // Here the checksum is the two's complement, so the sum ends in $00. :0101000012EC: 01 +
        // 01 + 00 + 00 + 12 = $14, and $14 + $EC = $100.
        if (sum & 0xFF) return fail("checksum error");
        uint32_t a = uint32_t(buf[1] << 8 | buf[2]);
        const uint8_t* data = buf + 4;
        switch (buf[3]) {
        case 0x00: return put(base + a, data, buf[0]);
        case 0x01: ended = true; return true;
        case 0x02: base = uint32_t(data[0] << 8 | data[1]) << 4; return true;
        case 0x04: base = uint32_t(data[0] << 8 | data[1]) << 16; return true;
        // Segment times 16 plus offset: $0100 and $0020 give $1020.
        case 0x03: entry(uint32_t(data[2] << 8 | data[3]) + (uint32_t(data[0] << 8 | data[1]) << 4)); return true;
        case 0x05: entry(uint32_t(data[2] << 8 | data[3])); return true;
        default: return fail("unknown Intel hex record type");
        }
    }
};

}  // namespace

namespace {

// One line of the image; false once the load is over (fault or end record).
bool loadLine(Loader& l, char& kind, const char* s, size_t n) {
    // Counted before the blank-line test, so reported numbers match the text as an editor shows
    // it.
    l.line++;
    while (n > 0 && (s[n - 1] == '\r' || s[n - 1] == '\n' || s[n - 1] == ' ' || s[n - 1] == '\t')) n--;
    if (n == 0) return true;
    if (s[0] == 0x1A) return false;  // ^Z ends a DOS text
    if (!kind) kind = s[0];
    if (kind == 'S' || kind == 's') l.srecord(s, n);
    else if (kind == ':') l.intel(s, n);
    else l.fail("neither S-records nor Intel hex");
    return l.r.ok && !l.ended;
}

LoadResult finish(Loader& l) {
    // An image with a start address but no data passes. An earlier fault keeps its own message
    // because r.ok is already false.
    if (l.r.ok && l.r.bytes == 0 && !l.r.hasEntry) {
        std::snprintf(l.r.error, sizeof l.r.error, "no data records");
        l.r.ok = false;
    }
    return l.r;
}

}  // namespace

LoadResult loadImage(Board& b, const char* text, size_t length) {
    Loader l{b, {}};
    l.r.ok = true;
    char kind = 0;
    size_t i = 0;
    while (i < length) {
        size_t end = i;
        while (end < length && text[end] != '\n') end++;
        if (!loadLine(l, kind, text + i, end - i)) break;
        i = end + 1;
    }
    return finish(l);
}

LoadResult loadImageFile(Board& b, const char* path) {
    Loader l{b, {}};
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(l.r.error, sizeof l.r.error, "cannot open %s", path);
        // r.ok is still false by default here, which makes this return a failure.
        return l.r;
    }
    l.r.ok = true;
    char kind = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        // A full buffer without a newline means the record was cut off, and parsing the pieces
        // would misreport it. loadLine is skipped, so the line is counted here.
        if (n == sizeof line - 1 && line[n - 1] != '\n') {
            l.line++;
            l.fail("line too long for a record");
            break;
        }
        if (!loadLine(l, kind, line, n)) break;
    }
    std::fclose(f);
    return finish(l);
}

}  // namespace sim
