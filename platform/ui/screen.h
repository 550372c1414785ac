// The screen unit: a text window with its own cursor and attribute, console
// writes that honour CR, LF, BS and BEL inside the window, direct string writes
// at a position, cursor shapes, key test and read, delay and beep.
#pragma once
#include <cstdint>
#include <string_view>

struct ScreenUnitState {
    int windowLeft, windowTop, windowRight, windowBottom;  // 1-based, inclusive
    uint8_t textAttr;
    int pendingScan;     // second half of an extended key for readKey, -1 none
    uint32_t bellCount;  // BEL written or beep called (tests)
    // Sounds the bell: a call up into the presenter, which sets it when it
    // runs. Empty (headless) a bell is only counted.
    void (*bell)();
    bool stdoutToScreen; // the screen is active: standard output lands on it
};
extern ScreenUnitState screenUnit;

void screenUnitInit();

void setTextWindow(int left, int top, int right, int bottom);
void clearScreen();                          // the text window, in textAttr
void clearToEndOfLine();
void gotoXY(int column, int row);            // relative to the text window
int whereX();
int whereY();
void setTextAttr(uint8_t attr);

// Console write at the cursor: CR, LF, BS and BEL act; the window scrolls.
void consoleWrite(std::string_view text);

// Writes at absolute screen positions (1-based), clipped to the screen.
void writeAt(int column, int row, std::string_view text, uint8_t attr);  // characters and attribute
void writeCharsAt(int column, int row, std::string_view text);          // characters only
void fillAttr(int column, int row, int count, uint8_t attr);

// Cursor shapes.
void hideCursor();
void normalCursor();   // underline
void blockCursor();    // full block, the insert shape
bool cursorHidden();

// Keyboard: keyPressed tests, readKey returns the character, and for an
// extended key first 0 and then the scan code on the next call.
bool keyPressed();
uint8_t readKey();

void beep();

// What the system writes to standard output: onto the screen at the cursor
// (through consoleWrite, LF as CR LF as the DOS console does) while the screen
// is active, to the real standard output in batch runs.
void systemWrite(std::string_view text);
