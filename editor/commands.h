// Cursor movement, editing, tab, toggles and the small information commands.
#pragma once
#include <cstdint>

#include "editor/textbuf.h"

void initCommands();           // registers the commands of this module

void takeSavedLine();          // copy of the current line for restore line
void gotoLine(long n);
void scrollWindowUp();         // the text moves down one line
void cursorLineUp();
void cursorLineDown();
void startOfText();
void endOfText();
void typeCharacter(uint8_t ch);  // a typed printable byte, with its screen work
void restoreLine();
