#include "editor/screen.h"

#include "common/sourcerules.h"

#include <cstring>
#include <string>

#include "editor/blocks.h"
#include "editor/keys.h"
#include "editor/messages.h"
#include "platform/pc/cpu.h"
#include "platform/host/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/ports.h"
#include "platform/ui/strutil.h"
#include "platform/pc/video.h"

// The block sits in initialised data so that it is stored in the program file
// exactly as laid out here; an installation tool finds it by its marker.
constinit ScreenInstallationArea screenInstallationArea __attribute__((used, aligned(16))) = {
    24,
    0,
    {24, 'S', 'C', 'R', 'E', 'E', 'N', ' ', 'I', 'N', 'S', 'T', 'A', 'L', 'L', 'A', 'T', 'I', 'O', 'N',
     ' ', 'A', 'R', 'E', 'A'},
    {0x07, 0x0F, 0x70, 0x07, 0x70, 0x07, 0x0F, 0x70, 0x0F, 0x0F, 0x0F, 0x01, 0x0F, 0x0F, 0x0F, 0x0F},
    {0x1E, 0x17, 0x38, 0x0F, 0x4A, 0x70, 0x78, 0x1F, 0x71, 0x1F, 0x14, 0x7F, 0x15, 0x16, 0x1D, 0x1A},
    0,
    {0x0F, 0x0F, 0x07, 0x07, 0x07, 0x01, 0x07, 0x07},
    {0x1F, 0x1B, 0x1E, 0x1A, 0x1D, 0x13, 0x1E, 0x1E},
};
uint8_t& lastEditorRow = screenInstallationArea.lastEditorRow;

// Zero-filled at program start; initScreenFlags relies on that to tell whether initScreen has run.
ScreenState screen;

namespace {

// Status register of the colour adapter: bit 0 is set while the display is not being drawn, bit 3
// during vertical retrace.
constexpr uint16_t cgaStatusPort = 0x3DA;


// Counts the status line as well as the text rows, so a window with its status line on row 2 and
// last row 24 has 23 rows.
int windowRows(const EditWindow* w) { return w->lastRow - w->statusRow + 1; }

// The lines drawn lately with source colours, kept by line: their characters
// and the colours as the assembler reads them. A line that still reads the
// same is drawn from here instead of being read again, in any row and at any
// left column (redraws, scrolling, paging back, the other windows). In bench_editor_keys (10000 lines) a full redraw with source
// colours costs 0.46 us with lines kept and 0.71 us with every line read again
// (0.50 us without colours); a typed character 0.94 us against 1.23 us. A new
// page each time costs the same either way.
struct KeptLine {
    const TextLine* line;
    SourceDialect dialect;
    int length;                         // columns 1..length, then 80 blanks
    uint8_t text[maxLineLength + 80];
    uint8_t attrs[maxLineLength + 80];  // attribute of each column, then 80 plain
};
constexpr int keptLines = 131;  // prime: lines allocated one after another fall into different places
KeptLine keptLine[keptLines];

// count bytes in blocks of 16 (the last one overlapping). For these short
// lengths the compiler makes a string move of a memcpy, which costs a new page
// in bench_editor_keys 1.00 us against 0.91 us so.
void copyChars(uint8_t* to, const uint8_t* from, int count) {
    if (count >= 16) {
        int i = 0;
        for (; i + 16 < count; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + count - 16, from + count - 16, 16);
        return;
    }
    if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else {
        for (int i = 0; i < count; ++i) to[i] = from[i];
    }
}

const KeptLine& keptColours(const TextLine* line, int count, uint8_t normal, SourceDialect dialect) {
    KeptLine& k = keptLine[(reinterpret_cast<uintptr_t>(line) >> 4) % keptLines];
    if (k.line == line && k.length == count && k.dialect == dialect &&
        std::memcmp(k.text, line->text + 1, size_t(count)) == 0)
        return k;
    ++screen.sourceLinesRead;
    copyChars(k.text, line->text + 1, count);
    std::memset(k.text + count, ' ', 80);
    uint8_t byPart[8] = {normal};
    std::memcpy(byPart + 1, screen.sourceColours, 7);
    if (dialect == SourceDialect::motorola) colourMotorolaLine(k.text, count, byPart, k.attrs, screen.motorolaOperations);
    else colourSourceLine(k.text, count, byPart, k.attrs);
    std::memset(k.attrs + count, normal, 80);
    k.dialect = dialect;
    k.length = count;
    k.line = line;
    return k;
}

// The window whose text rows hold the screen row, or null.
const EditWindow* windowOfRow(int row) {
    const EditWindow* w = editor.currentWindow;
    if (w && row >= w->firstTextRow && row <= w->lastRow) return w;
    for (const EditWindow& o : editor.windowPool)
        if (o.inUse && row >= o.firstTextRow && row <= o.lastRow) return &o;
    return nullptr;
}

// A window's place in windowPool is also its index in screen.known. A record outside the pool
// gives -1, and the callers then work without a remembered position.
int knownIndex(const EditWindow* w) {
    long i = w - editor.windowPool;
    return (i >= 0 && i < windowPoolSize) ? int(i) : -1;
}

// The dialect the first line of the window's text names, for every window
// of the text; a change redraws the screen.
SourceDialect decideDialect(const EditWindow* w, const TextLine* first) {
    int k = knownIndex(w);
    if (k < 0) return SourceDialect::native;
    SourceDialect d = SourceDialect::native;
    int n = lineLength(first);
    readSourceDialectLine(first->text + 1, n < sourceLineChars ? n : sourceLineChars, d);
    const ScreenState::TextDialect& t = screen.dialects[k];
    if (t.known && t.textId == w->textId && t.dialect != d) screen.screenDirty = true;
    for (int i = 0; i < windowPoolSize; ++i)
        if (i == k || (editor.windowPool[i].inUse && editor.windowPool[i].textId == w->textId))
            screen.dialects[i] = ScreenState::TextDialect{w->textId, true, d};
    return d;
}

// The dialect of the window's text as the assembler reads its first line:
// decided again whenever the first line is drawn and whenever the recount of
// the line number walks back to it (after every command that changes the text
// elsewhere than in the current line), else once for a text by finding its
// first line.
SourceDialect dialectOf(const EditWindow* w, const TextLine* line) {
    int k = knownIndex(w);
    if (k < 0) return SourceDialect::native;
    const ScreenState::TextDialect& t = screen.dialects[k];
    if (line->prev && t.known && t.textId == w->textId) return t.dialect;
    const TextLine* first = line->prev ? firstLine(w) : line;
    return first ? decideDialect(w, first) : SourceDialect::native;
}

void forget(const EditWindow* w) {
    int i = knownIndex(w);
    if (i >= 0) screen.known[i].valid = false;
}

// Waits for the moment a CGA can take a cell without snow.
void waitRetrace() {
    // A horizontal gap counts only when its start is seen, that is when bit 0 goes from clear to
    // set. If the bit is already set on entry, the gap may be nearly over, so the loop waits for
    // the next one. The guard ends the wait if the port never shows a change.
    bool wasClear = false;
    for (int guard = 0; guard < 100000; ++guard) {
        uint8_t s = inb(cgaStatusPort);
        if (s & 0x08) return;                 // vertical retrace
        if ((s & 0x01) && wasClear) return;   // display enable just went off
        wasClear = !(s & 0x01);
    }
}

// The one copy routine into video memory.
void copyCells(int offset, const uint8_t* cells, int count) {
    uint8_t* mem = videoMemory();
    // The offset is in bytes and the count in cells. A run that does not fit in video memory is
    // dropped whole, not shortened, so callers clip to the row first.
    if (offset < 0 || offset + count * 2 > videoBytes) return;
    if (screen.snowControl) {
        for (int i = 0; i < count; ++i) {
            waitRetrace();
            // Interrupts stay off for the two bytes of one cell, so that a handler cannot push the
            // writes out of the short gap just found. They are restored per cell to keep the
            // blocked time small.
            bool was = cpuDisableInterrupts();
            mem[offset + i * 2] = cells[i * 2];
            mem[offset + i * 2 + 1] = cells[i * 2 + 1];
            cpuRestoreInterrupts(was);
        }
    } else {
        std::memcpy(mem + offset, cells, size_t(count) * 2);
    }
    // Needed after both ways of copying, since either one has changed video memory directly.
    videoTouched();
}

void putNumber(int column, uint32_t value) {
    std::string s = std::to_string(value);
    for (size_t i = 0; i < s.size() && column + int(i) <= 80; ++i)
        screen.rowChars[column - 1 + int(i)] = uint8_t(s[i]);
}

// Writes characters only, into the row being assembled; the attributes must already be set, and
// the text is cut after column limit.
void putText(int column, std::string_view text, int limit = 80) {
    for (size_t i = 0; i < text.size() && column + int(i) <= limit; ++i)
        screen.rowChars[column - 1 + int(i)] = uint8_t(text[i]);
}

// Line number and bytes before the current line, from what is known of the
// window when it lies close by, else by walking back to the first line. False
// when a waiting key stopped the walk.
enum class Walk { never, interruptible, always };

bool positionOf(EditWindow* w, Walk walk, uint32_t& number, uint32_t& before) {
    const TextLine* target = w->currentLine;
    if (positionNear(w, target, number, before)) return true;
    if (walk == Walk::never) return false;
    bool interruptible = walk == Walk::interruptible;
    uint32_t n = 1, b = 0;
    int steps = 0;
    const TextLine* first = target;
    while (first->prev) {
        first = first->prev;
        ++n;
        b += uint32_t(lineLength(first) + 2);
        if (interruptible && (++steps & 3) == 0 && keyWaiting()) return false;
    }
    number = n;
    before = b;
    if (sourceColoursFor(w)) decideDialect(w, first);
    return true;
}

void notePosition(EditWindow* w, uint32_t number, uint32_t before) {
    int k = knownIndex(w);
    if (k < 0) return;
    // Remembers the current line, so the next call usually needs only a few steps however long the
    // text is.
    screen.known[k] = ScreenState::Position{w->currentLine, number, before, true};
}

// The last part of the idle update for one window: its line number and byte
// offset brought up to date on the status line. False when stopped by a key.
bool updatePosition(EditWindow* w, Walk walk) {
    if (!w->currentLine) return true;
    uint32_t number = 0, before = 0;
    if (!positionOf(w, walk, number, before)) return false;
    notePosition(w, number, before);
    int len = lineLength(w->currentLine);
    // The column is limited to the line length, because the cursor may stand beyond the end of the
    // text. With 14 bytes before the line and 8 characters in it, column 5 gives 19 and column 30
    // gives 22.
    uint32_t offset = before + uint32_t(w->column < len ? w->column : len);
    // The number is narrowed before the comparison, just as it is stored; otherwise a line above
    // 65535 would look changed on every call and the screen would be redrawn without end.
    if (w->lineNumber != uint16_t(number) || w->byteOffset != offset) {
        w->lineNumber = uint16_t(number);
        w->byteOffset = offset;
        screen.screenDirty = true;
    }
    return true;
}

}  // namespace

// An entry outside the table gives 0x07, light grey on black, instead of reading past its end.
uint8_t colour(int entry) { return (entry >= 0 && entry < 16) ? screen.colourTable[entry] : 0x07; }

int windowTextRows(const EditWindow* w) { return w->lastRow - w->firstTextRow + 1; }

void initScreen() {
    uint8_t mode = biosGetVideoMode();
    screen.startMode = mode;
    if (mode == 0) mode = 2;
    if (mode == 1) mode = 3;
    biosSetVideoMode(mode);
    screen.colour = mode != 7;
    bool ega = biosEgaPresent();
    screen.videoSegment = screen.colour ? 0xB800 : 0xB000;
    screen.snowControl = screen.colour && screenInstallationArea.noSnowControl == 0 && !ega;
    std::memcpy(screen.colourTable,
                screen.colour ? screenInstallationArea.colourAttributes : screenInstallationArea.monoAttributes,
                sizeof screen.colourTable);
    if (screen.colour) {
        screen.overwriteCursor = 0x0607;
        screen.insertCursor = 0x0507;
    } else {
        screen.overwriteCursor = 0x0B0C;
        screen.insertCursor = 0x090C;
    }
    screen.controlAttribute = screen.colourTable[attrBlock];
    std::memcpy(screen.sourceColours,
                screen.colour ? screenInstallationArea.sourceColourAttributes : screenInstallationArea.sourceMonoAttributes,
                sizeof screen.sourceColours);
}

void restoreScreen() {
    biosSetCursorShape(uint8_t(screen.overwriteCursor >> 8), uint8_t(screen.overwriteCursor & 0xFF));
    biosSetVideoMode(screen.startMode);
}

void initScreenFlags() {
    screen.screenDirty = true;
    screen.cursorPending = true;
    screen.pendingScroll = 0;
    screen.redrawInterruptible = true;
    screen.redrawCount = screen.scrollCount = 0;
    for (auto& p : screen.known) p = ScreenState::Position{};
    if (screen.overwriteCursor == 0) {
        // initScreen has not run (tests): the colour defaults.
        std::memcpy(screen.colourTable, screenInstallationArea.colourAttributes, sizeof screen.colourTable);
        screen.colour = true;
        screen.videoSegment = 0xB800;
        screen.overwriteCursor = 0x0607;
        screen.insertCursor = 0x0507;
        screen.controlAttribute = screen.colourTable[attrBlock];
        std::memcpy(screen.sourceColours, screenInstallationArea.sourceColourAttributes, sizeof screen.sourceColours);
    }
    screen.sourceColoursChoice = -1;
    for (KeptLine& k : keptLine) k.line = nullptr;
    for (auto& d : screen.dialects) d.known = false;
    screen.colouredAheadOf = nullptr;
}

bool sourceColoursFor(const EditWindow* w) {
    if (!w) return false;
    if (screen.sourceColoursChoice >= 0) return screen.sourceColoursChoice == 1;
    // The name ends in .asm, .inc or .s (any case): its last four characters
    // decide, which is cheap enough for every row drawn.
    const uint8_t* name = reinterpret_cast<const uint8_t*>(w->fileName.data);
    int n = w->fileName.len;
    auto lower = [&](int fromEnd) { return uint8_t(name[n - fromEnd] | 0x20); };
    if (n >= 2 && name[n - 2] == '.' && lower(1) == 's') return true;
    if (n < 4 || name[n - 4] != '.') return false;
    uint8_t a = lower(3), b = lower(2), c = lower(1);
    return (a == 'a' && b == 's' && c == 'm') || (a == 'i' && b == 'n' && c == 'c');
}

void toggleSourceColours() {
    screen.sourceColoursChoice = sourceColoursFor(editor.currentWindow) ? 0 : 1;
    screen.screenDirty = true;
}

void forgetPositions() {
    for (auto& p : screen.known) p.valid = false;
}

void forgetPositionsOfText(uint16_t textId, const EditWindow* except) {
    for (int i = 0; i < windowPoolSize; ++i) {
        const EditWindow& w = editor.windowPool[i];
        // The window passed as except keeps its entry; windows showing other texts are not
        // affected by the change.
        if (&w != except && w.inUse && w.textId == textId) screen.known[i].valid = false;
    }
}

void currentLineEdited() {
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    forgetPositionsOfText(w->textId, w);
    int k = knownIndex(w);
    // The edited window may keep its entry only if it is for the current line, whose own length is
    // not part of bytesBefore. An entry for another line could be stepped from across the edited
    // line with a wrong count.
    if (k >= 0 && screen.known[k].line != w->currentLine) screen.known[k].valid = false;
}

void recountPosition(EditWindow* w) {
    if (w) updatePosition(w, Walk::always);
}

void updatePositionIfKnown(EditWindow* w) {
    if (w) updatePosition(w, Walk::never);
}

uint32_t currentLineIndex(EditWindow* w) {
    uint32_t number = 1, before = 0;
    if (!w || !w->currentLine) return 0;
    positionOf(w, Walk::always, number, before);
    notePosition(w, number, before);
    return number - 1;
}

bool positionNear(EditWindow* w, const TextLine* line, uint32_t& number, uint32_t& bytesBefore) {
    int k = knownIndex(w);
    if (k < 0 || !screen.known[k].valid || !line) return false;
    const ScreenState::Position& p = screen.known[k];
    uint32_t n = p.number, b = p.bytesBefore;
    const TextLine* l = p.line;
    for (int i = 0; i <= 64 && l; ++i, l = l->next) {
        if (l == line) {
            number = n;
            bytesBefore = b;
            return true;
        }
        b += uint32_t(lineLength(l) + 2);
        ++n;
    }
    n = p.number;
    b = p.bytesBefore;
    l = p.line;
    for (int i = 0; i < 64 && l->prev; ++i) {
        l = l->prev;
        b -= uint32_t(lineLength(l) + 2);
        --n;
        if (l == line) {
            number = n;
            bytesBefore = b;
            return true;
        }
    }
    return false;
}

void notePositionOf(EditWindow* w, const TextLine* line, uint32_t number, uint32_t bytesBefore) {
    int k = knownIndex(w);
    if (k >= 0 && line) screen.known[k] = ScreenState::Position{line, number, bytesBefore, true};
}

void placeCursor() {
    EditWindow* w = editor.currentWindow;
    // Cleared even without a window, so the request is not repeated on each idle pass.
    screen.cursorPending = false;
    if (!w) return;
    uint16_t shape = w->insertMode ? screen.insertCursor : screen.overwriteCursor;
    biosSetCursorShape(uint8_t(shape >> 8), uint8_t(shape & 0xFF));
    setShiftFlagBits(shiftInsert, w->insertMode);
    // Text columns become screen columns here: column 85 with leftColumn 10 lands on screen column
    // 76. Both results are held within the screen, and the BIOS call counts from 0, hence the
    // subtraction at the end.
    int column = w->column - w->leftColumn + 1;
    int row = w->firstTextRow + w->cursorRow - 1;
    if (column < 1) column = 1;
    if (column > 80) column = 80;
    if (row < 1) row = 1;
    if (row > screenRows) row = screenRows;
    biosSetCursorPosition(row - 1, column - 1);
}

void keepColumnVisible(EditWindow* w) {
    if (!w) return;
    int16_t before = w->leftColumn;
    if (w->column < w->leftColumn) w->leftColumn = w->column;
    // The window shows leftColumn to leftColumn + 79. With leftColumn 1, column 80 still fits and
    // leaves it at 1, while column 81 moves it to 2 and puts the cursor on the last screen column.
    if (w->column > w->leftColumn + 78) w->leftColumn = int16_t(w->column - 79);
    if (w->leftColumn < 1) w->leftColumn = 1;
    // A sideways shift moves every row, so the text and the cursor both need to be brought up to
    // date.
    if (w->leftColumn != before) screen.screenDirty = screen.cursorPending = true;
}

// A row of 80 characters and their attributes to the screen; with plain false
// a control character shows as its letter in the control attribute.
void writeCellRow(int row, const uint8_t* chars, const uint8_t* attrs, bool plain) {
    if (row < 1 || row > screenRows) return;
    uint8_t cells[160];
    for (int i = 0; i < 80; ++i) {
        uint8_t ch = chars[i], attr = attrs[i];
        if (!plain && ch < 32) {
            ch = uint8_t(ch + 64);
            attr = screen.controlAttribute;
        }
        cells[i * 2] = ch;
        cells[i * 2 + 1] = attr;
    }
    copyCells((row - 1) * 160, cells, 80);
}

void writeRow(int row, bool plain) { writeCellRow(row, screen.rowChars, screen.rowAttrs, plain); }

// The block's colour and the markers' digits over the row assembly.
void paintBlockAndMarkers(const TextLine* line, int leftColumn) {
    if (line->flags & lineInBlock) {
        long from = 1, to = 1L << 20;  // text columns inside the block
        if (editor.blockBegin.line == line) from = editor.blockBegin.column;
        if (editor.blockEnd.line == line) to = editor.blockEnd.column - 1;
        long first = from > leftColumn ? from : leftColumn;
        long last = to < leftColumn + 79 ? to : leftColumn + 79;
        for (long c = first; c <= last; ++c) screen.rowAttrs[c - leftColumn] = colour(attrBlock);
    }
    if (line->flags & lineHasMarker) {
        for (int m = 0; m < markerCount; ++m) {
            const TextPos& p = editor.markers[m];
            if (p.line != line || p.column < leftColumn || p.column > leftColumn + 79) continue;
            screen.rowChars[p.column - leftColumn] = uint8_t('0' + m);
            screen.rowAttrs[p.column - leftColumn] = colour(attrStatus);
        }
    }
}

void drawLine(int row, const TextLine* line, int leftColumn) {
    const uint8_t normal = colour(attrNormal);
    if (leftColumn < 1) leftColumn = 1;
    int len = line ? lineLength(line) : 0;
    if (len > maxLineLength) len = maxLineLength;
    // The row's 80 columns from leftColumn on: the line's characters up to
    // the window's right edge and blanks after them, plain or in the source
    // colours.
    const uint8_t* chars = screen.rowChars;
    const uint8_t* attrs = screen.rowAttrs;
    uint8_t lineChars[maxLineLength + 80];
    if (len < leftColumn) {
        std::memset(screen.rowChars, ' ', 80);
        std::memset(screen.rowAttrs, normal, 80);
    } else {
        int count = len < leftColumn + 79 ? len : leftColumn + 79;
        const EditWindow* w = windowOfRow(row);
        if (sourceColoursFor(w)) {
            // The whole line is kept, so that it serves at any left column.
            uint32_t read = screen.sourceLinesRead;
            const KeptLine& k = keptColours(line, len, normal, dialectOf(w, line));
            screen.linesReadToDraw += screen.sourceLinesRead - read;
            chars = k.text + leftColumn - 1;
            attrs = k.attrs + leftColumn - 1;
        } else {
            std::memcpy(lineChars, line->text + 1, size_t(count));
            std::memset(lineChars + count, ' ', 80);
            chars = lineChars + leftColumn - 1;
            std::memset(screen.rowAttrs, normal, 80);
        }
    }
    if (line && (line->flags & (lineInBlock | lineHasMarker))) {
        // The block and the markers go on top, in the row assembly.
        if (chars != screen.rowChars) std::memcpy(screen.rowChars, chars, 80);
        if (attrs != screen.rowAttrs) std::memcpy(screen.rowAttrs, attrs, 80);
        chars = screen.rowChars;
        attrs = screen.rowAttrs;
        paintBlockAndMarkers(line, leftColumn);
    }
    writeCellRow(row, chars, attrs, false);
}

void drawStatusLine(EditWindow* w) {
    if (!w) return;
    std::memset(screen.rowChars, ' ', sizeof screen.rowChars);
    std::memset(screen.rowAttrs, colour(attrStatus), sizeof screen.rowAttrs);
    // The name as the user writes it, its end when it is longer than the field.
    putText(5, fitNameToField(dosShownName(w->fileName.str()), 17), 21);
    putText(23, "Line");
    putNumber(28, w->lineNumber);
    putText(34, "Col");
    putNumber(38, uint32_t(w->column));
    putText(42, "Byte");
    putNumber(47, w->byteOffset);
    putText(56, w->insertMode ? "Insert" : "Over");
    if (w->autoIndent) putText(65, "Indent");
    if (w->fixedTabs) putText(72, "Tab");
    if (w->modified) putText(76, "Save");
    writeRow(w->statusRow, true);
}

void drawCurrentLine() {
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    int row = w->firstTextRow + w->cursorRow - 1;
    if (row < w->firstTextRow || row > w->lastRow) return;
    drawLine(row, w->currentLine, w->leftColumn);
}

void redrawAll() {
    EditWindow* current = editor.currentWindow;
    if (current) {
        // The cursor row goes first, so typing shows at once even if a waiting key stops the rest.
        // Each early return leaves screenDirty set, and the next idle pass begins again.
        drawCurrentLine();
        if (keyWaiting()) return;
        bool stopped = false;
        forEachWindow(current, [&](EditWindow* v) {
            if (stopped) return;
            // In each window the rows below the cursor are drawn first, then those from the top
            // down, then the status line. The keyboard is polled after every fourth row, with one
            // counter for both loops.
            int cursorScreenRow = v->firstTextRow + v->cursorRow - 1;
            int drawn = 0;
            const TextLine* l = v->currentLine ? v->currentLine->next : nullptr;
            for (int row = cursorScreenRow + 1; row <= v->lastRow; ++row) {
                if (row >= v->firstTextRow) drawLine(row, l, v->leftColumn);
                if (l) l = l->next;
                if ((++drawn & 3) == 0 && keyWaiting()) {
                    stopped = true;
                    return;
                }
            }
            l = v->topLine;
            // The current window's cursor row is already on the screen; in other windows it has
            // not been drawn yet and belongs to this pass.
            int lastUpper = v == current ? cursorScreenRow - 1 : cursorScreenRow;
            if (lastUpper > v->lastRow) lastUpper = v->lastRow;
            for (int row = v->firstTextRow; row <= lastUpper; ++row) {
                drawLine(row, l, v->leftColumn);
                if (l) l = l->next;
                if ((++drawn & 3) == 0 && keyWaiting()) {
                    stopped = true;
                    return;
                }
            }
            if (keyWaiting()) {
                stopped = true;
                return;
            }
            drawStatusLine(v);
        });
        if (stopped) return;
    }
    drawPromptLine();
    // Reached only when nothing stopped the drawing. A full redraw also shows any scrolled
    // position, so a pending scroll must be dropped or the rows would be moved a second time.
    screen.screenDirty = false;
    screen.pendingScroll = 0;
    screen.redrawInterruptible = true;
    ++screen.redrawCount;
}

void scrollOneLine() {
    EditWindow* w = editor.currentWindow;
    if (!w || screen.pendingScroll == 0) return;
    if (screen.pendingScroll > 1 || screen.pendingScroll < -1) {
        // Moved by more than a line: only the full redraw can show it.
        screen.pendingScroll = 0;
        return;
    }
    // The scroll area leaves out the status line and is given to the BIOS in rows counted from 0.
    int top = w->firstTextRow - 1, bottom = w->lastRow - 1;
    if (screen.pendingScroll < 0) {
        biosScrollUp(1, colour(attrNormal), top, 0, bottom, 79);
        // topLine must already be the new top. The line for the freed bottom row lies
        // windowTextRows - 1 steps further on; if the text ends sooner, l is null and the row is
        // drawn blank.
        const TextLine* l = w->topLine;
        for (int i = 1; i < windowTextRows(w) && l; ++i) l = l->next;
        drawLine(w->lastRow, l, w->leftColumn);
        ++screen.pendingScroll;
    } else {
        biosScrollDown(1, colour(attrNormal), top, 0, bottom, 79);
        drawLine(w->firstTextRow, w->topLine, w->leftColumn);
        --screen.pendingScroll;
    }
    ++screen.scrollCount;
    if (screen.cursorPending) placeCursor();
}

namespace {

// The pages below and above the current window read into the kept lines
// while no key waits, once for each top line the window shows: paging there
// then draws them as a redraw does. In bench_editor_keys (10000 lines) a new
// page costs 0.52 us so (0.55 us without source colours), 0.91 us when its
// lines are read as they are drawn.
void colourAhead() {
    EditWindow* w = editor.currentWindow;
    if (!w || !w->topLine || w->topLine == screen.colouredAheadOf || !sourceColoursFor(w)) return;
    const int rows = windowTextRows(w);
    const uint8_t normal = colour(attrNormal);
    const SourceDialect dialect = dialectOf(w, w->topLine);
    const TextLine* below = w->topLine;
    for (int i = 0; i < rows && below; ++i) below = below->next;
    const TextLine* above = w->topLine->prev;
    for (int i = 0; i < rows && (below || above); ++i) {
        if ((i & 3) == 0 && keyWaiting()) return;
        for (const TextLine* l : {below, above}) {
            if (!l) continue;
            int len = lineLength(l);
            if (len > 0) keptColours(l, len < maxLineLength ? len : maxLineLength, normal, dialect);
        }
        if (below) below = below->next;
        if (above) above = above->prev;
    }
    screen.colouredAheadOf = w->topLine;
}

}  // namespace

void idleUpdate() {
    forEachWindow(editor.firstWindow ? editor.firstWindow : editor.currentWindow,
               [](EditWindow* w) { keepColumnVisible(w); });
    if (keyWaiting()) return;
    if (screen.cursorPending) placeCursor();
    if (keyWaiting()) return;
    if (screen.screenDirty) redrawAll();
    if (keyWaiting()) return;

    // Block lines get their flag.
    bool changed = false;
    bool complete = markBlockLines(changed, keyWaiting);
    if (changed) screen.screenDirty = true;
    if (!complete) return;
    if (keyWaiting()) return;
    if (screen.screenDirty) redrawAll();
    if (keyWaiting()) return;

    EditWindow* current = editor.currentWindow;
    if (current && current->modified) {
        forEachWindow(current, [&](EditWindow* w) {
            if (w->textId == current->textId && !w->modified) {
                w->modified = true;
                screen.screenDirty = true;
            }
        });
    }
    if (keyWaiting()) return;

    bool stopped = false;
    forEachWindow(editor.firstWindow ? editor.firstWindow : current, [&](EditWindow* w) {
        if (!stopped && !updatePosition(w, Walk::interruptible)) stopped = true;
    });
    if (!stopped) colourAhead();
}

void writeCells(int row, int column, const uint8_t* cells, int count) {
    if (row < 1 || row > screenRows || column < 1 || column > 80 || count <= 0) return;
    // Clips to the end of the row: 10 cells from column 75 become 6.
    if (column + count - 1 > 80) count = 80 - column + 1;
    copyCells(((row - 1) * 80 + column - 1) * 2, cells, count);
}

void fastWrite(std::string_view text, int row, int column, uint8_t attribute) {
    if (row < 1 || row > screenRows || column < 1) return;
    uint8_t cells[160];
    int n = 0;
    for (size_t i = 0; i < text.size() && column + n <= 80; ++i, ++n) {
        cells[n * 2] = uint8_t(text[i]);
        cells[n * 2 + 1] = attribute;
    }
    if (n) copyCells(((row - 1) * 80 + column - 1) * 2, cells, n);
}

void changeAttribute(int count, int row, int column, uint8_t attribute) {
    if (row < 1 || row > screenRows || column < 1) return;
    // The characters are read back from the screen and written again with the new attribute, so
    // the change goes through copyCells and its snow control.
    uint8_t* mem = videoMemory();
    uint8_t cells[160];
    int n = 0;
    for (; n < count && column + n <= 80; ++n) {
        int off = ((row - 1) * 80 + column - 1 + n) * 2;
        cells[n * 2] = mem[off];
        cells[n * 2 + 1] = attribute;
    }
    if (n) copyCells(((row - 1) * 80 + column - 1) * 2, cells, n);
}

// ---------------------------------------------------------------- windows

int ringWindowCount() {
    int n = 0;
    // Counts the records in the ring, which can differ from editor.windowCount: the first window
    // is in the ring before it has been counted.
    forEachWindow(editor.currentWindow, [&](EditWindow*) { ++n; });
    return n;
}

void createFirstWindow() {
    if (editor.currentWindow) return;
    EditWindow* w = takeWindowRecord();
    if (!w) return;
    // Row 1 belongs to the prompt line, so the first status line is on row 2.
    w->statusRow = 2;
    w->firstTextRow = 3;
    w->lastRow = lastEditorRow;
    w->fileName.assign("NONAME.ASM");
    if (!createText(w)) {
        returnWindowRecord(w);
        return;
    }
    w->cursorRow = 1;
    w->column = 1;
    // A single window is linked to itself, so walking the ring and splitting need no special case.
    w->next = w->prev = w;
    editor.currentWindow = editor.firstWindow = w;
    editor.previousPosition = TextPos{w->topLine, 1};
    forget(w);
    screen.screenDirty = screen.cursorPending = true;
}

bool openWindow() {
    if (editor.windowCount >= maxOpenWindows) {
        showError(msgNoMoreWindows);
        return false;
    }
    if (editor.windowCount == 0) {
        // The first file goes into the window of the start.
        if (!editor.currentWindow) createFirstWindow();
        return editor.currentWindow != nullptr;
    }
    EditWindow* split = editor.currentWindow;
    if (!split) return false;
    // Six rows are the least that can be split, since the lower half must have more than two. If
    // the current window is smaller, the first one from the top that is tall enough is split
    // instead.
    if (windowRows(split) < 6) {
        EditWindow* tall = nullptr;
        forEachWindow(editor.firstWindow, [&](EditWindow* w) {
            if (!tall && windowRows(w) >= 6) tall = w;
        });
        if (tall) split = tall;
    }
    int rows = windowRows(split);
    // The lower part gets the smaller half when the count is odd. Rows 2 to 24 make 23, so lower
    // is 11: the upper window ends on row 13, and the new one has its status line on 14 and text
    // on 15 to 24.
    int lower = rows / 2;
    if (lower <= 2) {
        showError(msgWindowTooSmall);
        return false;
    }
    EditWindow* n = takeWindowRecord();
    if (!n) {
        showError(msgNoMoreWindows);
        return false;
    }
    // The record and its text are obtained before the split window is touched, so a failure leaves
    // the layout as it was.
    if (!createText(n)) {
        returnWindowRecord(n);
        return false;
    }
    n->fileName.assign("NONAME.ASM");
    n->lastRow = split->lastRow;
    split->lastRow = int16_t(split->statusRow + (rows - lower) - 1);
    n->statusRow = int16_t(split->lastRow + 1);
    n->firstTextRow = int16_t(n->statusRow + 1);
    // Linked in directly after the split window, which keeps the ring in screen order;
    // resizeWindow and closeWindowRecord depend on that to find the neighbour.
    n->next = split->next;
    n->prev = split;
    split->next->prev = n;
    split->next = n;
    resyncWindow(split);
    editor.currentWindow = n;
    forget(n);
    screen.screenDirty = screen.cursorPending = true;
    return true;
}

namespace {

void closeWindowRecord(EditWindow* w, bool counted) {
    if (!w) return;
    // The pool slot may be used again, and its remembered line may be released with the text.
    forget(w);
    // The last window has no neighbour to take its rows: the ring becomes empty and the editor is
    // told to end.
    if (w->next == w || !w->next) {
        if (!textShownElsewhere(w)) releaseText(w);
        returnWindowRecord(w);
        editor.currentWindow = editor.firstWindow = nullptr;
        if (counted && editor.windowCount > 0) --editor.windowCount;
        keys.quitEditor = true;
        screen.screenDirty = true;
        return;
    }
    EditWindow* above = w->prev;
    EditWindow* below = w->next;
    // The first window has nothing above it, so the one below takes over its rows and becomes
    // firstWindow. In all other cases the window above grows downwards.
    if (w == editor.firstWindow) {
        below->statusRow = w->statusRow;
        below->firstTextRow = int16_t(w->statusRow + 1);
        editor.firstWindow = below;
        resyncWindow(below);
        forget(below);
    } else {
        above->lastRow = w->lastRow;
        resyncWindow(above);
        forget(above);
    }
    above->next = below;
    below->prev = above;
    w->next = w->prev = w;
    // For a window just made by a split, this is the one it was split from, as abandonOpenWindow
    // needs. When the first window closes, it is the bottom one, reached through the ring.
    editor.currentWindow = above;
    // A text may be open in several windows, so it is released only when no other one shows it.
    if (!textShownElsewhere(w)) releaseText(w);
    returnWindowRecord(w);
    if (counted && editor.windowCount > 0) --editor.windowCount;
    screen.screenDirty = screen.cursorPending = true;
}

}  // namespace

// The new window goes again and the one it was split from is current once
// more. At the first open (nothing counted) it was the only window: the editor ends.
void abandonOpenWindow(int /*countBefore*/) { closeWindowRecord(editor.currentWindow, false); }

void closeWindow() { closeWindowRecord(editor.currentWindow, true); }

void nextWindow() {
    if (editor.currentWindow) editor.currentWindow = editor.currentWindow->next;
    screen.screenDirty = screen.cursorPending = true;
}

void previousWindow() {
    if (editor.currentWindow) editor.currentWindow = editor.currentWindow->prev;
    screen.screenDirty = screen.cursorPending = true;
}

void resizeWindow() {
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    if (ringWindowCount() <= 1) {
        showError(msgOneWindowOnly);
        return;
    }
    EditWindow* upper = w;
    EditWindow* lower = w->next;
    // The border moved is the one below the current window. The bottom window has none, as its
    // next is the first window again, so the border above it is used.
    if (w->next == editor.firstWindow) {
        upper = w->prev;
        lower = w;
    }
    if (keys.pushedCount == 0) showPromptMessage(messageText(msgResizeHelp).view());
    for (;;) {
        keys.lastKeyStarved = false;
        uint8_t k = waitKey();
        if (keys.abortRequested || k == 13 || k == 27) break;
        // Arrow keys arrive as 0 followed by a scan code. Other keys are ignored, unless
        // lastKeyStarved was set during the wait, which ends the command.
        if (k != 0) {
            if (keys.lastKeyStarved) break;
            continue;
        }
        uint8_t scan = waitKey();
        bool moved = false;
        // Up moves the border up and down moves it down, one row per key. The shrinking window
        // must have more than 2 text rows, so each keeps at least 2, and the rows of both together
        // stay the same.
        if (scan == 0x48 && windowTextRows(upper) > 2) {
            --upper->lastRow;
            --lower->statusRow;
            --lower->firstTextRow;
            moved = true;
        } else if (scan == 0x50 && windowTextRows(lower) > 2) {
            ++upper->lastRow;
            ++lower->statusRow;
            ++lower->firstTextRow;
            moved = true;
        }
        if (moved) {
            resyncWindow(upper);
            resyncWindow(lower);
            screen.screenDirty = true;
            screen.redrawInterruptible = false;
            redrawAll();
            if (keys.pushedCount == 0) showPromptMessage(messageText(msgResizeHelp).view());
        }
    }
    clearPrompt();
}
