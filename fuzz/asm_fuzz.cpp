// Random text through AssembleSource: every input must end in a message or
// assemble, without a crash, a hang or memory kept after the run. What follows
// the first byte 1Eh of an input is written to FUZZ.INC first, so that the
// source can include a random file too (INCLUDE 'FUZZ.INC').
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asm/assembler.h"
#include "editor/filereader.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace {

// Built once at start-up from the temporary directory: "/tmp/x" becomes "C:\tmp\x\FUZZ.ASM". The
// harness writes no such file; the source itself goes in as a line list.
std::string sourceName;

struct Lines {
    TextLine* first = nullptr;
    TextLine* last = nullptr;
};

// Callback for splitTextLines that appends one line to the list. If either block is missing, the
// other is given back and the list stays as it was.
bool addLine(void* ctx, const uint8_t* chars, int length) {
    auto* l = static_cast<Lines*>(ctx);
    // An empty line still gets one column, so its block holds two blanks.
    int cap = length > 0 ? length : 1;
    auto* line = static_cast<TextLine*>(heapAlloc(sizeof(TextLine)));
    auto* text = static_cast<uint8_t*>(heapAlloc(size_t(cap) + 1));
    if (!line || !text) {
        heapFree(line);
        heapFree(text);
        return false;
    }
    // Text starts at index 1 and index 0 stays blank: "AB" gives cap 2 and the bytes ' ', 'A',
    // 'B'.
    std::memset(text, ' ', size_t(cap) + 1);
    if (length) std::memcpy(text + 1, chars, size_t(length));
    *line = TextLine{nullptr, l->last, text, 0, int16_t(cap)};
    if (l->last) l->last->next = line;
    else l->first = line;
    l->last = line;
    return true;
}

void writeText(const char* name, const char* text) {
    if (FILE* f = std::fopen(name, "wb")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

void quietWarning(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    heapInit(0);
    videoInit();
    keyboardInit();
    loadSettingsFromInstallationArea();
    char tmpl[] = "/tmp/quor11fuzzXXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir || chdir(dir) != 0) std::abort();
    writeText("A.INC", " NOP\r\nINCL EQU 5\r\n INCLUDE 'B.INC'\r\n");
    writeText("B.INC", " FCB 1,2\r\n MACRO INC\r\n NOP\r\n#MACROEND\r\n");
    writeText("SELF.INC", " INCLUDE 'SELF.INC'\r\n NOP\r\n");
    sourceName = "C:";
    for (const char* p = dir; *p; ++p) sourceName += *p == '/' ? '\\' : *p;
    sourceName += "\\FUZZ.ASM";
    asmState.batchMode = true;
    asmWarningSink = quietWarning;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The DOS layer takes the signals over, passing them on to the handlers
    // found before: libFuzzer's, installed once the initialisation is done.
    static bool dosReady = false;
    if (!dosReady) {
        dosInit();
        dosReady = true;
    }
    uint8_t flags = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    if (const void* sep = std::memchr(data, 0x1E, size)) {
        size_t at = size_t(static_cast<const uint8_t*>(sep) - data);
        if (FILE* f = std::fopen("FUZZ.INC", "wb")) {
            std::fwrite(data + at + 1, 1, size - at - 1, f);
            std::fclose(f);
        }
        size = at;
    } else {
        std::remove("FUZZ.INC");
    }
    size_t blocksBefore = heapBlocksInUse();
    Lines lines;
    splitTextLines(data, size, 8, addLine, &lines);
    asmInit();
    SetAssemblerSource(lines.first);
    uint8_t status = 0;
    char errorFile[asmFileNameChars];
    uint32_t errorLine = 0;
    String255 message;
    AssembleSource(String255(sourceName), flags & 1, flags & 2, flags & 4, (flags & 8) ? 'h' : 's', flags & 16,
                   flags & 32, flags & 64, status, errorFile, errorLine, message);
    if (status > 2 || (status != 0 && message.empty())) std::abort();
    for (TextLine* l = lines.first; l;) {
        TextLine* next = l->next;
        heapFree(l->text);
        heapFree(l);
        l = next;
    }
    if (heapBlocksInUse() != blocksBefore || heapHighBytes() != 0) std::abort();   // the run kept memory
    return 0;
}
