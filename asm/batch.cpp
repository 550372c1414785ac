// quor11 --assemble FILE: reads FILE as the editor would, assembles it with the
// working settings (switched by the options) and reports an error as
// FILE:LINE: MESSAGE (WORD) on standard error, WORD being the operand or name
// that failed when there is one.
#include "asm/batch.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "asm/assembler.h"
#include "editor/filereader.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"

namespace {

// The lines are carved from large heap blocks: one allocation per block
// instead of two per line.
constexpr size_t lineBlockBytes = 65536;

// Header placed in front of lineBlockBytes of storage. used counts only the storage behind the
// header, and next leads to the block allocated before this one.
struct LineBlock {
    LineBlock* next;
    size_t used;
};

// The lines live inside the blocks, so they are never freed one by one. first and last follow file
// order, while blocks starts with the newest block. outOfMemory lets the caller tell a failed
// allocation from a read error.
struct LineList {
    TextLine* first = nullptr;
    TextLine* last = nullptr;
    LineBlock* blocks = nullptr;
    bool outOfMemory = false;
};

// Sizes are rounded up to a multiple of 8 so that the next piece starts aligned: 45 bytes take 48.
// When a request does not fit, the rest of the current block is given up and a new block goes to
// the head of the list. A request must not exceed lineBlockBytes, since a new block is used
// without a second check.
void* carve(LineList& list, size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    constexpr size_t header = (sizeof(LineBlock) + 7) & ~size_t(7);
    LineBlock* b = list.blocks;
    if (!b || b->used + bytes > lineBlockBytes) {
        b = static_cast<LineBlock*>(heapAlloc(header + lineBlockBytes));
        if (!b) return nullptr;
        b->next = list.blocks;
        b->used = 0;
        list.blocks = b;
    }
    void* p = reinterpret_cast<unsigned char*>(b) + header + b->used;
    b->used += bytes;
    return p;
}

// Puts the TextLine and its characters in one piece, the text directly behind the struct.
// Characters start at index 1 after a blank at index 0: "NOP" is stored as " NOP" with capacity 3.
// An empty line still gets capacity 1 and one blank. There is no terminating zero.
bool appendLine(void* context, const uint8_t* chars, int length) {
    auto* list = static_cast<LineList*>(context);
    int capacity = length > 0 ? length : 1;
    auto* line = static_cast<TextLine*>(carve(*list, sizeof(TextLine) + size_t(capacity) + 1));
    if (!line) {
        list->outOfMemory = true;
        return false;
    }
    auto* text = reinterpret_cast<uint8_t*>(line + 1);
    text[0] = ' ';
    if (length > 0) std::memcpy(text + 1, chars, size_t(length));
    else text[1] = ' ';
    line->text = text;
    line->capacity = int16_t(capacity);
    line->flags = 0;
    line->next = nullptr;
    line->prev = list->last;
    if (list->last) list->last->next = line;
    else list->first = line;
    list->last = line;
    return true;
}

// Every TextLine pointer taken from the list is invalid afterwards.
void freeLines(LineList& list) {
    while (list.blocks) {
        LineBlock* next = list.blocks->next;
        heapFree(list.blocks);
        list.blocks = next;
    }
    list.first = list.last = nullptr;
}

struct Option {
    const char* on;
    const char* off;
    bool* target;
};

}  // namespace

int BatchAssembleMain(int argc, char** argv) {
    bool listingOn = ideSettings.listingOn;
    bool objectOn = ideSettings.objectOn;
    bool debugMapOn = ideSettings.debugMapOn;
    bool cycleCounterOn = ideSettings.cycleCounterOn;
    bool expandMacros = ideSettings.expandMacros;
    bool expandIncludes = ideSettings.expandIncludes;
    char objectFormat = ideSettings.objectFormat;
    const Option options[] = {
        {"--listing", "--no-listing", &listingOn},
        {"--object", "--no-object", &objectOn},
        {"--map", "--no-map", &debugMapOn},
        {"--cycles", "--no-cycles", &cycleCounterOn},
        {"--expand-macros", "--no-expand-macros", &expandMacros},
        {"--expand-includes", "--no-expand-includes", &expandIncludes},
    };
    enum class DialectChoice { native, motorola, guess } dialect = DialectChoice::native;
    const char* file = nullptr;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        bool known = false;
        for (const Option& o : options) {
            if (std::strcmp(a, o.on) == 0) *o.target = known = true;
            else if (std::strcmp(a, o.off) == 0) {
                *o.target = false;
                known = true;
            }
        }
        if (known) continue;
        if (std::strcmp(a, "--format=s") == 0 || std::strcmp(a, "--format=h") == 0) {
            objectFormat = a[9];
        } else if (std::strncmp(a, "--dialect=", 10) == 0) {
            const char* d = a + 10;
            if (std::strcmp(d, "native") == 0) dialect = DialectChoice::native;
            else if (std::strcmp(d, "motorola") == 0) dialect = DialectChoice::motorola;
            else if (std::strcmp(d, "auto") == 0) dialect = DialectChoice::guess;
            else {
                std::fprintf(stderr, "quor11: unknown dialect %s (native, motorola or auto)\n", d);
                return 2;
            }
        } else if (a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "quor11: unknown option %s\n", a);
            return 2;
        } else if (!file) {
            file = a;
        } else {
            std::fprintf(stderr, "quor11: only one file can be assembled: %s\n", a);
            return 2;
        }
    }
    if (!file) {
        std::fputs("usage: quor11 --assemble FILE [options]\n", stderr);
        return 2;
    }

    // The file by its host name; its outputs and includes are found from there.
    // Errors that belong to no line are FILE: MESSAGE.
    std::string hostName;
    int r = dosOk;
    if (!dosHostPath(file, hostName, r)) {
        const char* reason = r != dosPathNotFound ? "cannot be read"
                           : std::strlen(file) > maxHostPath ? "File name too long (over 255 characters)"
                           : "Path not found";
        std::fprintf(stderr, "%s: %s\n", file, reason);
        return 1;
    }
    if (hostName.empty() || hostName[0] != '/') {   // a bare device name
        std::fprintf(stderr, "%s: Cannot read from a device\n", file);
        return 1;
    }
    DosHandle handle = dosNoHandle;
    r = dosOpen(file, dosReadOnly, handle);
    if (r != dosOk) {
        uint8_t attr = 0;
        std::string reason = r == dosFileNotFound ? "File not found"
                           : r == dosPathNotFound ? "Path not found"
                           : dosGetAttributes(hostName, attr) == dosOk && (attr & attrDirectory) ? "Is a directory"
                           : dosLastReason();
        std::fprintf(stderr, "%s: %s\n", file, reason.empty() ? "cannot be read" : reason.c_str());
        return 1;
    }
    // only an ordinary file is read: a FIFO or a device would wait or never end
    uint16_t info = 0;
    if (dosIoctlGetInfo(handle, info) != dosOk || (info & ioctlIsDevice)) {
        dosClose(handle);
        std::fprintf(stderr, "%s: Cannot read from a device\n", file);
        return 1;
    }
    LineList lines;
    FileReadResult read = readTextLinesFromHandle(handle, ideSettings.tabSize, appendLine, &lines);
    dosClose(handle);
    // as in the editor, the file's lines are followed by the rest of the line the
    // reading broke: one empty line
    if (!lines.outOfMemory) appendLine(&lines, nullptr, 0);
    if (lines.outOfMemory || read.dosResult != 0) {
        std::fprintf(stderr, "%s:%u: %s\n", file, unsigned(read.lines),
                     lines.outOfMemory ? "error 16 Out of memory." : "Disk read error");
        freeLines(lines);
        return 1;
    }

    asmDialect = dialect == DialectChoice::motorola ? AsmDialect::motorola : AsmDialect::native;
    if (dialect == DialectChoice::guess) {
        // the first 200 lines decide; a first line naming the dialect still wins
        DialectGuess guess;
        for (const TextLine* l = lines.first; l && guess.lines < 200; l = l->next)
            guessDialectLine(reinterpret_cast<const char*>(l->text + 1), lineLength(l), guess);
        if (guess.motorola) asmDialect = AsmDialect::motorola;
        std::fprintf(stderr, "%s: assembled as the %s dialect%s%s\n", file, guess.motorola ? "Motorola" : "native",
                     guess.motorola ? " (" : "", guess.motorola ? (std::string(guess.reason) + ")").c_str() : "");
    }
    asmState.batchMode = true;
    asmTextName.assign(std::string_view(file).substr(0, 255));   // warnings name the file as errors do
    SetAssemblerSource(lines.first);
    // The name the assembler keeps: relative as given when the whole path is longer.
    String255 sourceName(hostName.size() > maxHostPath ? std::string(file) : hostName);
    uint8_t status = 0;
    char errorFile[asmFileNameChars] = {};
    uint32_t errorLine = 0;
    String255 errorMessage;
    AssembleSource(sourceName, listingOn, objectOn, debugMapOn, objectFormat, cycleCounterOn, expandMacros,
                   expandIncludes, status, errorFile, errorLine, errorMessage);
    SetAssemblerSource(nullptr);
    asmState.batchMode = false;
    asmDialect = AsmDialect::native;
    asmTextName.clear();
    freeLines(lines);
    if (status == 0) return 0;
    bool inText = errorFile[1] == '!' && errorFile[0] == 0;
    if (inText && errorLine == 0) {   // before any line: an output that cannot be written or would replace the source
        std::fprintf(stderr, "%s: %s\n", file, errorMessage.c_str());
        return 1;
    }
    const char* where = inText ? file : errorFile;
    // the word that failed follows the message (the environment shows the message alone)
    std::string word = asmState.failedWord.empty() ? "" : " (" + asmState.failedWord.str() + ")";
    std::fprintf(stderr, "%s:%u: %s%s\n", where, unsigned(errorLine), errorMessage.c_str(), word.c_str());
    return 1;
}
