// Splits a text file into lines with the editor's reading rules: CR LF ends a
// line (and so does a bare LF, as host text files have it), a last line without
// a line end is a line too, the first ^Z ends the text,
// tabs are expanded to the tab size, and a line of 200 or more characters is
// taken as lines of at most 199. How the lines are stored is the caller's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/host/dos.h"

constexpr int fileReadBufferBytes = 4096;
constexpr int fileReadMaxLine = 200;

// Receives one line (after tab expansion, at most 200 characters); false stops
// the reading.
using FileLineSink = bool (*)(void* context, const uint8_t* chars, int length);
// Fills up to count bytes; returns a DOS result code and the bytes got (0 = end).
using FileByteSource = int (*)(void* context, uint8_t* buffer, uint32_t count, uint32_t& got);

struct FileReadResult {
    int dosResult;      // first read error, 0 when none
    bool stopped;       // the sink asked to stop
    uint32_t lines;     // lines delivered
    uint32_t crlfEnds;  // lines ended by CR LF
    uint32_t lfEnds;    // lines ended by a bare LF
    uint32_t splits;    // places where a line of 200 or more characters was split
    uint32_t tabCuts;   // lines whose expanded tabs ran past the line's room (characters dropped)
};

// The reading loop over any byte source.
FileReadResult readTextLines(FileByteSource source, void* sourceContext, int tabSize, FileLineSink sink,
                             void* sinkContext);
// Over bytes in memory.
FileReadResult splitTextLines(const uint8_t* bytes, size_t size, int tabSize, FileLineSink sink,
                              void* sinkContext);
// Over an open DOS file.
FileReadResult readTextLinesFromHandle(DosHandle handle, int tabSize, FileLineSink sink, void* sinkContext);

// Tab expansion of one line: each tab fills blanks up to the next multiple of
// tabSize (output counted from 0); expansion stops, and the rest is dropped,
// when a tab would reach column 200 or the output reaches 200 characters.
int expandTabs(const uint8_t* in, int length, int tabSize, uint8_t* out, bool* cut = nullptr);
