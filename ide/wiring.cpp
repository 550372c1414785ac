/*
 * Thin calls from the environment into the editor, and the hooks through which the editor calls
 * back.
 */
#include "ide/wiring.h"

#include "asm/motorola.h"
#include "editor/files.h"
#include "editor/keys.h"
#include "editor/mouse.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "ide/commands.h"
#include "ide/ide.h"
#include "platform/ui/screen.h"

int editorWindowCount() { return editor.windowCount; }

void waitForKeyWhole() {
    // An extended key arrives as 0 and then its code; left unread, that code would pass for the
    // next key.
    if (readKey() == 0) readKey();
}

std::string promptReadFileName() { return promptReadName().str(); }

bool editorRunEnded() { return keys.quitEditor; }

bool closeCurrentWindowFor(bool exitValue) { return closeCurrentWindow(exitValue); }

void runEditorCommand(int command) {
    // A number without a command yields null, and nothing runs.
    if (EditorCommand run = editorCommandFor(command)) run();
}

static bool ideCommandEntry(int command) { return IdeCommand(uint8_t(command)); }

static void setExitRequested(bool exitValue) { ide.exitRequested = exitValue; }

void wireIdeToEditor() {
    editor.fastExit = true;
    screen.motorolaOperations = motorolaOperation;
    ideCommandHook = ideCommandEntry;
    exitRequestHook = setExitRequested;
    altCheckHook = AltCheck;
    mouseBarHook = ClickOnBar;
}
