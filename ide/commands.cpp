#include "ide/commands.h"

#include <cstdlib>

#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "ide/assemble.h"
#include "ide/comm.h"
#include "ide/helpdos.h"
#include "ide/ide.h"
#include "ide/options.h"
#include "ide/wiring.h"
#include "platform/host/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"

std::string functionKeyBarText() {
    const std::string s = "\x01";
    return " " + s + "F1" + s + "-Help  " + s + "F2" + s + "-Save  " + s + "F3" + s + "-Load  " +
           s + "F4" + s + "-Assemble " + s + "F5" + s + "-Exit  " +
           s + "F7" + s + "-Comm  " +
           s + "F9" + s + "-DOS shell " + s + "F10" + s + "-Menu ";
}

std::string windowsBarText() {
    const std::string s = "\x01";
    return " WINDOWS:  " + s + "ALT:F1" + s + "-Next " +
           s + "ALT:F2" + s + "-Previous  " +
           s + "ALT:F3" + s + "-Add  " +
           s + "ALT:F4" + s + "-Resize  " +
           s + "ALT:X" + s + "-Close  ";
}

void drawBar(const std::string& text, int row) {
    int column = 1;
    bool keyName = false;
    for (char ch : text) {
        if (ch == '\x01') {
            keyName = !keyName;
            continue;
        }
        putCell(column++, row, uint8_t(ch), ide.barColors[keyName ? 1 : 0]);
    }
    // Whatever is left of the row keeps the bar's plain colour.
    while (column <= screenColumns) putCell(column++, row, ' ', ide.barColors[0]);
}

void DrawFunctionKeyBar() { drawBar(functionKeyBarText(), lastEditorRow + 1); }

uint16_t barKeyAt(const std::string& text, int column) {
    // Each key's part of the bar runs from its name up to the next key's name.
    auto keyOf = [](const std::string& n) -> uint16_t {
        bool alt = n.rfind("ALT:", 0) == 0;
        std::string k = alt ? n.substr(4) : n;
        if (alt && k == "X") return keyWord(0x2D, 0);
        if (k.size() < 2 || k[0] != 'F') return 0;
        int f = std::atoi(k.c_str() + 1);
        if (f < 1 || f > 10) return 0;
        return keyWord(uint8_t((alt ? 0x68 : 0x3B) + f - 1), 0);
    };
    uint16_t key = 0;
    int at = 1, nameStart = 0;
    bool keyName = false;
    std::string name;
    for (char ch : text) {
        if (ch == '\x01') {
            if (keyName && nameStart <= column) key = keyOf(name);
            name.clear();
            nameStart = at;
            keyName = !keyName;
            continue;
        }
        if (keyName) name.push_back(ch);
        ++at;
    }
    return column < at ? key : 0;
}

void ClickOnBar(int column) {
    uint16_t k = barKeyAt(ide.lastAltState ? windowsBarText() : functionKeyBarText(), column);
    if (k) keyboardPut(k);
}
void DrawWindowsBar() { drawBar(windowsBarText(), lastEditorRow + 1); }

void AltCheck() {
    // A command of the environment was typed without Alt: its boxes and
    // prompts keep the function-key bar below them.
    if (ide.commandDepth > 0) return;
    uint8_t alt = biosShiftFlags() & shiftAlt;
    if (alt == ide.lastAltState) return;
    ide.lastAltState = biosShiftFlags() & shiftAlt;
    if (ide.lastAltState)
        DrawWindowsBar();
    else
        DrawFunctionKeyBar();
}

bool onlyOneWindowOpen(const char* message) {
    if (editorWindowCount() <= 1) return true;
    systemWrite("\a");
    showPromptMessage(message);
    waitForKeyWhole();
    return false;
}

bool ordinaryFileExists(const std::string& name) {
    uint8_t attr = 0;
    if (dosGetAttributes(name, attr) != dosOk) return false;
    return (attr & (attrDirectory | attrVolumeLabel)) == 0;
}

bool probeFileName(const std::string& name) {
    DosHandle h = dosNoHandle;
    int result = dosCreate(name, h);
    // The handle is closed before the delete, and whenever one was returned, whatever the result
    // says.
    if (h != dosNoHandle) dosClose(h);
    if (result == dosOk) dosDelete(name);
    return result == dosOk;
}

void LoadCommand() {
    std::string name = promptReadFileName();
    if (editorRunEnded() || keys.abortRequested) return;
    bool usable = ordinaryFileExists(name) || probeFileName(name);
    if (usable) {
        ide.startFileName.assign(name);
        closeCurrentWindowFor(false);
    } else {
        ide.startFileName.assign("noname");
    }
}

void OpenCommandLineFileCommand() {
    std::string pushed;
    // Appended as a single char, since a string literal would end at the zero.
    pushed += char(0);
    pushed += char(106);  // Alt-F3
    pushed += ide.commandLineFileName.view();
    pushed += char(13);
    pushKeys(pushed);
}

bool IdeCommand(uint8_t command) {
    // The keys of these commands are typed without Alt: a windows bar drawn
    // for an Alt key a moment before (most terminals only tell Alt by the
    // keys typed with it, so it counts as held for about a second after
    // one) gives way to the function-key bar until the command is done.
    if (ide.lastAltState) {
        ide.lastAltState = 0;
        DrawFunctionKeyBar();
    }
    ++ide.commandDepth;
    bool quit = false;
    switch (command) {
    case commandAssemble: AssembleCommand(); break;
    case commandOptionsMenu: quit = OptionsMenuCommand(); break;
    case commandLoad: LoadCommand(); break;
    case commandSaveFromBar: runEditorCommand(commandSave); break;
    case commandOpenCommandLineFile: OpenCommandLineFileCommand(); break;
    case commandHelp: ShowHelpIndex(); break;
    case commandDosShell: DosShellCommand(); break;
    case commandCommunicate: CommTerminal(); break;
    case commandDosCommand: DosCommandCommand(); break;
    case commandDebugger: DebuggerCommand(); break;
    default: break;  // the numbers between them, commandNothing and the rest: nothing
    }
    --ide.commandDepth;
    DrawFunctionKeyBar();
    return quit;
}
