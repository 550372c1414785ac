// The assembler's output files (object, listing, map): each is written
// through its own buffer beside its name and put in place when it is closed
// whole; a failed write is kept with the host's words for it.
#pragma once
#include "asm/assembler.h"
#include "platform/host/dos.h"
#include "platform/pc/pstring.h"

constexpr int outputBufferBytes = 5001;

struct OutputFile {
    DosHandle handle;
    bool open;
    bool ioError;          // collects every failed write
    int count;
    uint8_t* buffer;       // outputBufferBytes, from the arena
    String255 name;
    PStr<80> reason;       // the host's words for the first failure
};

// False when the buffer or the file could not be had (buffer null: no memory).
bool outputCreate(OutputFile& f, const String255& name);
// Creates the file: stopNone, or the run's stop code when it cannot be had
// (stopOutOfMemory without a buffer, else writeFailure).
uint16_t outputOpen(OutputFile& f, const String255& name, uint16_t writeFailure);
void outputBytes(OutputFile& f, const char* s, int n);
void outputLineEnd(OutputFile& f);
// Flushes and closes; the file takes its name only when it was written whole
// and keep is set. True when any write or the close failed.
bool outputClose(OutputFile& f, bool keep);
