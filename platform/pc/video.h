// Text video memory (80 x 25 cells of character and attribute) and the BIOS
// video services over it. Everything the system draws ends as cell writes here;
// the presenter shows the cells on the user's terminal, tests read them back.
#pragma once
#include <cstdint>
#include <string>

constexpr int screenColumns = 80;
constexpr int screenRows = 25;
constexpr int videoBytes = screenColumns * screenRows * 2;

struct VideoState {
    uint8_t memory[videoBytes];   // B800h (colour) or B000h (mode 7) text page
    uint8_t mode;                 // 3 colour text by default, 7 monochrome
    uint8_t cursorRow;            // 0-based, as the BIOS keeps it
    uint8_t cursorColumn;
    uint8_t cursorStart;          // scan lines; bit 5 of cursorStart hides the cursor
    uint8_t cursorEnd;
    bool egaPresent;
    uint32_t generation;          // bumped by every write the presenter must show
};
extern VideoState video;

void videoInit();                 // mode 3, cleared to blanks on attribute 07h
uint8_t* videoMemory();           // the text page; callers that write must call videoTouched()
void videoTouched();

// 1-based cell access for the system's code and for tests.
uint8_t cellChar(int column, int row);
uint8_t cellAttr(int column, int row);
void putCell(int column, int row, uint8_t ch, uint8_t attr);
std::string rowText(int row);     // the 80 characters of a row, for tests and messages
std::string rowText(int row, int column, int count);

// BIOS video service (int 10h) equivalents. Rows and columns are 0-based here,
// as in the registers.
uint8_t biosGetVideoMode();                               // 0Fh
void biosSetVideoMode(uint8_t mode);                      // 00h: clears the screen
bool biosEgaPresent();                                    // 12h/BL=10h answers
void setEgaPresent(bool present);                         // tests
void biosScrollUp(int lines, uint8_t attr, int top, int left, int bottom, int right);   // 06h
void biosScrollDown(int lines, uint8_t attr, int top, int left, int bottom, int right); // 07h
void biosSetCursorPosition(int row, int column);          // 02h
void biosGetCursorPosition(int& row, int& column);        // 03h
void biosSetCursorShape(uint8_t start, uint8_t end);      // 01h
