#include "ide/comm.h"

#include <cstdio>

#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "ide/commands.h"
#include "ide/helpdos.h"
#include "ide/ide.h"
#include "common/settings.h"
#include "ide/wiring.h"
#include "platform/pc/clock.h"
#include "platform/host/dos.h"
#include "platform/ui/lineedit.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "serial/portops.h"
#include "serial/uart.h"

CommState comm;

std::string commKeyBarText() {
    const std::string s = "\x01";
    return " " + s + "F1" + s + "-Help  " + s + "F6" + s + "-Download " + s + "F7" + s + "-Edit  " +
           s + "F8,F9" + s + "-Resize " + s + "F10" + s + "-Close window ";
}

// Unlike drawBar it does not fill the row, so the frame's bottom border stays visible on both
// sides of the text.
static void drawKeyBarAt(const std::string& text, int column, int row) {
    bool keyName = false;
    for (char ch : text) {
        if (ch == '\x01') {
            // The marker takes no screen cell, so column does not advance.
            keyName = !keyName;
            continue;
        }
        putCell(column++, row, uint8_t(ch), ide.barColors[keyName ? 1 : 0]);
    }
}

// Keeps the global row limit and the current window's own limit in step; drawing relies on both.
static void setEditorRows(int last) {
    lastEditorRow = uint8_t(last);
    if (editor.currentWindow) editor.currentWindow->lastRow = int16_t(last);
}

static int terminalTop() { return lastEditorRow + 3; }

// The text window and the cursor of the terminal area, as the terminal left them.
static void toTerminalArea() {
    setTextWindow(2, terminalTop(), 79, 24);
    setTextAttr(colour(attrNormal));
    gotoXY(comm.cursorColumn, comm.cursorRow);
}

// What the board sends and the terminal's own lines: always in the terminal area.
static void terminalWrite(std::string_view text) {
    toTerminalArea();
    consoleWrite(text);
    comm.cursorColumn = whereX();
    comm.cursorRow = whereY();
}

void DrawCommWindow() {
    setTextWindow(1, 1, 80, 25);
    redrawAll();
    DrawFunctionKeyBar();
    setTextWindow(2, terminalTop(), 79, 24);
    setTextAttr(colour(attrNormal));
    clearScreen();
    drawFrame(1, lastEditorRow + 2, 80, 25, ide.boxFrameColor, frameDouble, " COMM WINDOW ");
    drawKeyBarAt(commKeyBarText(), 8, 25);
    // The first column of the area's last line.
    comm.cursorColumn = 1;
    comm.cursorRow = 24 - terminalTop() + 1;
    toTerminalArea();
}

static bool portUsable() { return !comm.portFailed && portFront.commHandle != nullptr; }

static void sendByte(uint8_t byte) {
    if (!portUsable()) return;
    // The line may be gone (a pulled adapter): never wait forever for room.
    for (int tries = 0; !ComCanSend(portFront.commHandle); ++tries) {
        // After about two seconds without room the byte is dropped and the caller is not told.
        if (tries > 2000) return;
        delayMs(1);
    }
    ComPutChar(portFront.commHandle, byte);
}

std::string commOpenFailureText(int comNumber, const HostLineReport& line, unsigned serialResult) {
    std::string port = "COM" + std::to_string(comNumber);
    std::string what = line.device.empty() ? port : port + " (" + line.device + ")";
    std::string text = "Cannot open " + what;
    if (!line.reason.empty()) text += ": " + line.reason;
    return text + " (serial result " + std::to_string(serialResult) + ").";
}

static void explainFailedOpen() {
    terminalWrite(commOpenFailureText(ideSettings.commPortNumber, portFront.hostLine, serialLib.serialResult) +
                 "\r\n");
    terminalWrite("F10 closes this window.\r\n");
}

// A pause during which the port keeps taking in what the board sends, so that
// an echo has reached the input buffer (and can be thrown away) when it ends.
static void pauseWithPort(uint32_t ms) {
    const uint64_t end = clockMicros() + uint64_t(ms) * 1000u;
    while (clockMicros() < end) delayMs(1);
}

// Esc typed during the download ends it; other keys are dropped.
static bool escapeTyped() {
    while (keyPressed()) {
        uint8_t ch = readKey();
        if (ch == 0) readKey();
        else if (ch == 27) return true;
    }
    return false;
}

// What the host refused on the line (a frame it does not take), once.
static void showLineNotice() {
    if (!portUsable()) return;
    std::string notice = ComTakeNotice(portFront.commHandle);
    if (!notice.empty()) terminalWrite(notice + "\r\n");
}

void downloadFile(const std::string& name) {
    comm.downloadedBytes = 0;
    comm.downloadAborted = false;
    DosHandle h = dosNoHandle;
    if (dosOpen(name, dosReadOnly, h) != dosOk) {
        terminalWrite("File not found : " + name + std::string(18, ' ') + "\r\n");
        return;
    }
    uint8_t buffer[4096];
    bool sentAny = false;
    bool lastWasLineFeed = false;
    for (;;) {
        uint32_t got = 0;
        if (dosRead(h, buffer, sizeof buffer, got) != dosOk || got == 0) break;
        bool ended = false;
        for (uint32_t i = 0; i < got; ++i) {
            // A stop request from outside ends the download at once.
            if (pcRun.stopRequested) {
                ended = true;
                break;
            }
            uint8_t ch = buffer[i];
            if (ch == 0x1A) {  // ^Z ends a text file
                ended = true;
                break;
            }
            if (escapeTyped()) {
                comm.downloadAborted = true;
                ended = true;
                break;
            }
            // The line pause of the character before ends here: a character's
            // echo is what came during its own pause.
            if (lastWasLineFeed) pauseWithPort(ideSettings.lineDelayMs);
            if (portUsable()) ComFlushInput(portFront.commHandle);
            terminalWrite(std::string_view(reinterpret_cast<const char*>(&ch), 1));
            sendByte(ch);
            ++comm.downloadedBytes;
            sentAny = true;
            pauseWithPort(ideSettings.charDelayMs);
            lastWasLineFeed = ch == 0x0A;
        }
        if (ended) break;
    }
    dosClose(h);
    // The last character's echo goes the way of the others; what the board
    // answers after it (during the pause of a last line feed) is shown.
    if (sentAny && portUsable()) ComFlushInput(portFront.commHandle);
    if (lastWasLineFeed && !comm.downloadAborted) pauseWithPort(ideSettings.lineDelayMs);
    if (comm.downloadAborted) terminalWrite("\r\nDownload aborted\r\n");
}

static void download() {
    std::string name;
    bool accepted = lineEdit(2, 24, "File to download : ", ide.boxFrameColor, int(maxHostPath), name, 30);
    terminalWrite("\r\n");
    if (!accepted) return;
    if (!ordinaryFileExists(name)) {
        terminalWrite("File not found : " + name + std::string(18, ' ') + "\r\n");
        return;
    }
    downloadFile(name);
}

static void closeTerminal() {
    // The port must be closed before the flags change, because portUsable reads portFailed.
    if (ide.commPortOpen && portUsable()) ComClose(portFront.commHandle);
    ide.commPortOpen = false;
    comm.portFailed = false;
    setEditorRows(24);
    setTextWindow(1, 1, 80, 25);
    redrawAll();
    DrawFunctionKeyBar();
}

static void editorScroll(int command) {
    runEditorCommand(command);
    redrawAll();
}

void openCommPortFromSettings() {
    const IdeSettings& s = ideSettings;
    ComOpen(int16_t(s.commPortNumber), int16_t(s.baudRate), uint8_t(s.parity), s.dataBits, s.stopBits);
    comm.portFailed = portFront.commHandle == nullptr || serialLib.serialResult != serialOk;
}

void CommTerminal() {
    if (!onlyOneWindowOpen("Only one window may be open during communications ... hit any key")) return;
    if (!ide.commPortOpen) {
        setEditorRows(17);
        openCommPortFromSettings();
        ide.commPortOpen = !comm.portFailed;
    }
    DrawCommWindow();
    if (comm.portFailed) explainFailedOpen();

    for (;;) {
        showLineNotice();
        bool received = false;
        if (portUsable() && ComHasInput(portFront.commHandle)) {
            uint8_t byte = 0;
            ComGetChar(portFront.commHandle, byte);
            terminalWrite(std::string_view(reinterpret_cast<const char*>(&byte), 1));
            received = true;
        }
        if (!keyPressed()) {
            if (received) continue;  // more may be waiting: no pause while the board talks
            if (!pcHasTerminal() || pcRun.stopRequested) {
                // Nobody can type any more: leave as F7 would.
                setTextWindow(1, 1, 80, lastEditorRow + 1);
                return;
            }
            // Sleep until a key or traffic unless something is on its way.
            SerialPort* port = portUsable() ? portFront.commHandle : nullptr;
            bool busy = port && (port->outCount > 0 || !port->txIdle || uartLinesBusy());
            pcWaitInput(busy ? 1 : pcIdleWaitMs);
            continue;
        }
        uint8_t ch = readKey();
        if (ch != 0) {
            sendByte(ch);
            continue;
        }
        switch (readKey()) {
        case 0x3B: ShowHelpIndex(); break;
        case 0x3C:
            showPromptMessage("File viewer no longer supported, change file in editor. Hit any key ...");
            waitForKeyWhole();
            writeAt(1, 1, std::string(71, ' '), colour(attrPrompt));
            break;
        case 0x40: download(); break;
        case 0x41:
            if (comm.portFailed) {
                closeTerminal();
                return;
            }
            setTextWindow(1, 1, 80, lastEditorRow + 1);
            redrawAll();
            return;
        case 0x42:
            if (lastEditorRow > 10) {
                setEditorRows(lastEditorRow - 1);
                DrawCommWindow();
            }
            break;
        case 0x43:
            if (lastEditorRow < 17) {
                setEditorRows(lastEditorRow + 1);
                DrawCommWindow();
            }
            break;
        case 0x44:
        case 0x2D: closeTerminal(); return;
        case 0x48: editorScroll(commandScrollUp); break;
        case 0x50: editorScroll(commandScrollDown); break;
        case 0x49: editorScroll(commandPageUp); break;
        case 0x51: editorScroll(commandPageDown); break;
        default: break;
        }
        // The cursor back where the terminal's text goes on.
        toTerminalArea();
    }
}
