#include "ide/ide.h"
#include "platform/screen.h"

// Entries 0, 1 and 2 of the working colour table: normal text, marked block,
// status line.
static uint8_t colourEntry(int entry) {
    static const uint8_t shippedColour[3] = {0x1E, 0x17, 0x38};
    return shippedColour[entry];
}

void IdeStartUp() {
    clearScreen();
    deriveIdeColors(colourEntry(0), colourEntry(1), colourEntry(2));
    ide.lastAltState = 8;
    showStartUpBox();
}

void IdeMain(int argc, char** argv) {
    if (argc > 1) {
        ide.commandLineFileName.assign(argv[1]);
        ide.startFileName.assign(argv[1]);
    }
    IdeStartUp();
}

void IdeShutDown() {
    setTextWindow(1, 1, 80, 25);
    setTextAttr(0x07);
    clearScreen();
}
