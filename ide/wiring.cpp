#include "ide/wiring.h"

#include "editor/keys.h"
#include "editor/textbuf.h"
#include "ide/commands.h"
#include "ide/ide.h"
#include "platform/screen.h"

EditorFileHooks editorFiles;

int editorWindowCount() { return editor.windowCount; }

void waitForKeyWhole() {
    if (readKey() == 0) readKey();
}

std::string promptReadName() { return editorFiles.promptReadName ? editorFiles.promptReadName() : std::string(); }

bool editorRunEnded() { return keys.quitEditor; }

bool closeCurrentWindowFor(bool exitValue) {
    return editorFiles.closeCurrentWindow ? editorFiles.closeCurrentWindow(exitValue) : true;
}

void runEditorCommand(int command) {
    if (EditorCommand run = editorCommandFor(command)) run();
}

static bool ideCommandEntry(int command) { return IdeCommand(uint8_t(command)); }

void wireIdeToEditor() {
    ideCommandHook = ideCommandEntry;
    altCheckHook = AltCheck;
}
