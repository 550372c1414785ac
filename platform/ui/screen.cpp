/*
 * Writes text and reads keys on a character screen through BIOS-style calls. Callers give 1-based
 * columns and rows, while the BIOS cursor and scroll calls take 0-based rows first, so the
 * functions convert at those calls. screenUnit holds the text window, the current attribute and a
 * waiting scan code; cursor-based output works within that window, while writeAt, writeCharsAt and
 * fillAttr address the screen directly.
 */
#include "platform/ui/screen.h"

#include <cstdio>

#include "platform/pc/keyboard.h"
#include "platform/pc/mouse.h"
#include "platform/pc/video.h"

ScreenUnitState screenUnit;

void screenUnitInit() {
    screenUnit.windowLeft = 1;
    screenUnit.windowTop = 1;
    screenUnit.windowRight = screenColumns;
    screenUnit.windowBottom = screenRows;
    screenUnit.textAttr = 0x07;
    // -1 means that no scan code is waiting; 0 would pass the test in readKey.
    screenUnit.pendingScan = -1;
    screenUnit.bellCount = 0;
}

static int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void setTextWindow(int left, int top, int right, int bottom) {
    left = clampInt(left, 1, screenColumns);
    right = clampInt(right, 1, screenColumns);
    top = clampInt(top, 1, screenRows);
    bottom = clampInt(bottom, 1, screenRows);
    if (left > right || top > bottom) return;  // an empty window is refused, as the unit does
    screenUnit.windowLeft = left;
    screenUnit.windowTop = top;
    screenUnit.windowRight = right;
    screenUnit.windowBottom = bottom;
    biosSetCursorPosition(top - 1, left - 1);
}

void clearScreen() {
    // A scroll count of 0 blanks the whole window with the current attribute.
    biosScrollUp(0, screenUnit.textAttr, screenUnit.windowTop - 1, screenUnit.windowLeft - 1,
                 screenUnit.windowBottom - 1, screenUnit.windowRight - 1);
    biosSetCursorPosition(screenUnit.windowTop - 1, screenUnit.windowLeft - 1);
}

void clearToEndOfLine() {
    int row, col;
    biosGetCursorPosition(row, col);
    for (int c = col + 1; c <= screenUnit.windowRight; ++c) putCell(c, row + 1, ' ', screenUnit.textAttr);
}

void gotoXY(int column, int row) {
    // Positions count from the window's corner: in a window starting at column 10, column 5 is
    // screen column 14, passed on as 13. A target outside the window leaves the cursor where it
    // was.
    int c = screenUnit.windowLeft + column - 1;
    int r = screenUnit.windowTop + row - 1;
    if (column < 1 || row < 1 || c > screenUnit.windowRight || r > screenUnit.windowBottom) return;
    biosSetCursorPosition(r - 1, c - 1);
}

int whereX() {
    int row, col;
    biosGetCursorPosition(row, col);
    return col + 1 - screenUnit.windowLeft + 1;
}

int whereY() {
    int row, col;
    biosGetCursorPosition(row, col);
    return row + 1 - screenUnit.windowTop + 1;
}

void setTextAttr(uint8_t attr) { screenUnit.textAttr = attr; }

void consoleWrite(std::string_view text) {
    int row, col;
    biosGetCursorPosition(row, col);
    int r = row + 1, c = col + 1;  // 1-based absolute
    const ScreenUnitState& w = screenUnit;
    // On the bottom row the window's contents move up and the row number stays. The column is left
    // alone; a carriage return or a wrap resets it.
    auto lineFeed = [&]() {
        if (r < w.windowBottom) {
            ++r;
        } else {
            biosScrollUp(1, w.textAttr, w.windowTop - 1, w.windowLeft - 1, w.windowBottom - 1, w.windowRight - 1);
        }
    };
    for (char ch : text) {
        switch (ch) {
        case '\r': c = w.windowLeft; break;
        case '\n': lineFeed(); break;
        case '\b': if (c > w.windowLeft) --c; break;
        case '\a': beep(); break;
        default:
            putCell(c, r, uint8_t(ch), w.textAttr);
            // Wraps as soon as the last column is filled, so a character written in the lower
            // right corner scrolls the window at once.
            if (++c > w.windowRight) {
                c = w.windowLeft;
                lineFeed();
            }
        }
    }
    biosSetCursorPosition(r - 1, c - 1);
}

void writeAt(int column, int row, std::string_view text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) putCell(column + int(i), row, uint8_t(text[i]), attr);
}

void writeCharsAt(int column, int row, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        int c = column + int(i);
        // Passes the cell's own attribute back, so only the character changes.
        putCell(c, row, uint8_t(text[i]), cellAttr(c, row));
    }
}

void fillAttr(int column, int row, int count, uint8_t attr) {
    for (int i = 0; i < count; ++i) putCell(column + i, row, cellChar(column + i, row), attr);
}

// Scan lines for a colour adapter; the presenter turns them into terminal cursor styles.
void hideCursor() { biosSetCursorShape(0x20, 0x00); }
void normalCursor() { biosSetCursorShape(video.mode == 7 ? 11 : 6, video.mode == 7 ? 12 : 7); }
void blockCursor() { biosSetCursorShape(0, video.mode == 7 ? 12 : 7); }
bool cursorHidden() { return (video.cursorStart & 0x20) != 0; }

bool keyPressed() { return screenUnit.pendingScan >= 0 || biosKeyWaiting(); }

uint8_t readKey() {
    if (screenUnit.pendingScan >= 0) {
        uint8_t scan = uint8_t(screenUnit.pendingScan);
        screenUnit.pendingScan = -1;
        return scan;
    }
    uint16_t key = biosReadKey();
    // What the mouse did while a box or a window waited for this key is not
    // for the editor behind it.
    mouseClear();
    uint8_t ch = uint8_t(key & 0xFF);
    // Keys without a character take two calls: 0x4800 returns 0 now and 0x48 next time, which is
    // why keyPressed also reports a waiting scan code. A low byte of 0xE0 is split the same way
    // unless its scan code is 0, when it is returned as a character.
    if (ch == 0 || ch == 0xE0) {
        if (ch == 0xE0 && (key >> 8) == 0) return ch;
        screenUnit.pendingScan = key >> 8;
        return 0;
    }
    return ch;
}

void beep() {
    // Counted even when no bell function is set.
    ++screenUnit.bellCount;
    if (screenUnit.bell) screenUnit.bell();
}

void systemWrite(std::string_view text) {
    if (!screenUnit.stdoutToScreen) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // consoleWrite keeps the column on a line feed, so a bare one is sent with a carriage
        // return in front; one that already follows a carriage return passes through unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            consoleWrite(text.substr(start, i - start));
            consoleWrite("\r\n");
            start = i + 1;
        }
    }
    consoleWrite(text.substr(start));
}
