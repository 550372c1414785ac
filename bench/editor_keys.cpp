// Cost of editor keys on a long text: one typed character, one cursor step and
// a full redraw, each with the idle update that follows it, with the cursor
// near the end of texts of different lengths.
#include <chrono>
#include <cstdio>
#include <string>

#include "editor/commands.h"
#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "common/settings.h"
#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"

namespace {

using Clock = std::chrono::steady_clock;

// Puts the units, settings, first window and editor state into their starting condition, then
// swaps the window's text for a hand-linked list of numbered lines. The cursor target is lines -
// 10, so callers pass a count above 10.
void freshEditor(int lines) {
    clockInit();
    biosDataInit();
    videoInit();
    keyboardInit();
    screenUnitInit();
    dosInit();
    heapInit(0);
    loadSettingsFromInstallationArea();
    initScreen();
    initEditorState();
    createFirstWindow();
    editor.windowCount = 1;
    EditWindow* w = editor.currentWindow;
    releaseText(w);
    TextLine* prev = nullptr;
    TextLine* first = nullptr;
    for (int i = 0; i < lines; ++i) {
        std::string s = "LOOP" + std::to_string(i) + "   LDAA  #$10,X   ; line " + std::to_string(i);
        TextLine* l = allocLine(int(s.size()));
        // Line text counts columns from 1, so string byte k lands in column k + 1.
        for (size_t k = 0; k < s.size(); ++k) l->text[k + 1] = uint8_t(s[k]);
        l->prev = prev;
        if (prev) prev->next = l;
        else first = l;
        prev = l;
    }
    w->topLine = w->currentLine = first;
    w->cursorRow = 1;
    w->column = 1;
    // Near the end: the last line but ten.
    gotoLine(lines - 10);
    resyncWindow(w);
    forgetPositions();
    // One full draw and one idle pass happen here, so the first timed key does not pay for them.
    screen.screenDirty = true;
    redrawAll();
    idleUpdate();
}

// One key as typed: into the BIOS, dispatched, then the idle pass.
void press(uint16_t word) {
    keyboardPut(word);
    while (pollKeyboard()) dispatchKey();
    idleUpdate();
}

// Reads the clock itself, so it has to be called right after the timed loop; anything in between
// would be charged to the n operations.
double microsPer(int n, const Clock::time_point& t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

void measure(int lines) {
    freshEditor(lines);
    EditWindow* w = editor.currentWindow;
    const int n = 2000;

    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        press(keyForAscii('x'));
        if (w->column > 150) press(keyWord(0x47, 0));  // Home
    }
    double typed = microsPer(n, t0);

    t0 = Clock::now();
    for (int i = 0; i < n; ++i) press(keyWord(i & 1 ? 0x48 : 0x50, 0));  // Down, Up
    double step = microsPer(n, t0);

    t0 = Clock::now();
    for (int i = 0; i < n; ++i) press(keyWord(0x4D, 0));  // Right
    double right = microsPer(n, t0);

    // The redraws show the text from its first column (the typing above ran
    // far to the right, where these lines have no characters).
    press(keyWord(0x47, 0));  // Home
    t0 = Clock::now();
    const int redraws = 5000;
    uint32_t before = screen.redrawCount;
    for (int i = 0; i < redraws; ++i) {
        screen.screenDirty = true;
        redrawAll();
    }
    double redraw = microsPer(redraws, t0);
    if (screen.redrawCount - before != uint32_t(redraws)) std::printf("redraws were cut short\n");
    // The same without the source colours (the text's name is NONAME.ASM: on by default).
    screen.sourceColoursChoice = 0;
    t0 = Clock::now();
    for (int i = 0; i < redraws; ++i) {
        screen.screenDirty = true;
        redrawAll();
    }
    double plainRedraw = microsPer(redraws, t0);
    // Redraws of a new page each time (the window's top a page further down,
    // from the start again at the end), with and without the source colours.
    double shifted[2];
    TextLine* keepTop = w->topLine;
    TextLine* keepLine = w->currentLine;
    int16_t keepRow = w->cursorRow;
    TextLine* first = w->topLine;
    while (first->prev) first = first->prev;
    for (int choice : {1, 0}) {
        screen.sourceColoursChoice = choice;
        TextLine* top = first;
        t0 = Clock::now();
        for (int i = 0; i < redraws; ++i) {
            for (int r = 0; r < 22; ++r) top = top->next ? top->next : first;
            w->topLine = w->currentLine = top;
            w->cursorRow = 1;
            screen.screenDirty = true;
            redrawAll();
        }
        shifted[choice] = microsPer(redraws, t0);
    }
    // The same when the idle update after each page had its time (it reads
    // the pages around the window while no key waits): only the redraws count.
    double afterIdle[2];
    for (int choice : {1, 0}) {
        screen.sourceColoursChoice = choice;
        TextLine* top = first;
        Clock::duration spent{};
        for (int i = 0; i < redraws; ++i) {
            for (int r = 0; r < 22; ++r) top = top->next ? top->next : first;
            w->topLine = w->currentLine = top;
            w->cursorRow = 1;
            screen.screenDirty = true;
            auto t = Clock::now();
            redrawAll();
            spent += Clock::now() - t;
            idleUpdate();
        }
        afterIdle[choice] = std::chrono::duration<double, std::micro>(spent).count() / redraws;
    }
    w->topLine = keepTop;
    w->currentLine = keepLine;
    w->cursorRow = keepRow;
    screen.sourceColoursChoice = -1;

    t0 = Clock::now();
    const int recounts = 20;
    for (int i = 0; i < recounts; ++i) {
        forgetPositions();
        recountPosition(w);
    }
    double recount = microsPer(recounts, t0);

    uint16_t shownLine = w->lineNumber;
    uint32_t shownByte = w->byteOffset;
    bool exact = shownLine == countLineNumber(w) && shownByte == byteOffset(w);
    std::printf("%7d lines: typed char %7.2f us, line step %7.2f us, column step %7.2f us, "
                "full redraw %7.2f us (%7.2f us without source colours; a new page each time: %7.2f us, %7.2f us without; "
                "after the idle update: %7.2f us, %7.2f us without), full recount %9.1f us; status line %s\n",
                lines, typed, step, right, redraw, plainRedraw, shifted[1], shifted[0], afterIdle[1], afterIdle[0], recount,
                exact ? "exact" : "WRONG");
}

}  // namespace

int main() {
    std::printf("editor keys (each key with the idle update that follows it)\n");
    for (int lines : {1000, 10000, 100000}) measure(lines);
    return 0;
}
