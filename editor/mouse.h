// The mouse in the editor: a click places the cursor (a click in another
// window makes it current; on its status line the cursor stays), a drag with
// the left button marks the block from where it went down to where it is, as
// ^K^B and ^K^K would, and the wheel scrolls three lines. Clicks below the
// editor's rows (the function-key bar) go to the environment. Shift with the
// mouse is left to the terminal.
#pragma once
#include "platform/pc/mouse.h"

// A call up into the environment, set by it at start: a click on the row below
// the editor's rows, at column. Empty (the editor on its own) such a click
// does nothing: the row is not the editor's.
extern void (*mouseBarHook)(int column);

void initMouseCommands();               // registers commandMousePlace
void editorMouse(const MouseEvent& e);  // one event, run between keys
