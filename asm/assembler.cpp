// The two-pass assembler: driver, source reader, tokenizer, evaluator, symbol
// table, encoder, directives, macros, includes, conditionals, object output,
// listing and debug map. All per-run memory comes from one arena.
#include "asm/assembler.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/settings.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"
#include "common/sourcerules.h"
#include "platform/ui/strutil.h"
#include "platform/pc/video.h"

AsmState asmState;
PStr<10> asmFixedDate;
PStr<5> asmFixedTime;

// Standard output: the real one in batch runs, the screen at the cursor while
// the environment shows it.
static void warningToStdout(const char* text) {
    systemWrite(text);
    systemWrite("\n");
}
void (*asmWarningSink)(const char* text) = warningToStdout;
PStr<255> asmTextName;
bool asmKeepTokens = true;
AsmDialect asmDialect = AsmDialect::native;
bool asmPortableScans = false;

static AsmState& S = asmState;

// ---------------------------------------------------------------------------
// Arena

struct ArenaBlock {
    ArenaBlock* next;
    size_t size;
    size_t used;
};
constexpr size_t arenaHeader = (sizeof(ArenaBlock) + 15) & ~size_t(15);
constexpr size_t arenaChunk = 60000;

static bool dropTokenRecords();

static void* arenaAlloc(size_t bytes) {
    bytes = (bytes + 15) & ~size_t(15);
    ArenaBlock* b = S.arena;
    if (!b || b->used + bytes > b->size) {
        size_t size = bytes > arenaChunk ? bytes : arenaChunk;
        void* p = heapAlloc(arenaHeader + size);
        if (!p && dropTokenRecords()) {   // the run comes first
            S.tokenRecordsDropped = true;
            S.tokenRecordsOff = true;
            p = heapAlloc(arenaHeader + size);
        }
        if (!p) return nullptr;
        b = static_cast<ArenaBlock*>(p);
        b->next = S.arena;
        b->size = size;
        b->used = 0;
        S.arena = b;
    }
    unsigned char* p = reinterpret_cast<unsigned char*>(b) + arenaHeader + b->used;
    b->used += bytes;
    std::memset(p, 0, bytes);
    return p;
}

void asmArenaRelease() {
    dropTokenRecords();
    while (S.arena) {
        ArenaBlock* next = S.arena->next;
        heapFree(S.arena);
        S.arena = next;
    }
    S.operands = nullptr;
    S.symbolHash = nullptr;
    S.symbolHashSize = 0;
    S.macroHash = nullptr;
    S.macroHashSize = 0;
    S.macroCount = 0;
    for (auto& L : S.includeStack) L.buffer = nullptr;
    S.objectFile.buffer = S.listingFile.buffer = S.mapFile.buffer = nullptr;
}

// ---------------------------------------------------------------------------
// Small helpers

static void fillBlanks(char* key, int n) { std::memset(key, ' ', size_t(n)); }

static void setKey(char key[16], const char* text, int length) {
    fillBlanks(key, 16);
    if (length > 16) length = 16;
    if (length > 0) std::memcpy(key, text, size_t(length));
}

static const char hexDigits[] = "0123456789ABCDEF";

static void hex4(char* out, uint32_t v) {
    out[0] = hexDigits[(v >> 12) & 15];
    out[1] = hexDigits[(v >> 8) & 15];
    out[2] = hexDigits[(v >> 4) & 15];
    out[3] = hexDigits[v & 15];
}
static void hex2(char* out, uint32_t v) {
    out[0] = hexDigits[(v >> 4) & 15];
    out[1] = hexDigits[v & 15];
}

// The suffix that makes a macro body's label local to call n: upper-case
// hexadecimal digits, at least four (more once the calls pass FFFF); returns
// how many were written.
static int callSuffix(char* out, uint32_t n) {
    int digits = 4;
    while (digits < 8 && (n >> (4 * digits)) != 0) ++digits;
    for (int i = digits - 1; i >= 0; --i, n >>= 4) out[i] = hexDigits[n & 15];
    return digits;
}

// Builds a line of bounded length.
struct LineBuilder {
    char text[512];
    int length = 0;
    void add(const char* s, int n) {
        int room = int(sizeof text) - length;
        if (n > room) n = room;
        if (n <= 0) return;
        std::memcpy(text + length, s, size_t(n));
        length += n;
    }
    void add(const char* s) { add(s, int(std::strlen(s))); }
    void add(char c) {
        if (length < int(sizeof text)) text[length++] = c;
    }
    void blanks(int n) {
        int room = int(sizeof text) - length;
        if (n > room) n = room;
        if (n <= 0) return;
        std::memset(text + length, ' ', size_t(n));
        length += n;
    }
    void number(unsigned v, int width) {
        char b[16];
        int n = 0;
        do {
            b[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        blanks(width - n);
        while (n > 0) add(b[--n]);
    }
};

// ---------------------------------------------------------------------------
// Screen and keyboard

static void screenText(int row, int column, const char* text, int length) {
    if (S.batchMode) return;
    uint8_t* mem = videoMemory();
    for (int i = 0; i < length; ++i) {
        int c = column + i;
        if (row < 1 || row > screenRows || c < 1 || c > screenColumns) continue;
        mem[((row - 1) * screenColumns + (c - 1)) * 2] = uint8_t(text[i]);
    }
    videoTouched();
}
static void screenText(int row, int column, const char* text) {
    screenText(row, column, text, int(std::strlen(text)));
}
static void screenPadded(int row, int column, const char* text, int width) {
    char b[96];
    int n = int(std::strlen(text));
    if (n > 80) n = 80;
    std::memcpy(b, text, size_t(n));
    while (n < width && n < int(sizeof b)) b[n++] = ' ';
    screenText(row, column, b, n);
}

static void showTotals() {
    if (S.batchMode) return;
    char b[16];
    std::snprintf(b, sizeof b, "%u", unsigned(S.linesProcessed));
    screenText(16, 38, b);
    if (S.includeDepth <= 1) {
        std::snprintf(b, sizeof b, "%u", unsigned(S.editorLineCount));
        screenText(16, 45, b);
    } else {
        std::snprintf(b, sizeof b, "%u", unsigned(S.includeStack[S.includeDepth].lineCount));
        if (S.pass == 1) screenPadded(16, 45, b, 4);
        else screenText(16, 45, b);
    }
}

// "FILE:LINE: text" through the warning sink, for the line being assembled
// (a line of a macro expansion is the call's line).
static void warnAtLine(const char* text) {
    std::string w;
    if (S.originDepth > 1) {
        w.assign(S.originName, strnlen(S.originName, sizeof S.originName));
    } else if (!asmTextName.empty()) {
        w.assign(asmTextName.view());
    } else {
        int start = 0;
        for (int i = 0; i < S.sourceName.size(); ++i)
            if (S.sourceName.data[i] == ':' || S.sourceName.data[i] == '\\') start = i + 1;
        w.assign(S.sourceName.data + start, size_t(S.sourceName.size() - start));
    }
    w += ':';
    w += std::to_string(S.originLine);
    w += ": ";
    w += text;
    asmWarningSink(w.c_str());
}

static void warnOperandCut() {
    S.operandCut = false;
    int depth = S.originDepth > 1 ? S.originDepth : 1;
    if (S.cutWarnedLine == S.originLine && S.cutWarnedDepth == depth &&
        (depth == 1 || std::memcmp(S.cutWarnedName, S.originName, sizeof S.cutWarnedName) == 0))
        return;
    S.cutWarnedLine = S.originLine;
    S.cutWarnedDepth = depth;
    std::memcpy(S.cutWarnedName, S.originName, sizeof S.cutWarnedName);
    warnAtLine("operand cut to 16 characters");
}

static void pollKeyboard() {
    if (S.batchMode) return;
    // A stop request from outside (hang-up, terminate) ends the run as Esc does.
    if (pcRun.stopRequested) {
        S.stopCode = 26;
        return;
    }
    if (biosKeyWaiting()) {
        uint16_t key = biosReadKey();
        if ((key & 0xFF) == 27) S.stopCode = 26;
    }
}

// ---------------------------------------------------------------------------
// Output files

static void outputFailed(OutputFile& f) {
    if (!f.ioError || f.reason.empty()) f.reason.assign(std::string_view(dosLastReason()).substr(0, 80));
    f.ioError = true;
}

static bool outputCreate(OutputFile& f, const String255& name) {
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
    if (r != dosOk || done != uint32_t(f.count)) outputFailed(f);
    f.count = 0;
}

static void outputBytes(OutputFile& f, const char* s, int n) {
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
static void outputLineEnd(OutputFile& f) { outputBytes(f, "\r\n", 2); }

// Flushes and closes; the file takes its name only when it was written whole
// and keep is set. True when any write or the close failed.
static bool outputClose(OutputFile& f, bool keep) {
    if (!f.open) return false;
    outputFlush(f);
    if (dosCloseBeside(f.handle, keep && !f.ioError) != dosOk) outputFailed(f);
    f.open = false;
    return f.ioError;
}

// ---------------------------------------------------------------------------
// Listing

static void writeListingRaw(const char* s, int n) {
    outputBytes(S.listingFile, s, n);
    outputLineEnd(S.listingFile);
}

static void pageBreak() {
    const char ff = 12;
    writeListingRaw(&ff, 1);
    S.linesOnPage = 5;
    writeListingRaw("", 0);
    LineBuilder h;
    h.add(S.pageHeader.data, S.pageHeader.size());
    h.number(S.nextPageNumber, 5);
    writeListingRaw(h.text, h.length);
    writeListingRaw(S.headerText.data, S.headerText.size());
    writeListingRaw(S.subheaderText.data, S.subheaderText.size());
    writeListingRaw("", 0);
    S.nextPageNumber++;
    S.forcedNewPage = false;
}

static void ListLine(const char* s, int n) {
    if (!S.listingFile.open) return;
    if ((n >= 23 && s[22] == '.') || (n >= 28 && s[27] == '.')) {
        S.listingLineNumber--;
        return;
    }
    // tabs to blanks (a line without tabs is used as it is)
    static char expandedTabs[2048];
    const char* expanded = s;
    int len = n;
    if (n > int(sizeof expandedTabs) || std::memchr(s, '\t', size_t(n))) {
        int tab = ideSettings.tabSize > 0 ? ideSettings.tabSize : 1;
        len = 0;
        for (int i = 0; i < n && len < int(sizeof expandedTabs); ++i) {
            if (s[i] == '\t') {
                do expandedTabs[len++] = ' ';
                while (len % tab != 0 && len < int(sizeof expandedTabs));
            } else {
                expandedTabs[len++] = s[i];
            }
        }
        expanded = expandedTabs;
    }
    // the line is lead blanks followed by expanded[start..len)
    int lead = 0, start = 0;
    int width = S.pageWidth;
    for (;;) {
        if (int(S.linesOnPage) == int(S.pageLength) - 3 || S.forcedNewPage) pageBreak();
        int total = lead + (len - start);
        // narrow widths would make every continuation longer than its line: no split
        if (width < 38 || total <= width) {
            for (int i = 0; i < lead; ++i) outputBytes(S.listingFile, " ", 1);
            outputBytes(S.listingFile, expanded + start, len - start);
            outputLineEnd(S.listingFile);
            S.linesOnPage++;
            break;
        }
        auto charAt = [&](int pos) { return pos <= lead ? ' ' : expanded[start + pos - lead - 1]; };
        int p = 0;
        for (int q = width; q >= width - 8; --q)
            if (charAt(q) == ' ') {
                p = q;
                break;
            }
        if (p == 0) p = width;
        for (int q = 1; q <= p; ++q) {
            char c = charAt(q);
            outputBytes(S.listingFile, &c, 1);
        }
        outputLineEnd(S.listingFile);
        S.linesOnPage++;
        // the rest starts after position p
        int consumedFromText = p > lead ? p - lead : 0;
        int restLead = p < lead ? lead - p : 0;
        start += consumedFromText;
        int restLen = restLead + (len - start);
        lead = 29 + restLead;
        if (29 + restLen < width) lead = width - (len - start);
    }
    if (S.listingFile.ioError) S.stopCode = 24;
}
static void ListLine(const char* s) { ListLine(s, int(std::strlen(s))); }

static void ListSourceLine(const char* prefix, int prefixLength) {
    if (!S.listingSwitch) return;
    LineBuilder b;
    b.add(prefix, prefixLength);
    b.blanks(2);
    b.number(S.listingLineNumber, 4);
    b.blanks(2);
    b.add(S.rawLine, S.rawLength);
    ListLine(b.text, b.length);
    S.listingLineNumber++;
}

int CycleCount(const uint8_t* bytes, int count, int kind) {
    if (kind >= 75 || count < 1) return 0;
    uint8_t b0 = bytes[0];
    if (count >= 2) {
        if (b0 == 0x18) return cyclesPage18[bytes[1]];
        if (b0 == 0x1A) return cyclesPage1A[bytes[1]];
        if (b0 == 0xCD) return cyclesPageCD[bytes[1]];
    }
    return cyclesPage1[b0];
}

static void ListCodeLine() {
    if (!S.listingSwitch) return;
    int kind = TemplateTable[S.templateIndex].kind;
    LineBuilder b;
    char h[4];
    b.add(' ');
    hex4(h, uint32_t(S.locationCounter));
    b.add(h, 4);
    b.add(' ');
    if (S.cycleCounterOn) {
        if (S.byteCount > 0 && kind < 75) {
            int c = CycleCount(S.objectBytes, S.byteCount, kind);
            b.add('[');
            b.add(char('0' + (c / 10) % 10));
            b.add(char('0' + c % 10));
            b.add("] ");
            if (S.cycleAdderOn) S.cycleTotal += uint32_t(c);
        } else {
            b.blanks(5);
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (i < S.byteCount) {
            hex2(h, S.objectBytes[i]);
            b.add(h, 2);
        } else {
            b.blanks(2);
        }
    }
    b.blanks(2);
    b.number(S.listingLineNumber, 4);
    b.blanks(2);
    b.add(S.rawLine, S.rawLength);
    ListLine(b.text, b.length);
    S.listingLineNumber++;
    for (int i = 4; i < S.byteCount; i += 4) {
        LineBuilder c;
        c.blanks(S.cycleCounterOn ? 11 : 6);
        for (int j = i; j < i + 4 && j < S.byteCount; ++j) {
            hex2(h, S.objectBytes[j]);
            c.add(h, 2);
        }
        c.add(' ');
        ListLine(c.text, c.length);
    }
}

static void WriteMapByte(uint8_t b) {
    char c = char(b ^ S.mapPrevious);
    S.mapPrevious = b;
    outputBytes(S.mapFile, &c, 1);
}

// ---------------------------------------------------------------------------
// Object output

// The address of the next record and the bytes it may hold: 16, or fewer
// when the 16-bit address would wrap inside it (a record ends at $FFFF and
// the next starts at $0000).
static void setRecordStart(int32_t start) {
    S.recordStart = start;
    uint32_t toWrap = 0x10000u - (uint32_t(start) & 0xFFFFu);
    S.recordLimit = toWrap < 16 ? int(toWrap) : 16;
}

static void FlushObjectRecord() {
    if (S.recordCount > 0 && S.objectOn && S.objectFile.open) {
        char b[64];
        int n = 0;
        uint32_t addr = uint32_t(S.recordStart) & 0xFFFF;
        int sum;
        if (S.objectFormat == 'h') {
            b[n++] = ':';
            hex2(b + n, uint32_t(S.recordCount));
            hex4(b + n + 2, addr);
            b[n + 6] = '0';
            b[n + 7] = '0';
            n += 8;
            sum = S.recordCount + int(addr & 0xFF) + int(addr >> 8);
        } else {
            b[n++] = 'S';
            b[n++] = '1';
            hex2(b + n, uint32_t(S.recordCount + 3));
            hex4(b + n + 2, addr);
            n += 6;
            sum = S.recordCount + 3 + int(addr & 0xFF) + int(addr >> 8);
        }
        for (int i = 0; i < S.recordCount; ++i) {
            hex2(b + n, S.objectRecord[i]);
            n += 2;
            sum += S.objectRecord[i];
        }
        uint32_t check = S.objectFormat == 'h' ? uint32_t(256 - (sum & 0xFF)) & 0xFF : uint32_t(255 - (sum & 0xFF));
        hex2(b + n, check);
        n += 2;
        b[n++] = '\r';
        b[n++] = '\n';
        outputBytes(S.objectFile, b, n);
        if (S.objectFile.ioError) S.stopCode = 25;
    }
    setRecordStart(int32_t(uint32_t(S.recordStart) + uint32_t(S.recordCount)));
    S.recordCount = 0;
}

// The bytes of one line, the record count kept in a register meanwhile.
static void AddObjectBytes(const uint8_t* bytes, int count) {
    int c = S.recordCount;
    for (int i = 0; i < count; ++i) {
        S.objectRecord[c++] = bytes[i];
        if (c >= S.recordLimit) {
            S.recordCount = c;
            FlushObjectRecord();
            c = S.recordCount;
        }
    }
    S.recordCount = c;
}

// ---------------------------------------------------------------------------
// Symbol table: a hash table of nodes from the arena, sorted by name when written.

// Two independent multiplies instead of a byte chain: the names are written
// sorted, so the order of the table never shows.
static uint32_t hashName(const char name[16]) {
    uint64_t a, b;
    std::memcpy(&a, name, 8);
    std::memcpy(&b, name + 8, 8);
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 32;   // the low bits (the slot) then depend on every byte
    h *= 0xD6E8FEB86659FD93ull;
    return uint32_t(h ^ (h >> 29));
}

static bool growSymbolHash() {
    uint32_t size = S.symbolHashSize ? S.symbolHashSize * 2 : 1024;
    auto** table = static_cast<SymbolNode**>(arenaAlloc(sizeof(SymbolNode*) * size));
    if (!table) return false;
    for (uint32_t i = 0; i < S.symbolHashSize; ++i) {
        SymbolNode* n = S.symbolHash[i];
        if (!n) continue;
        uint32_t j = hashName(n->name) & (size - 1);
        while (table[j]) j = (j + 1) & (size - 1);
        table[j] = n;
    }
    S.symbolHash = table;
    S.symbolHashSize = size;
    return true;
}

static SymbolNode** findSlot(const char name[16]) {
    if (!S.symbolHash) return nullptr;
    uint32_t mask = S.symbolHashSize - 1;
    uint32_t j = hashName(name) & mask;
    while (S.symbolHash[j] && std::memcmp(S.symbolHash[j]->name, name, 16) != 0) j = (j + 1) & mask;
    return &S.symbolHash[j];
}

void LookUpLabel(const char key[16]) {
    S.labelFound = false;
    S.value = 0;
    SymbolNode** slot = findSlot(key);
    if (slot && *slot) {
        S.labelFound = true;
        S.value = (*slot)->value;
        S.currentNode = *slot;
    }
}

void DefineLabel() {
    SymbolNode** slot = findSlot(S.labelField);
    if (slot && *slot) {
        S.hasLabel = false;   // duplicate
    } else {
        if (uint64_t(S.symbolCount + 1) * 2 > S.symbolHashSize) {
            if (!growSymbolHash()) {
                S.stopCode = 27;
                return;
            }
        }
        auto* node = static_cast<SymbolNode*>(arenaAlloc(sizeof(SymbolNode)));
        if (!node) {
            S.stopCode = 27;
            return;
        }
        std::memcpy(node->name, S.labelField, 16);
        node->value = S.locationCounter;
        slot = findSlot(S.labelField);
        *slot = node;
        S.labelCount++;
        S.symbolCount++;
        S.currentNode = node;
    }
    if (S.batchMode) return;
    // the count of labels on the screen, without a formatted print: it
    // changes with every label
    LineBuilder count;
    count.number(S.labelCount, 0);
    screenText(14, 38, count.text, count.length);
}

static void WriteSymbols() {
    if (!S.symbolHash || S.symbolCount == 0) return;
    auto** nodes = static_cast<SymbolNode**>(arenaAlloc(sizeof(SymbolNode*) * S.symbolCount));
    if (!nodes) {
        S.stopCode = 27;
        return;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < S.symbolHashSize && n < S.symbolCount; ++i)
        if (S.symbolHash[i]) nodes[n++] = S.symbolHash[i];
    std::sort(nodes, nodes + n, [](const SymbolNode* a, const SymbolNode* b) {
        return std::memcmp(a->name, b->name, 16) < 0;
    });
    for (uint32_t i = 0; i < n; ++i) {
        char line[21];
        std::memcpy(line, nodes[i]->name, 16);
        line[16] = ' ';
        hex4(line + 17, uint32_t(nodes[i]->value));
        if (S.listingSwitch) ListLine(line, 21);
        if (S.debugMapOn) {
            for (int k = 0; k < 16; ++k) WriteMapByte(uint8_t(line[k]));
            for (int k = 17; k < 21; ++k) WriteMapByte(uint8_t(line[k]));
        }
    }
    if (S.listingFile.ioError || S.mapFile.ioError) S.stopCode = 24;
}

// ---------------------------------------------------------------------------
// Source reader

static bool includeFill(IncludeLevel& L) {
    if (L.bufferPos < L.bufferCount) return true;
    uint32_t got = 0;
    if (dosRead(L.handle, L.buffer, includeBufferBytes, got) != dosOk || got == 0) return false;
    L.bufferCount = int(got);
    L.bufferPos = 0;
    return true;
}

// One text line of an include file (at most 255 characters; the rest of a
// longer line is skipped); rawLine keeps the first rawLineChars of it.
static void readIncludeLine(IncludeLevel& L) {
    int n = 0, kept = 0;
    for (;;) {
        if (!includeFill(L)) {
            L.atEnd = true;
            break;
        }
        uint8_t c = L.buffer[L.bufferPos];
        if (c == 26) {
            L.atEnd = true;
            break;
        }
        L.bufferPos++;
        if (c == '\r') {
            if (includeFill(L) && L.buffer[L.bufferPos] == '\n') L.bufferPos++;
            break;
        }
        if (c == '\n') break;
        if (n < 255) {
            n++;
            if (kept < rawLineChars) S.rawLine[kept++] = char(c);
        }
    }
    S.rawLength = kept;
    if (!L.atEnd && (!includeFill(L) || L.buffer[L.bufferPos] == 26)) L.atEnd = true;
}

static void closeInclude(int depth) {
    IncludeLevel& L = S.includeStack[depth];
    if (L.handle != dosNoHandle) dosClose(L.handle);
    L.handle = dosNoHandle;
}

// Character classes of the normalizing scan.
enum : uint8_t { chCopy, chBlank, chLower, chComment, chQuote };
static const uint8_t* charClasses() {
    static uint8_t table[256];
    static bool ready = false;
    if (!ready) {
        for (int c = 0; c < 256; ++c) {
            table[c] = isSourceBlank(uint8_t(c)) ? chBlank : isSourceQuote(uint8_t(c)) ? chQuote : chCopy;
            if (c >= 'a' && c <= 'z') table[c] = chLower;
        }
        table[uint8_t(sourceCommentStart)] = chComment;
        ready = true;
    }
    return table;
}

// 0x80 in each byte of v that equals c, 0 elsewhere (exact, no carries
// between the bytes).
static inline uint64_t bytesEqual(uint64_t v, uint8_t c) {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t t = v ^ (0x0101010101010101ull * c);
    return ~(((t & low7) + low7) | t) & 0x8080808080808080ull;
}

// The bytes raw[from..end) (at most 8, in memory order) in a word whose other
// bytes are 'A' (never special). Whole-word loads only where eight bytes lie
// inside the text; the rest is gathered byte by byte, so nothing is read past
// the end and no load waits for narrower stores.
static inline uint64_t loadChunk(const char* raw, int from, int end) {
    uint64_t v;
    if (end - from >= 8) {
        std::memcpy(&v, raw + from, 8);
        return v;
    }
    v = 0x4141414141414141ull;
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
    if (end >= 8) {   // the last eight bytes of the text, shifted down
        int have = end - from;   // 1..7
        uint64_t w;
        std::memcpy(&w, raw + end - 8, 8);
        return (w >> ((8 - have) * 8)) | (v << (have * 8));
    }
#endif
    for (int k = 0; from + k < end; ++k) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        int shift = (7 - k) * 8;
#else
        int shift = k * 8;
#endif
        v = (v & ~(uint64_t(0xFF) << shift)) | (uint64_t(uint8_t(raw[from + k])) << shift);
    }
    return v;
}

// Most lines hold no tab, ';', quote mark or two blanks in a row: then the
// normalized text is the line in capitals. False (nothing decided) for any
// other line.
#if defined(__SSE2__)
// The 16 characters raw[from..) in a register, those at and past `end` of
// no account. Nothing is read outside raw[0..end): the tail of a line comes
// in loads that end at its last character.
static inline __m128i loadBlock(const char* raw, int from, int end) {
    int have = end - from;
    if (have >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + from));
    uint64_t lo = 0, hi = 0;
    if (have >= 8) {
        std::memcpy(&lo, raw + from, 8);
        if (have > 8) {
            std::memcpy(&hi, raw + end - 8, 8);
            hi >>= (16 - have) * 8;
        }
    } else if (end >= 8) {
        std::memcpy(&lo, raw + end - 8, 8);
        lo >>= (8 - have) * 8;
    } else {
        for (int k = have - 1; k >= 0; --k) lo = (lo << 8) | uint8_t(raw[from + k]);
    }
    return _mm_set_epi64x(int64_t(hi), int64_t(lo));
}

// 16 characters at a time, loaded straight from the line (a copy first would
// make the loads wait for the copy's narrower stores); the normalized line's
// buffer takes whole blocks.
static bool normalizePlainWide(const char* raw, int end) {
    if (end <= 0 || end >= normalizedChars) return false;
    char* out = S.normalizedLine;
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), semicolon = _mm_set1_epi8(';');
    const __m128i apostrophe = _mm_set1_epi8('\''), quote = _mm_set1_epi8('"');
    const __m128i beforeA = _mm_set1_epi8('a' - 1), afterZ = _mm_set1_epi8('z' + 1), caseBit = _mm_set1_epi8(0x20);
    uint32_t blankBefore = 0;   // the last character of the previous block
    for (int i = 0; i < end; i += 16) {
        __m128i v = loadBlock(raw, i, end);
        uint32_t inLine = end - i >= 16 ? 0xFFFFu : (1u << (end - i)) - 1;
        __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, semicolon)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, apostrophe), _mm_cmpeq_epi8(v, quote)));
        uint32_t blanks = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank))) & inLine;
        if ((uint32_t(_mm_movemask_epi8(special)) & inLine) || (blanks & ((blanks << 1) | blankBefore))) return false;
        blankBefore = blanks >> 15;
        // bytes from 80h on compare as negative: never letters
        __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmpgt_epi8(afterZ, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(v, _mm_and_si128(lower, caseBit)));
    }
    return true;
}
#endif
// Eight characters at a time.
static bool normalizePlainWords(const char* raw, int end) {
    if (end <= 0 || end >= normalizedChars) return false;
    constexpr uint64_t high = 0x8080808080808080ull, low7 = 0x7F7F7F7F7F7F7F7Full;
    char* out = S.normalizedLine;   // room for whole words: end < normalizedChars
    bool blankBefore = false;       // the last character of the previous word
    for (int i = 0; i < end; i += 8) {
        uint64_t v = loadChunk(raw, i, end);
        uint64_t blanks = bytesEqual(v, ' ');
        unsigned char firstByte;
        std::memcpy(&firstByte, &v, 1);
        if (blankBefore && firstByte == ' ') return false;
        // a blank whose neighbour in the word is a blank (either byte order)
        uint64_t pairs = blanks & ((blanks << 8) | (blanks >> 8));
        uint64_t special = bytesEqual(v, '\t') | bytesEqual(v, ';') | bytesEqual(v, '\'') | bytesEqual(v, '"') | pairs;
        if (special) return false;
        blankBefore = end - i >= 8 && raw[i + 7] == ' ';
        uint64_t x = v & low7;
        uint64_t atLeastA = x + 0x1F1F1F1F1F1F1F1Full;   // bit 7 set from 'a' on
        uint64_t pastZ = x + 0x0505050505050505ull;      // bit 7 set after 'z'
        uint64_t lower = atLeastA & ~pastZ & ~v & high;
        v -= lower >> 2;
        std::memcpy(out + i, &v, 8);
    }
    return true;
}

static bool normalizePlain(const char* raw, int end) {
#if defined(__SSE2__)
    if (!asmPortableScans) return normalizePlainWide(raw, end);
#endif
    return normalizePlainWords(raw, end);
}

// Normalizes the characters raw[0..end): the end of the text ends the scan
// as the ';' after the raw line does.
static void normalizeText(const char* raw, int end) {
    static const uint8_t* classes = charClasses();
    S.normalizedLength = 0;
    if (end > 0 && raw[0] == sourceCommentLine) return;
    char* out = S.normalizedLine;
    int n = 0;
    int i = 0;
    if (normalizePlain(raw, end)) {   // the closing blank, judged on the raw text
        n = end;
        if (raw[end - 1] != ' ') out[n++] = ' ';
        S.normalizedLength = n;
        return;
    }
    while (n < normalizedChars && i < end) {
        char c = raw[i];
        uint8_t k = classes[uint8_t(c)];
        if (k == chCopy) {
            out[n++] = c;
            ++i;
        } else if (k == chLower) {
            out[n++] = char(c - 32);
            ++i;
        } else if (k == chBlank) {
            out[n++] = ' ';
            ++i;
            while (i < end && (raw[i] == ' ' || raw[i] == '\t')) ++i;
        } else if (k == chComment) {
            break;
        } else {
            out[n++] = '"';
            ++i;
            while (i < end && raw[i] != '\'' && raw[i] != '"') {
                if (n < normalizedChars) out[n++] = raw[i];
                ++i;
            }
            if (i < end) {
                if (n < normalizedChars) out[n++] = '\'';
                ++i;
            } else {
                S.errorFlag = true;
                S.stopCode = 19;
                S.errorText.assign("no end quote found.");
                S.lastOperand = 0;   // no operand to name
                break;
            }
        }
    }
    if (n > 0 && out[n - 1] != ' ' && n < normalizedChars) out[n++] = ' ';
    S.normalizedLength = n;
}

void NormalizeRawLine() {
    S.rawLine[S.rawLength] = ';';
    normalizeText(S.rawLine, S.rawLength);
}

// The value of a name the Motorola front's conditionals ask for.
static bool motorolaLookUp(const char* name, int length, int32_t& value) {
    char key[16];
    setKey(key, name, length);
    LookUpLabel(key);
    if (!S.labelFound) return false;
    value = S.currentNode->value;
    return true;
}

// A Motorola-style line: rewritten by the dialect front, then normalized as
// any native line; a line the front cannot rewrite stops the run with its words.
[[gnu::noinline]] static void normalizeMotorola(const char* text, int n) {
    MotorolaLine& m = S.motorolaLine;
    S.motorola.pass = S.pass;
    S.motorola.fromInclude = S.includeLine;
    S.motorola.lookUp = motorolaLookUp;
    motorolaRewrite(text, n, S.motorola, m);
    if (!m.error && S.motorola.inMacro && m.length > 0 && m.text[0] != '#') {
        normalizeText(m.text, m.length);
        if (S.normalizedLength <= macroLineChars) return;
        m.error = "Macro line too long after rewriting";   // the body keeps macroLineChars of a line
        m.word[0] = 0;
    }
    if (m.error) {
        S.normalizedLength = 0;
        S.errorFlag = true;
        S.stopCode = 19;
        std::string t = m.error;
        if (m.word[0]) t += std::string(" ") + m.word;
        S.errorText.assign(t);
        S.lastOperand = 0;
        return;
    }
    normalizeText(m.text, m.length);
}

// The first line of a text may name its dialect; it is then no source line.
[[gnu::noinline]] static bool takeDialectLine(const char* text, int n, AsmDialect& dialect) {
    if (!readDialectLine(text, n, dialect)) return false;
    S.normalizedLength = 0;
    return true;
}

static bool takeTokenRecord();

// An include file is closed when the line after its last one is read, so that
// an INCLUDE on a last line counts against the depth as any other.
static void popEndedIncludes() {
    while (S.includeDepth > 1 && S.includeStack[S.includeDepth].atEnd) {
        closeInclude(S.includeDepth);
        S.includeDepth--;
        if (S.includeDepth <= 1) screenPadded(12, 37, "(editor)", 23);
        else screenPadded(12, 37, fitNameToField(S.includeStack[S.includeDepth].name, 20).c_str(), 23);
        screenText(16, 45, "     ");
    }
}

static void ReadSourceLine() {
    S.rawLength = 0;
    if (S.includeDepth > 1) popEndedIncludes();
    if (S.includeDepth <= 1) {
        if (!S.editorCursor) {
            S.endOfSource = true;
            S.normalizedLength = 0;
            return;
        }
        const TextLine* line = S.editorCursor;
        S.editorCursor = line->next;
        S.editorLineCount++;
        S.includeLine = false;
        S.originDepth = 1;
        S.originLine = S.editorLineCount;
        S.editorLineIndex++;
        bool dialectLine = false;
        if (S.editorLineCount == 1) {
            S.textDialect = asmDialect;
            int k = lineLength(line);
            dialectLine = takeDialectLine(reinterpret_cast<const char*>(line->text + 1), k > rawLineChars ? rawLineChars : k,
                                          S.textDialect);
        }
        // pass 2 takes the tokens of pass 1 and needs the text only for the listing
        bool replayed = S.pass == 2 && S.replayBlock && takeTokenRecord();
        bool listed = S.pass == 2 && S.listingFile.open;
        if (replayed && !listed) return;
        int n = lineLength(line);
        if (n > rawLineChars) n = rawLineChars;
        const char* text = reinterpret_cast<const char*>(line->text + 1);
        if (listed) {   // only the listing prints the raw line
            if (n > 0) std::memcpy(S.rawLine, text, size_t(n));
            S.rawLength = n;
            S.rawLine[n] = ';';
        }
        if (replayed || dialectLine) return;
        if (S.textDialect == AsmDialect::native) normalizeText(text, n);
        else normalizeMotorola(text, n);
        return;
    } else {
        IncludeLevel& L = S.includeStack[S.includeDepth];
        S.includeLine = true;
        readIncludeLine(L);
        L.lineCount++;
        S.originDepth = S.includeDepth;
        std::memcpy(S.originName, L.name, sizeof S.originName);
        S.originLine = L.lineCount;
        if (L.lineCount == 1 && takeDialectLine(S.rawLine, S.rawLength, L.dialect)) return;
        if (L.dialect != AsmDialect::native) {
            S.rawLine[S.rawLength] = ';';
            normalizeMotorola(S.rawLine, S.rawLength);
            return;
        }
    }
    NormalizeRawLine();
}

static void ReadNextLine() {
    S.linesProcessed++;
    S.tokensReplayed = false;
    if (S.inMacroExpansion && S.nextMacroLine && !S.nextMacroLine->terminator) {
        MacroLine* m = S.nextMacroLine;
        std::memcpy(S.rawLine, m->text, m->length);
        S.rawLength = m->length;
        std::memcpy(S.normalizedLine, m->text, m->length);
        S.normalizedLength = m->length;
        S.nextMacroLine = m->next;
        if (!S.nextMacroLine || S.nextMacroLine->terminator) {
            S.inMacroExpansion = false;
            S.lastMacroLine = true;
        }
        S.lineFromMacro = true;
        return;
    }
    S.inMacroExpansion = false;
    ReadSourceLine();
    if (S.endOfSource) S.linesProcessed--;   // no line was fetched
    S.lineFromMacro = false;
}

// ---------------------------------------------------------------------------
// Tokenizer

// Byte `at` of the operation key held as two words (memory order). Every
// position is written once, over the blank it starts with.
[[gnu::always_inline]] static inline void putKeyByte(uint64_t& key0, uint64_t& key1, int at, char c) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    int shift = (7 - (at & 7)) * 8;
#else
    int shift = (at & 7) * 8;
#endif
    uint64_t bits = uint64_t(uint8_t(c) ^ uint8_t(' ')) << shift;
    if (at < 8) key0 ^= bits;
    else if (at < 16) key1 ^= bits;
}
static inline void storeKeyWords(uint64_t key0, uint64_t key1) {
    std::memcpy(S.operationKey, &key0, 8);
    std::memcpy(S.operationKey + 8, &key1, 8);
}

// Where the tokenizer stops, one bit per character of the normalized line
// (none at or past its end): found for the whole line at once, 16 characters
// at a time where the machine has the instructions for it.
// Most lines fit one word, whose masks then stay in registers.
constexpr int maskWords = (normalizedBufferChars + 63) / 64;
constexpr int noBit = maskWords * 64;
template <int Words>
struct LineMasks {
    uint64_t blank[Words];      // ' ': the end of the operation
    uint64_t fieldEnd[Words];   // ' ' and ':': the end of a label
    uint64_t stop[Words];       // the operand separators, '{' and '"'
};

enum : uint8_t { maskBlank = 1, maskFieldEnd = 2, maskStop = 4 };
static const uint8_t* maskClasses() {
    static uint8_t table[256];
    static bool ready = false;
    if (!ready) {
        static_assert(sourceOperandSeparators == ",#@<>/", "the wide scan below tests these separators");
        static_assert(rawLineChars == sourceLineChars && normalizedChars == sourceNormalizedChars,
                      "the source colours read as much of a line as the reader");
        for (char c : sourceOperandSeparators) table[uint8_t(c)] = maskStop;
        table[uint8_t(sourceBraceOpen)] = table[uint8_t('"')] = maskStop;
        table[uint8_t(' ')] = maskBlank | maskFieldEnd | maskStop;
        table[uint8_t(':')] = maskFieldEnd;
        ready = true;
    }
    return table;
}

// One word of the masks: the characters from..to-1 of the line.
struct MaskWord {
    uint64_t blank, fieldEnd, stop;
};

#if defined(__SSE2__)
static inline MaskWord maskWordWide(const char* line, int from, int to) {
    MaskWord w{0, 0, 0};
    for (int at = from; at < to; at += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
        auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        __m128i blanks = is(' ');
        __m128i stops = _mm_or_si128(_mm_or_si128(_mm_or_si128(blanks, is(',')), _mm_or_si128(is('#'), is('@'))),
                                     _mm_or_si128(_mm_or_si128(is('<'), is('>')),
                                                  _mm_or_si128(_mm_or_si128(is('/'), is('{')), is('"'))));
        int shift = at - from;
        uint64_t b = uint32_t(_mm_movemask_epi8(blanks));
        w.blank |= b << shift;
        w.fieldEnd |= (b | uint32_t(_mm_movemask_epi8(is(':')))) << shift;
        w.stop |= uint64_t(uint32_t(_mm_movemask_epi8(stops))) << shift;
    }
    return w;
}
#endif

static MaskWord maskWordBytes(const char* line, int from, int to) {
    static const uint8_t* classes = maskClasses();
    MaskWord w{0, 0, 0};
    for (int i = from; i < to; ++i) {
        uint8_t k = classes[uint8_t(line[i])];
        uint64_t bit = uint64_t(1) << (i - from);
        if (k & maskBlank) w.blank |= bit;
        if (k & maskFieldEnd) w.fieldEnd |= bit;
        if (k & maskStop) w.stop |= bit;
    }
    return w;
}

template <int Words>
[[gnu::always_inline]] static inline void findLineMasks(const char* line, int n, LineMasks<Words>& m) {
    for (int w = 0; w < Words; ++w) {
        const int from = w * 64, to = std::max(from, std::min(n, from + 64));
#if defined(__SSE2__)
        MaskWord bits = asmPortableScans ? maskWordBytes(line, from, to) : maskWordWide(line, from, to);
#else
        MaskWord bits = maskWordBytes(line, from, to);
#endif
        // the last block ends past the line: nothing there counts
        uint64_t keep = to - from >= 64 ? ~uint64_t(0) : (uint64_t(1) << (to - from)) - 1;
        m.blank[w] = bits.blank & keep;
        m.fieldEnd[w] = bits.fieldEnd & keep;
        m.stop[w] = bits.stop & keep;
    }
}

// The first marked position at or after `from`, or noBit.
template <int Words>
[[gnu::always_inline]] static inline int nextMarked(const uint64_t (&mask)[Words], int from) {
    if (Words == 1) {
        if (from >= 64) return noBit;
        uint64_t bits = mask[0] >> from;
        return bits ? from + __builtin_ctzll(bits) : noBit;
    }
    int w = from >> 6;
    if (w >= Words) return noBit;
    uint64_t bits = mask[w] & (~uint64_t(0) << (from & 63));
    while (bits == 0) {
        if (++w >= Words) return noBit;
        bits = mask[w];
    }
    return w * 64 + __builtin_ctzll(bits);
}

// The operation key's two words from the `length` characters at `text`, the
// rest blanks. Loads whole words (the buffer has room) and masks them, so no
// load waits for narrower stores.
static inline void keyWords(const char* text, int length, uint64_t& key0, uint64_t& key1) {
    constexpr uint64_t blanks = 0x2020202020202020ull;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    char k[16];
    std::memset(k, ' ', 16);
    std::memcpy(k, text, size_t(length < 16 ? length : 16));
    std::memcpy(&key0, k, 8);
    std::memcpy(&key1, k + 8, 8);
#else
    std::memcpy(&key0, text, 8);
    std::memcpy(&key1, text + 8, 8);
    auto keep = [](uint64_t v, int n) {
        if (n <= 0) return blanks;
        if (n >= 8) return v;
        uint64_t low = (uint64_t(1) << (n * 8)) - 1;
        return (v & low) | (blanks & ~low);
    };
    key0 = keep(key0, length);
    key1 = keep(key1, length - 8);
#endif
}

template <int Words>
static void tokenizeFields(const char* line, int n);

void TokenizeLine() {
    S.hasLabel = false;
    S.hasOperation = false;
    fillBlanks(S.labelField, 16);
    fillBlanks(S.operationKey, 16);
    S.operandCount = 0;
    const char* line = S.normalizedLine;
    const int n = S.normalizedLength;
    if (n == 0) return;
    char first = line[0];
    if ((S.skipConditional || S.skipMacroBody) && !(first == '#' || first == '$' || first == '.' || first == '/'))
        return;
    if (n <= 64) tokenizeFields<1>(line, n);
    else tokenizeFields<maskWords>(line, n);
}

// The label, the operation key and the operands of a line that is not
// passed over; the masks cover Words words.
template <int Words>
static void tokenizeFields(const char* line, const int n) {
    const char first = line[0];
    LineMasks<Words> m;
    findLineMasks(line, n, m);
    int pos;
    if (startsSourceLabel(uint8_t(first))) {
        S.hasLabel = true;
        int end = std::min(nextMarked(m.fieldEnd, 0), n);
        std::memcpy(S.labelField, line, size_t(end < 16 ? end : 16));
        pos = end + 1;
    } else {
        pos = 1;
    }
    if (pos < n && line[pos] == ' ') ++pos;
    if (pos >= n) return;
    const int opEnd = std::min(nextMarked(m.blank, pos), n);
    const int opLength = opEnd - pos;
    if (opLength == 0) return;
    S.hasOperation = true;
    // The key is built in two words and stored once. Characters past the
    // 16th are dropped.
    uint64_t key0, key1;
    keyWords(line + pos, opLength, key0, key1);
    if (opLength >= 16) {
        storeKeyWords(key0, key1);
        S.stopCode = 23;
        return;
    }
    pos = opEnd + 1;   // past the blank after the operation
    int keyPos = opLength + 1;
    OperandSlot* slots = S.operands;
    int count = 0;
    auto store = [&](const char* text, int length) __attribute__((always_inline)) {
        OperandSlot& slot = slots[count++];
        if (length > operandSlotChars) length = operandSlotChars;
        std::memcpy(slot.text, text, size_t(length));
        slot.length = uint16_t(length);
    };
    int start = -1;   // start of the plain operand being collected
    auto finishCurrent = [&]() __attribute__((always_inline)) {
        if (start < 0) return;
        int length = pos - start;
        if (length > 16) {
            length = 16;
            S.operandCut = true;
        }
        if (length == 1 && (line[start] == 'X' || line[start] == 'Y')) {
            putKeyByte(key0, key1, keyPos++, line[start]);
        } else {
            putKeyByte(key0, key1, keyPos++, '^');
            OperandSlot& slot = slots[count++];
            std::memcpy(slot.text, line + start, 16);   // a fixed copy: the line's buffer has room
            slot.length = uint16_t(length);
        }
        start = -1;
    };
    bool unclosed = false;
    while (pos < n && count < operandSlotCount) {
        // letters, digits and every other character up to the next stop
        // belong to the operand
        int next = std::min(nextMarked(m.stop, pos), n);
        if (next > pos) {
            start = pos;
            pos = next;
            if (pos >= n) break;
        }
        char c = line[pos];
        finishCurrent();
        if (count >= operandSlotCount) break;
        if (c == '{') {
            char braced[normalizedChars + 2];
            int bl = 0;
            bool closed = false;
            while (pos < n) {
                char d = line[pos++];
                if (d != ' ') braced[bl++] = d;
                if (d == '}') {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                unclosed = true;
                break;
            }
            putKeyByte(key0, key1, keyPos++, '^');
            store(braced, bl);
        } else if (c == '"') {
            int from = pos;
            ++pos;
            while (pos < n && line[pos] != '\'') ++pos;
            if (pos < n) ++pos;   // the closing apostrophe
            putKeyByte(key0, key1, keyPos++, '^');
            store(line + from, pos - from);
        } else {   // a separator
            putKeyByte(key0, key1, keyPos++, c);
            ++pos;
        }
    }
    if (!unclosed && count < operandSlotCount) finishCurrent();
    storeKeyWords(key0, key1);
    S.operandCount = count;
    if (unclosed) S.stopCode = 22;
}

// ---------------------------------------------------------------------------
// Token records: pass 1 keeps what the tokenizer made of each editor line and
// pass 2 takes it back instead of normalizing and tokenizing the line again.
// Tokens depend only on the line and on whether lines are being skipped, so a
// record serves only when pass 2 skips as pass 1 did. The records are a cache
// taken from the far end of the heap's free space, where they never change
// where the run's own blocks go: when the run needs that space they are given
// back (and no more are made in the run), and pass 2 reads those lines as
// pass 1 did.

struct TokenRecordBlock {
    TokenRecordBlock* next;
    uint32_t used;
};
constexpr size_t tokenBlockHeader = (sizeof(TokenRecordBlock) + 15) & ~size_t(15);
constexpr uint32_t tokenBlockBytes = 65536;   // more than the largest record
constexpr uint32_t tokenRecordHead = 8;       // line index, flags, operand count, template row

enum : uint8_t { recordLabel = 1, recordOperation = 2, recordSkipping = 4 };

static uint8_t* tokenBlockData(TokenRecordBlock* b) { return reinterpret_cast<uint8_t*>(b) + tokenBlockHeader; }

static bool dropTokenRecords() {
    if (!S.tokenRecords) return false;
    heapGiveBackHigh();
    S.tokenRecords = nullptr;
    S.tokenRecordTail = nullptr;
    S.replayBlock = nullptr;
    return true;
}

static bool skippingLines() { return S.skipConditional || S.skipMacroBody; }

// Keeps the tokenizer's output of the current editor line (pass 1, right
// after TokenizeLine, before anything changes the operands).
static void recordTokens() {
    if (S.tokenRecordsOff) return;
    uint32_t need = tokenRecordHead + (S.hasLabel ? 16 : 0) + (S.hasOperation ? 16 : 0);
    for (int i = 0; i < S.operandCount; ++i) need += 1 + S.operands[i].length;
    TokenRecordBlock* b = S.tokenRecordTail;
    if (!b || b->used + need + 16 > tokenBlockBytes) {   // room for whole 16-byte copies
        auto* fresh = static_cast<TokenRecordBlock*>(heapTakeHigh(tokenBlockHeader + tokenBlockBytes));
        if (!fresh) {   // no room for the cache: pass 2 reads the rest of the lines
            S.tokenRecordsOff = true;
            return;
        }
        fresh->next = nullptr;
        fresh->used = 0;
        if (b) b->next = fresh;
        else S.tokenRecords = fresh;
        S.tokenRecordTail = b = fresh;
    }
    uint8_t* p = tokenBlockData(b) + b->used;
    b->used += need;
    uint32_t index = S.editorLineIndex;
    std::memcpy(p, &index, 4);
    p[4] = uint8_t((S.hasLabel ? recordLabel : 0) | (S.hasOperation ? recordOperation : 0) |
                   (skippingLines() ? recordSkipping : 0));
    p[5] = uint8_t(S.operandCount);
    int16_t row = int16_t(S.templateIndex);
    std::memcpy(p + 6, &row, 2);
    p += tokenRecordHead;
    if (S.hasLabel) {
        std::memcpy(p, S.labelField, 16);
        p += 16;
    }
    if (S.hasOperation) {
        std::memcpy(p, S.operationKey, 16);
        p += 16;
    }
    for (int i = 0; i < S.operandCount; ++i) {
        const OperandSlot& slot = S.operands[i];
        *p++ = uint8_t(slot.length);
        if (slot.length <= 16) std::memcpy(p, slot.text, 16);   // the bytes past it are written over next
        else std::memcpy(p, slot.text, slot.length);
        p += slot.length;
    }
}

// Pass 2: the record of the editor line just read, when there is one that
// serves; it sets the tokenizer's output and the template row.
static bool takeTokenRecord() {
    for (;;) {
        TokenRecordBlock* b = S.replayBlock;
        if (!b) return false;
        if (S.replayOffset >= b->used) {
            S.replayBlock = b->next;
            S.replayOffset = 0;
            continue;
        }
        const uint8_t* start = tokenBlockData(b) + S.replayOffset;
        uint32_t index;
        std::memcpy(&index, start, 4);
        if (index > S.editorLineIndex) return false;   // this line has none
        uint8_t flags = start[4];
        int count = start[5];
        const uint8_t* q = start + tokenRecordHead;
        const uint8_t* label = q;
        if (flags & recordLabel) q += 16;
        const uint8_t* key = q;
        if (flags & recordOperation) q += 16;
        // a line pass 2 did not ask for, or one it skips otherwise than pass 1 did
        bool serves = index == S.editorLineIndex && ((flags & recordSkipping) != 0) == skippingLines();
        if (!serves) {
            for (int i = 0; i < count; ++i) q += 1 + *q;
            S.replayOffset += uint32_t(q - start);
            if (index < S.editorLineIndex) continue;
            return false;
        }
        S.hasLabel = (flags & recordLabel) != 0;
        if (S.hasLabel) std::memcpy(S.labelField, label, 16);
        else fillBlanks(S.labelField, 16);
        S.hasOperation = (flags & recordOperation) != 0;
        if (S.hasOperation) std::memcpy(S.operationKey, key, 16);
        else fillBlanks(S.operationKey, 16);
        int16_t row;
        std::memcpy(&row, start + 6, 2);
        S.templateIndex = row;
        S.operandCount = count;
        for (int i = 0; i < count; ++i) {
            OperandSlot& slot = S.operands[i];
            int length = *q++;
            slot.length = uint16_t(length);
            if (length <= 16) std::memcpy(slot.text, q, 16);   // the block has room past its records
            else std::memcpy(slot.text, q, size_t(length));
            q += length;
        }
        S.replayOffset += uint32_t(q - start);
        S.tokensReplayed = true;
        return true;
    }
}

// ---------------------------------------------------------------------------
// Expression evaluator

int OperatorPrecedence(char c) {
    switch (c) {
    case '*': case '/': case '\\': case '%': case '&': case '|': case '^': case '<': case '>':
        return 2;
    case '+': case '-':
        return 1;
    default:
        return 0;
    }
}

// The value of each character as a digit, 99 for none.
static const uint8_t* digitValues() {
    static uint8_t table[256];
    for (int c = 0; c < 256; ++c)
        table[c] = uint8_t(c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99);
    return table;
}

int32_t ConvertNumber(const char* text, int length) {
    static const uint8_t* digits = digitValues();
    // The common case first: '$' and up to four hex digits. Its last
    // character is a digit, so no suffix changes the base.
    if (length >= 2 && length <= 5 && text[0] == '$') {
        uint32_t value = 0;
        int i = 1;
        for (; i < length; ++i) {
            uint32_t d = digits[uint8_t(text[i])];
            if (d >= 16) break;
            value = value * 16 + d;
        }
        if (i == length) return int32_t(value);
    }
    if (length > 16) length = 16;
    uint32_t value = 0;
    int base = S.defaultBase;
    int first = 0, last = length - 1;
    if (length > 0) {
        switch (text[0]) {
        case '$': base = 16; first = 1; break;
        case '!': base = 10; first = 1; break;
        case '@': base = 8; first = 1; break;
        case '%': base = 2; first = 1; break;
        default: break;
        }
        switch (text[length - 1]) {
        case 'H': base = 16; last = length - 2; break;
        case 'T': base = 10; last = length - 2; break;
        case 'O': base = 8; last = length - 2; break;
        case 'Q': base = 2; last = length - 2; break;
        default: break;
        }
    }
    bool bad = false;
    for (int i = first; i <= last; ++i) {
        int d = digits[uint8_t(text[i])];
        if (d >= base) {
            bad = true;
            break;
        }
        value = value * uint32_t(base) + uint32_t(d);
        if (value > 65535) {
            bad = true;
            break;
        }
    }
    if (bad) {
        S.errorFlag = true;
        return 0;
    }
    return int32_t(value);
}

static void evaluateText(const char* t, int len, bool inExpression);

struct ExprStacks {
    int32_t values[40];
    int valueCount;
    char ops[40];
    int opCount;
    bool overflow;
};

static void ApplyOperator(ExprStacks& st) {
    int32_t right = st.values[--st.valueCount];
    int32_t left = st.values[st.valueCount - 1];
    char op = st.ops[st.opCount - 1];
    uint32_t l = uint32_t(left), r = uint32_t(right);
    int32_t result = left;
    switch (op) {
    case '+': result = int32_t(l + r); break;
    case '-': result = int32_t(l - r); break;
    case '*': result = int32_t(l * r); break;
    case '/':
    case '%':
        if (right == 0) {
            S.stopCode = 19;
            S.errorText.assign(op == '/' ? "divide by zero error." : "modulus zero error.");
            return;   // the operator stays on the stack
        }
        if (left == INT32_MIN && right == -1) result = op == '/' ? INT32_MIN : 0;
        else result = op == '/' ? left / right : left % right;
        break;
    case '\\':
        if (right == 0) {
            S.divideByZeroToZero = true;
            result = left;
        } else if (left == INT32_MIN && right == -1) {
            result = INT32_MIN;
        } else {
            result = left / right;
        }
        break;
    case '<': result = int32_t(l << (r & 31)); break;
    case '>': result = int32_t(l >> (r & 31)); break;
    case '&': result = int32_t(l & r); break;
    case '|': result = int32_t(l | r); break;
    case '^': result = int32_t(l ^ r); break;
    default: break;
    }
    st.values[st.valueCount - 1] = result;
    st.opCount--;
}

static bool isStarNeighbour(char c) {
    return c == '%' || c == '&' || c == '*' || c == '+' || c == '-' || c == '/' || c == '<' ||
           c == '>' || c == '\\' || c == '^' || c == '|';
}

static void evaluateExpression(const char* t, int len) {
    ExprStacks st;
    st.valueCount = 0;
    st.opCount = 0;
    char token[operandSlotChars + 8];
    int tokenLength = 0;
    auto mathError = [&]() {
        S.errorFlag = true;
        S.errorText.assign("error in math expression.");
    };
    auto finishToken = [&]() -> bool {
        if (tokenLength == 0) return true;
        if (st.valueCount >= 40) {
            mathError();
            return false;
        }
        evaluateText(token, tokenLength, true);
        st.values[st.valueCount++] = S.value;
        tokenLength = 0;
        return true;
    };
    auto pushOp = [&](char c) -> bool {
        if (st.opCount >= 40) {
            mathError();
            return false;
        }
        st.ops[st.opCount++] = c;
        return true;
    };
    for (int i = 1; i < len; ++i) {
        char c = t[i];
        if (c == '(') {
            if (!pushOp(c)) return;
        } else if (c == ')') {
            if (!finishToken()) return;
            while (st.valueCount >= 2 && st.opCount > 0 && st.ops[st.opCount - 1] != '(') ApplyOperator(st);
            if (st.opCount > 0 && st.ops[st.opCount - 1] == '(') st.opCount--;
        } else if (c == '*' && (isStarNeighbour(t[i - 1]) || (i + 1 < len && isStarNeighbour(t[i + 1])))) {
            if (tokenLength < operandSlotChars) token[tokenLength++] = '$';
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '\\' || c == '>' || c == '<' ||
                   c == '%' || c == '&' || c == '|' || c == '^') {
            if (!finishToken()) return;
            while (st.valueCount >= 2 && st.opCount > 0 &&
                   OperatorPrecedence(st.ops[st.opCount - 1]) >= OperatorPrecedence(c))
                ApplyOperator(st);
            if (!pushOp(c)) return;
        } else if (c == '}') {
            if (!finishToken()) return;
            while (st.valueCount >= 2 && st.opCount > 0) ApplyOperator(st);
            if (st.valueCount == 1 && st.opCount == 0 && !(i + 1 < len && t[i + 1] == '}')) {
                S.value = st.values[0];
            } else {
                mathError();
                S.value = 0;
            }
            return;
        } else {
            if (tokenLength < operandSlotChars) token[tokenLength++] = c;
        }
    }
    // no closing brace
    mathError();
    S.value = 0;
}

static bool currentIsInstruction() {
    return S.templateIndex < 0 || TemplateTable[S.templateIndex].kind < 50;
}

// A name not found as it is: a label local to the current macro call, or an
// unknown label (kept out of line, the common case being found at once).
[[gnu::noinline]] static void lookUpLocalLabel(const char* t, int len, char key[16]) {
    if (len <= 10) {
        char h[8];
        int digits = callSuffix(h, S.macroInvocationCount);
        if (len + 1 + digits <= 16) {
            key[len] = ':';
            std::memcpy(key + len + 1, h, size_t(digits));
            LookUpLabel(key);
        }
    }
    if (!S.labelFound) {
        S.errorFlag = true;
        S.errorText.assign("unknown label.");
        S.failedNameLength = len < 16 ? len : 16;
        std::memcpy(S.failedName, t, size_t(S.failedNameLength));
    }
}

static void evaluateText(const char* t, int len, bool inExpression) {
    S.stringLength = 0;
    if (len <= 0) {
        S.errorFlag = true;
        S.value = 0;
        return;
    }
    char c = t[0];
    if (c == '{') {
        if (inExpression) {   // braces do not nest
            S.errorFlag = true;
            S.value = 0;
            return;
        }
        evaluateExpression(t, len);
    } else if (c == '$') {
        if (len == 1) S.value = S.locationCounter;
        else S.value = ConvertNumber(t, len);
    } else if (c == '*') {
        if (len == 1) {
            S.value = S.locationCounter;
        } else {
            S.errorFlag = true;
            S.value = 0;
        }
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '!' || c == '@' || c == '%' || c == '~' ||
               c == '.') {
        if (len == 1 && !(c >= '0' && c <= '9')) {
            S.errorFlag = true;
            S.value = 0;
        } else {
            S.value = ConvertNumber(t, len);
        }
    } else if (c == '"') {
        if (len < 2 || t[len - 1] != '\'') {
            S.errorFlag = true;
            S.errorText.assign("no closing quote found.");
            S.value = 0;
            return;
        }
        int n = len - 2;
        if (n > maxStringChars) {   // longer strings do not fit the string value
            S.errorFlag = true;
            S.value = 0;
            return;
        }
        for (int i = 0; i < n; ++i) {
            uint8_t ch = uint8_t(t[i + 1]);
            S.stringValue[i] = (ch >= ' ' && ch <= '~') ? ch : 32;
        }
        S.stringLength = n;
        S.value = n > 0 ? S.stringValue[0] : 0;
        if (currentIsInstruction()) S.stringLength = 0;
    } else {
        char key[16];
        setKey(key, t, len);
        LookUpLabel(key);
        if (!S.labelFound) lookUpLocalLabel(t, len, key);
    }
}

void EvaluateOperand(int n) {
    if (S.errorFlag) return;
    if (n < 1 || n > S.operandCount) {   // a missing operand
        S.errorFlag = true;
        return;
    }
    OperandSlot& slot = S.operands[n - 1];
    S.divideByZeroToZero = false;
    S.lastOperand = n;
    evaluateText(slot.text, slot.length, false);
    if (S.errorFlag && slot.length > 0 && slot.text[0] != '{') {
        S.errorFlag = false;
        S.lastOperand = -n;   // put in braces
        std::memmove(slot.text + 1, slot.text, slot.length);
        slot.text[0] = '{';
        slot.text[slot.length + 1] = '}';
        slot.length = uint16_t(slot.length + 2);
        evaluateText(slot.text, slot.length, false);
    }
    if (S.divideByZeroToZero) S.value = 0;
}

// ---------------------------------------------------------------------------
// Instruction table

// The 16 key bytes as two big-endian words: comparing the words compares the
// bytes in order, as the search needs.
struct Key128 {
    uint64_t hi, lo;
};
static uint64_t bigEndian64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}
static Key128 keyOf(const char* k) { return Key128{bigEndian64(k), bigEndian64(k + 8)}; }
static int compareKeys(const Key128& a, const Key128& b) {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return 0;
}
static const Key128* templateKeys() {
    static Key128 keys[templateCount];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < templateCount; ++i) keys[i] = keyOf(TemplateTable[i].key);
        ready = true;
    }
    return keys;
}

static int searchTemplates(const Key128& k) {
    const Key128* rows = templateKeys();
    auto cmp = [&](int row) { return compareKeys(k, rows[row - 1]); };
    int low = 1, high = templateCount;
    int middle = low + (high - low) / 2;
    for (;;) {
        int c = cmp(middle);
        if (c == 0 || high - low <= 1) break;
        bool greater = c > 0;   // written for conditional moves: the outcome is unpredictable
        low = greater ? middle : low;
        high = greater ? high : middle;
        middle = low + (high - low) / 2;
    }
    if (cmp(middle) != 0) middle = high;
    return cmp(middle) == 0 ? middle - 1 : -1;
}

// A direct-mapped memo in front of the search: the table is constant, so a
// remembered key always has the row the search would give (misses included).
constexpr int templateCacheBits = 10;
struct TemplateCacheEntry {
    Key128 key;
    int row;        // the search's answer; -2 for an empty entry
};
static TemplateCacheEntry* templateCache() {
    static TemplateCacheEntry cache[1 << templateCacheBits];
    static bool ready = false;
    if (!ready) {
        for (auto& e : cache) e = TemplateCacheEntry{{0, 0}, -2};
        ready = true;
    }
    return cache;
}

int FindTemplate(const char key[16]) {
    static TemplateCacheEntry* cache = templateCache();
    const Key128 k = keyOf(key);
    uint64_t h = (k.hi * 0x9E3779B97F4A7C15ull) ^ (k.lo * 0xC2B2AE3D27D4EB4Full);
    TemplateCacheEntry& e = cache[h >> (64 - templateCacheBits)];
    if (e.row != -2 && e.key.hi == k.hi && e.key.lo == k.lo) return e.row;
    int row = searchTemplates(k);
    e.key = k;
    e.row = row;
    return row;
}

// ---------------------------------------------------------------------------
// Macros, includes, conditionals

static void operandName(char name[16], int n) {
    if (n >= 1 && n <= S.operandCount) setKey(name, S.operands[n - 1].text, S.operands[n - 1].length);
    else fillBlanks(name, 16);
}

// The text of a string operand without its quote marks.
static void operandInner(int n, char* out, int capacity, int& length) {
    length = 0;
    if (n < 1 || n > S.operandCount) return;
    const OperandSlot& slot = S.operands[n - 1];
    for (int i = 1; i + 1 < slot.length && length < capacity; ++i) out[length++] = slot.text[i];
}

// The macro table is looked up by name for every line that is no
// instruction: a hash table of the first definition of each name (a later
// definition of the same name is stored but never found).
static MacroDefinition** macroSlot(MacroDefinition** table, uint32_t size, const char name[16]) {
    uint32_t mask = size - 1;
    uint32_t j = hashName(name) & mask;
    while (table[j] && std::memcmp(table[j]->name, name, 16) != 0) j = (j + 1) & mask;
    return &table[j];
}

static MacroDefinition* findMacro(const char name[16]) {
    if (!S.macroHash) return nullptr;
    return *macroSlot(S.macroHash, S.macroHashSize, name);
}

static bool enterMacro(MacroDefinition* def) {
    if (uint64_t(S.macroCount + 1) * 2 > S.macroHashSize) {
        uint32_t size = S.macroHashSize ? S.macroHashSize * 2 : 64;
        auto** table = static_cast<MacroDefinition**>(arenaAlloc(sizeof(MacroDefinition*) * size));
        if (!table) return false;
        for (uint32_t i = 0; i < S.macroHashSize; ++i)
            if (MacroDefinition* d = S.macroHash[i]) *macroSlot(table, size, d->name) = d;
        S.macroHash = table;
        S.macroHashSize = size;
    }
    MacroDefinition** slot = macroSlot(S.macroHash, S.macroHashSize, def->name);
    if (!*slot) {
        *slot = def;
        S.macroCount++;
    }
    return true;
}

static void defineMacro() {
    auto* def = static_cast<MacroDefinition*>(arenaAlloc(sizeof(MacroDefinition)));
    if (!def) {
        S.stopCode = 27;
        return;
    }
    operandName(def->name, 1);
    if (!enterMacro(def)) {
        S.stopCode = 27;
        return;
    }
    MacroLine* last = nullptr;
    auto link = [&](MacroLine* m) {
        if (last) last->next = m;
        else def->firstLine = m;
        last = m;
    };
    for (;;) {
        ReadSourceLine();
        if (S.stopCode != 0) return;
        if (S.endOfSource) {   // a source that ends inside the definition ends it
            std::string text = "source ends inside macro ";
            text.append(def->name, size_t(std::find(def->name, def->name + 16, ' ') - def->name));
            asmWarningSink(text.c_str());
            break;
        }
        if (S.normalizedLength < 2) continue;
        char c = S.normalizedLine[0];
        if (c == '#' || c == '$' || c == '/') break;
        auto* m = static_cast<MacroLine*>(arenaAlloc(sizeof(MacroLine)));
        if (!m) {
            S.stopCode = 27;
            return;
        }
        int len = S.normalizedLength > macroLineChars ? macroLineChars : S.normalizedLength;
        std::memcpy(m->text, S.normalizedLine, size_t(len));
        if (len < macroLineChars && m->text[len - 1] != ' ') m->text[len++] = ' ';
        m->length = uint8_t(len);
        link(m);
    }
    auto* t = static_cast<MacroLine*>(arenaAlloc(sizeof(MacroLine)));
    if (!t) {
        S.stopCode = 27;
        return;
    }
    t->terminator = true;
    link(t);
}

static bool InvokeMacro() {
    char name[16];
    fillBlanks(name, 16);
    for (int i = 0; i < 16 && S.operationKey[i] != ' '; ++i) name[i] = S.operationKey[i];
    MacroDefinition* def = findMacro(name);
    if (!def) return false;
    S.hasOperation = true;
    // more than 9 operands, or one too long for a parameter, cannot be passed
    if (S.operandCount > 9) {
        S.stopCode = 15;
        S.lastOperand = 0;   // the macro is named
        return true;
    }
    for (int i = 0; i < S.operandCount; ++i)
        if (S.operands[i].length > 16) {
            S.stopCode = 15;
            S.lastOperand = i + 1;
            return true;
        }
    // a call inside a body replaces the body: a chain of calls that never
    // comes back to the source is a macro that calls itself
    if (S.lineFromMacro && ++S.macroChain > maxMacroChain) {
        S.stopCode = 28;
        return true;
    }
    if (!S.lineFromMacro) S.macroChain = 1;
    S.macroInvocationCount++;
    for (int i = 0; i < 9; ++i) fillBlanks(S.actualParameters[i], 16);
    for (int i = 0; i < S.operandCount; ++i)
        std::memcpy(S.actualParameters[i], S.operands[i].text, S.operands[i].length);
    if (def->firstLine && !def->firstLine->terminator) {
        S.inMacroExpansion = true;
        S.nextMacroLine = def->firstLine;
    }
    return true;
}

static void SubstituteParameters() {
    for (int k = 0; k < S.operandCount; ++k) {
        OperandSlot& slot = S.operands[k];
        if (!std::memchr(slot.text, '%', slot.length)) continue;
        char out[operandSlotChars + 4];
        int n = 0;
        for (int i = 0; i < slot.length; ++i) {
            char c = slot.text[i];
            if (c != '%') {
                if (n >= operandSlotChars) {
                    S.stopCode = 15;
                    return;
                }
                out[n++] = c;
                continue;
            }
            char d = i + 1 < slot.length ? slot.text[i + 1] : 0;
            if (d < '1' || d > '9') {
                S.stopCode = 15;
                S.lastOperand = k + 1;
                return;
            }
            const char* p = S.actualParameters[d - '1'];
            for (int j = 0; j < 16 && p[j] != ' '; ++j) {
                if (n >= operandSlotChars) {
                    S.stopCode = 15;
                    return;
                }
                out[n++] = p[j];
            }
            ++i;
        }
        std::memcpy(slot.text, out, size_t(n));
        slot.length = uint16_t(n);
    }
    if (S.hasLabel) {
        int len = 16;
        while (len > 0 && S.labelField[len - 1] == ' ') --len;
        char h[8];
        int digits = callSuffix(h, S.macroInvocationCount);
        if (len > 8 || len + 1 + digits > 16) {   // the name has room for the suffix
            S.stopCode = 16;
            return;
        }
        S.labelField[len] = ':';
        std::memcpy(S.labelField + len + 1, h, size_t(digits));
    }
}

// An include is looked for in the current folder first, then in the folder of
// the file that includes it (a name from "/", "\", "~/" or a drive is only
// itself). found is the name opened, as the user writes it here.
static int openIncludeFile(const char* name, DosHandle& h, std::string& found) {
    h = dosNoHandle;
    int rc = dosOpen(name, dosReadOnly, h);
    found = name;
    bool relative = name[0] != '/' && name[0] != '\\' && name[0] != '~' && !(name[0] && name[1] == ':');
    if (rc == dosOk || !relative) return rc;
    const char* includer = S.includeDepth <= 1 ? S.sourcePath : S.includeStack[S.includeDepth].name;
    std::string dir = directoryPart(includer);
    if (dir.empty()) return rc;
    std::string beside = dir + name;
    if (dosOpen(beside, dosReadOnly, h) != dosOk) return rc;
    found = beside;
    return dosOk;
}

static void includeFile() {
    char name[80];
    int length;
    operandInner(1, name, 79, length);
    name[length] = 0;
    if (S.includeDepth >= maxIncludeDepth) {
        S.stopCode = 5;
        return;
    }
    DosHandle h = dosNoHandle;
    std::string found;
    if (length == 0 || openIncludeFile(name, h, found) != dosOk) {
        S.stopCode = 17;
        return;
    }
    // only an ordinary file is read: a device (CON would wait for typed lines),
    // a FIFO or /dev/zero is no include file
    uint16_t info = 0;
    if (dosIoctlGetInfo(h, info) != dosOk || (info & ioctlIsDevice)) {
        dosClose(h);
        S.stopCode = 17;
        return;
    }
    for (const OutputFile* f : {&S.objectFile, &S.listingFile, &S.mapFile})
        if (f->open && dosSameFile(found, f->name.str())) {   // it would be replaced by the run
            dosClose(h);
            S.stopCode = 29;
            S.refusedOutput = f->name;
            return;
        }
    IncludeLevel& L = S.includeStack[S.includeDepth + 1];
    if (!L.buffer) L.buffer = static_cast<uint8_t*>(arenaAlloc(includeBufferBytes));
    if (!L.buffer) {
        dosClose(h);
        S.stopCode = 27;
        return;
    }
    L.dialect = S.includeDepth <= 1 ? S.textDialect : S.includeStack[S.includeDepth].dialect;
    S.includeDepth++;
    L.handle = h;
    std::string shown = dosShownName(found);
    std::memset(L.name, 0, sizeof L.name);
    std::memcpy(L.name, shown.data(), shown.size() < sizeof L.name ? shown.size() : sizeof L.name - 1);
    L.lineCount = 0;
    L.bufferCount = 0;
    L.bufferPos = 0;
    L.atEnd = false;
    screenPadded(12, 37, fitNameToField(L.name, 20).c_str(), 20);
}

static void conditional(int kind) {
    if (kind == kindElseIf) {
        S.skipConditional = !S.skipConditional;
        return;
    }
    if (kind == kindEndIf) {
        S.skipConditional = false;
        return;
    }
    char name[16];
    operandName(name, 1);
    for (int i = 0; i < S.conditionalCount; ++i)
        if (std::memcmp(S.conditionals[i].name, name, 16) == 0) {
            S.skipConditional = kind == kindIf ? !S.conditionals[i].value : S.conditionals[i].value;
            return;
        }
    S.stopCode = kind == kindIf ? 3 : 4;
}

static void setVariable(bool value) {
    if (S.conditionalCount >= maxConditionals) {
        S.stopCode = value ? 1 : 2;
        return;
    }
    ConditionalVariable& v = S.conditionals[S.conditionalCount++];
    operandName(v.name, 1);
    v.value = value;
}

// ---------------------------------------------------------------------------
// Pass 1 sizing and pass 2 encoding

static void setTextFromOperand(String255& target) {
    char b[256];
    int length;
    operandInner(1, b, 255, length);
    target.assign(std::string_view(b, size_t(length)));
}

// Operand 1 of a directive that pass 1 cannot do without: false, with the
// run stopped by the given code, when its value is unknown.
static bool knownValue(uint16_t stopCode) {
    EvaluateOperand(1);
    if (!S.errorFlag) return true;
    S.stopCode = stopCode;
    S.errorText.assign("parameter value unknown.");
    S.errorFlag = false;
    return false;
}

static void SizeInstruction() {
    const TemplateRow& row = TemplateTable[S.templateIndex];
    S.errorFlag = false;
    S.errorText.clear();
    S.sizeAdjust = 0;
    switch (row.kind) {
    case kindAuto:
    case kindAutoPrebyte: {
        auto* d = static_cast<SizeDecision*>(arenaAlloc(sizeof(SizeDecision)));
        if (!d) {
            S.stopCode = 27;
            return;
        }
        S.currentDecision->next = d;
        S.currentDecision = d;
        EvaluateOperand(1);
        if (!S.errorFlag && S.value >= 0 && S.value <= 255) {
            d->decision = 1;
            S.sizeAdjust = -1;
        }
        S.errorFlag = false;
        break;
    }
    case kindMacro: defineMacro(); break;
    case kindSet: setVariable(true); break;
    case kindSetNot: setVariable(false); break;
    case kindIf: case kindIfNot: case kindElseIf: case kindEndIf: conditional(row.kind); break;
    case kindInclude: includeFile(); break;
    case kindBase: {
        EvaluateOperand(1);
        int b = S.value & 0xFF;
        if (!S.errorFlag && (b == 2 || b == 8 || b == 10 || b == 16)) {
            S.defaultBase = b;
        } else {   // another value, or none yet
            S.errorFlag = true;
            S.errorText.assign("parameter must be 2,8,10, or 16 (base 10).");
        }
        break;
    }
    case kindHeader: setTextFromOperand(S.headerText); break;
    case kindDs:
        if (knownValue(6)) S.sizeAdjust = S.value;
        break;
    case kindEqu: {
        SymbolNode* saved = S.currentNode;
        bool known = knownValue(7);
        S.currentNode = saved;
        if (known && S.hasLabel && S.currentNode) S.currentNode->value = S.value;
        S.sizeAdjust = 0;
        break;
    }
    case kindOrg:
        if (knownValue(8)) S.locationCounter = S.value;
        break;
    case kindDb:
    case kindDw: {
        int32_t total = 0;
        for (int i = 1; i <= S.operandCount; ++i) {
            S.errorFlag = false;
            EvaluateOperand(i);
            if (S.stringLength > 0) total += row.kind == kindDb ? S.stringLength : (S.stringLength + 1) & ~1;
            else total += row.kind == kindDb ? 1 : 2;
        }
        S.sizeAdjust = total;
        S.errorFlag = false;
        S.stopCode = 0;
        break;
    }
    default: break;
    }
}

static void fail(const char* text) {
    S.errorFlag = true;
    S.errorText.assign(text);
}

// Operand n as a byte stored at out (stored even when it does not fit, as the
// listing shows it); false with the error set when it is unknown or too large.
static bool byteOperand(int n, uint8_t& out, const char* unknown, const char* notByte) {
    EvaluateOperand(n);
    if (S.errorFlag) {
        fail(unknown);
        return false;
    }
    out = uint8_t(S.value);
    if (S.value < 0 || S.value > 255) {
        fail(notByte);
        return false;
    }
    return true;
}

// Operand n as a branch target: the offset from the end of an instruction of
// the given length, stored at out (0 when out of range).
static void branchOperand(int n, int length, uint8_t& out, const char* unknown, const char* outOfRange) {
    EvaluateOperand(n);
    if (S.errorFlag) {
        fail(unknown);
        return;
    }
    int32_t offset = int32_t(uint32_t(S.value) - (uint32_t(S.locationCounter) + uint32_t(length)));
    if (offset < -128 || offset > 127) {
        fail(outOfRange);
        offset = 0;
    }
    out = uint8_t(offset);
}

static void addByte(uint8_t b) {
    if (S.byteCount >= maxObjectBytes) {   // more than one line can hold
        S.errorFlag = true;
        return;
    }
    S.objectBytes[S.byteCount++] = b;
}

static void EncodeInstruction() {
    const TemplateRow& row = TemplateTable[S.templateIndex];
    S.errorText.clear();
    S.errorFlag = false;
    S.reserveCount = 0;
    S.sizeAdjust = 0;
    S.byteCount = row.length;
    std::memcpy(S.objectBytes, row.bytes, sizeof row.bytes);
    const int length = row.length;
    uint8_t* b = S.objectBytes;   // b[0] is byte 1
    switch (row.kind) {
    case kindInherent: break;
    case kindByte:
    case kindBytePrebyte: {
        EvaluateOperand(1);
        if (S.errorFlag) {
            fail("parameter unknown.");
            break;
        }
        b[row.kind == kindByte ? 1 : 2] = uint8_t(S.value);
        if ((uint32_t(S.value) >> 8) != 0) fail("parameter is too large.");
        break;
    }
    case kindWord:
    case kindWordPrebyte: {
        EvaluateOperand(1);
        if (S.errorFlag) {
            fail("first parameter unknown.");
            break;
        }
        int hi = row.kind == kindWord ? 1 : 2;
        b[hi] = uint8_t(S.value >> 8);
        b[hi + 1] = uint8_t(S.value);
        if ((uint32_t(S.value) >> 16) != 0) fail("parameter too large.");
        break;
    }
    case kindRelative:
        branchOperand(1, length, b[length - 1], "first parameter unknown.", "parameter is out of range.");
        break;
    case kindBitOp:
    case kindBitBranch: {
        int addrPos = row.kind == kindBitOp ? length - 2 : length - 3;   // 0-based
        if (!byteOperand(1, b[addrPos], "first parameter unknown.", "first parameter must be a byte value.")) break;
        if (!byteOperand(2, b[addrPos + 1], "second parameter unknown.", "second parameter must be a byte value."))
            break;
        if (row.kind == kindBitOp) break;
        branchOperand(3, length, b[length - 1], "third parameter unknown.", "third parameter is out of range.");
        break;
    }
    case kindAuto:
    case kindAutoPrebyte: {
        EvaluateOperand(1);
        if (S.errorFlag) {
            fail("first parameter unknown.");
            break;
        }
        uint8_t decision = 0;
        if (S.currentDecision && S.currentDecision->next) {
            S.currentDecision = S.currentDecision->next;
            decision = S.currentDecision->decision;
        }
        int p = row.kind == kindAuto ? 0 : 1;   // position of the direct opcode
        if (decision == 1) {
            S.byteCount = p + 2;
            S.sizeAdjust = -1;
            b[p + 1] = uint8_t(S.value);
        } else {
            b[p] = row.bytes[p + 1];
            b[p + 1] = uint8_t(S.value >> 8);
            b[p + 2] = uint8_t(S.value);
        }
        break;
    }
    case kindCycleAdderOn:
        S.cycleAdderOn = true;
        S.cycleTotal = 0;
        break;
    case kindCycleAdderOff:
        S.cycleAdderOn = false;
        if (S.listingSwitch) {
            LineBuilder t;
            t.add("TOTAL CYCLES = ");
            t.number(S.cycleTotal, 0);
            t.add(" decimal");
            ListLine(t.text, t.length);
        }
        break;
    case kindMacro: S.skipMacroBody = true; break;
    case kindMacroEnd: S.skipMacroBody = false; break;
    case kindIf: case kindIfNot: case kindElseIf: case kindEndIf: conditional(row.kind); break;
    case kindInclude: includeFile(); break;
    case kindBase:
        EvaluateOperand(1);
        if (!S.errorFlag) {
            int v = S.value & 0xFF;
            if (v == 2 || v == 8 || v == 10 || v == 16) S.defaultBase = v;
            else S.errorFlag = true;
        }
        break;
    case kindPage:
        if (S.listingSwitch && (!S.includeLine || S.expandIncludes)) {
            S.forcedNewPage = true;
            ListLine("", 0);
        }
        break;
    case kindPageLength:
        EvaluateOperand(1);
        if (!S.errorFlag) S.pageLength = uint16_t(S.value);
        break;
    case kindPageWidth:
        EvaluateOperand(1);
        if (!S.errorFlag) S.pageWidth = uint16_t(S.value);
        break;
    case kindSubheader: setTextFromOperand(S.subheaderText); break;
    case kindDs:
        EvaluateOperand(1);
        if (!S.errorFlag) {
            S.reserveCount = S.value & 0xFFFF;
            FlushObjectRecord();
            setRecordStart(int32_t(uint32_t(S.recordStart) + uint32_t(S.reserveCount)));
        }
        break;
    case kindOrg:
        EvaluateOperand(1);
        if (!S.errorFlag) {
            S.locationCounter = S.value;
            FlushObjectRecord();
            setRecordStart(S.locationCounter);
        }
        break;
    case kindDb:
        S.byteCount = 0;
        for (int i = 1; i <= S.operandCount && !S.errorFlag; ++i) {
            EvaluateOperand(i);
            if (S.errorFlag) break;
            if (S.stringLength > 0) {
                for (int k = 0; k < S.stringLength; ++k) addByte(uint8_t(S.stringValue[k]));
            } else {
                addByte(uint8_t(S.value));
                if (S.value < 0 || S.value > 255) fail("DB parameter does not fit in a byte.");
            }
        }
        S.sizeAdjust = S.byteCount;
        break;
    case kindDw:
        S.byteCount = 0;
        for (int i = 1; i <= S.operandCount && !S.errorFlag; ++i) {
            EvaluateOperand(i);
            if (S.errorFlag) break;
            if (S.stringLength > 0) {
                for (int k = 0; k < S.stringLength; ++k) addByte(uint8_t(S.stringValue[k]));
                if (S.stringLength & 1) addByte(0);
            } else {
                addByte(uint8_t(S.value >> 8));
                addByte(uint8_t(S.value));
            }
        }
        S.sizeAdjust = S.byteCount;
        break;
    case kindList: S.listingSwitch = S.listingFile.open; break;
    case kindNoList: S.listingSwitch = false; break;
    default: break;   // SET, SETNOT, HEADER, EQU: pass 1 only
    }
}

// ---------------------------------------------------------------------------
// Driver

void asmInit() {
    bool batch = S.batchMode;
    asmArenaRelease();
    S = AsmState();
    S.batchMode = batch;
    S.defaultBase = 16;
    S.templateIndex = -1;
    S.pageLength = 66;
    S.pageWidth = 79;
    S.nextPageNumber = 2;
    S.listingLineNumber = 1;
    S.includeDepth = 1;
    S.originDepth = 1;
    S.objectFile.handle = S.listingFile.handle = S.mapFile.handle = dosNoHandle;
    for (auto& L : S.includeStack) L.handle = dosNoHandle;
}

void SetAssemblerSource(const TextLine* firstLine) { S.firstLine = firstLine; }

bool asmArenaReady() {
    if (!S.operands) S.operands = static_cast<OperandSlot*>(arenaAlloc(sizeof(OperandSlot) * operandSlotCount));
    return S.operands != nullptr;
}

static void outputName(const String255& source, const char* ext, String255& out) {
    int dot = -1;
    for (int i = 0; i < source.size(); ++i) {
        if (source.data[i] == '.') dot = i;
        if (source.data[i] == '\\' || source.data[i] == '/') dot = -1;
    }
    if (dot >= 0) out.assign(std::string_view(source.data, size_t(dot + 1)));
    else {
        out = source;
        out.push('.');
    }
    // A name cut to fit would be some other file: none is written then.
    if (!out.append(ext)) out.clear();
}

static void buildPageHeader(const String255& sourceName) {
    int start = 0;
    for (int i = 0; i < sourceName.size(); ++i)
        if (sourceName.data[i] == ':' || sourceName.data[i] == '\\' || sourceName.data[i] == '/') start = i + 1;
    S.pageHeader.assign(std::string_view(sourceName.data + start, size_t(sourceName.size() - start)));
    while (S.pageHeader.size() < 20) S.pageHeader.push(' ');
    S.pageHeader.append("   Assembled with QUOR   ");
    char date[48], tim[24];
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_year + 1900);
    std::snprintf(tim, sizeof tim, "%02d:%02d", tmv.tm_hour, tmv.tm_min);
    S.pageHeader.append(asmFixedDate.empty() ? std::string_view(date) : asmFixedDate.view());
    S.pageHeader.append("  ");
    S.pageHeader.append(asmFixedTime.empty() ? std::string_view(tim) : asmFixedTime.view());
    S.pageHeader.append("  PAGE ");
}

static void closeAllIncludes() {
    for (int d = 2; d <= maxIncludeDepth; ++d) closeInclude(d);
    S.includeDepth = 1;
}

static void startPassState() {
    S.locationCounter = 0;
    S.defaultBase = 16;
    S.endOfSource = false;
    S.macroInvocationCount = 0;
    S.macroChain = 0;
    S.inMacroExpansion = false;
    S.lastMacroLine = false;
    S.skipConditional = false;
    S.skipMacroBody = false;
    S.includeLine = false;
    S.editorCursor = S.firstLine;
    S.editorLineIndex = 0;
    S.replayBlock = S.tokenRecords;
    S.replayOffset = 0;
    S.tokensReplayed = false;
}

// The location counter wraps around at 32 bits like the arithmetic.
static int32_t wrapAdd(int32_t lc, int32_t length, int32_t adjust, int32_t reserve) {
    return int32_t(uint32_t(lc) + uint32_t(length) + uint32_t(adjust) + uint32_t(reserve));
}

static void runPass1() {
    while (!S.endOfSource && S.stopCode == 0) {
        S.lastMacroLine = false;
        S.sizeAdjust = 0;
        ReadNextLine();
        if (S.endOfSource || S.stopCode != 0) break;
        if (S.linesProcessed % 32 == 0) showTotals();
        TokenizeLine();
        if (S.stopCode != 0) break;
        if (S.operandCut) warnOperandCut();   // the flag is cleared there
        S.templateIndex = S.hasOperation ? FindTemplate(S.operationKey) : -1;
        if (!S.lineFromMacro && !S.includeLine) recordTokens();
        if (S.lineFromMacro) SubstituteParameters();
        if (S.stopCode != 0) break;
        if (S.hasLabel) {
            DefineLabel();
            if (S.stopCode != 0) break;
            if (!S.hasLabel) {
                S.stopCode = 21;
                break;
            }
        }
        if (S.hasOperation) {
            if (S.templateIndex < 0) {
                S.hasOperation = false;
                if (!InvokeMacro()) {
                    S.stopCode = 20;
                    break;
                }
                if (S.stopCode != 0) break;
            } else {
                SizeInstruction();
                S.locationCounter = wrapAdd(S.locationCounter, TemplateTable[S.templateIndex].length, S.sizeAdjust, 0);
                if (S.stopCode != 0) break;
            }
            if (S.errorFlag) {
                S.stopCode = 19;
                break;
            }
        }
        pollKeyboard();
    }
}

static void runPass2() {
    while (!S.endOfSource && S.stopCode == 0) {
        S.lastMacroLine = false;
        ReadNextLine();
        if (S.endOfSource || S.stopCode != 0) break;
        if (S.linesProcessed % 32 == 0) showTotals();
        if (!S.tokensReplayed) {
            TokenizeLine();
            if (S.stopCode != 0) break;
            if (S.lineFromMacro) SubstituteParameters();
            if (S.stopCode != 0) break;
            S.templateIndex = S.hasOperation ? FindTemplate(S.operationKey) : -1;
        }
        bool isCall = false;
        if (S.hasOperation) {
            if (S.templateIndex < 0) {
                S.hasOperation = false;
                isCall = InvokeMacro();
                if (S.stopCode != 0) break;
            }
        }
        bool visible = (!S.lineFromMacro || isCall || S.expandMacros) && (!S.includeLine || S.expandIncludes);
        if (S.templateIndex >= 0) {
            S.labelFound = true;
            EncodeInstruction();
            if (S.errorFlag) {
                S.stopCode = 19;
                break;
            }
            if (visible) ListCodeLine();
            if (S.objectOn)
                AddObjectBytes(S.objectBytes, S.byteCount);
            if (!S.labelFound) {
                S.stopCode = 18;
                break;
            }
            S.locationCounter = wrapAdd(S.locationCounter, TemplateTable[S.templateIndex].length, S.sizeAdjust, S.reserveCount);
        } else if (S.listingSwitch && visible) {
            LineBuilder p;
            if (isCall) {
                char h[4];
                hex4(h, uint32_t(S.locationCounter));
                p.add(' ');
                p.add(h, 4);
                p.add(" macro   ");
            } else {
                p.blanks(14);
            }
            if (S.cycleCounterOn) p.blanks(5);
            ListSourceLine(p.text, p.length);
        }
        pollKeyboard();
    }
}

static const char* stopText(uint16_t code) {
    switch (code) {
    case 1: case 2: return "2 Too many conditional assembly variables.";
    case 3: case 4: return "3 Conditional assembly variable not found.";
    case 5: return "4 Include directives nested too deep.";
    case 15: return "8 MACRO parameter error.";
    case 16: return "9 MACRO label too long.";
    case 17: return "10 INCLUDE file not found.";
    case 18: return "6 Undefined label.";
    case 20: return "11 Unrecognized operation.";
    case 21: return "12 Duplicate label.";
    case 22: return "17 '}' not found.";
    case 23: return "13 Invalid opcode, too long.";
    case 28: return "18 Macro calls nested too deep.";
    default: return nullptr;
    }
}

// The operand or name that a stopped run failed on (empty when the message
// says all there is).
static void findFailedWord(String255& word) {
    word.clear();
    auto name = [&](const char* field) {
        word.assign(std::string_view(field, size_t(std::find(field, field + 16, ' ') - field)));
    };
    auto operand = [&](int n) {
        if (n < 1 || n > S.operandCount) return;
        const OperandSlot& slot = S.operands[n - 1];
        int from = 0, length = slot.length;
        if (n == -S.lastOperand && length >= 2) {   // the text in the braces of the retry
            from = 1;
            length -= 2;
        }
        word.assign(std::string_view(slot.text + from, size_t(length)));
    };
    switch (S.stopCode) {
    case 1: case 2: case 3: case 4: operand(1); break;
    case 5: case 17: {
        char b[80];
        int length;
        operandInner(1, b, 79, length);
        word.assign(std::string_view(b, size_t(length)));
        break;
    }
    case 6: case 7: case 8: case 15: case 19:
        if (S.lastOperand != 0) operand(S.lastOperand < 0 ? -S.lastOperand : S.lastOperand);
        else if (S.stopCode == 15) name(S.operationKey);   // too many operands for a call
        break;
    case 16: case 21: name(S.labelField); break;
    case 18: word.assign(std::string_view(S.failedName, size_t(S.failedNameLength))); break;
    case 20: case 28: name(S.operationKey); break;
    case 23: word.assign(std::string_view(S.operationKey, 16)); break;
    default: break;
    }
}

// The name of a file without its folder.
static std::string_view leafName(const String255& name) {
    int start = 0;
    for (int i = 0; i < name.size(); ++i)
        if (name.data[i] == ':' || name.data[i] == '\\' || name.data[i] == '/') start = i + 1;
    return std::string_view(name.data + start, size_t(name.size() - start));
}

// "error 15 writing object file PROG.s19 - Permission denied." when the host
// said why, else the text that asks to check the disk.
static void outputMessage(String255& message, const char* start, const OutputFile& f) {
    message.assign(start);
    if (f.reason.empty()) {
        message.append(" - check disk space.");
        return;
    }
    message.push(' ');
    message.append(leafName(f.name));
    message.append(" - ");
    message.append(f.reason.view());
    message.push('.');
}

// The dialect of the line being assembled.
static AsmDialect lineDialect() {
    return S.originDepth <= 1 ? S.textDialect : S.includeStack[S.originDepth].dialect;
}

// In the Motorola dialect an operand that failed on a name it could not find
// is reported by that name: "Undefined label AGAIN".
static void nameUnknownWord(String255& message) {
    if (message.view().substr(0, 7) == "error  ") {   // one blank after "error"
        std::string rest(message.view().substr(7));
        message.assign("error ");
        message.append(rest);
    }
    if (S.stopCode != 19 || S.failedNameLength <= 0 || S.failedWord.empty()) return;
    std::string_view name(S.failedName, size_t(S.failedNameLength));
    if (S.failedWord.view().find(name) == std::string_view::npos) return;
    message.assign(S.lineFromMacro ? "error Inside macro ... Undefined label " : "error Undefined label ");
    message.append(name);
    S.failedWord.assign(name);
}

static void buildErrorMessage(String255& message) {
    switch (S.stopCode) {
    case 24:
        outputMessage(message, "error 14 writing .LST or .MAP file",
                      S.mapFile.ioError && !S.listingFile.ioError ? S.mapFile : S.listingFile);
        return;
    case 25: outputMessage(message, "error 15 writing object file", S.objectFile); return;
    case 29:
        message.assign("error 19 Output file ");
        message.append(leafName(S.refusedOutput));
        message.append(S.outputIsSource ? " is the source file: nothing written." : " is an include file of the run.");
        return;
    case 26: message.assign("assembly aborted"); return;
    case 27: message.assign("error 16 Out of memory."); return;
    default: break;
    }
    message.assign(S.lineFromMacro ? "error Inside macro ... " : "error ");
    if (const char* t = stopText(S.stopCode)) {
        message.append(t);
    } else if (S.stopCode == 19 && S.errorText.empty()) {
        message.append("1 Parameter : invalid, too large, missing, or out of range");
    } else {
        message.append(" ");
        message.append(S.errorText.view());
    }
}

void AssembleSource(const String255& sourceName, bool listingOn, bool objectOn, bool debugMapOn,
                    char objectFormat, bool cycleCounterOn, bool expandMacros, bool expandIncludes,
                    uint8_t& status, char (&errorFile)[asmFileNameChars], uint32_t& errorLine, String255& errorMessage) {
    const TextLine* first = S.firstLine;
    asmInit();
    S.firstLine = first;
    S.sourceName = sourceName;
    S.expandIncludes = expandIncludes;
    std::memset(S.sourcePath, 0, sizeof S.sourcePath);
    std::memcpy(S.sourcePath, sourceName.data, size_t(sourceName.size()) < sizeof S.sourcePath ? size_t(sourceName.size()) : sizeof S.sourcePath - 1);
    S.stopCode = 0;
    S.operands = static_cast<OperandSlot*>(arenaAlloc(sizeof(OperandSlot) * operandSlotCount));
    if (!S.operands) S.stopCode = 27;
    S.tokenRecordsOff = !asmKeepTokens;
    status = 0;
    S.listingOn = listingOn;
    S.objectOn = objectOn;
    S.debugMapOn = debugMapOn;
    S.objectFormat = objectFormat;
    S.cycleCounterOn = cycleCounterOn;
    S.expandMacros = expandMacros;
    S.listingSwitch = listingOn;

    String255 name;
    // an output never replaces the source: then none is written
    const struct {
        bool on;
        const char* ext;
    } outputs[] = {{objectOn, objectFormat == 'h' ? "hex" : "s19"}, {debugMapOn, "map"}, {listingOn, "lst"}};
    for (const auto& o : outputs) {
        if (!o.on || S.stopCode != 0) continue;
        outputName(sourceName, o.ext, name);
        if (dosSameFile(sourceName.str(), name.str())) {
            S.stopCode = 29;
            S.outputIsSource = true;
            S.refusedOutput = name;
            listingOn = objectOn = debugMapOn = false;
            S.listingOn = S.objectOn = S.debugMapOn = S.listingSwitch = false;
        }
    }
    if (objectOn) {
        outputName(sourceName, objectFormat == 'h' ? "hex" : "s19", name);
        if (!outputCreate(S.objectFile, name) && S.stopCode == 0) S.stopCode = S.objectFile.buffer ? 25 : 27;
    }
    if (debugMapOn) {
        outputName(sourceName, "map", name);
        if (outputCreate(S.mapFile, name)) {
            S.mapPrevious = mapChainStart;
            outputBytes(S.mapFile, "QUOR debug file \x1A", 17);
        } else if (S.stopCode == 0) {
            S.stopCode = S.mapFile.buffer ? 24 : 27;
        }
    }
    if (listingOn) {
        outputName(sourceName, "lst", name);
        if (!outputCreate(S.listingFile, name) && S.stopCode == 0) S.stopCode = S.listingFile.buffer ? 24 : 27;
        buildPageHeader(sourceName);
        S.pageLength = 66;
        S.pageWidth = 79;
        S.nextPageNumber = 2;
    }
    if (!S.listingFile.open) S.listingSwitch = false;

    S.recordCount = 0;
    setRecordStart(0);
    S.locationCounter = 0;
    S.decisionHead = static_cast<SizeDecision*>(arenaAlloc(sizeof(SizeDecision)));
    if (!S.decisionHead && S.stopCode == 0) S.stopCode = 27;
    S.currentDecision = S.decisionHead;
    S.linesProcessed = 0;
    S.listingLineNumber = 1;
    S.cycleAdderOn = false;
    S.cycleTotal = 0;
    S.pass = 1;
    motorolaStartPass(S.motorola);
    screenText(18, 24, "         Pass 1 : reading");
    startPassState();
    if (S.stopCode == 0) runPass1();

    // between the passes
    closeAllIncludes();
    startPassState();
    S.currentDecision = S.decisionHead;
    S.forcedNewPage = false;
    if (S.listingSwitch) {
        S.linesOnPage = 0;
        ListLine("", 0);
        LineBuilder h;
        h.add(S.pageHeader.data, S.pageHeader.size());
        h.add('1');
        ListLine(h.text, h.length);
        ListLine(S.headerText.data, S.headerText.size());
        ListLine(S.subheaderText.data, S.subheaderText.size());
        ListLine("", 0);
    }
    motorolaStartPass(S.motorola);
    if (S.stopCode == 0) {
        S.pass = 2;
        screenText(18, 24, "         Pass 2 : assembling");
        screenText(16, 38, "              ");
        S.editorLineCount = 0;
        S.linesProcessed = 0;
        runPass2();
    }

    // end of the run
    showTotals();
    if (S.stopCode == 0) {
        if (S.listingSwitch && S.symbolCount > 0) {
            ListLine("", 0);
            ListLine(" Symbol Table ");
            ListLine("", 0);
        }
        if ((S.debugMapOn || S.listingSwitch) && S.symbolCount > 0) WriteSymbols();
    }
    if (S.stopCode != 0) {
        if (S.listingSwitch) ListLine(" ***** FATAL ERROR ***** ASSEMBLY ABORTED *****");
        buildErrorMessage(errorMessage);
        status = S.stopCode == 26 ? 2 : 1;
        std::memset(errorFile, 0, sizeof errorFile);
        errorLine = S.editorLineCount;
        bool noPlace = S.stopCode == 24 || S.stopCode == 25 || S.stopCode == 26 || (S.stopCode == 29 && S.outputIsSource);
        if (noPlace || S.originDepth <= 1) {
            errorFile[1] = '!';
            if (!noPlace) errorLine = S.originLine;
        } else {
            std::memcpy(errorFile, S.originName, sizeof errorFile);
            errorFile[asmFileNameChars - 1] = 0;
            errorLine = S.originLine;
        }
        findFailedWord(S.failedWord);
        if (lineDialect() == AsmDialect::motorola) nameUnknownWord(errorMessage);
        if (S.listingSwitch) ListLine(errorMessage.data, errorMessage.size());
    }
    if (S.recordCount > 0) FlushObjectRecord();
    // a run that could not write its outputs leaves the old files as they were
    bool keep = S.stopCode != 24 && S.stopCode != 25 && S.stopCode != 29;
    if (S.objectOn && S.objectFile.open) {
        outputBytes(S.objectFile, S.objectFormat == 'h' ? ":00000001FF" : "S9030000FC", 10 + (S.objectFormat == 'h'));
        outputLineEnd(S.objectFile);
        if (outputClose(S.objectFile, keep)) asmWarningSink("Warning : problem with object file - check disk space");
    }
    bool listingProblem = outputClose(S.listingFile, keep);
    if (outputClose(S.mapFile, keep)) listingProblem = true;
    if (listingProblem) asmWarningSink("Warning : problem with .LST file - check disk space");
    closeAllIncludes();
    asmArenaRelease();
}
