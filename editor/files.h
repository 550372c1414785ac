// Texts to and from DOS files: names typed at the prompt line, opening a file
// into a window, reading a file into the text as a block, saving with a backup,
// writing and printing the block, closing with the save question, and the DOS
// error reports (the critical error included).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/textbuf.h"
#include "platform/host/dos.h"
#include "platform/pc/pstring.h"

constexpr int transferBytes = 4096;
constexpr int chunkLimit = 4094;          // a chunk is written before it would pass this
constexpr int failedSaveSlots = 8;

struct FilesState {
    FileName lastOpenName;              // remembered names for the prompts
    FileName lastReadName;
    FileName lastBlockName;
    uint8_t transfer[transferBytes + 1];  // positions 1..4096
    bool criticalError;                   // set by the critical-error handler
    uint8_t criticalCode;
    int lastReported;                     // what checkIo reported last (0 none; critical code 0 as 13)
    DosHandle printer;                    // LPT1 in raw mode, opened once
    // Names whose last save did not complete: their .BAK holds the last good
    // version, so the next save must not replace it.
    FileName failedSaves[failedSaveSlots];
    int failedSaveCount;
    uint32_t windowsOpened;               // opens of a window with its file that succeeded
};
extern FilesState files;

// Constants of the file layer (patchable).
extern const uint8_t endOfFileMark[2];    // length-prefixed: one byte 26
extern const uint8_t backupExtension[4];  // "BAK"
extern const uint8_t newTextName[11];     // "NONAME.ASM"

void initFiles();          // names, critical-error handler, printer; registers the file commands

// Names. A text's name is the absolute host path of its file, with the
// spelling found on disk (or as typed for a new file); it is shown as the user
// writes it on this host (relative to the current folder when inside it).
// The first word typed, resolved to that path: full length and case, "/" and
// "\" separators, ".", "..", "~/" and "C:\" (the host root). Empty when
// nothing usable was typed; tooLong when the path would pass 255 characters.
FileName normaliseFileName(std::string_view typed, bool& tooLong);
// The extension added when the last name has none (in the name's case: prog
// -> prog.asm, PROG -> PROG.ASM); empty when it would not fit.
FileName withDefaultExtension(const FileName& name, std::string_view extension);
std::string_view shortFileName(const FileName& name);  // behind the last ':', '\' or '/'
std::string shownFileName(const FileName& name);       // as the user writes it here
// The new text's name (NONAME.ASM), in any folder and any case: a window of
// that name has no file yet.
bool isNewTextName(const FileName& name);
bool hasExtension(std::string_view name);
// prog.asm -> prog.bak, PROG.ASM -> PROG.BAK; empty when it would not fit.
FileName backupName(const FileName& name);
FileName promptFileName(int message, std::string_view defaultExt, bool noExtension, FileName& remembered);
// The read prompt of ^K^R: the default extension, the remembered read name.
FileName promptReadName();

// DOS results.
bool checkIo(int dosResult);   // true when an error was reported
bool isDevice(const FileName& name);
bool fileExists(const FileName& name);

// Files.
bool openFile(FileName name);
bool readFile(const FileName& name, bool asBlock);
// What the prompt line says after reading when the text in memory is not the
// file: bytes after the ^Z that ended it, NUL characters, lines of 200 or
// more characters split. Empty when the text is the file.
std::string textChangedByReading(uint64_t bytesAfterEndMark, uint64_t nulBytes, uint32_t splits, uint32_t tabCuts);
bool saveText(FileName name, bool noKeyPolling);
bool makeBackup(const FileName& name);
bool writeBlock(const FileName& name);
bool printBlock();
bool closeCurrentWindow(bool exitValue);
// One line in its file form (tabs compressed when the setting is on); returns the length.
int fileLineImage(const TextLine* line, uint8_t* out, bool compress);

// The commands.
void closeCommand();           // commandClose, commandCloseSecond, commandCloseThird
void readBlockCommand();       // commandReadBlock
void saveCommand();            // commandSave
void writeBlockCommand();      // commandWriteBlock
void saveAndCloseCommand();    // commandSaveAndClose
void openWindowCommand();      // commandOpenWindow
void printBlockCommand();      // commandPrintBlock
void changeDirectoryCommand(); // commandChangeDirectory
void defaultExtensionCommand();// commandDefaultExtension
void saveAsCommand();          // commandSaveAs
