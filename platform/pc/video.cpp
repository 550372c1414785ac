#include "platform/pc/video.h"

#include <cstring>

VideoState video;

static void fillCells(int top, int left, int bottom, int right, uint8_t attr) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            video.memory[(r * screenColumns + c) * 2] = ' ';
            video.memory[(r * screenColumns + c) * 2 + 1] = attr;
        }
}

void videoInit() {
    video.mode = 3;
    video.cursorRow = 0;
    video.cursorColumn = 0;
    video.cursorStart = 6;
    video.cursorEnd = 7;
    video.egaPresent = true;
    fillCells(0, 0, screenRows - 1, screenColumns - 1, 0x07);
    videoTouched();
}

uint8_t* videoMemory() { return video.memory; }
void videoTouched() { ++video.generation; }

static bool inScreen(int column, int row) {
    return column >= 1 && column <= screenColumns && row >= 1 && row <= screenRows;
}

uint8_t cellChar(int column, int row) {
    return inScreen(column, row) ? video.memory[((row - 1) * screenColumns + column - 1) * 2] : 0;
}

uint8_t cellAttr(int column, int row) {
    return inScreen(column, row) ? video.memory[((row - 1) * screenColumns + column - 1) * 2 + 1] : 0;
}

void putCell(int column, int row, uint8_t ch, uint8_t attr) {
    if (!inScreen(column, row)) return;
    uint8_t* p = video.memory + ((row - 1) * screenColumns + column - 1) * 2;
    p[0] = ch;
    p[1] = attr;
    videoTouched();
}

std::string rowText(int row) { return rowText(row, 1, screenColumns); }

std::string rowText(int row, int column, int count) {
    std::string s;
    for (int c = column; c < column + count; ++c) s += char(cellChar(c, row));
    return s;
}

uint8_t biosGetVideoMode() { return video.mode; }

void biosSetVideoMode(uint8_t mode) {
    video.mode = mode;
    fillCells(0, 0, screenRows - 1, screenColumns - 1, 0x07);
    video.cursorRow = 0;
    video.cursorColumn = 0;
    videoTouched();
}

bool biosEgaPresent() { return video.egaPresent; }
void setEgaPresent(bool present) { video.egaPresent = present; }

static bool clampRect(int& top, int& left, int& bottom, int& right) {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom > screenRows - 1) bottom = screenRows - 1;
    if (right > screenColumns - 1) right = screenColumns - 1;
    return top <= bottom && left <= right;
}

// Lines 0 (or more than the height) clear the whole rectangle, as the BIOS does.
void biosScrollUp(int lines, uint8_t attr, int top, int left, int bottom, int right) {
    if (!clampRect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) {
        fillCells(top, left, bottom, right, attr);
    } else {
        int width = (right - left + 1) * 2;
        for (int r = top; r <= bottom - lines; ++r)
            std::memmove(video.memory + (r * screenColumns + left) * 2,
                         video.memory + ((r + lines) * screenColumns + left) * 2, size_t(width));
        fillCells(bottom - lines + 1, left, bottom, right, attr);
    }
    videoTouched();
}

void biosScrollDown(int lines, uint8_t attr, int top, int left, int bottom, int right) {
    if (!clampRect(top, left, bottom, right)) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) {
        fillCells(top, left, bottom, right, attr);
    } else {
        int width = (right - left + 1) * 2;
        for (int r = bottom; r >= top + lines; --r)
            std::memmove(video.memory + (r * screenColumns + left) * 2,
                         video.memory + ((r - lines) * screenColumns + left) * 2, size_t(width));
        fillCells(top, left, top + lines - 1, right, attr);
    }
    videoTouched();
}

void biosSetCursorPosition(int row, int column) {
    if (row < 0) row = 0;
    if (column < 0) column = 0;
    if (row > 255) row = 255;
    if (column > 255) column = 255;
    video.cursorRow = uint8_t(row);
    video.cursorColumn = uint8_t(column);
    videoTouched();
}

void biosGetCursorPosition(int& row, int& column) {
    row = video.cursorRow;
    column = video.cursorColumn;
}

void biosSetCursorShape(uint8_t start, uint8_t end) {
    video.cursorStart = start;
    video.cursorEnd = end;
    videoTouched();
}
