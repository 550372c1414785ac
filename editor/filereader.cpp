#include "editor/filereader.h"

#include <cstring>

int expandTabs(const uint8_t* in, int length, int tabSize, uint8_t* out) {
    if (tabSize < 1) tabSize = 1;
    int n = 0;
    for (int i = 0; i < length; ++i) {
        if (n >= fileReadMaxLine) break;
        if (in[i] == 9) {
            int next = (n / tabSize + 1) * tabSize;
            if (next >= fileReadMaxLine) break;
            while (n < next) out[n++] = ' ';
        } else {
            out[n++] = in[i];
        }
    }
    return n;
}

static bool deliver(const uint8_t* chars, int length, int tabSize, FileLineSink sink, void* ctx,
                    FileReadResult& result) {
    uint8_t expanded[fileReadMaxLine];
    const uint8_t* line = chars;
    if (std::memchr(chars, 9, size_t(length))) {
        length = expandTabs(chars, length, tabSize, expanded);
        line = expanded;
    } else if (length > fileReadMaxLine) {
        length = fileReadMaxLine;
    }
    result.lines++;
    if (!sink(ctx, line, length)) {
        result.stopped = true;
        return false;
    }
    return true;
}

FileReadResult readTextLines(FileByteSource source, void* sourceContext, int tabSize, FileLineSink sink,
                             void* sinkContext) {
    FileReadResult result{0, false, 0, 0, 0};
    uint8_t buffer[fileReadBufferBytes];
    int carry = 0;
    bool lastBuffer = false;
    for (;;) {
        int n = carry;
        if (!lastBuffer) {
            uint32_t got = 0;
            int r = source(sourceContext, buffer + carry, uint32_t(fileReadBufferBytes - carry), got);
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
            const auto* lf = static_cast<const uint8_t*>(std::memchr(buffer + s, 10, size_t(n - s)));
            int f = lf ? int(lf - buffer) : -1;
            int e = f < 0 ? -1 : (f > s && buffer[f - 1] == 13 ? f - 1 : f);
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
                if (!deliver(buffer + s, e - s, tabSize, sink, sinkContext, result)) return result;
                s = f + 1;
            } else {
                int end = s + fileReadMaxLine - 1;
                if (end > n) end = n;
                if (!deliver(buffer + s, end - s, tabSize, sink, sinkContext, result)) return result;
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

FileReadResult readTextLinesFromHandle(DosHandle handle, int tabSize, FileLineSink sink, void* sinkContext) {
    return readTextLines(readHandle, &handle, tabSize, sink, sinkContext);
}
