#include "platform/ui/window.h"

#include <cstring>

#include "platform/ui/screen.h"

void makeWindow(FramedWindow& w, int left, int top, int right, int bottom, uint8_t frameAttr,
                uint8_t textAttr, const std::string& title, int frameStyle) {
    w.left = left;
    w.top = top;
    w.right = right;
    w.bottom = bottom;
    w.frameAttr = frameAttr;
    w.textAttr = textAttr;
    w.title = title;
    w.frameStyle = frameStyle;
    w.shown = false;
}

void drawFrame(int left, int top, int right, int bottom, uint8_t attr, int frameStyle,
               const std::string& title) {
    // CP437 box-drawing characters.
    const bool dbl = frameStyle == frameDouble;
    const uint8_t tl = dbl ? 0xC9 : 0xDA, tr = dbl ? 0xBB : 0xBF, bl = dbl ? 0xC8 : 0xC0,
                  br = dbl ? 0xBC : 0xD9, h = dbl ? 0xCD : 0xC4, v = dbl ? 0xBA : 0xB3;
    putCell(left, top, tl, attr);
    putCell(right, top, tr, attr);
    putCell(left, bottom, bl, attr);
    putCell(right, bottom, br, attr);
    for (int c = left + 1; c < right; ++c) {
        putCell(c, top, h, attr);
        putCell(c, bottom, h, attr);
    }
    for (int r = top + 1; r < bottom; ++r) {
        putCell(left, r, v, attr);
        putCell(right, r, v, attr);
    }
    if (!title.empty()) {
        int width = right - left - 1;
        int n = int(title.size()) > width ? width : int(title.size());
        int start = left + 1 + (width - n) / 2;
        writeAt(start, top, std::string_view(title).substr(0, size_t(n)), attr);
    }
}

void displayWindow(FramedWindow& w) {
    std::memcpy(w.saved, videoMemory(), videoBytes);
    biosGetCursorPosition(w.savedCursorRow, w.savedCursorColumn);
    w.savedCursorStart = video.cursorStart;
    w.savedCursorEnd = video.cursorEnd;
    w.savedWindow[0] = screenUnit.windowLeft;
    w.savedWindow[1] = screenUnit.windowTop;
    w.savedWindow[2] = screenUnit.windowRight;
    w.savedWindow[3] = screenUnit.windowBottom;
    w.savedTextAttr = screenUnit.textAttr;
    drawFrame(w.left, w.top, w.right, w.bottom, w.frameAttr, w.frameStyle, w.title);
    if (w.right - w.left >= 2 && w.bottom - w.top >= 2) {
        setTextWindow(w.left + 1, w.top + 1, w.right - 1, w.bottom - 1);
        setTextAttr(w.textAttr);
        clearScreen();
    }
    w.shown = true;
}

void eraseWindow(FramedWindow& w) {
    if (!w.shown) return;
    // Only the covered rectangle comes back; what others drew elsewhere stays.
    for (int r = w.top; r <= w.bottom; ++r) {
        if (r < 1 || r > screenRows) continue;
        for (int c = w.left; c <= w.right; ++c) {
            if (c < 1 || c > screenColumns) continue;
            size_t at = size_t(((r - 1) * screenColumns + c - 1) * 2);
            putCell(c, r, w.saved[at], w.saved[at + 1]);
        }
    }
    setTextWindow(w.savedWindow[0], w.savedWindow[1], w.savedWindow[2], w.savedWindow[3]);
    setTextAttr(w.savedTextAttr);
    biosSetCursorPosition(w.savedCursorRow, w.savedCursorColumn);
    biosSetCursorShape(w.savedCursorStart, w.savedCursorEnd);
    w.shown = false;
}
