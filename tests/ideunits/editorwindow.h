// For the environment's units whose actions reach into the editor (the close
// of Load, Directory and the debugger, the save and the read prompt of the
// options menu): a real editor with one window, and the editor's calls up
// into the environment taken away again after a test that wired them.
#pragma once
#include "editor/keys.h"
#include "editor/mouse.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "ide/wiring.h"

namespace uitest {

// The window of the editor, opened as an editor run opens it (the open-window
// command on a new file) when there is none, then given the name. An abort
// left by the command before is over, as the dispatcher would have cleared it.
inline void openEditorWindow(const char* name) {
    keys.abortRequested = keys.commandFailed = false;
    if (editor.windowCount == 0) {
        createFirstWindow();
        pushKeys("NONAME.ASM\r");
        runCommand(commandOpenWindow);
    }
    if (editor.currentWindow) editor.currentWindow->fileName.assign(name);
}

// After the PC and the heap are set up.
inline void startEditor(const char* name) {
    initScreen();
    initEditorState();
    openEditorWindow(name);
}

inline bool editorWindowClosed() { return editor.windowCount == 0; }

inline void unwireEditor() {
    ideCommandHook = nullptr;
    exitRequestHook = nullptr;
    altCheckHook = nullptr;
    mouseBarHook = nullptr;
    editor.currentWindow = nullptr;
}

}  // namespace uitest
