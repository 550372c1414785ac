#include "ide/wiring.h"

#include "editor/emergency.h"
#include "editor/files.h"
#include "editor/keys.h"
#include "editor/mouse.h"
#include "editor/messages.h"
#include "editor/textbuf.h"
#include "ide/comm.h"
#include "ide/commands.h"
#include "ide/assemble.h"
#include "ide/options.h"
#include "common/settings.h"
#include "serial/portops.h"
#include "serial/uart.h"
#include "ide/ide.h"
#include "platform/ui/screen.h"

int editorWindowCount() { return editor.windowCount; }

void waitForKeyWhole() {
    if (readKey() == 0) readKey();
}

std::string promptReadFileName() { return promptReadName().str(); }

bool editorRunEnded() { return keys.quitEditor; }

bool closeCurrentWindowFor(bool exitValue) { return closeCurrentWindow(exitValue); }

void runEditorCommand(int command) {
    if (EditorCommand run = editorCommandFor(command)) run();
}

static bool ideCommandEntry(int command) { return IdeCommand(uint8_t(command)); }

static void optionsComClose() {
    if (portFront.commHandle) ComClose(portFront.commHandle);
}

static void optionsComOpen(uint16_t port, uint16_t baud, char parity, uint16_t dataBits, uint16_t stopBits) {
    ComOpen(int16_t(port), int16_t(baud), uint8_t(parity), dataBits, stopBits);
    comm.portFailed = portFront.commHandle == nullptr || serialLib.serialResult != serialOk;
}

static void optionsPushKeys(const std::string& text) { pushKeys(text); }
static std::string optionsKeysForCommand(int command) { return keysForCommand(command).str(); }
static bool optionsAbortRequested() { return keys.abortRequested; }
static void optionsShowPrompt(const std::string& text) { showPromptMessage(text); }
static void optionsSave() { runEditorCommand(commandSave); }

static void setExitRequested(bool exitValue) { ide.exitRequested = exitValue; }


void wireIdeToEditor() {
    editor.fastExit = true;
    ideCommandHook = ideCommandEntry;
    exitRequestHook = setExitRequested;
    altCheckHook = AltCheck;
    mouseBarHook = ClickOnBar;
    ideHooks.closeCurrentWindow = closeCurrentWindowFor;
    ideHooks.promptReadFileName = promptReadFileName;
    ideHooks.saveCurrentWindow = optionsSave;
    ideHooks.assembleCommand = AssembleCommand;
    ideHooks.pushKeys = optionsPushKeys;
    ideHooks.keysForCommand = optionsKeysForCommand;
    ideHooks.abortRequested = optionsAbortRequested;
    ideHooks.showPromptMessage = optionsShowPrompt;
    ideHooks.comClose = optionsComClose;
    ideHooks.comOpen = optionsComOpen;
}
