// Undo and redo of every change to a text. Around each command that can change
// a text the dispatcher opens a capture of the lines the command may touch (a
// few lines around the cursor for the editing keys, the block's lines, the
// whole text for replace); when the command is done the captured lines are
// compared with what is there now and the difference, trimmed to the lines
// that really changed, becomes one step of that text's history: where it
// starts, the old lines and the new ones, and the cursor before and after.
// Undo puts the old lines back and the cursor where the change was; redo does
// the change again. Each text has its own history, dropped with the text.
//
// Steps live in the heap pool and give way to the text: when an edit finds too
// little room, or a new step does not fit, the oldest steps of all texts are
// released first, so a change is never refused because of its history. The
// stack of deleted lines (^Q^U) is separate and works as before.
#pragma once
#include <cstddef>
#include <cstdint>

#include "editor/textbuf.h"

// The command number the dispatcher gives a typed printable character.
constexpr int historyTypedCharacter = -1;

void initHistory();                 // no steps; registers undo and redo

// Around one command (or typed character, historyTypedCharacter with its byte).
void historyBegin(int command, uint8_t typed = 0);
void historyEnd();

void historyForgetText(uint16_t textId);  // the text is released
// Releases the oldest step of any text (never the one being applied); false
// when there is none to release.
bool historyGiveWay();

void undoChange();                  // 193
void redoChange();                  // 194

// For tests and benchmarks.
int historySteps(uint16_t textId);  // steps kept for the text (done and undone)
int historyUndoable(uint16_t textId);
size_t historyBytes();              // pool bytes the steps take
