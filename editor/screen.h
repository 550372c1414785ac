// The editor's screen: video set-up and the colour table, drawing of text rows
// (block and markers), status lines, the prompt line, the idle update that
// keeps the screen current between keys, and the window layout commands.
#pragma once
#include <cstdint>
#include <string_view>

#include "common/sourcerules.h"
#include "editor/textbuf.h"

#pragma pack(push, 1)
struct ScreenInstallationArea {
    uint8_t lastEditorRow;          // two bytes before the label; the IDE lowers it
    uint8_t spare;                  // 0
    uint8_t marker[25];             // length byte 24, "SCREEN INSTALLATION AREA"
    uint8_t monoAttributes[16];
    uint8_t colourAttributes[16];
    uint8_t noSnowControl;          // 0: snow control on a colour adapter without EGA
    // Source colours (label, operation, operand, number, string, comment, 2 spare),
    // for monochrome and for colour.
    uint8_t sourceMonoAttributes[8];
    uint8_t sourceColourAttributes[8];
};
#pragma pack(pop)
extern ScreenInstallationArea screenInstallationArea;
// Last screen row of the editor area (24, less while the terminal shares the screen).
extern uint8_t& lastEditorRow;

// Entries of the working colour table.
constexpr int attrNormal = 0, attrBlock = 1, attrStatus = 2, attrPrompt = 3, attrHighlight = 4;

struct ScreenState {
    uint8_t colourTable[16];        // working copy for the adapter in use
    uint8_t controlAttribute;       // control characters: entry 1
    uint8_t sourceColours[8];       // working copy of the source colours for the adapter
    int sourceColoursChoice;        // -1: by the file's extension; 0 off, 1 on (Alt-C, for the run)
    bool colour;                    // mode other than 7
    uint16_t videoSegment;          // B800h or B000h
    bool snowControl;
    uint16_t insertCursor, overwriteCursor;  // start line * 256 + end line
    uint8_t startMode;              // restored at exit
    uint8_t rowChars[80];           // row assembly
    uint8_t rowAttrs[80];

    bool screenDirty;
    bool cursorPending;
    int pendingScroll;              // -1, 0, +1
    bool redrawInterruptible;

    // Line number and byte offset known per window record (kept incrementally).
    struct Position {
        const TextLine* line;
        uint32_t number;
        uint32_t bytesBefore;
        bool valid;
    } known[windowPoolSize];
    uint32_t redrawCount, scrollCount;  // for tests and benchmarks
    // Lines read for the source colours, and of them those read as a row was drawn.
    uint32_t sourceLinesRead, linesReadToDraw;
    // The dialect each window's text is written in, as its first line names
    // it (for the source colours), by window record.
    struct TextDialect {
        uint16_t textId;
        bool known;
        SourceDialect dialect;
    } dialects[windowPoolSize];
    // How the Motorola dialect reads an operation's field (set by the
    // environment from the assembler; null: operands for every operation).
    SourceOperationOf motorolaOperations;
    const TextLine* colouredAheadOf;   // the top line whose pages around were read while idle
};
extern ScreenState screen;

void initScreen();          // video mode, segment, colour table, cursor shapes
void restoreScreen();
void initScreenFlags();     // the flags at editor start (part of initEditorState)

uint8_t colour(int entry);
void placeCursor();
void keepColumnVisible(EditWindow* window);
void drawLine(int row, const TextLine* line, int leftColumn);
// Source colours for the window's text: chosen with Alt-C, else on for .asm, .inc and .s files.
bool sourceColoursFor(const EditWindow* window);
void toggleSourceColours();  // 195
void writeRow(int row, bool plain);
void drawStatusLine(EditWindow* window);
void drawCurrentLine();     // the current window's cursor row
void redrawAll();
void scrollOneLine();
void idleUpdate();
void fastWrite(std::string_view text, int row, int column, uint8_t attribute);
// Character and attribute pairs straight to the screen (the one copy routine).
void writeCells(int row, int column, const uint8_t* cells, int count);
void changeAttribute(int count, int row, int column, uint8_t attribute);

// Screen rows of a window's text.
int windowTextRows(const EditWindow* window);
// Forget what is known of line numbers and byte offsets (text changed above a
// cursor); the idle update then recounts.
void forgetPositions();
void forgetPositionsOfText(uint16_t textId, const EditWindow* except);
// The current line changed (not the lines before it): other windows of the
// text recount.
void currentLineEdited();
// Line number and byte offset as the idle recount gives them, without interruption.
void recountPosition(EditWindow* window);
// The same from what is known close by; nothing when that would need a walk.
void updatePositionIfKnown(EditWindow* window);
// The current line's number counted from 0: from what is known close by, else
// by walking back to the first line (and then known).
uint32_t currentLineIndex(EditWindow* window);
// Number (from 1) and bytes before a line within 64 lines of what is known of
// the window; false when that is not close by.
bool positionNear(EditWindow* window, const TextLine* line, uint32_t& number, uint32_t& bytesBefore);
// What is known of the window from now on: that line's number and the bytes before it.
void notePositionOf(EditWindow* window, const TextLine* line, uint32_t number, uint32_t bytesBefore);

// Windows.
void createFirstWindow();
// Alt-F3 first half: with no window counted, the first window is used as it is;
// otherwise a window is split and the new lower part (empty "NONAME.ASM")
// becomes current. False when refused (message shown). The caller opens the
// file and counts the window; when that is abandoned it calls abandonOpenWindow
// with what windowCount was before.
bool openWindow();
void abandonOpenWindow(int countBefore);
void closeWindow();         // the current window; the last one ends the editor
void nextWindow();
void previousWindow();
void resizeWindow();
int ringWindowCount();
