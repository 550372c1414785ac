/*
 * Cuts a stream of bytes into text lines and hands them one at a time to a sink. readTextLines
 * holds the loop; the memory and DOS handle entries only supply a byte source for it. Each piece
 * passes through deliver, which expands tabs and counts lines, and a false from the sink ends the
 * reading at once. The characters lie in a local buffer, so a sink that wants to keep them must
 * copy them before it returns.
 */
#include "editor/filereader.h"

#include <cstring>

int expandTabs(const uint8_t* in, int length, int tabSize, uint8_t* out, bool* cut) {
    if (tabSize < 1) tabSize = 1;
    int n = 0;
    int i = 0;
    for (; i < length; ++i) {
        if (n >= fileReadMaxLine) break;
        if (in[i] == 9) {
            // The output length decides the next stop: after 3 characters, size 8 gives 8, so 5
            // blanks. After 196 characters it gives 200, which is refused, and the rest is
            // dropped.
            int next = (n / tabSize + 1) * tabSize;
            if (next >= fileReadMaxLine) break;
            while (n < next) out[n++] = ' ';
        } else {
            out[n++] = in[i];
        }
    }
    // Input left over means that characters were dropped.
    if (cut) *cut = i < length;
    return n;
}

// The first LF at or after s in buffer[0..n) (-1 when none), and whether a
// tab lies before it (or before n).
static int findLineEnd(const uint8_t* buffer, int s, int n, bool& tab) {
    const auto* p = static_cast<const uint8_t*>(std::memchr(buffer + s, 10, size_t(n - s)));
    int f = p ? int(p - buffer) : -1;
    tab = std::memchr(buffer + s, 9, size_t((f < 0 ? n : f) - s)) != nullptr;
    return f;
}

// mayHoldTab is only a hint: false skips the search, true still looks, because a piece of a split
// line may hold no tab itself.
static bool deliver(const uint8_t* chars, int length, bool mayHoldTab, int tabSize, FileLineSink sink, void* ctx,
                    FileReadResult& result) {
    uint8_t expanded[fileReadMaxLine];
    const uint8_t* line = chars;
    if (mayHoldTab && std::memchr(chars, 9, size_t(length))) {
        bool cut = false;
        length = expandTabs(chars, length, tabSize, expanded, &cut);
        if (cut) result.tabCuts++;
        line = expanded;
    } else if (length > fileReadMaxLine) {
        length = fileReadMaxLine;
    }
    // Counted before the sink is asked, so a line it refuses is included.
    result.lines++;
    if (!sink(ctx, line, length)) {
        result.stopped = true;
        return false;
    }
    return true;
}

// The source must fill the whole request except at the end of the text, since data that stops
// early in mid-line is delivered as a line of its own.
FileReadResult readTextLines(FileByteSource source, void* sourceContext, int tabSize, FileLineSink sink,
                             void* sinkContext) {
    FileReadResult result{0, false, 0, 0, 0, 0, 0};
    uint8_t buffer[fileReadBufferBytes];
    int carry = 0;
    bool lastBuffer = false;
    for (;;) {
        int n = carry;
        if (!lastBuffer) {
            uint32_t got = 0;
            int r = source(sourceContext, buffer + carry, uint32_t(fileReadBufferBytes - carry), got);
            // A read error ends the input, but the carried part of a line is still delivered.
            if (r != 0) {
                result.dosResult = r;
                lastBuffer = true;
                got = 0;
            }
            if (got == 0) lastBuffer = true;
            n = carry + int(got);
            // the first ^Z ends the text
            if (const void* z = std::memchr(buffer + carry, 26, got)) {
                n = int(static_cast<const uint8_t*>(z) - buffer);
                lastBuffer = true;
            }
        }
        carry = 0;
        if (n < 1) break;
        int s = 0;   // 0-based start of the next line
        while (s < n) {
            // CR LF ends a line; so does a bare LF, the host's own line end.
            bool tab = false;
            int f = findLineEnd(buffer, s, n, tab);
            // The test f > s keeps an LF at the start of a line from looking at a byte in front of
            // that line.
            int e = f < 0 ? -1 : (f > s && buffer[f - 1] == 13 ? f - 1 : f);
            // Fewer than 201 bytes may remain here, so the line could still fit: 199 characters
            // and a CR may have their LF in the next read. The tail moves to the front and is
            // completed there.
            if (e < 0 && s + fileReadMaxLine >= fileReadBufferBytes && !lastBuffer) {
                carry = n - s;
                std::memmove(buffer, buffer + s, size_t(carry));
                break;
            }
            if (e >= 0 && e - s < fileReadMaxLine) {
                if (e == f)
                    result.lfEnds++;
                else
                    result.crlfEnds++;
                if (!deliver(buffer + s, e - s, tab, tabSize, sink, sinkContext, result)) return result;
                s = f + 1;
            } else {
                // A line of 450 characters comes out as 199, 199 and 52, with two splits counted.
                // An unended last line stops at n and adds none.
                int end = s + fileReadMaxLine - 1;
                if (end > n) end = n;
                // Split where the line goes on behind this piece.
                if (end < n) result.splits++;
                if (!deliver(buffer + s, end - s, true, tabSize, sink, sinkContext, result)) return result;
                s = end;
            }
        }
        if (lastBuffer) break;
    }
    return result;
}

namespace {
struct MemorySource {
    const uint8_t* bytes;
    size_t size;
    size_t pos;
};
int readMemory(void* ctx, uint8_t* buffer, uint32_t count, uint32_t& got) {
    auto* m = static_cast<MemorySource*>(ctx);
    // At the end this gives 0 bytes, which the loop takes as the end of the text.
    size_t n = m->size - m->pos;
    if (n > count) n = count;
    if (n) std::memcpy(buffer, m->bytes + m->pos, n);
    m->pos += n;
    got = uint32_t(n);
    return 0;
}
int readHandle(void* ctx, uint8_t* buffer, uint32_t count, uint32_t& got) {
    return dosRead(*static_cast<DosHandle*>(ctx), buffer, count, got);
}
}  // namespace

FileReadResult splitTextLines(const uint8_t* bytes, size_t size, int tabSize, FileLineSink sink,
                              void* sinkContext) {
    MemorySource m{bytes, size, 0};
    return readTextLines(readMemory, &m, tabSize, sink, sinkContext);
}

// The handle is not closed here; that stays with the caller.
FileReadResult readTextLinesFromHandle(DosHandle handle, int tabSize, FileLineSink sink, void* sinkContext) {
    return readTextLines(readHandle, &handle, tabSize, sink, sinkContext);
}
