/*
 * Feeds the assembler its source line by line through one shared state, asmReader. ReadSourceLine
 * first drops the include files that have ended, then takes a line from the editor's linked list
 * or from the deepest open include, records its origin, and passes it to normalizeText directly or
 * by way of the Motorola front. pushInclude and popEndedIncludes move includeDepth, where 1 stands
 * for the editor text. readerInit has to run before the rest, and readerStartPass sets the editor
 * cursor before lines are read.
 */
#include "asm/reader.h"

#include <algorithm>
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

// Starting from a zeroed state also forgets the include buffers, so pushInclude takes new ones
// from the arena. The handles need their own mark because closeInclude closes whatever differs
// from dosNoHandle.
void readerInit() {
    asmReader = AsmReader();
    asmReader.includeDepth = 1;
    asmReader.originDepth = 1;
    for (auto& L : asmReader.includeStack) L.handle = dosNoHandle;
}

void readerStartRun(const String255& sourceName) {
    std::memset(asmReader.sourcePath, 0, sizeof asmReader.sourcePath);
    size_t n = size_t(sourceName.size());
    // A name that fills the array or more is cut one byte short, so the zero from the memset still
    // ends it.
    std::memcpy(asmReader.sourcePath, sourceName.data, n < sizeof asmReader.sourcePath ? n : sizeof asmReader.sourcePath - 1);
}

// Rewinds the editor text only: editorLineCount, the include stack and the Motorola state stay as
// they are.
void readerStartPass() {
    asmReader.endOfSource = false;
    asmReader.includeLine = false;
    asmReader.editorCursor = asmReader.firstLine;
    asmReader.editorLineIndex = 0;
}

// Makes sure a byte can be read at bufferPos. It reads a new block only when the old one is used
// up, since the read overwrites the buffer. A failed read counts as the end of the file.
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
        // The ^Z is not consumed, so nothing behind it is ever read as text.
        if (c == 26) {
            L.atEnd = true;
            break;
        }
        L.bufferPos++;
        if (c == '\r') {
            // The pair may be split between two blocks, so the buffer is refilled before looking
            // for the line feed. A carriage return alone ends a line too.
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
    // Looks ahead so that the last line itself marks the end. Without it, a file holding "A",
    // newline, "B", newline would give a third, empty line. An empty file still gives one empty
    // line.
    if (!L.atEnd && (!includeFill(L) || L.buffer[L.bufferPos] == 26)) L.atEnd = true;
}

static void closeInclude(int depth) {
    IncludeLevel& L = asmReader.includeStack[depth];
    if (L.handle != dosNoHandle) dosClose(L.handle);
    L.handle = dosNoHandle;
}

// Character classes of the normalizing scan, and what a copied character
// becomes (small letters capitals).
enum : uint8_t { chCopy, chBlank, chComment, chQuote };
struct CharRules {
    uint8_t kind[256];
    char copy[256];
};
static constexpr CharRules charRules() {
    CharRules rules{};
    for (int c = 0; c < 256; ++c) {
        // A byte that is neither blank nor quote is copied, control characters and those above 127
        // included.
        rules.kind[c] = isSourceBlank(uint8_t(c)) ? chBlank : isSourceQuote(uint8_t(c)) ? chQuote : chCopy;
        rules.copy[c] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    // Set after the loop, because the loop would have classed the comment character as one to
    // copy.
    rules.kind[uint8_t(sourceCommentStart)] = chComment;
    return rules;
}
static constexpr CharRules textRules = charRules();

// Normalizes the characters raw[0..end): the end of the text ends the scan
// as the ';' after the raw line does.
static void normalizeText(const char* raw, int end) {
    asmReader.normalizedLength = 0;
    if (end > 0 && raw[0] == sourceCommentLine) return;
    char* out = asmReader.normalizedLine;
    int n = 0;
    int i = 0;
    while (n < normalizedChars && i < end) {
        uint8_t c = uint8_t(raw[i]);
        uint8_t k = textRules.kind[c];
        if (k == chCopy) {
            out[n++] = textRules.copy[c];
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
            // Either quote mark closes the string, whichever one opened it. Characters that no
            // longer fit are dropped, but the scan goes on, so a long string is not mistaken for
            // one without its end.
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
    // The closing blank is added only if there is room; a line that fills all 150 characters goes
    // without it.
    if (n > 0 && out[n - 1] != ' ' && n < normalizedChars) out[n++] = ' ';
    asmReader.normalizedLength = n;
}

void NormalizeRawLine() {
    // rawLine has two bytes more than rawLineChars, so the mark fits even behind a line of full
    // length.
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

// A macro named to the Motorola front whose calls take no operands.
static bool motorolaMacroWithoutOperands(const char* name, int length) {
    char key[16];
    setKey(key, name, length);
    return macroWithoutParameters(key);
}

// A Motorola-style line: rewritten by the dialect front, then normalized as
// any native line (the front writes a common line in normal form itself); a
// line the front cannot rewrite stops the run with its words.
[[gnu::noinline]] static void normalizeMotorola(const char* text, int n) {
    MotorolaLine& m = asmReader.motorolaLine;
    asmReader.motorola.pass = asmState.pass;
    asmReader.motorola.fromInclude = asmReader.includeLine;
    asmReader.motorola.lookUp = motorolaLookUp;
    asmReader.motorola.macroTakesNoOperands = motorolaMacroWithoutOperands;
    // The front may write its result straight into normalizedLine, so that buffer must hold its
    // longest line and the 16 bytes of room behind it.
    static_assert(normalizedBufferChars >= motorolaLineChars + 16);
    // Kept from before the rewrite: a greater depth afterwards is the sign that this line opened a
    // block.
    int depth = asmReader.motorola.depth;
    motorolaRewrite(text, n, asmReader.motorola, m, asmReader.normalizedLine);
    asmReader.readAgain = m.control;
    if (asmReader.motorola.depth > depth) {   // a block begins here
        // Stored under the new depth, the index blockNotClosed uses to find the innermost open
        // block.
        OpenBlockPlace& b = asmReader.openBlocks[asmReader.motorola.depth];
        b.depth = asmReader.originDepth;
        b.line = asmReader.originLine;
        std::memcpy(b.name, asmReader.originName, sizeof b.name);
    }
    if (m.normalized) {
        asmReader.normalizedLength = m.length;
        return;
    }
    // A macro body line is normalized here first, because its limit applies to the normalized
    // length. One that is too long becomes an error and falls into the branch below; lines
    // starting with '#' are exempt.
    if (!m.error && asmReader.motorola.inMacro && m.length > 0 && m.text[0] != '#') {
        normalizeText(m.text, m.length);
        if (asmReader.normalizedLength <= macroLineChars) return;
        m.error = "Macro line too long after rewriting";   // the body keeps macroLineChars of a line
        m.word[0] = 0;
    }
    if (m.error) {
        // With length 0 TokenizeLine finds no label and no operation, so nothing of the failed
        // line is assembled.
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
    // A loop, since several levels can end together: if level 2 ends with the INCLUDE of level 3,
    // both are at their end when level 3 is done, and reading resumes in the editor text.
    while (asmReader.includeDepth > 1 && asmReader.includeStack[asmReader.includeDepth].atEnd) {
        closeInclude(asmReader.includeDepth);
        asmReader.includeDepth--;
        if (asmReader.includeDepth <= 1) screenPadded(screenRowFile, screenColumnFile, "(editor)", 23);
        else screenPadded(screenRowFile, screenColumnFile, fitNameToField(asmReader.includeStack[asmReader.includeDepth].name, 20).c_str(), 23);
        screenText(screenRowLines, screenColumnFileLine, "     ");
    }
}

// The source ended inside a Motorola-style conditional block: the run stops
// with the line that began the innermost one.
static void blockNotClosed() {
    const MotorolaState& st = asmReader.motorola;
    const OpenBlockPlace& b = asmReader.openBlocks[st.depth];
    asmReader.originDepth = b.depth;
    asmReader.originLine = b.line;
    std::memcpy(asmReader.originName, b.name, sizeof asmReader.originName);
    // the include level is closed; the error's line is in the Motorola dialect
    if (b.depth > 1) asmReader.includeStack[b.depth].dialect = AsmDialect::motorola;
    asmState.errorFlag = true;
    asmState.stopCode = stopLineError;
    asmState.errorText.assign(std::string(st.opener[st.depth]) + " without ENDIF");
    asmState.lastOperand = 0;
}

// An editor line can return early, as a replayed token record or as a dialect line. Include lines
// are read and normalized again in both passes. The origin is set before any rewriting, because
// normalizeMotorola saves it for a block that opens on the line.
void ReadSourceLine() {
    asmReader.rawLength = 0;
    asmReader.readAgain = false;
    if (asmReader.includeDepth > 1) popEndedIncludes();
    if (asmReader.includeDepth <= 1) {
        if (!asmReader.editorCursor) {
            asmReader.endOfSource = true;
            asmReader.normalizedLength = 0;
            if (asmReader.motorola.depth > 0) blockNotClosed();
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
            // The first line sets the dialect back to the run's default, then may name another;
            // without this a dialect named in an earlier run would stay in force.
            asmReader.textDialect = asmDialect;
            int k = lineLength(line);
            dialectLine = takeDialectLine(reinterpret_cast<const char*>(line->text + 1), k > rawLineChars ? rawLineChars : k,
                                          asmReader.textDialect);
        }
        // pass 2 takes the tokens of pass 1 and needs the text only for the listing
        bool replayed = asmState.pass == 2 && asmRecords.replayBlock && takeTokenRecord();
        bool listed = asmState.pass == 2 && asmListing.listingFile.open;
        // A replayed line that is not listed needs no text at all, so rawLength stays 0.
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
        // Counted before the dialect check, so a line naming the dialect still has its number and
        // later lines are reported at their true place.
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
    // Goes through all levels, not just those up to includeDepth; closeInclude passes over those
    // without a file. The buffers stay with their levels for later includes.
    for (int d = 2; d <= maxIncludeDepth; ++d) closeInclude(d);
    asmReader.includeDepth = 1;
}

// Goes by originDepth, not includeDepth: once an INCLUDE line has pushed its file, includeDepth is
// already one higher than the level that line came from.
AsmDialect readerLineDialect() {
    return asmReader.originDepth <= 1 ? asmReader.textDialect : asmReader.includeStack[asmReader.originDepth].dialect;
}

// Returns the code of the first attempt when the second fails too, so the error belongs to the
// name as written. For a b.inc included by sub/a.inc, it tries b.inc, then sub/b.inc.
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

// Takes over the handle: it is closed here on failure and by closeInclude later on success. The
// caller must make sure that includeDepth is below maxIncludeDepth, as the stack index is not
// checked.
bool pushInclude(DosHandle h, const std::string& found) {
    IncludeLevel& L = asmReader.includeStack[asmReader.includeDepth + 1];
    // Allocated once for a level and used again by later files at the same depth.
    if (!L.buffer) L.buffer = static_cast<uint8_t*>(arenaAlloc(includeBufferBytes));
    if (!L.buffer) {
        dosClose(h);
        asmState.stopCode = stopOutOfMemory;
        return false;
    }
    // Must come before includeDepth is raised, while the index still points at the including file.
    L.dialect = asmReader.includeDepth <= 1 ? asmReader.textDialect : asmReader.includeStack[asmReader.includeDepth].dialect;
    asmReader.includeDepth++;
    L.handle = h;
    std::string shown = dosShownName(found);
    // The whole array is cleared because warnOperandCut compares names over their full size;
    // leftovers of a longer name would make equal names differ.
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
        // Keeps what follows the last ':' or '\': C:\SRC\A.ASM gives start 7 and so A.ASM.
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
    // Line, depth and name together identify the place. In the editor text the name is ignored,
    // since originName may still hold that of an earlier include. Expanded macro lines share the
    // line of their call, so a call warns once.
    if (asmReader.cutWarnedLine == asmReader.originLine && asmReader.cutWarnedDepth == depth &&
        (depth == 1 || std::memcmp(asmReader.cutWarnedName, asmReader.originName, sizeof asmReader.cutWarnedName) == 0))
        return;
    asmReader.cutWarnedLine = asmReader.originLine;
    asmReader.cutWarnedDepth = depth;
    std::memcpy(asmReader.cutWarnedName, asmReader.originName, sizeof asmReader.cutWarnedName);
    warnAtLine("operand cut to 16 characters");
}
