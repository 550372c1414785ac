// The source reader: gives the assembler the next line of the editor text or
// of the include file being read, with its place (for error reports and
// warnings), and normalized: capitals outside quotes, one blank for each run
// of blanks and tabs, a string in quote marks kept as written between '"'
// and '\'', no comment, and a blank at its end. Motorola-style lines are
// rewritten by the dialect front first.
#pragma once
#include <cstdint>
#include <string>

#include "asm/assembler.h"
#include "asm/motorola.h"
#include "editor/textbuf.h"
#include "platform/host/dos.h"

constexpr int rawLineChars = 149;
constexpr int normalizedChars = 150;
// The normalized line's buffer: room after the longest line for the
// tokenizer's fixed 16-byte copies of an operand.
constexpr int normalizedBufferChars = 176;
constexpr int maxIncludeDepth = 10;
constexpr int includeBufferBytes = 4096;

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

// Where a Motorola-style conditional block began (the error of a source that
// ends inside it names that line).
struct OpenBlockPlace {
    int depth;                     // the include depth, 1: the editor text
    uint32_t line;
    char name[asmFileNameChars];   // the include file, as originName
};

struct AsmReader {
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
    bool includeLine;           // the line came from an include file
    AsmDialect textDialect;     // the editor text's dialect in this run
    MotorolaLine motorolaLine;  // the last Motorola line rewritten
    MotorolaState motorola;     // the Motorola front's conditionals and macro state
    OpenBlockPlace openBlocks[motorolaMaxNesting + 1];   // by the front's depth
    bool readAgain;             // the line steers the Motorola front: pass 1 keeps no tokens of it
    uint32_t editorLineIndex;   // editor lines read in this pass (not wrapped)
    // where the current source line came from (error reports)
    int originDepth;
    char originName[asmFileNameChars];
    uint32_t originLine;
    // the last place warned about a cut operand (one warning per line)
    int cutWarnedDepth;
    uint32_t cutWarnedLine;
    char cutWarnedName[asmFileNameChars];
};
extern AsmReader asmReader;

void readerInit();
// The folder of the text's file is searched for includes.
void readerStartRun(const String255& sourceName);
// Both passes start at the first line of the editor text.
void readerStartPass();
// The next line into rawLine (when it is listed or read from a file) and
// normalizedLine; endOfSource after the last. In pass 2 an editor line may
// come as its token records instead (tokensReplayed).
void ReadSourceLine();
void NormalizeRawLine();   // rawLine[0..rawLength) into normalizedLine
// An include is looked for in the current folder first, then in the folder of
// the file that includes it (a name from "/", "\\", "~/" or a drive is only
// itself). found is the name opened, as the user writes it here.
int openIncludeFile(const char* name, DosHandle& h, std::string& found);
// The lines after this one come from the file opened (closed, with the run's
// stop code set, when there is no memory for its buffer).
bool pushInclude(DosHandle h, const std::string& found);
void readerCloseIncludes();
// The dialect of the line being assembled.
AsmDialect readerLineDialect();

// "FILE:LINE: text" through the warning sink, for the line being assembled
// (a line of a macro expansion is the call's line).
void warnAtLine(const char* text);
// Once for a line whose operand was cut to 16 characters.
void warnOperandCut();
