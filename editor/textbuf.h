// The text buffer: every open text is a doubly linked list of blank-padded
// lines; windows point into it. The assembler reads the lines straight from here.
#pragma once
#include <cstdint>

#include "platform/pc/pstring.h"
#include "platform/host/safesave.h"

constexpr uint16_t lineInBlock = 0x4000;
constexpr uint16_t lineHasMarker = 0x8000;
constexpr int maxLineLength = 200;

struct TextLine {
    TextLine* next;     // following line, null for the last line
    TextLine* prev;     // preceding line, null for the first line
    uint8_t* text;      // capacity + 1 bytes; characters at 1..capacity, always blank-filled
    uint16_t flags;     // lineInBlock, lineHasMarker
    int16_t capacity;   // usable character positions
};

// Position of the last character that is not a blank (0 for a blank line).
inline int lineLength(const TextLine* line) {
    int n = line->capacity;
    while (n > 0 && line->text[n] == ' ') --n;
    return n;
}

// A place in some text; line null = not set.
struct TextPos {
    TextLine* line = nullptr;
    int16_t column = 0;
};

struct EditWindow {
    EditWindow* next;        // ring of open windows in screen order
    EditWindow* prev;
    int16_t statusRow;       // screen row of the status line (the window's first row)
    int16_t lastRow;         // last screen row of the window
    int16_t firstTextRow;    // statusRow + 1
    FileName fileName;     // full path as typed, "NONAME.ASM" for a new text
    bool insertMode;
    bool autoIndent;
    bool fixedTabs;
    bool modified;
    int16_t cursorRow;       // 1 = first text row
    int16_t column;          // cursor column, 1..200
    uint16_t lineNumber;     // 1-based
    uint32_t byteOffset;     // cursor position in the file image
    TextLine* topLine;       // line on the first text row
    TextLine* currentLine;   // line holding the cursor
    uint16_t textId;         // equal in all windows that show the same text
    int16_t leftColumn;      // first visible column, starts at 1
    bool inUse;              // taken from the pool
    bool hostLineEnds;       // the file had bare LF line ends (and no ^Z): saved the same way
    bool onDiskKnown;        // onDisk holds the file as it was read or last saved
    FileIdentity onDisk;
};

constexpr int windowPoolSize = 7;
constexpr int maxOpenWindows = 6;
constexpr int markerCount = 10;
constexpr int savedLineBytes = 208;

// Memory reserve kept free below every edit, and the values used while the
// commands that must finish once begun are running.
constexpr int reserveNormal = 4000;
constexpr int reserveReading = 4400;
constexpr int reserveCopying = 4400;
constexpr int reserveDeleting = 3600;
constexpr int reserveMoving = 3200;

// The copy of the current line taken when the cursor arrives on it (restore line).
struct SavedLine {
    TextLine line;            // text buffer of savedLineBytes bytes, allocated once
    bool taken;               // false until the first copy
    int16_t column;           // cursor column when taken
    TextLine* beginLine;      // blockBegin line when taken
    int16_t beginColumn;      // its column when it was on this line
    TextLine* endLine;        // blockEnd line when taken
    int16_t endColumn;
};

struct EditorState {
    EditWindow* currentWindow;
    EditWindow* firstWindow;  // the window with the topmost status row
    int windowCount;          // counted windows (0 until a file was opened in the first)
    EditWindow windowPool[windowPoolSize];

    TextPos blockBegin;       // block runs from blockBegin up to, not including, blockEnd
    TextPos blockEnd;
    bool blockHidden;
    TextPos markers[markerCount];
    bool markersHidden;

    // Deleted lines, most recent first: undoTop->next is older, prev points to newer.
    TextLine* undoTop;
    TextLine* undoOldest;
    int undoCount;
    int undoLimit;

    SavedLine savedLine;
    TextPos previousPosition;
    int memoryReserve;
    uint16_t nextTextId;
    bool exactSizing;         // on while a file is read: buffers of exactly n + 1 bytes

    // Error reports (tests read these).
    int lastErrorNumber;
    int errorCount;

    // Set by the program: when Exit closes the last window the program ends,
    // so that text is dropped with the heap instead of line by line.
    bool fastExit;
    bool closingLastForExit;
};
extern EditorState editor;

// Visits every open window once, in ring order from start; the callback may
// close the window it is given.
template <class F>
void forEachWindow(EditWindow* start, F f) {
    if (!start) return;
    EditWindow* w = start;
    do {
        EditWindow* following = w->next;
        f(w);
        w = following;
    } while (w && w != start);
}

// Every open window, from the topmost.
template <class F>
void forEachWindow(F f) {
    forEachWindow(editor.firstWindow ? editor.firstWindow : editor.currentWindow, f);
}

// Failures of the editor go through here: the number is recorded and the
// hook called. The hook lets the text buffer, which the assembler reads too,
// reach the editor's error display above it: initMessages sets it, and until
// then (an assembly from the command line, which has no screen) a failure is
// only recorded.
extern void (*editorErrorHook)(int messageNumber);
void reportEditorError(int messageNumber);

// Program start: settings, the text buffer state, then every editor module.
void initEditorState();
// Only the text buffer's own state (used by initEditorState).
void initTextBuffer();

// Line storage.
int roundedBufferSize(int n);      // buffer bytes for a line meant to hold n characters
bool spaceFor(long n, int reserve);
TextLine* allocLine(int n);
bool growLine(TextLine* line, int n, bool keep);
void freeLine(TextLine* line);

// Line edits at the cursor of the current window.
bool insertBlanks(TextLine* line, int column, int count);
void insertChar(uint8_t ch);
void deleteChar(int column);
bool splitLine(int column);
// The split alone, at column c of any line: the characters from c on and the
// markers standing there go to a new line linked in after it; the cursor,
// indent and block ends are the caller's. Null (nothing changed) without memory.
TextLine* splitLineAt(TextLine* line, int column);
bool joinLines(TextLine* line, int column);
bool deleteLine();
bool undoDelete();

// Position fix-ups.
void fixColumns(TextLine* line, int column, int shift);   // characters inserted (shift > 0) or removed
void fixEmptyBlock();                                     // after a removal
void fixLineLeaving(TextLine* line);                      // before a line leaves its text
void clearBlock();                                        // both ends unset, every inBlock flag cleared
void clearBlockFlags();                                   // every inBlock flag of every open text
void clearMarkersOnLine(TextLine* line);

// Texts and windows.
TextLine* firstLine(const EditWindow* window);
TextLine* lastLine(const EditWindow* window);
bool createText(EditWindow* window);       // a new text of one empty line
void releaseText(EditWindow* window);      // frees every line of the window's text
bool textShownElsewhere(const EditWindow* window);
uint16_t takeTextId();
EditWindow* takeWindowRecord();            // from the pool, with the defaults of a new window
void returnWindowRecord(EditWindow* window);
EditWindow* findWindowOfLine(const TextLine* line);
bool gotoPosition(TextPos pos);
void resyncWindow(EditWindow* window);
void resyncAllWindows();

// Cursor position figures of a window.
uint32_t byteOffset(const EditWindow* window);
uint16_t countLineNumber(const EditWindow* window);

// The undo stack.
void pushUndo(TextLine* line);
void clearUndo();
