#include "asm/reader.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>

#include "asm/arena.h"
#include "asm/asmutil.h"
#include "asm/macros.h"
#include "asm/symbols.h"
#include "asm/evaluator.h"
#include "asm/listing.h"
#include "asm/tokenizer.h"
#include "asm/tokenrecords.h"
#include "common/sourcerules.h"
#include "platform/ui/strutil.h"

AsmReader asmReader;

void readerInit() {
    asmReader = AsmReader();
    asmReader.includeDepth = 1;
    asmReader.originDepth = 1;
    for (auto& L : asmReader.includeStack) L.handle = dosNoHandle;
}

void readerStartPass() {
    asmReader.endOfSource = false;
    asmReader.includeLine = false;
    asmReader.editorCursor = asmReader.firstLine;
    asmReader.editorLineIndex = 0;
}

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
            if (kept < rawLineChars) asmReader.rawLine[kept++] = char(c);
        }
    }
    asmReader.rawLength = kept;
    if (!L.atEnd && (!includeFill(L) || L.buffer[L.bufferPos] == 26)) L.atEnd = true;
}

static void closeInclude(int depth) {
    IncludeLevel& L = asmReader.includeStack[depth];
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
    char* out = asmReader.normalizedLine;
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
    char* out = asmReader.normalizedLine;   // room for whole words: end < normalizedChars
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
    asmReader.normalizedLength = 0;
    if (end > 0 && raw[0] == sourceCommentLine) return;
    char* out = asmReader.normalizedLine;
    int n = 0;
    int i = 0;
    if (normalizePlain(raw, end)) {   // the closing blank, judged on the raw text
        n = end;
        if (raw[end - 1] != ' ') out[n++] = ' ';
        asmReader.normalizedLength = n;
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
                asmState.errorFlag = true;
                asmState.stopCode = stopLineError;
                asmState.errorText.assign("no end quote found.");
                asmState.lastOperand = 0;   // no operand to name
                break;
            }
        }
    }
    if (n > 0 && out[n - 1] != ' ' && n < normalizedChars) out[n++] = ' ';
    asmReader.normalizedLength = n;
}

void NormalizeRawLine() {
    asmReader.rawLine[asmReader.rawLength] = ';';
    normalizeText(asmReader.rawLine, asmReader.rawLength);
}

// The value of a name the Motorola front's conditionals ask for.
static bool motorolaLookUp(const char* name, int length, int32_t& value) {
    char key[16];
    setKey(key, name, length);
    LookUpLabel(key);
    if (!asmSymbols.labelFound) return false;
    value = asmSymbols.currentNode->value;
    return true;
}

// A Motorola-style line: rewritten by the dialect front, then normalized as
// any native line; a line the front cannot rewrite stops the run with its words.
[[gnu::noinline]] static void normalizeMotorola(const char* text, int n) {
    MotorolaLine& m = asmReader.motorolaLine;
    asmReader.motorola.pass = asmState.pass;
    asmReader.motorola.fromInclude = asmReader.includeLine;
    asmReader.motorola.lookUp = motorolaLookUp;
    motorolaRewrite(text, n, asmReader.motorola, m);
    if (!m.error && asmReader.motorola.inMacro && m.length > 0 && m.text[0] != '#') {
        normalizeText(m.text, m.length);
        if (asmReader.normalizedLength <= macroLineChars) return;
        m.error = "Macro line too long after rewriting";   // the body keeps macroLineChars of a line
        m.word[0] = 0;
    }
    if (m.error) {
        asmReader.normalizedLength = 0;
        asmState.errorFlag = true;
        asmState.stopCode = stopLineError;
        std::string t = m.error;
        if (m.word[0]) t += std::string(" ") + m.word;
        asmState.errorText.assign(t);
        asmState.lastOperand = 0;
        return;
    }
    normalizeText(m.text, m.length);
}

// The first line of a text may name its dialect; it is then no source line.
[[gnu::noinline]] static bool takeDialectLine(const char* text, int n, AsmDialect& dialect) {
    if (!readDialectLine(text, n, dialect)) return false;
    asmReader.normalizedLength = 0;
    return true;
}


// An include file is closed when the line after its last one is read, so that
// an INCLUDE on a last line counts against the depth as any other.
static void popEndedIncludes() {
    while (asmReader.includeDepth > 1 && asmReader.includeStack[asmReader.includeDepth].atEnd) {
        closeInclude(asmReader.includeDepth);
        asmReader.includeDepth--;
        if (asmReader.includeDepth <= 1) screenPadded(screenRowFile, screenColumnFile, "(editor)", 23);
        else screenPadded(screenRowFile, screenColumnFile, fitNameToField(asmReader.includeStack[asmReader.includeDepth].name, 20).c_str(), 23);
        screenText(screenRowLines, screenColumnFileLine, "     ");
    }
}

void ReadSourceLine() {
    asmReader.rawLength = 0;
    if (asmReader.includeDepth > 1) popEndedIncludes();
    if (asmReader.includeDepth <= 1) {
        if (!asmReader.editorCursor) {
            asmReader.endOfSource = true;
            asmReader.normalizedLength = 0;
            return;
        }
        const TextLine* line = asmReader.editorCursor;
        asmReader.editorCursor = line->next;
        asmReader.editorLineCount++;
        asmReader.includeLine = false;
        asmReader.originDepth = 1;
        asmReader.originLine = asmReader.editorLineCount;
        asmReader.editorLineIndex++;
        bool dialectLine = false;
        if (asmReader.editorLineCount == 1) {
            asmReader.textDialect = asmDialect;
            int k = lineLength(line);
            dialectLine = takeDialectLine(reinterpret_cast<const char*>(line->text + 1), k > rawLineChars ? rawLineChars : k,
                                          asmReader.textDialect);
        }
        // pass 2 takes the tokens of pass 1 and needs the text only for the listing
        bool replayed = asmState.pass == 2 && asmRecords.replayBlock && takeTokenRecord();
        bool listed = asmState.pass == 2 && asmListing.listingFile.open;
        if (replayed && !listed) return;
        int n = lineLength(line);
        if (n > rawLineChars) n = rawLineChars;
        const char* text = reinterpret_cast<const char*>(line->text + 1);
        if (listed) {   // only the listing prints the raw line
            if (n > 0) std::memcpy(asmReader.rawLine, text, size_t(n));
            asmReader.rawLength = n;
            asmReader.rawLine[n] = ';';
        }
        if (replayed || dialectLine) return;
        if (asmReader.textDialect == AsmDialect::native) normalizeText(text, n);
        else normalizeMotorola(text, n);
        return;
    } else {
        IncludeLevel& L = asmReader.includeStack[asmReader.includeDepth];
        asmReader.includeLine = true;
        readIncludeLine(L);
        L.lineCount++;
        asmReader.originDepth = asmReader.includeDepth;
        std::memcpy(asmReader.originName, L.name, sizeof asmReader.originName);
        asmReader.originLine = L.lineCount;
        if (L.lineCount == 1 && takeDialectLine(asmReader.rawLine, asmReader.rawLength, L.dialect)) return;
        if (L.dialect != AsmDialect::native) {
            asmReader.rawLine[asmReader.rawLength] = ';';
            normalizeMotorola(asmReader.rawLine, asmReader.rawLength);
            return;
        }
    }
    NormalizeRawLine();
}


void readerCloseIncludes() {
    for (int d = 2; d <= maxIncludeDepth; ++d) closeInclude(d);
    asmReader.includeDepth = 1;
}

AsmDialect readerLineDialect() {
    return asmReader.originDepth <= 1 ? asmReader.textDialect : asmReader.includeStack[asmReader.originDepth].dialect;
}

int openIncludeFile(const char* name, DosHandle& h, std::string& found) {
    h = dosNoHandle;
    int rc = dosOpen(name, dosReadOnly, h);
    found = name;
    bool relative = name[0] != '/' && name[0] != '\\' && name[0] != '~' && !(name[0] && name[1] == ':');
    if (rc == dosOk || !relative) return rc;
    const char* includer = asmReader.includeDepth <= 1 ? asmReader.sourcePath : asmReader.includeStack[asmReader.includeDepth].name;
    std::string dir = directoryPart(includer);
    if (dir.empty()) return rc;
    std::string beside = dir + name;
    if (dosOpen(beside, dosReadOnly, h) != dosOk) return rc;
    found = beside;
    return dosOk;
}

bool pushInclude(DosHandle h, const std::string& found) {
    IncludeLevel& L = asmReader.includeStack[asmReader.includeDepth + 1];
    if (!L.buffer) L.buffer = static_cast<uint8_t*>(arenaAlloc(includeBufferBytes));
    if (!L.buffer) {
        dosClose(h);
        asmState.stopCode = stopOutOfMemory;
        return false;
    }
    L.dialect = asmReader.includeDepth <= 1 ? asmReader.textDialect : asmReader.includeStack[asmReader.includeDepth].dialect;
    asmReader.includeDepth++;
    L.handle = h;
    std::string shown = dosShownName(found);
    std::memset(L.name, 0, sizeof L.name);
    std::memcpy(L.name, shown.data(), shown.size() < sizeof L.name ? shown.size() : sizeof L.name - 1);
    L.lineCount = 0;
    L.bufferCount = 0;
    L.bufferPos = 0;
    L.atEnd = false;
    screenPadded(screenRowFile, screenColumnFile, fitNameToField(L.name, 20).c_str(), 20);
    return true;
}


// "FILE:LINE: text" through the warning sink, for the line being assembled
// (a line of a macro expansion is the call's line).
void warnAtLine(const char* text) {
    std::string w;
    if (asmReader.originDepth > 1) {
        w.assign(asmReader.originName, strnlen(asmReader.originName, sizeof asmReader.originName));
    } else if (!asmTextName.empty()) {
        w.assign(asmTextName.view());
    } else {
        int start = 0;
        for (int i = 0; i < asmState.sourceName.size(); ++i)
            if (asmState.sourceName.data[i] == ':' || asmState.sourceName.data[i] == '\\') start = i + 1;
        w.assign(asmState.sourceName.data + start, size_t(asmState.sourceName.size() - start));
    }
    w += ':';
    w += std::to_string(asmReader.originLine);
    w += ": ";
    w += text;
    asmWarningSink(w.c_str());
}

void warnOperandCut() {
    asmTokens.operandCut = false;
    int depth = asmReader.originDepth > 1 ? asmReader.originDepth : 1;
    if (asmReader.cutWarnedLine == asmReader.originLine && asmReader.cutWarnedDepth == depth &&
        (depth == 1 || std::memcmp(asmReader.cutWarnedName, asmReader.originName, sizeof asmReader.cutWarnedName) == 0))
        return;
    asmReader.cutWarnedLine = asmReader.originLine;
    asmReader.cutWarnedDepth = depth;
    std::memcpy(asmReader.cutWarnedName, asmReader.originName, sizeof asmReader.cutWarnedName);
    warnAtLine("operand cut to 16 characters");
}
