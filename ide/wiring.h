// The few things the environment needs of the editor's file side, in one
// place, and the wiring of the editor's calls up into the environment.
#pragma once
#include <string>

int editorWindowCount();              // windows counted by the editor
void waitForKeyWhole();               // one key; an extended key's second code too
std::string promptReadFileName();     // the editor's read prompt (as ^K^R asks)
bool editorRunEnded();                // the last window of this run has been closed
// The editor's close with its save question; true when it closed for the exit.
bool closeCurrentWindowFor(bool exitValue);
void runEditorCommand(int command);   // an editor command by number, as if typed

// Fills the editor's calls up: the environment's commands, the exit request,
// the Alt check, clicks on the bar, and the assembler's reading of a Motorola
// operation's field for the source colours.
void wireIdeToEditor();
