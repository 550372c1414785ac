// The few things the environment needs of the editor's file side, in one place.
#pragma once
#include <string>

int editorWindowCount();              // windows counted by the editor
void waitForKeyWhole();               // one key; an extended key's second code too
std::string promptReadName();         // message 321, default extension, remembered read name
bool editorRunEnded();                // the last window of this run has been closed
bool closeCurrentWindowFor(bool exitValue);
void runEditorCommand(int command);   // an editor command by number, as if typed

// The editor's file functions, set by wireIdeToEditor() once linked.
struct EditorFileHooks {
    bool (*closeCurrentWindow)(bool exitValue) = nullptr;
    std::string (*promptReadName)() = nullptr;
    bool (*checkIo)(int result) = nullptr;
    void (*writeEmergencyCopies)() = nullptr;
};
extern EditorFileHooks editorFiles;

// Fills the editor's hooks with the environment's commands and the options
// menu's hooks with the editor's functions.
void wireIdeToEditor();
