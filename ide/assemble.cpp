/*
 * Assembles the text of the current window from memory behind a progress box and turns the status
 * into a message, the error display or a quiet return. The one-window check comes first, and the
 * text's first line is handed over before the assembler runs. Status, failing line and message
 * land in assembleResult, which the error display then reads; only the include file's name travels
 * separately.
 */
#include "ide/assemble.h"

#include <cstring>
#include <string>

#include "asm/assembler.h"
#include "editor/commands.h"
#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "ide/commands.h"
#include "ide/ide.h"
#include "common/settings.h"
#include "ide/wiring.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

AssembleCommandState assembleResult;

// A special key arrives as 0 followed by a second byte. That byte is read and dropped here, since
// a second byte of 27 would otherwise pass for Esc.
static void waitForEsc() {
    for (;;) {
        uint8_t ch = readKey();
        if (ch == 0) {
            readKey();
            continue;
        }
        if (ch == 27) return;
    }
}

// Error display: the include file (when the error lies in one) opens in a new
// window by queued keys, the failing line goes to the window's third row with
// two lines above it, highlighted, and the message stays until Esc.
static void showAssemblyError(const char (&errorFile)[asmFileNameChars]) {
    // An exclamation mark in the second character means there is no file to open: the failing line
    // is looked up in the window already current.
    if (errorFile[1] != '!') {
        std::string name(errorFile, strnlen(errorFile, sizeof errorFile));
        showPromptMessage(" ERROR in " + name + "... hit any key ");
        waitForKeyWhole();
        // The name and its Enter must be queued before the command runs, because its file name
        // prompt takes them as typed input.
        std::string pushed = name;
        pushed += char(13);
        pushKeys(pushed);
        runEditorCommand(commandOpenWindow);
    }
    hideCursor();
    gotoLine(assembleResult.errorLine);
    EditWindow* w = editor.currentWindow;
    w->column = 1;
    if (assembleResult.errorLine > 2) {
        scrollWindowUp();
        scrollWindowUp();
    }
    // The status line shows where the cursor now is.
    forgetPositions();
    recountPosition(w);
    redrawAll();
    int row = w->firstTextRow + (assembleResult.errorLine > 2 ? 2 : 0);
    assembleResult.highlightedRow = row;
    changeAttribute(80, row, 1, colour(attrHighlight));
    std::string text = assembleResult.errorMessage.str() + "  Hit <ESC>";
    if (text.size() < 80) text.append(80 - text.size(), ' ');
    showPromptMessage(text.substr(0, 80));
    waitForEsc();
    changeAttribute(80, row, 1, colour(attrNormal));
    normalCursor();
}

void AssembleCommand() {
    if (!onlyOneWindowOpen("Only one window may be open during assembly ... hit any key")) return;

    FramedWindow box;
    makeWindow(box, 20, 10, 60, 20, ide.boxFrameColor, ide.boxTextColor, " ASSEMBLE ");
    displayWindow(box);
    const uint8_t text = ide.boxTextColor;
    writeAt(24, 12, "Assembling : (editor) ", text);
    writeAt(24, 14, "    Labels :  0", text);
    writeAt(24, 15, "     Lines :  Total  Current", text);
    writeAt(24, 19, "          <ESC> to abort           ", text);
    hideCursor();

    EditWindow* w = editor.currentWindow;
    SetAssemblerSource(firstLine(w));
    const IdeSettings& s = ideSettings;
    char errorFile[asmFileNameChars] = {};
    String255 sourceName(w->fileName.view());
    assembleResult.errorMessage.clear();
    AssembleSource(sourceName, s.listingOn, s.objectOn, s.debugMapOn, s.objectFormat, s.cycleCounterOn,
                   s.expandMacros, s.expandIncludes, assembleResult.status, errorFile,
                   assembleResult.errorLine, assembleResult.errorMessage);

    switch (assembleResult.status) {
    case 0:
        writeAt(24, 19, "      Success  :  Hit any key      ", uint8_t(text | 0x80));
        waitForKeyWhole();
        eraseWindow(box);
        normalCursor();
        return;
    case 2:
        systemWrite("\a\a");
        writeAt(24, 19, "  Assembly aborted : Hit any key   ", uint8_t(text | 0x80));
        waitForKeyWhole();
        eraseWindow(box);
        normalCursor();
        return;
    // The box goes before the error display redraws the screen. The cursor is not restored here
    // because showAssemblyError does it after Esc.
    case 1:
        systemWrite("\a\a");
        eraseWindow(box);
        showAssemblyError(errorFile);
        return;
    default:
        systemWrite("\a\a");
        eraseWindow(box);
        normalCursor();
        return;
    }
}
