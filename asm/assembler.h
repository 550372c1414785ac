// The two-pass 68HC11 assembler: reads the editor text (and include files),
// writes the object file, the listing and the debug map.
//
// The run goes through its stages in this order, each in a file of its own:
// the source reader (reader.h) gives the next line, normalized; the
// tokenizer (tokenizer.h) splits it into label, operation key and operands;
// pass 2 may take those back from the token records of pass 1
// (tokenrecords.h); the expression evaluator (evaluator.h) finds operand
// values in the symbol table (symbols.h); the instruction encoder
// (encoder.h) sizes and encodes instructions, the directives (directives.h)
// do the rest, with macros, include files and conditional assembly in
// macros.h; the object records (objectfile.h), the listing and the debug map
// (listing.h) take the results. The driver (assembler.cpp) runs both passes.
// Every block a run allocates comes from one arena (arena.h).
//
// This header is what the rest of the kit uses: the entry, the options kept
// across runs, and the state every stage shares.
#pragma once
#include <cstdint>

#include "asm/motorola.h"
#include "asm/templates.h"
#include "editor/textbuf.h"
#include "platform/host/dos.h"
#include "platform/pc/pstring.h"

constexpr int maxObjectBytes = 80;   // object bytes of one line

// Room for a file name in the assembler's reports: a host path of up to 255
// characters and its end.
constexpr int asmFileNameChars = 256;

// Why a run stopped (stopCode); the driver's message table gives each its
// text.
enum AsmStop : uint16_t {
    stopNone = 0,
    stopSetTableFull = 1,           // SET with every conditional variable taken
    stopSetNotTableFull = 2,        // SETNOT likewise
    stopIfVariableMissing = 3,      // IF naming no variable
    stopIfNotVariableMissing = 4,   // IFNOT naming no variable
    stopIncludeTooDeep = 5,
    stopReserveUnknown = 6,         // DS whose count pass 1 cannot know
    stopEquUnknown = 7,             // EQU likewise
    stopOrgUnknown = 8,             // ORG likewise
    stopMacroParameter = 15,        // a call's operands, or a '%' without its digit
    stopMacroLabelTooLong = 16,     // a body's label without room for the call's suffix
    stopIncludeNotFound = 17,
    stopUndefinedLabel = 18,        // the line's last name lookup failed
    stopLineError = 19,             // the line's error flag, with errorText
    stopUnrecognizedOperation = 20,
    stopDuplicateLabel = 21,
    stopBraceNotFound = 22,
    stopOpcodeTooLong = 23,
    stopListingWrite = 24,          // the listing or the map could not be written
    stopObjectWrite = 25,
    stopAborted = 26,               // Esc, or a stop request from outside
    stopOutOfMemory = 27,
    stopMacroChain = 28,            // a macro that calls itself
    stopOutputIsInput = 29,         // an output named as the source or an include file
};

// The state of a run that several stages share; each stage keeps the rest of
// its state in its own struct. Reset by asmInit.
struct AsmState {
    // options of the run, set by the driver at its start
    bool listingOn, objectOn, debugMapOn, cycleCounterOn, expandMacros, expandIncludes;
    char objectFormat;
    uint16_t stopCode;          // AsmStop; set by any stage, ends the pass
    bool errorFlag;             // the line failed: reader, evaluator, encoder, directives
    String255 errorText;        // what failed on the line: reader, evaluator, encoder, directives
    int32_t locationCounter;    // driver; ORG
    uint16_t linesProcessed;    // driver: lines fetched in this pass
    int pass;                   // driver: 1 or 2
    String255 sourceName;       // driver
    bool lineFromMacro;         // driver: the current line came from a macro expansion
    int templateIndex;          // driver (or the token replay): the operation's 0-based row, -1 none
    // the current line's code: encoder and directives
    uint8_t objectBytes[maxObjectBytes + 8];
    int byteCount;
    int32_t sizeAdjust;         // added to the row's length
    int32_t reserveCount;       // bytes reserved by DS
    // what a failed line was about (the failed word of the batch report)
    int lastOperand;            // evaluator: operand evaluated last, 1-based (negative: put in braces for
                                // the retry); the reader and a macro call set it too (0: no operand to name)
    String255 failedWord;       // driver, after a failed run: the operand or name that failed, or empty
    String255 refusedOutput;    // driver, INCLUDE: an output named as the source or an include file
    bool outputIsSource;        // driver: the source's name, then nothing is written
    // environment of the run (not reset by asmInit)
    bool batchMode;             // no progress texts on the screen, no Esc poll
};
extern AsmState asmState;

// Test and batch hooks, kept across runs: the date and time of the listing
// heading ("mm/dd/yyyy", "hh:mm"), empty = the clock's.
extern PStr<10> asmFixedDate;
extern PStr<5> asmFixedTime;
// Pass 2 takes each editor line's tokens from pass 1 (false: it reads and
// tokenizes every line again; for tests that compare the two).
extern bool asmKeepTokens;
// The dialect of the editor text when its first line names none (kept across runs).
extern AsmDialect asmDialect;
// The warnings go through here (standard output unless redirected).
extern void (*asmWarningSink)(const char* text);
// The name that warnings give the editor text ("FILE:LINE: ..."); empty: the
// source name without its folder. Kept across runs.
extern PStr<255> asmTextName;

void asmInit();   // clean state of every stage; keeps batchMode
// Hands over the first line of the text to assemble (null: an empty text).
void SetAssemblerSource(const TextLine* firstLine);

void AssembleSource(const String255& sourceName, bool listingOn, bool objectOn, bool debugMapOn,
                    char objectFormat, bool cycleCounterOn, bool expandMacros, bool expandIncludes,
                    uint8_t& status, char (&errorFile)[asmFileNameChars], uint32_t& errorLine,
                    String255& errorMessage);

// For unit tests of single stages: allocates the operand area, and gives the
// arena back with everything in it.
bool asmArenaReady();
void asmArenaRelease();
