// DOS over the host file system. Names are host names: "/" and "\" both
// separate folders, a name is absolute from "/" (drive C: is the host root, so
// "C:\WORK" is /WORK), from the home folder after "~/", else relative to the
// current folder; names keep their length and case. An existing entry is found
// by its exact spelling, else by the one entry that matches ignoring case. A
// bare device name (CON, NUL, PRN, AUX, LPT1..LPT3, COM1..COM4, with an
// optional ':') is a device; drives other than C: are not ready and raise the
// critical error. Every call returns a DOS result code (0 = done) as IOResult
// would give it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// DOS and run-time result codes.
constexpr int dosOk = 0;
constexpr int dosInvalidFunction = 1;
constexpr int dosFileNotFound = 2;
constexpr int dosPathNotFound = 3;
constexpr int dosTooManyOpenFiles = 4;
constexpr int dosAccessDenied = 5;
constexpr int dosInvalidHandle = 6;
constexpr int dosNotEnoughMemory = 8;
constexpr int dosBadEnvironment = 10;
constexpr int dosBadFormat = 11;
constexpr int dosInvalidAccess = 12;
constexpr int dosInvalidDrive = 15;
constexpr int dosCannotRemoveCurrentDir = 16;
constexpr int dosNotSameDevice = 17;
constexpr int dosNoMoreFiles = 18;
constexpr int dosReadError = 100;
constexpr int dosWriteError = 101;
constexpr int dosFileNotAssigned = 102;
constexpr int dosFileNotOpen = 103;
// Critical errors (int 24h) as the run-time reports them after the handler failed the call.
constexpr int dosCriticalBase = 150;  // 150 + critical code
constexpr int dosDriveNotReady = 152;

// File attributes.
constexpr uint8_t attrReadOnly = 0x01, attrHidden = 0x02, attrSystem = 0x04;
constexpr uint8_t attrVolumeLabel = 0x08, attrDirectory = 0x10, attrArchive = 0x20;
constexpr uint8_t attrAnyFile = 0x3F;

// Open modes.
constexpr int dosReadOnly = 0, dosWriteOnly = 1, dosReadWrite = 2;

// IOCTL device information bits.
constexpr uint16_t ioctlIsDevice = 0x0080, ioctlRawMode = 0x0020;

using DosHandle = int;  // -1 = none
constexpr DosHandle dosNoHandle = -1;

struct DosFindData {
    std::string name;     // as the host has it (the directory entry)
    uint8_t attr = 0;
    uint32_t size = 0;
    uint32_t packedTime = 0;   // DOS date and time, date in the high word
    // private search state
    std::string hostDir;
    std::string pattern;
    uint8_t searchAttr = 0;
    size_t nextIndex = 0;      // into entries
    std::string lastName;      // the search goes on after this name (in search order)
    std::vector<std::string> entries;  // names matching the pattern, in search order
    int64_t dirStamp = 0;      // the directory's change time when entries were read
    bool dirRacy = true;       // entries may miss a change made in the same clock tick
};

// Critical-error handler (int 24h): called with the critical code (2 = drive not
// ready) and the drive letter (0 for a character device such as a printer that is
// not there); the operation then fails with dosCriticalBase + code.
using CriticalHandler = void (*)(int criticalCode, char drive);
void dosSetCriticalHandler(CriticalHandler handler);

void dosInit();

// The longest name that may be given; a longer one is not found (3), never cut.
constexpr size_t maxHostPath = 255;

// Name mapping: a name to its absolute host path, with the spelling found on
// disk; false when the name cannot be represented (result holds the DOS code: 3
// for wildcards, control characters, an empty name, a missing folder or a name
// over maxHostPath, 152 after the critical error for another drive). A device
// name gives its device: hostPath is then the device name in capitals ("LPT1"),
// never starting with "/" as a host path does.
bool dosHostPath(const std::string& dosName, std::string& hostPath, int& result);

int dosCreate(const std::string& name, DosHandle& handle);                 // 3Ch, truncates
int dosOpen(const std::string& name, int mode, DosHandle& handle);         // 3Dh
int dosClose(DosHandle handle);                                            // 3Eh
int dosRead(DosHandle handle, void* buffer, uint32_t count, uint32_t& got);          // 3Fh
// A write of 0 bytes truncates the file at the current position. A full disk
// (or the file-size limit) is no error, as in DOS: the result is 0 and done < count.
int dosWrite(DosHandle handle, const void* buffer, uint32_t count, uint32_t& done);  // 40h
int dosSeek(DosHandle handle, int64_t offset, int whence, uint32_t& position);       // 42h
// Commit (68h): flushes the handle; for the printer spool it ends the job, which
// is handed to the spooler (a job also ends when the handle is closed).
int dosCommit(DosHandle handle);
int dosDelete(const std::string& name);                                    // 41h
int dosRename(const std::string& oldName, const std::string& newName);     // 56h
int dosGetAttributes(const std::string& name, uint8_t& attr);              // 43h/00
int dosSetAttributes(const std::string& name, uint8_t attr);               // 43h/01
int dosFindFirst(const std::string& mask, uint8_t attr, DosFindData& found); // 4Eh
int dosFindNext(DosFindData& found);                                        // 4Fh
int dosChangeDir(const std::string& path);                                  // 3Bh (and drive)
int dosGetCurrentDir(std::string& path);                                    // the host's: "/work"
// A name as the user writes it on this host: relative to the current folder
// when inside it, else the absolute host path, with "/" separators ("C:\A\B"
// shows as "/A/B"). Lexical: the disk is not looked at.
std::string dosShownName(const std::string& name);
// Folders read to look names up since dosInit (a name differing only in case
// from its file costs one read of its folder per run, not one per lookup).
uint64_t dosFolderReads();
int dosIoctlGetInfo(DosHandle handle, uint16_t& info);                      // 44h/00
int dosIoctlSetInfo(DosHandle handle, uint16_t info);                       // 44h/01 (raw mode)
bool dosGetBreakCheck();                                                    // 33h/00
void dosSetBreakCheck(bool on);                                             // 33h/01
std::string dosGetEnv(const std::string& name);

// Writing a file whole or not at all. dosCreateBeside makes a new file in the
// folder of NAME (created exclusively under a name of its own, with the mode
// NAME has or a new file would get); dosCloseBeside closes it and, when keep
// is set, renames it over NAME, else removes it. NAME thus holds its old
// contents until the new ones are complete. A device name is opened as
// dosCreate opens it. A read-only NAME or a folder: 5 (access denied).
// Unlike the editor's saves (platform/safesave) nothing is flushed to the disk
// before the rename: these are the assembler's outputs, made again from the
// source at will, and two flushes per file cost a batch run about 0.7 ms each
// (bench_asm_speed: 0.0112 s without, 0.0124 s with, for 100,000 lines).
int dosCreateBeside(const std::string& name, DosHandle& handle);
int dosCloseBeside(DosHandle handle, bool keep);
// Whether two names are the same host file (the same file through any name
// or link when both exist, else the same host path).
bool dosSameFile(const std::string& a, const std::string& b);
// The host's words for the last failed file operation ("Permission denied",
// "Path not found").
std::string dosLastReason();

// Runs "command /C text" (or the interactive shell when text is empty) through the
// command processor (COMSPEC, else SHELL, else /bin/sh). The terminal is handed
// over in its normal state; afterwards keys are read again, but the terminal
// stays on its normal screen, where the child's output is, so that what the
// program writes to standard output next (the texts around a child) lands below
// it; dosChildScreenBack() brings the program's screen back. Returns the DOS
// result of the start (0 started; 2 command processor not found; 8 not enough
// memory, ...); exitCode is the child's exit status.
int dosExec(const std::string& commandText, int& exitCode);
// The same for a program (a host path) started directly with exactly the
// arguments given: no shell, no word splitting, no globbing.
int dosExecProgram(const std::string& program, const std::vector<std::string>& args, int& exitCode);
// A program named name (no folder), looked for beside this program first, then
// in each PATH folder; in each folder the exact name first, else a name that
// matches without regard to case. found is its host path.
bool dosFindProgram(const std::string& name, std::string& found);
// The program's own screen again after a child (see dosExec).
void dosChildScreenBack();
// What hands the terminal to a child and takes it back; by default the
// terminal's terminalSuspendForChild/terminalResumeAfterChild when linked.
// Null hooks restore that default.
void dosSetChildHooks(void (*suspend)(), void (*resume)());
