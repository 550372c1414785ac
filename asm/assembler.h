// The two-pass 68HC11 assembler: reads the editor text (and include files),
// writes the object file, the listing and the debug map.
#pragma once
#include <cstdint>

#include "asm/motorola.h"
#include "asm/templates.h"
#include "editor/textbuf.h"
#include "platform/host/dos.h"
#include "platform/pc/pstring.h"

constexpr int operandSlotCount = 40;
constexpr int operandSlotChars = 150;
constexpr int rawLineChars = 149;
constexpr int normalizedChars = 150;
// The normalized line's buffer: whole 16-byte blocks, so that the scans may
// load 16 bytes from any position of the line.
constexpr int normalizedBufferChars = 176;
constexpr int maxObjectBytes = 80;
constexpr int maxStringChars = 80;
constexpr int maxIncludeDepth = 10;
constexpr int maxConditionals = 25;
constexpr int macroLineChars = 50;
constexpr int outputBufferBytes = 5001;
constexpr int includeBufferBytes = 4096;
constexpr uint8_t mapChainStart = 0x5A;   // first value of the map's exclusive-or chain
// Macro calls that follow each other without a source line between them (a
// call inside a body starts the called macro at once): a chain this long is a
// macro that calls itself.
constexpr int maxMacroChain = 64;

struct OperandSlot {
    uint16_t length;
    char text[operandSlotChars + 4];   // room for the braces of the retry
};

// Symbols live in a hash table of nodes and are sorted by name when written.
struct SymbolNode {
    char name[16];
    int32_t value;
};

struct SizeDecision {
    uint8_t decision;      // 0 long form, 1 short form
    SizeDecision* next;
};

struct MacroLine {
    MacroLine* next;
    bool terminator;
    uint8_t length;
    char text[macroLineChars];
};

struct MacroDefinition {
    char name[16];
    MacroLine* firstLine;
};

struct ConditionalVariable {
    char name[16];
    bool value;
};

// A file written through its own buffer; ioError collects every failed write.
// It is written beside its name and put in place when it is closed whole.
struct OutputFile {
    DosHandle handle;
    bool open;
    bool ioError;
    int count;
    uint8_t* buffer;       // outputBufferBytes, from the arena
    String255 name;
    PStr<80> reason;       // the host's words for the first failure
};

// Room for a file name in the assembler's reports: a host path of up to 255
// characters and its end.
constexpr int asmFileNameChars = 256;

struct IncludeLevel {
    DosHandle handle;
    char name[asmFileNameChars];   // the file as shown to the user (relative to the current folder when inside it)
    uint32_t lineCount;
    uint8_t* buffer;       // includeBufferBytes, from the arena
    int bufferCount;
    int bufferPos;
    bool atEnd;            // no bytes left (end of file or ^Z)
    AsmDialect dialect;    // the including file's, unless the first line names one
};

struct ArenaBlock;
struct TokenRecordBlock;

struct AsmState {
    // options of the run
    bool listingOn, objectOn, debugMapOn, cycleCounterOn, expandMacros, expandIncludes;
    char objectFormat;
    // run state
    uint16_t stopCode;
    bool errorFlag;
    String255 errorText;
    int32_t locationCounter;
    uint16_t linesProcessed;
    uint16_t labelCount;
    int pass;
    String255 sourceName;
    // arena
    ArenaBlock* arena;
    // source reader
    const TextLine* firstLine;
    const TextLine* editorCursor;
    uint32_t editorLineCount;
    IncludeLevel includeStack[maxIncludeDepth + 1];   // 2..10 used
    char sourcePath[asmFileNameChars];  // the file of the text being assembled (its folder is searched for includes)
    int includeDepth;
    char rawLine[rawLineChars + 2];
    int rawLength;
    char normalizedLine[normalizedBufferChars];
    int normalizedLength;
    bool endOfSource;
    bool includeLine;
    AsmDialect textDialect;     // the editor text's dialect in this run
    MotorolaLine motorolaLine;  // the last Motorola line rewritten
    MotorolaState motorola;     // the Motorola front's conditionals and macro state
    uint32_t editorLineIndex;   // editor lines read in this pass (not wrapped)
    // pass 1 keeps the tokens of each editor line for pass 2
    TokenRecordBlock* tokenRecords;      // first block, null when none (or dropped)
    TokenRecordBlock* tokenRecordTail;   // block being written in pass 1
    TokenRecordBlock* replayBlock;       // block being read in pass 2
    uint32_t replayOffset;
    bool tokensReplayed;                 // the current line's tokens came from pass 1
    bool tokenRecordsOff;                // no more records in this run
    bool tokenRecordsDropped;            // given back to the run when memory ran short
    // where the current source line came from (error reports)
    int originDepth;
    char originName[asmFileNameChars];
    uint32_t originLine;
    // tokenizer output
    char labelField[16];
    bool hasLabel;
    char operationKey[16];
    bool hasOperation;
    OperandSlot* operands;   // operand area, operandSlotCount slots
    int operandCount;
    bool operandCut;         // an operand of the line was cut to 16 characters
    // the last place warned about a cut operand (one warning per line)
    int cutWarnedDepth;
    uint32_t cutWarnedLine;
    char cutWarnedName[asmFileNameChars];
    // evaluator
    int32_t value;
    int defaultBase;
    uint16_t stringValue[maxStringChars];
    int32_t stringLength;
    bool divideByZeroToZero;
    // symbols
    SymbolNode** symbolHash;
    uint32_t symbolHashSize;
    uint32_t symbolCount;    // nodes in the table (labelCount is 16 bits and wraps)
    SymbolNode* currentNode;
    bool labelFound;
    // instruction table and encoding
    int templateIndex;       // 0-based row, -1 none
    uint8_t objectBytes[maxObjectBytes + 8];
    int byteCount;
    int32_t sizeAdjust;
    int32_t reserveCount;
    SizeDecision* decisionHead;
    SizeDecision* currentDecision;
    // macros, includes, conditionals
    // the macro table: a hash table of the first definition of each name
    MacroDefinition** macroHash;
    uint32_t macroHashSize;
    uint32_t macroCount;
    bool inMacroExpansion;
    bool lastMacroLine;
    MacroLine* nextMacroLine;
    uint32_t macroInvocationCount;   // makes the local-label suffixes
    int macroChain;                  // calls since the last source line
    char actualParameters[9][16];
    bool skipMacroBody;
    bool skipConditional;
    ConditionalVariable conditionals[maxConditionals];
    int conditionalCount;
    // what a failed line was about (the failed word of the batch report)
    int lastOperand;         // operand evaluated last, 1-based (negative: put in braces for the retry)
    char failedName[16];     // the name of the last failed label lookup
    int failedNameLength;
    String255 failedWord;    // after a failed run: the operand or name that failed, or empty
    bool lineFromMacro;      // the current line came from a macro expansion
    bool lineIsMacroCall;
    // object output
    uint8_t objectRecord[16];
    int recordCount;
    int32_t recordStart;
    int recordLimit;         // bytes the record may hold before the 16-bit address wraps
    OutputFile objectFile, listingFile, mapFile;
    String255 refusedOutput;   // an output named as the source or an include file of the run
    bool outputIsSource;       // the source's: then nothing is written
    // listing and map
    bool listingSwitch;
    String255 pageHeader;
    String255 headerText;
    String255 subheaderText;
    uint16_t pageLength;
    uint16_t pageWidth;
    uint16_t linesOnPage;
    uint16_t nextPageNumber;
    bool forcedNewPage;
    uint16_t listingLineNumber;
    bool cycleAdderOn;
    uint32_t cycleTotal;
    uint8_t mapPrevious;
    // environment of the run (not reset by asmInit)
    bool batchMode;          // no progress texts on the screen, no Esc poll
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
// The line scans use the plain code that every machine has instead of its
// wide instructions (for tests that check both).
extern bool asmPortableScans;
// The warnings go through here (standard output unless redirected).
extern void (*asmWarningSink)(const char* text);
// The name that warnings give the editor text ("FILE:LINE: ..."); empty: the
// source name without its folder. Kept across runs.
extern PStr<255> asmTextName;

void asmInit();   // clean state; keeps batchMode
// Hands over the first line of the text to assemble (null: an empty text).
void SetAssemblerSource(const TextLine* firstLine);

void AssembleSource(const String255& sourceName, bool listingOn, bool objectOn, bool debugMapOn,
                    char objectFormat, bool cycleCounterOn, bool expandMacros, bool expandIncludes,
                    uint8_t& status, char (&errorFile)[asmFileNameChars], uint32_t& errorLine,
                    String255& errorMessage);

// The steps, reachable for tests.
int FindTemplate(const char key[16]);   // 0-based row or -1
int CycleCount(const uint8_t* bytes, int count, int kind);
int32_t ConvertNumber(const char* text, int length);
void EvaluateOperand(int n);
int OperatorPrecedence(char c);
void TokenizeLine();
void NormalizeRawLine();
bool asmArenaReady();                   // allocates the operand area for unit tests
void asmArenaRelease();
void LookUpLabel(const char key[16]);
void DefineLabel();
