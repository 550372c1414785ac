// The one marked block shared by all windows and the ten place markers: marking,
// copying, moving, deleting, hiding, and the word characters used by word
// movement and mark word.
#pragma once
#include <cstdint>

#include "editor/textbuf.h"

// Word characters: a 256-bit set in the patchable constants.
extern uint8_t wordChars[32];
inline bool isWordChar(uint8_t c) { return (wordChars[c >> 3] >> (c & 7)) & 1; }

void initBlocks();             // registers the block and marker commands

// Block tests.
bool blockContains(const TextLine* line, int column, bool strict);
bool blockOrderValid();        // begin reaches end walking forward, begin left of end on one line
bool blockUsable();            // shown, both ends set, not empty
// Idle update: every line from the begin line to the end line gets inBlock.
// giveWay is asked every fourth line; false when abandoned. changed reports a flag change.
bool markBlockLines(bool& changed, bool (*giveWay)());

// The commands (commandBlockBegin to commandGotoMarker9).
void markBlockBegin();         // 52
void markBlockEnd();           // 53
void gotoBlockBegin();         // 54
void gotoBlockEnd();           // 55
void copyBlock();              // 56
void moveBlock();              // 57
void deleteBlock();            // 58
void toggleBlockHidden();      // 59
void markWord();               // 60
void toggleMarkersHidden();    // 61
void setMarker(int n);         // 62-71
void gotoMarker(int n);        // 72-81
void showMarkers();            // every line that holds a set marker gets hasMarker
