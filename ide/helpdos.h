// The commands that leave the editor's screen for a while: the help viewer,
// the DOS shell, the configured DOS command and the board debugger, and the
// runner they start DOS programs through.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/pstring.h"

constexpr int16_t runSetblockBefore = -2;
constexpr int16_t runSetblockAfter = -3;
constexpr int16_t runNoMemory = -4;

// The line shown before the shell: a POSIX shell ends with "exit".
constexpr const char* shellBanner = " *** Type exit to return to QUOR ***";
// The board debugger's program file (matched without regard to case).
constexpr const char* debuggerProgram = "zeph11";

struct HelpDosState {
    int16_t lastRunResult;   // result of the last RunDosCommand or RunDebugger
    int lastExitCode;        // the child's own exit code
    std::string lastRunCommand;
    std::string lastHelpFile;  // the help file found by the last help command
};
extern HelpDosState helpDos;
void initHelpDos();

// Runs the command processor (COMSPEC): an interactive shell for an empty
// command, else "/C " and the command. 0 when the child ran; -4 when too
// little memory would be left for it; otherwise the DOS error of the start.
int16_t RunDosCommand(const PStr<255>& command, bool secondProcessor);

// The console text of a runner result: the memory messages for -2, -3 and -4,
// empty for any other value.
std::string RunResultText(int16_t result);

// The help command: the index of quor11.hlp until Esc.
void ShowHelpIndex();
// Where quor11.hlp is looked for, in order: the current directory, the
// program's directory, each PATH directory.
std::vector<std::string> helpFileCandidates();

void DosShellCommand();    // F9
void DosCommandCommand();  // F6
// Shift-F4: the debugger program (found beside quor11, else along PATH) is
// started directly, with exactly two arguments: "*" and the host path of the
// object file. When it is nowhere the prompt line says so and nothing closes.
void DebuggerCommand();
// The object file of fileName (its extension replaced by s19), as a host path.
std::string DebuggerObjectFile(const std::string& fileName);
// Runs program with "*" and objectFile; the results of RunDosCommand.
int16_t RunDebugger(const std::string& program, const std::string& objectFile);
