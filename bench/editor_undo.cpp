// Cost of the undo history: 100,000 characters typed into a text (lines of 40
// characters, each ended by Enter), then every step undone with Alt-U and done
// again with Alt-R; each key with the idle update that follows it.
#include <chrono>
#include <cstdio>

#include "editor/history.h"
#include "editor/keys.h"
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

void press(uint16_t word) {
    // One key word goes into the BIOS buffer, and the loop dispatches until no key waits, so the
    // idle pass runs once per press, after the screen and text work of the key.
    keyboardPut(word);
    while (pollKeyboard()) dispatchKey();
    idleUpdate();
}

double micros(const Clock::time_point& t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

}  // namespace

int main() {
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
    const char* word = "LDAA #$10,X ";
    const int total = 100000;

    auto t0 = Clock::now();
    int typed = 0;
    while (typed < total) {
        // The column i restarts on each line while typed runs over the whole text. The word has 12
        // characters, so a line of 40 is three copies and then "LDAA".
        for (int i = 0; i < 40 && typed < total; ++i, ++typed) press(keyForAscii(uint8_t(word[i % 12])));
        if (typed < total) {
            // Enter counts as a key too, so a full line takes 41. 2439 such lines make 99,999
            // keys, and the last line gets a single "L".
            press(keyWord(0x1C, 13));
            ++typed;
        }
    }
    double typing = micros(t0);
    // Read before the undoing starts, because this count sets how many times Alt-U is pressed. It
    // also divides the typing time into a cost per step.
    int steps = historyUndoable(w->textId);

    t0 = Clock::now();
    int undone = 0;
    for (; undone < steps; ++undone) press(keyWord(0x16, 0));  // Alt-U
    double undoing = micros(t0);
    bool empty = !w->topLine->next && lineLength(w->topLine) == 0 && historyUndoable(w->textId) == 0;

    t0 = Clock::now();
    // Redoes as many steps as were undone, so both figures can share the divisor undone.
    for (int i = 0; i < undone; ++i) press(keyWord(0x13, 0));  // Alt-R
    double redoing = micros(t0);

    std::printf("typing %d keys: %.2f us per key, %.2f us per step; %d steps kept (%zu bytes)\n", total,
                typing / total, typing / steps, steps, historyBytes());
    std::printf("undo: %.2f us per step, %.2f us per key typed; text empty again: %s\n", undoing / undone,
                undoing / total, empty ? "yes" : "NO");
    std::printf("redo: %.2f us per step\n", redoing / undone);
    return 0;
}
