// Texts to and from DOS files: names typed at the prompt line, opening a file
// into a window, reading a file into the text as a block, saving with a backup,
// writing and printing the block, closing with the save question, and the DOS
// error reports (the critical error included).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/textbuf.h"
#include "platform/dos.h"
#include "platform/pstring.h"

constexpr int transferBytes = 4096;
constexpr int chunkLimit = 4094;          // a chunk is written before it would pass this
constexpr int failedSaveSlots = 8;

struct FilesState {
    FileName64 lastOpenName;              // remembered names for the prompts
    FileName64 lastReadName;
    FileName64 lastBlockName;
    uint8_t transfer[transferBytes + 1];  // positions 1..4096
    bool criticalError;                   // set by the critical-error handler
    uint8_t criticalCode;
    int lastReported;                     // what checkIo reported last (0 none; critical code 0 as 13)
    DosHandle printer;                    // LPT1 in raw mode, opened once
    // Names whose last save did not complete: their .BAK holds the last good
    // version, so the next save must not replace it.
    FileName64 failedSaves[failedSaveSlots];
    int failedSaveCount;
};
extern FilesState files;

// Constants of the file layer (patchable).
extern const uint8_t endOfFileMark[2];    // length-prefixed: one byte 26
extern const uint8_t backupExtension[4];  // "BAK"
extern const uint8_t newTextName[11];     // "NONAME.ASM"

void initFiles();          // names, critical-error handler, printer; registers the file commands

// Names.
// Capitals, first word, 8.3 cuts, full path. Empty when nothing usable was
// typed; tooLong when the full path would pass 64 characters. A directory to
// change to keeps its last name whole (the host's may be longer than 8.3).
FileName64 normaliseFileName(std::string_view typed, bool& tooLong, bool cutNames = true);
FileName64 withDefaultExtension(const FileName64& name, std::string_view extension);
std::string_view shortFileName(const FileName64& name);  // behind the last ':' or '\'
// The new text's name (NONAME.ASM), in any folder and any case: a window of
// that name has no file yet.
bool isNewTextName(const FileName64& name);
bool hasExtension(std::string_view name);
FileName64 promptFileName(int message, std::string_view defaultExt, bool noExtension, FileName64& remembered);

// DOS results.
bool checkIo(int dosResult);   // true when an error was reported
bool isDevice(const FileName64& name);
bool fileExists(const FileName64& name);

// Files.
bool openFile(FileName64 name);
bool readFile(const FileName64& name, bool asBlock);
// What the prompt line says after reading when the text in memory is not the
// file: bytes after the ^Z that ended it, NUL characters, lines of 200 or
// more characters split. Empty when the text is the file.
std::string textChangedByReading(uint64_t bytesAfterEndMark, uint64_t nulBytes, uint32_t splits);
bool saveText(FileName64 name, bool noKeyPolling);
bool makeBackup(const FileName64& name);
bool writeBlock(const FileName64& name);
bool printBlock();
bool closeCurrentWindow(bool exitValue);
// One line in its file form (tabs compressed when the setting is on); returns the length.
int fileLineImage(const TextLine* line, uint8_t* out, bool compress);

// The commands.
void closeCommand();           // 39, 40, 41
void readBlockCommand();       // 42
void saveCommand();            // 43
void writeBlockCommand();      // 44
void saveAndCloseCommand();    // 45
void openWindowCommand();      // 46
void printBlockCommand();      // 51
void changeDirectoryCommand(); // 127
void defaultExtensionCommand();// 135
void saveAsCommand();          // 151
