// The window unit: framed boxes drawn over the screen that give back what they
// covered when they are erased.
#pragma once
#include <cstdint>
#include <string>

#include "platform/pc/video.h"

constexpr int frameSingle = 1, frameDouble = 2;

struct FramedWindow {
    int left, top, right, bottom;  // 1-based, frame included
    uint8_t frameAttr, textAttr;
    int frameStyle;
    std::string title;
    bool shown;
    uint8_t saved[videoBytes];     // the covered cells (whole screen copy)
    int savedCursorRow, savedCursorColumn;
    uint8_t savedCursorStart, savedCursorEnd;
    int savedWindow[4];
    uint8_t savedTextAttr;
};

// make: describes the window; display: saves what lies beneath, draws the frame
// and clears the inside, and sets the text window to the inside; erase: gives
// back the covered cells, cursor and text window.
void makeWindow(FramedWindow& w, int left, int top, int right, int bottom, uint8_t frameAttr,
                uint8_t textAttr, const std::string& title, int frameStyle = frameDouble);
void displayWindow(FramedWindow& w);
void eraseWindow(FramedWindow& w);
void drawFrame(int left, int top, int right, int bottom, uint8_t attr, int frameStyle,
               const std::string& title);
