/*
 * Leaves the editor's screen to show help or to run a shell, a configured command or the board
 * debugger, then brings the screen back. Both runners check the free memory first, start the child
 * and leave result and exit code in helpDos. The commands around them report failures, wait for a
 * key so the child's output can be read, and restore the screen last. When the communications port
 * is open, a queued F7 returns the user to the terminal.
 */
#include "ide/helpdos.h"

#include <unistd.h>

#include <climits>

#include "editor/messages.h"
#include "editor/textbuf.h"
#include "ide/ide.h"
#include "ide/options.h"
#include "ide/wiring.h"
#include "common/settings.h"
#include "platform/host/datafiles.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/ui/help.h"
#include "platform/pc/keyboard.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/screen.h"
#include "platform/ui/strutil.h"

HelpDosState helpDos;

void initHelpDos() { helpDos = HelpDosState{}; }

// Paragraphs given back to DOS below this leave too little for a child.
constexpr long minimumChildParagraphs = 1250;

// Returns how the start went, not how the child ended: the child's own exit code goes to
// helpDos.lastExitCode, which is cleared first so that a refused start leaves 0 there.
int16_t RunDosCommand(const PStr<255>& command, bool secondProcessor) {
    (void)secondProcessor;  // always the command processor here
    helpDos.lastRunCommand = command.str();
    helpDos.lastExitCode = 0;
    // The free top of the heap is what the child would get.
    long paragraphs = long(heapTopFree() / 16) - 1;
    // With 16000 bytes free the count is 1000 - 1 = 999 and the start is refused; 20016 bytes give
    // exactly 1250 and pass. A count below 1 is not tested against the minimum.
    if (paragraphs >= 1 && paragraphs < minimumChildParagraphs) {
        helpDos.lastRunResult = runNoMemory;
        return runNoMemory;
    }
    int exitCode = 0;
    int rc = dosExec(command.str(), exitCode);
    // Narrowing a value outside 16 bits could hide a failure: 65536 would become 0 and read as
    // success.
    if (rc < INT16_MIN || rc > INT16_MAX) rc = dosInvalidFunction;
    helpDos.lastRunResult = int16_t(rc);
    helpDos.lastExitCode = exitCode;
    return int16_t(rc);
}

// A special key sends 0 and then a second byte; both are taken, or the second would be read as the
// next keystroke.
static void waitAnyKey() {
    if (readKey() == 0) readKey();
}

static void waitForEsc() {
    while (uiReadKey() != uiKeyEsc) {
    }
}

static bool isOrdinaryFile(const std::string& name) {
    uint8_t attr = 0;
    return dosGetAttributes(name, attr) == dosOk && !(attr & (attrDirectory | attrVolumeLabel));
}

// An empty folder stays empty, and "C:" gets no backslash because that would turn the drive's
// current directory into its root. "C:\DOS" becomes "C:\DOS\".
static std::string withSeparator(std::string dir) {
    if (!dir.empty() && !isPathSeparator(dir.back()) && dir.back() != ':') dir += '\\';
    return dir;
}

std::vector<std::string> helpFileCandidates() {
    const std::string file = "quor11.hlp";
    std::vector<std::string> names{file};
    // Beside the program (the build folder), then the data folder of the
    // installation it belongs to.
    for (const std::string& folder : programDataFolders()) names.push_back(withSeparator(hostDirToDos(folder)) + file);
    // DOS separates PATH entries with ";"; a host PATH uses ":" between "/" names.
    std::string path = dosGetEnv("PATH");
    // Splits in two stages: "C:\DOS;/usr/bin:/opt" gives the pieces "C:\DOS" and "/usr/bin:/opt",
    // and the second then gives "/usr/bin" and "/opt".
    size_t start = 0;
    while (start <= path.size()) {
        size_t semi = path.find(';', start);
        std::string piece = path.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        std::vector<std::string> dirs;
        // Only a piece containing "/" is split at colons; otherwise the drive colon of "C:\DOS"
        // would cut it in two.
        if (piece.find('/') != std::string::npos) {
            size_t s = 0;
            while (s <= piece.size()) {
                size_t colon = piece.find(':', s);
                dirs.push_back(piece.substr(s, colon == std::string::npos ? std::string::npos : colon - s));
                if (colon == std::string::npos) break;
                s = colon + 1;
            }
        } else {
            dirs.push_back(piece);
        }
        for (std::string d : dirs) {
            d = trimBlanks(d);
            // An empty entry would only repeat the bare file name that already heads the list.
            if (d.empty()) continue;
            if (d[0] == '/') d = hostDirToDos(d);
            names.push_back(withSeparator(d) + file);
        }
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return names;
}

void ShowHelpIndex() {
    std::string found;
    for (const std::string& name : helpFileCandidates()) {
        if (isOrdinaryFile(name)) {
            found = name;
            break;
        }
    }
    // Recorded even when nothing was found, so an empty name tells that the search failed.
    helpDos.lastHelpFile = found;
    HelpHandle handle = nullptr;
    // An empty name skips helpOpen and takes the same error path as a file that does not open. The
    // handle is closed only on the path where opening succeeded.
    int rc = found.empty() ? dosFileNotFound : helpOpen(found, 15, 2, 22, 2, ide.helpColors, handle);
    if (rc != helpOk) {
        showPromptMessage("problem with help file - hit any key ...");
        waitAnyKey();
        return;
    }
    int topic;
    // The index comes back after each topic, and choosing none (0) ends the loop. A topic that
    // cannot be shown is reported without leaving help.
    do {
        topic = helpShowIndex(handle, 20, 3, 23);
        if (topic != 0 && !helpShowTopic(handle, topic))
            consoleWrite("Unable to display help for topic " + std::to_string(topic) + "\r\n");
    } while (topic != 0);
    helpClose(handle);
}

std::string RunResultText(int16_t result) {
    switch (result) {
    case runSetblockBefore: return "DOS setblock error before EXEC call";
    case runSetblockAfter: return "DOS setblock error after EXEC call";
    case runNoMemory: return "Insufficient memory to run DOS command";
    default: return std::string();
    }
}

// The texts around a child go to standard output: on the terminal's normal
// screen below what the child wrote, so that both can be read before the
// program's screen comes back.
static void reportRunResult(int16_t result) {
    if (result == 0) return;
    systemWrite(RunResultText(result) + " - hit <ESC> ");
    waitForEsc();
}

static void backToEditor() {
    dosChildScreenBack();
    clearScreen();
    // The high byte 41h is the scan code of F7 and the low byte 0 marks a special key.
    // commPortOpen is still set, so the terminal resumes without opening the port again.
    if (ide.commPortOpen) biosStuffKey(0x4100);  // F7: straight back into the terminal
}

static void runShell(const PStr<255>& command, bool banner) {
    // The terminal may have left a text window covering only the editor's rows; the full 80 by 25
    // is set before clearing so the whole screen is wiped.
    if (ide.commPortOpen) setTextWindow(1, 1, 80, 25);
    clearScreen();
    if (banner) systemWrite("\r\n" + std::string(shellBanner) + "\r\n\r\n");
    reportRunResult(RunDosCommand(command, true));
    systemWrite("\r\nHit any key to return to QUOR ...\r\n");
    waitAnyKey();
    backToEditor();
}

void DosShellCommand() { runShell(PStr<255>(), true); }

void DosCommandCommand() { runShell(PStr<255>(ideSettings.dosCommand.view()), false); }

// For "PROG.ASM" the object name is "PROG.s19". The host path is used only when the conversion
// succeeds and gives an absolute path; otherwise the name is returned in its DOS form.
std::string DebuggerObjectFile(const std::string& fileName) {
    std::string object = forceExtension(fileName, "s19");
    std::string host;
    int rc = 0;
    if (dosHostPath(object, host, rc) && !host.empty() && host[0] == '/') return host;
    return object;
}

// Applies the same memory limit and 16-bit range check as RunDosCommand. The joined text in
// lastRunCommand is only a record: the arguments are passed separately, so a blank in the object
// path does not split it. A refusal for memory leaves lastExitCode from the run before.
int16_t RunDebugger(const std::string& program, const std::string& objectFile) {
    helpDos.lastRunCommand = program + " * " + objectFile;
    long paragraphs = long(heapTopFree() / 16) - 1;
    if (paragraphs >= 1 && paragraphs < minimumChildParagraphs) {
        helpDos.lastRunResult = runNoMemory;
        return runNoMemory;
    }
    int exitCode = 0;
    int rc = dosExecProgram(program, {"*", objectFile}, exitCode);
    if (rc < INT16_MIN || rc > INT16_MAX) rc = dosInvalidFunction;
    helpDos.lastRunResult = int16_t(rc);
    helpDos.lastExitCode = exitCode;
    return int16_t(rc);
}

void DebuggerCommand() {
    std::string program;
    if (!dosFindProgram(debuggerProgram, program)) {
        // Nothing is closed: the text stays as it is.
        showPromptMessage(" The board debugger " + std::string(debuggerProgram) +
                          " is not beside quor11 nor along PATH - hit <ESC> ");
        helpDos.lastRunResult = dosFileNotFound;
        waitForEsc();
        showPromptMessage("");
        return;
    }
    if (ide.commPortOpen) setTextWindow(1, 1, 80, 25);
    // The name is copied before the window is closed, since the object file is derived from it
    // afterwards. With no window it is empty.
    std::string name = editor.currentWindow ? editor.currentWindow->fileName.str() : std::string();
    closeCurrentWindowFor(false);
    clearScreen();
    int16_t result = RunDebugger(program, DebuggerObjectFile(name));
    reportRunResult(result);
    // A debugger that failed has said why on the screen: leave it readable.
    if (result == 0 && helpDos.lastExitCode != 0) {
        systemWrite("\r\nHit any key to return to QUOR ...\r\n");
        waitAnyKey();
    }
    backToEditor();
}
