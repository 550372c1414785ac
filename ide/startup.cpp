#include <cstring>

#include "ide/ide.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

IdeState ide;

void initIdeState() {
    ide = IdeState{};
    ide.commPortOpen = false;
    ide.lastAltState = 8;
    // The help viewer's roles beyond the first five keep the unit's own values.
    const uint8_t helpShipped[8] = {0x1E, 0x17, 0x1E, 0x38, 0x17, 0x0E, 0x70, 0x0F};
    std::memcpy(ide.helpColors, helpShipped, sizeof helpShipped);
    // The menu unit's own colours: help line, item that cannot be chosen, and 78h.
    const uint8_t menuShipped[8] = {0x1E, 0x1E, 0x17, 0x38, 0x38, 0x0E, 0x19, 0x78};
    std::memcpy(ide.menuColors, menuShipped, sizeof menuShipped);
}

void deriveIdeColors(uint8_t e0, uint8_t e1, uint8_t e2) {
    const uint8_t help[5] = {e0, e1, e0, e2, e1};
    std::memcpy(ide.helpColors, help, sizeof help);
    const uint8_t pick[6] = {e1, e0, e0, e2, e1, e2};
    std::memcpy(ide.pickColors, pick, sizeof pick);
    const uint8_t menu[5] = {e0, e0, e1, e2, e2};
    std::memcpy(ide.menuColors, menu, sizeof menu);
    ide.boxFrameColor = e0;
    ide.boxTextColor = e1;
    ide.barColors[0] = e0;
    ide.barColors[1] = e1;
}

void showStartUpBox() {
    clearScreen();
    hideCursor();
    FramedWindow box;
    makeWindow(box, 20, 6, 60, 21, ide.boxFrameColor, ide.boxTextColor, " QUOR11 ");
    displayWindow(box);
    const uint8_t text = ide.boxTextColor;
    writeAt(22, 8, " QUOR11 - The Integrated Assembler  ", text);
    writeAt(22, 9, "           Version 3.06             ", text);
    writeAt(22, 11, "  A 68HC11 development kit:         ", text);
    writeAt(22, 12, "  editor, assembler and terminal    ", text);
    writeAt(22, 13, "  for evaluation boards             ", text);
    writeAt(22, 14, "  Built by the QUOR11 developers    ", text);
    writeAt(22, 20, "            hit any key ...         ", uint8_t(text | 0x80));
    delayMs(1500);
    // One key removes the box; an extended key is read whole so nothing is left over.
    if (readKey() == 0) readKey();
    eraseWindow(box);
    normalCursor();
}
