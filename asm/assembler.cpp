// The driver of the assembler's two passes: the start of a run, pass 1
// (labels, sizes, macro and include lines), pass 2 (encoding, listing,
// object records), the end of the run and its error message.
#include "asm/assembler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "asm/arena.h"
#include "asm/asmutil.h"
#include "asm/directives.h"
#include "asm/encoder.h"
#include "asm/evaluator.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/objectfile.h"
#include "asm/reader.h"
#include "asm/symbols.h"
#include "asm/tokenizer.h"
#include "asm/tokenrecords.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"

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

// Besides freeing the blocks, this clears the pointers the stages hold into them, so that none is
// left pointing at freed memory. The table sizes and the macro count go to 0 with their tables. It
// runs at both ends of a run: from asmInit, and as the last step of AssembleSource.
void asmArenaRelease() {
    dropTokenRecords();
    arenaFree();
    asmTokens.operands = nullptr;
    asmSymbols.symbolHash = nullptr;
    asmSymbols.symbolHashSize = 0;
    asmMacros.macroHash = nullptr;
    asmMacros.macroHashSize = 0;
    asmMacros.macroCount = 0;
    for (auto& L : asmReader.includeStack) L.buffer = nullptr;
    asmObject.objectFile.buffer = asmListing.listingFile.buffer = asmListing.mapFile.buffer = nullptr;
}

void asmInit() {
    // batchMode belongs to the environment, so it is carried over the assignment that resets the
    // rest of asmState.
    bool batch = asmState.batchMode;
    asmArenaRelease();
    asmState = AsmState();
    asmState.batchMode = batch;
    // Row 0 of the template table is a valid row, so the zero left by the reset would name an
    // operation; -1 means none.
    asmState.templateIndex = -1;
    readerInit();
    tokensInit();
    recordsInit();
    evaluatorInit();
    symbolsInit();
    encoderInit();
    macrosInit();
    objectInit();
    listingInit();
}

// Keeps the pointer, not a copy: the lines must stay in place until the run that reads them has
// ended. Call it before AssembleSource, which carries the pointer over its own reset.
void SetAssemblerSource(const TextLine* firstLine) { asmReader.firstLine = firstLine; }

// May be called again without harm: an operand area already there is kept. asmArenaRelease clears
// the pointer, so the next call after it allocates anew.
bool asmArenaReady() {
    if (!asmTokens.operands) asmTokens.operands = static_cast<OperandSlot*>(arenaAlloc(sizeof(OperandSlot) * operandSlotCount));
    return asmTokens.operands != nullptr;
}

// Replaces the extension of the source name, or adds one. A separator forgets the dots before it,
// so a dot in a folder name does not count: "PROG.ASM" gives "PROG.s19", and "A.B/PROG" gives
// "A.B/PROG.s19". An empty result means that the name did not fit.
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

// Shows two counts: the lines fetched in this pass, and the line reached in the current file,
// which is the editor text or the innermost open include file.
static void showTotals() {
    if (asmState.batchMode) return;
    char b[16];
    std::snprintf(b, sizeof b, "%u", unsigned(asmState.linesProcessed));
    screenText(screenRowLines, screenColumnLines, b);
    if (asmReader.includeDepth <= 1) {
        std::snprintf(b, sizeof b, "%u", unsigned(asmReader.editorLineCount));
        screenText(screenRowLines, screenColumnFileLine, b);
    } else {
        std::snprintf(b, sizeof b, "%u", unsigned(asmReader.includeStack[asmReader.includeDepth].lineCount));
        if (asmState.pass == 1) screenPadded(screenRowLines, screenColumnFileLine, b, 4);
        else screenText(screenRowLines, screenColumnFileLine, b);
    }
}

// Esc, or a stop request from outside (hang-up, terminate), ends the run.
static void pollKeyboard() {
    if (asmState.batchMode) return;
    if (pcRun.stopRequested) {
        asmState.stopCode = stopAborted;
        return;
    }
    if (biosKeyWaiting()) {
        uint16_t key = biosReadKey();
        if ((key & 0xFF) == 27) asmState.stopCode = stopAborted;
    }
}


// Lines of a macro expansion come before the next source line, so a call's body is worked through
// before reading goes on behind the call.
static void ReadNextLine() {
    asmState.linesProcessed++;
    // Cleared before the fetch, since runPass2 tests it afterwards: a flag left from the line
    // before would make it skip TokenizeLine and work on old tokens.
    asmRecords.tokensReplayed = false;
    if (nextMacroLine()) {
        asmState.lineFromMacro = true;
        return;
    }
    ReadSourceLine();
    if (asmReader.endOfSource) asmState.linesProcessed--;   // no line was fetched
    asmState.lineFromMacro = false;
}

// Both passes start through here, so that pass 2 meets the same addresses and the same default
// number base as pass 1 did. A state that changes during a pass and affects sizes or values has to
// be put back here or in betweenPasses.
static void startPassState() {
    asmState.locationCounter = 0;
    asmEval.defaultBase = 16;
    readerStartPass();
    macrosStartPass();
    recordsStartPass();
}

// The location counter wraps around at 32 bits like the arithmetic.
static int32_t wrapAdd(int32_t lc, int32_t length, int32_t adjust, int32_t reserve) {
    // The sum is made unsigned because signed overflow is undefined in C++. A negative adjustment
    // still subtracts: 0x100 + 3 + 0xFFFFFFFF (that is, -1) wraps to 0x102.
    return int32_t(uint32_t(lc) + uint32_t(length) + uint32_t(adjust) + uint32_t(reserve));
}

// For each line: fetch, split into tokens, look up the operation, put in macro parameters, define
// the label, then size the instruction or start a macro. A failing step sets stopCode, which is
// tested before later steps use the result. Leaving by break keeps the state of the failing line
// for reportStop.
static void runPass1() {
    while (!asmReader.endOfSource && asmState.stopCode == 0) {
        asmMacros.lastMacroLine = false;
        asmState.sizeAdjust = 0;
        ReadNextLine();
        if (asmReader.endOfSource || asmState.stopCode != 0) break;
        if (asmState.linesProcessed % 32 == 0) showTotals();
        TokenizeLine();
        if (asmState.stopCode != 0) break;
        if (asmTokens.operandCut) warnOperandCut();   // the flag is cleared there
        asmState.templateIndex = asmTokens.hasOperation ? FindTemplate(asmTokens.operationKey) : -1;
        // Recording comes after the lookup because a line replayed in pass 2 skips FindTemplate
        // and uses the templateIndex that came with its tokens. Lines from macros and include
        // files are not recorded, so pass 2 tokenizes those again.
        if (!asmState.lineFromMacro && !asmReader.includeLine) recordTokens();
        if (asmState.lineFromMacro) SubstituteParameters();
        if (asmState.stopCode != 0) break;
        // The label is handled before the line's length is added, while locationCounter has not
        // yet moved past the line.
        if (asmTokens.hasLabel) {
            DefineLabel();
            if (asmState.stopCode != 0) break;
            // DefineLabel reports a name that is already taken by clearing hasLabel.
            if (!asmTokens.hasLabel) {
                asmState.stopCode = stopDuplicateLabel;
                break;
            }
        }
        if (asmTokens.hasOperation) {
            // A name without a row in the template table can still be a macro. When InvokeMacro
            // does not know it either, the operation is unrecognized.
            if (asmState.templateIndex < 0) {
                asmTokens.hasOperation = false;
                if (!InvokeMacro()) {
                    asmState.stopCode = stopUnrecognizedOperation;
                    break;
                }
                if (asmState.stopCode != 0) break;
            } else {
                SizeInstruction();
                // The row gives the basic length and SizeInstruction the correction: a row of 3
                // with an adjustment of -1 moves the counter by 2. Pass 2 must arrive at the same
                // addresses, or the labels defined here would no longer fit the code.
                asmState.locationCounter = wrapAdd(asmState.locationCounter, TemplateTable[asmState.templateIndex].length, asmState.sizeAdjust, 0);
                if (asmState.stopCode != 0) break;
            }
            // Stages mark a bad line with errorFlag; here it becomes a stop code. The test stands
            // behind both branches, so it covers macro calls as well as instructions.
            if (asmState.errorFlag) {
                asmState.stopCode = stopLineError;
                break;
            }
        }
        pollKeyboard();
    }
}

// Goes over the same lines again, now with the labels of pass 1 known, and produces code, listing
// and object bytes. A line whose tokens were replayed goes straight to its operation; the others
// are tokenized and looked up as in pass 1.
static void runPass2() {
    while (!asmReader.endOfSource && asmState.stopCode == 0) {
        asmMacros.lastMacroLine = false;
        ReadNextLine();
        if (asmReader.endOfSource || asmState.stopCode != 0) break;
        if (asmState.linesProcessed % 32 == 0) showTotals();
        if (!asmRecords.tokensReplayed) {
            TokenizeLine();
            if (asmState.stopCode != 0) break;
            if (asmState.lineFromMacro) SubstituteParameters();
            if (asmState.stopCode != 0) break;
            asmState.templateIndex = asmTokens.hasOperation ? FindTemplate(asmTokens.operationKey) : -1;
        }
        bool isCall = false;
        if (asmTokens.hasOperation) {
            if (asmState.templateIndex < 0) {
                asmTokens.hasOperation = false;
                // Pass 1 has already stopped on names that are neither instruction nor macro, so
                // the result here just tells how the line is listed.
                isCall = InvokeMacro();
                if (asmState.stopCode != 0) break;
            }
        }
        // Decides about the listing alone; a hidden line still produces its object bytes. A macro
        // call inside another macro's body is listed even with expandMacros off, because isCall is
        // enough for the first half. Lines of include files need expandIncludes in either case.
        bool visible = (!asmState.lineFromMacro || isCall || asmState.expandMacros) && (!asmReader.includeLine || asmState.expandIncludes);
        if (asmState.templateIndex >= 0) {
            // Raised before encoding and tested after the line has been listed, so that a line
            // with an undefined label still appears in the listing above the error.
            asmSymbols.labelFound = true;
            EncodeInstruction();
            if (asmState.errorFlag) {
                asmState.stopCode = stopLineError;
                break;
            }
            if (visible) ListCodeLine();
            if (asmState.objectOn)
                AddObjectBytes(asmState.objectBytes, asmState.byteCount);
            if (!asmSymbols.labelFound) {
                asmState.stopCode = stopUndefinedLabel;
                break;
            }
            // Moved on after the listing and the object records have taken the line. Unlike in
            // pass 1, the bytes reserved by the line are added here through reserveCount.
            asmState.locationCounter = wrapAdd(asmState.locationCounter, TemplateTable[asmState.templateIndex].length, asmState.sizeAdjust, asmState.reserveCount);
        } else if (asmListing.listingSwitch && visible) {
            LineBuilder p;
            // Lines without code get a prefix of the same width either way: one blank, four digits
            // and the nine characters of " macro   " make 14, like the blanks of the other branch.
            // hex4 shows the low 16 bits, so location 0x12345 appears as 2345.
            if (isCall) {
                char h[4];
                hex4(h, uint32_t(asmState.locationCounter));
                p.add(' ');
                p.add(h, 4);
                p.add(" macro   ");
            } else {
                p.blanks(14);
            }
            if (asmState.cycleCounterOn) p.blanks(5);
            ListSourceLine(p.text, p.length);
        }
        pollKeyboard();
    }
}

// The number in a text is the one the user sees and differs from the AsmStop value:
// stopIncludeNotFound is 17 but reads "10". Null sends buildErrorMessage to the line's own
// errorText.
static const char* stopText(uint16_t code) {
    switch (code) {
    case stopSetTableFull: case stopSetNotTableFull: return "2 Too many conditional assembly variables.";
    case stopIfVariableMissing: case stopIfNotVariableMissing: return "3 Conditional assembly variable not found.";
    case stopIncludeTooDeep: return "4 Include directives nested too deep.";
    case stopMacroParameter: return "8 MACRO parameter error.";
    case stopMacroLabelTooLong: return "9 MACRO label too long.";
    case stopIncludeNotFound: return "10 INCLUDE file not found.";
    case stopUndefinedLabel: return "6 Undefined label.";
    case stopUnrecognizedOperation: return "11 Unrecognized operation.";
    case stopDuplicateLabel: return "12 Duplicate label.";
    case stopBraceNotFound: return "17 '}' not found.";
    case stopOpcodeTooLong: return "13 Invalid opcode, too long.";
    case stopMacroChain: return "18 Macro calls nested too deep.";
    default: return nullptr;
    }
}

// The operand or name that a stopped run failed on (empty when the message
// says all there is).
static void findFailedWord(String255& word) {
    word.clear();
    // Name fields are 16 characters filled with blanks and need not contain a blank, so the search
    // is bounded by 16 rather than by an end mark.
    auto name = [&](const char* field) {
        word.assign(std::string_view(field, size_t(std::find(field, field + 16, ' ') - field)));
    };
    // Operands count from 1. A number outside the line's operands leaves the word empty, so
    // callers need not check it.
    auto operand = [&](int n) {
        if (n < 1 || n > asmTokens.operandCount) return;
        const OperandSlot& slot = asmTokens.operands[n - 1];
        int from = 0, length = slot.length;
        // A negative lastOperand says that the operand was put in braces for the retry. With
        // lastOperand -2 and the slot text "{AB}", from becomes 1 and the length 2, which reports
        // "AB" as it was before the braces.
        if (n == -asmState.lastOperand && length >= 2) {   // the text in the braces of the retry
            from = 1;
            length -= 2;
        }
        word.assign(std::string_view(slot.text + from, size_t(length)));
    };
    switch (asmState.stopCode) {
    case stopSetTableFull: case stopSetNotTableFull: case stopIfVariableMissing: case stopIfNotVariableMissing: operand(1); break;
    case stopIncludeTooDeep: case stopIncludeNotFound: {
        char b[80];
        int length;
        operandInner(1, b, 79, length);
        word.assign(std::string_view(b, size_t(length)));
        break;
    }
    case stopReserveUnknown: case stopEquUnknown: case stopOrgUnknown: case stopMacroParameter: case stopLineError:
        if (asmState.lastOperand != 0) operand(asmState.lastOperand < 0 ? -asmState.lastOperand : asmState.lastOperand);
        else if (asmState.stopCode == stopMacroParameter) name(asmTokens.operationKey);   // too many operands for a call
        break;
    case stopMacroLabelTooLong: case stopDuplicateLabel: name(asmTokens.labelField); break;
    case stopUndefinedLabel: word.assign(std::string_view(asmEval.failedName, size_t(asmEval.failedNameLength))); break;
    case stopUnrecognizedOperation: case stopMacroChain: name(asmTokens.operationKey); break;
    case stopOpcodeTooLong: word.assign(std::string_view(asmTokens.operationKey, 16)); break;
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

// In the Motorola dialect an operand that failed on a name it could not find
// is reported by that name: "Undefined label AGAIN".
static void nameUnknownWord(String255& message) {
    // The two blanks arise in buildErrorMessage, which adds one before errorText although "error "
    // already ends in one.
    if (message.view().substr(0, 7) == "error  ") {   // one blank after "error"
        // Copied first, because assigning to message overwrites the characters that the view
        // points to.
        std::string rest(message.view().substr(7));
        message.assign("error ");
        message.append(rest);
    }
    if (asmState.stopCode != stopLineError || asmEval.failedNameLength <= 0 || asmState.failedWord.empty()) return;
    std::string_view name(asmEval.failedName, size_t(asmEval.failedNameLength));
    // The name of the last failed lookup counts only if it occurs in the failed operand; otherwise
    // the error is about something else. For the operand "AGAIN+1" and the name "AGAIN" the
    // message names AGAIN, and failedWord is narrowed from the operand to that name.
    if (asmState.failedWord.view().find(name) == std::string_view::npos) return;
    message.assign(asmState.lineFromMacro ? "error Inside macro ... Undefined label " : "error Undefined label ");
    message.append(name);
    asmState.failedWord.assign(name);
}

static void buildErrorMessage(String255& message) {
    // These stops concern the whole run or a file, not the text of a line, so they return before
    // the "Inside macro" prefix is chosen.
    switch (asmState.stopCode) {
    case stopListingWrite:
        outputMessage(message, "error 14 writing .LST or .MAP file",
                      asmListing.mapFile.ioError && !asmListing.listingFile.ioError ? asmListing.mapFile : asmListing.listingFile);
        return;
    case stopObjectWrite: outputMessage(message, "error 15 writing object file", asmObject.objectFile); return;
    case stopOutputIsInput:
        message.assign("error 19 Output file ");
        message.append(leafName(asmState.refusedOutput));
        message.append(asmState.outputIsSource ? " is the source file: nothing written." : " is an include file of the run.");
        return;
    case stopAborted: message.assign("assembly aborted"); return;
    case stopOutOfMemory: message.assign("error 16 Out of memory."); return;
    default: break;
    }
    message.assign(asmState.lineFromMacro ? "error Inside macro ... " : "error ");
    if (const char* t = stopText(asmState.stopCode)) {
        message.append(t);
    } else if (asmState.stopCode == stopLineError && asmState.errorText.empty()) {
        message.append("1 Parameter : invalid, too large, missing, or out of range");
    } else {
        message.append(" ");
        message.append(asmState.errorText.view());
    }
}

// The first failure to open an output, or to allocate at the start, stops the run.
static void opened(uint16_t failed) {
    if (failed != stopNone && asmState.stopCode == stopNone) asmState.stopCode = failed;
}

// The outputs asked for, none when one would replace the source.
static void openOutputs(const String255& sourceName, bool listingOn, bool objectOn, bool debugMapOn,
                        char objectFormat) {
    String255 name;
    // an output never replaces the source: then none is written
    const struct {
        bool on;
        const char* ext;
    } outputs[] = {{objectOn, objectFormat == 'h' ? "hex" : "s19"}, {debugMapOn, "map"}, {listingOn, "lst"}};
    // The names are all compared with the source before the first file is opened. Opening them one
    // by one would already have started one output when a later one proved to be the source.
    for (const auto& o : outputs) {
        if (!o.on || asmState.stopCode != 0) continue;
        outputName(sourceName, o.ext, name);
        if (dosSameFile(sourceName.str(), name.str())) {
            asmState.stopCode = stopOutputIsInput;
            asmState.outputIsSource = true;
            asmState.refusedOutput = name;
            // Both sets of switches are cleared: the parameters keep the files below from being
            // opened, and the shared state keeps later stages from writing to them.
            listingOn = objectOn = debugMapOn = false;
            asmState.listingOn = asmState.objectOn = asmState.debugMapOn = asmListing.listingSwitch = false;
        }
    }
    if (objectOn) {
        outputName(sourceName, objectFormat == 'h' ? "hex" : "s19", name);
        opened(objectOpen(name));
    }
    if (debugMapOn) {
        outputName(sourceName, "map", name);
        opened(mapOpen(name));
    }
    if (listingOn) {
        outputName(sourceName, "lst", name);
        opened(listingOpen(name, sourceName));
    }
    // The switch stands for a listing that can take lines, so it also goes off when the file was
    // asked for but did not open. The ListLine calls in reportStop rely on this.
    if (!asmListing.listingFile.open) asmListing.listingSwitch = false;
}

// Pass 2 starts at the first line as pass 1 did, with the include files
// closed; the listing starts with its first heading.
static void betweenPasses() {
    readerCloseIncludes();
    startPassState();
    encoderStartPass();
    asmListing.forcedNewPage = false;
    if (asmListing.listingSwitch) listFirstHeading();
    motorolaStartPass(asmReader.motorola);
}

// Where and why the run stopped, and the message for it.
static void reportStop(uint8_t& status, char (&errorFile)[asmFileNameChars], uint32_t& errorLine,
                       String255& errorMessage) {
    if (asmListing.listingSwitch) ListLine(" ***** FATAL ERROR ***** ASSEMBLY ABORTED *****");
    buildErrorMessage(errorMessage);
    // Status 2 is a run ended by the user or from outside, 1 is an error; AssembleSource has set 0
    // for success.
    status = asmState.stopCode == stopAborted ? 2 : 1;
    std::memset(errorFile, 0, sizeof errorFile);
    errorLine = asmReader.editorLineCount;
    // These stops have no source line to point at, so the editor's line count stays in errorLine
    // as set above.
    bool noPlace = asmState.stopCode == stopListingWrite || asmState.stopCode == stopObjectWrite || asmState.stopCode == stopAborted || (asmState.stopCode == stopOutputIsInput && asmState.outputIsSource);
    if (noPlace || asmReader.originDepth <= 1) {
        // Byte 0 stays 0 and the mark goes into byte 1: read as a string the name is empty, which
        // tells the editor text from an include file.
        errorFile[1] = '!';
        if (!noPlace) errorLine = asmReader.originLine;
    } else {
        std::memcpy(errorFile, asmReader.originName, sizeof errorFile);
        errorFile[asmFileNameChars - 1] = 0;
        errorLine = asmReader.originLine;
    }
    findFailedWord(asmState.failedWord);
    if (readerLineDialect() == AsmDialect::motorola) nameUnknownWord(errorMessage);
    if (asmListing.listingSwitch) ListLine(errorMessage.data, errorMessage.size());
}

// The last object record and the end record; the files are closed, and put
// in place unless the run could not write them.
static void closeOutputs() {
    // The bytes still collected for a record must go out before writeObjectEnd writes the end
    // record.
    if (asmObject.recordCount > 0) FlushObjectRecord();
    // a run that could not write its outputs leaves the old files as they were
    bool keep = asmState.stopCode != stopListingWrite && asmState.stopCode != stopObjectWrite && asmState.stopCode != stopOutputIsInput;
    if (asmState.objectOn && asmObject.objectFile.open) {
        writeObjectEnd();
        if (outputClose(asmObject.objectFile, keep)) asmWarningSink("Warning : problem with object file - check disk space");
    }
    bool listingProblem = outputClose(asmListing.listingFile, keep);
    if (outputClose(asmListing.mapFile, keep)) listingProblem = true;
    if (listingProblem) asmWarningSink("Warning : problem with .LST file - check disk space");
}

// Sets up the stages, opens the outputs, runs both passes, then reports, closes and releases.
// Failures travel through stopCode instead of early returns: a set code skips the passes, but the
// steps at the end still run, so files are closed and the arena is given back after a failed start
// too. The three error results are filled in only when the run stops.
void AssembleSource(const String255& sourceName, bool listingOn, bool objectOn, bool debugMapOn,
                    char objectFormat, bool cycleCounterOn, bool expandMacros, bool expandIncludes,
                    uint8_t& status, char (&errorFile)[asmFileNameChars], uint32_t& errorLine, String255& errorMessage) {
    // asmInit resets the reader as well, so the text handed over by SetAssemblerSource is held
    // here meanwhile.
    const TextLine* first = asmReader.firstLine;
    asmInit();
    asmReader.firstLine = first;
    asmState.sourceName = sourceName;
    asmState.expandIncludes = expandIncludes;
    readerStartRun(sourceName);
    if (!asmArenaReady()) asmState.stopCode = stopOutOfMemory;
    // With the records off, pass 2 finds no tokens to replay and tokenizes each line again.
    asmRecords.tokenRecordsOff = !asmKeepTokens;
    status = 0;
    asmState.listingOn = listingOn;
    asmState.objectOn = objectOn;
    asmState.debugMapOn = debugMapOn;
    asmState.objectFormat = objectFormat;
    asmState.cycleCounterOn = cycleCounterOn;
    asmState.expandMacros = expandMacros;
    asmListing.listingSwitch = listingOn;

    openOutputs(sourceName, listingOn, objectOn, debugMapOn, objectFormat);
    setRecordStart(0);
    if (!encoderStartRun()) opened(stopOutOfMemory);
    asmState.pass = 1;
    motorolaStartPass(asmReader.motorola);
    screenText(screenRowPass, screenColumnPass, "         Pass 1 : reading");
    startPassState();
    if (asmState.stopCode == 0) runPass1();

    // Also runs after a failed pass 1: the listing then has its heading before reportStop writes
    // the error into it.
    betweenPasses();
    if (asmState.stopCode == 0) {
        asmState.pass = 2;
        screenText(screenRowPass, screenColumnPass, "         Pass 2 : assembling");
        // The blanks start at column 38 and reach past column 45, so they wipe both counts of pass
        // 1, whose last digits would otherwise show behind shorter numbers.
        screenText(screenRowLines, screenColumnLines, "              ");
        asmReader.editorLineCount = 0;
        asmState.linesProcessed = 0;
        runPass2();
    }

    // end of the run
    showTotals();
    if (asmState.stopCode == 0) {
        if (asmListing.listingSwitch && asmSymbols.symbolCount > 0) {
            ListLine("", 0);
            ListLine(" Symbol Table ");
            ListLine("", 0);
        }
        if ((asmState.debugMapOn || asmListing.listingSwitch) && asmSymbols.symbolCount > 0) WriteSymbols();
    }
    // Tested anew rather than as an else, so a stop raised while the symbols are written is
    // reported too.
    if (asmState.stopCode != 0) reportStop(status, errorFile, errorLine, errorMessage);
    closeOutputs();
    readerCloseIncludes();
    // Comes last because it clears the buffers of the output and include files, which the two
    // calls above still have to close.
    asmArenaRelease();
}
