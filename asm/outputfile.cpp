/*
 * Gathers output in an arena buffer and writes it out when more bytes meet a full buffer, and at
 * close. Bytes sent before a successful create or after close are dropped. Write errors do not
 * interrupt the caller but stay in ioError until the next create.
 */
#include "asm/outputfile.h"

#include <cstring>
#include <string_view>

#include "asm/arena.h"

static void outputFailed(OutputFile& f) {
    // A later failure leaves the first reason in place, unless that was empty.
    if (!f.ioError || f.reason.empty()) f.reason.assign(std::string_view(dosLastReason()).substr(0, 80));
    f.ioError = true;
}

bool outputCreate(OutputFile& f, const String255& name) {
    f.open = false;
    f.ioError = false;
    f.count = 0;
    f.name = name;
    f.reason.clear();
    f.buffer = static_cast<uint8_t*>(arenaAlloc(outputBufferBytes));
    if (!f.buffer) return false;
    DosHandle h = dosNoHandle;
    if (dosCreateBeside(name.str(), h) != dosOk) {
        outputFailed(f);
        return false;
    }
    f.handle = h;
    f.open = true;
    return true;
}

static void outputFlush(OutputFile& f) {
    if (!f.open || f.count == 0) return;
    uint32_t done = 0;
    int r = dosWrite(f.handle, f.buffer, uint32_t(f.count), done);
    // A short count is a failure even when the call returns dosOk.
    if (r != dosOk || done != uint32_t(f.count)) outputFailed(f);
    f.count = 0;
}

void outputBytes(OutputFile& f, const char* s, int n) {
    if (!f.open) return;
    while (n > 0) {
        if (f.count >= outputBufferBytes) outputFlush(f);
        int room = outputBufferBytes - f.count;
        int k = n < room ? n : room;
        std::memcpy(f.buffer + f.count, s, size_t(k));
        f.count += k;
        s += k;
        n -= k;
    }
}
uint16_t outputOpen(OutputFile& f, const String255& name, uint16_t writeFailure) {
    if (outputCreate(f, name)) return stopNone;
    // The buffer is allocated before the file is created, so null here means memory ran out.
    return f.buffer ? writeFailure : uint16_t(stopOutOfMemory);
}

void outputLineEnd(OutputFile& f) { outputBytes(f, "\r\n", 2); }

// Flushes and closes; the file takes its name only when it was written whole
// and keep is set. True when any write or the close failed.
bool outputClose(OutputFile& f, bool keep) {
    if (!f.open) return false;
    outputFlush(f);
    // The flush comes first, so its failure still keeps the file from taking its name.
    if (dosCloseBeside(f.handle, keep && !f.ioError) != dosOk) outputFailed(f);
    f.open = false;
    return f.ioError;
}

