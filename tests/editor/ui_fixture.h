// A clean editor on the headless PC, driven with BIOS key words as a user
// would type them; the screen is read back from the cell buffer.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "../textbuf/editor_fixture.h"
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
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"

namespace uitest {

using namespace edtest;

// Key words of the PC keyboard.
inline uint16_t key(char c) { return keyForAscii(uint8_t(c)); }
inline uint16_t ctrl(char letter) { return keyForAscii(uint8_t(letter - '@')); }
inline uint16_t ext(uint8_t scan) { return keyWord(scan, 0); }
constexpr uint8_t scLeft = 0x4B, scRight = 0x4D, scUp = 0x48, scDown = 0x50, scPgDn = 0x51,
                  scPgUp = 0x49, scHome = 0x47, scEnd = 0x4F, scIns = 0x52, scDel = 0x53,
                  scF4 = 0x3E, scShiftF7 = 0x5A, scAltF1 = 0x68, scAltF2 = 0x69, scAltF4 = 0x6B;
constexpr uint16_t escKey = 0x011B, enterKey = 0x1C0D;
// A point in the key stream where the test looks at the screen; the keys
// behind it are typed only when the editor has read all keys before it.
constexpr uint16_t snapshotMark = 0xFFFF;

// The "user": keys waiting to be typed, handed to the BIOS as it asks for
// input. When they run out the PC has nobody at the keyboard again.
struct User {
    std::deque<uint16_t> pending;
    std::vector<std::string> promptSnapshots;  // row 1 at every snapshotMark
    std::function<void()> onSnapshot;
};
inline User user;

inline bool feedKeys(int) {
    bool any = false;
    while (!user.pending.empty()) {
        if (user.pending.front() == snapshotMark) {
            // Taken once everything typed before it has been read.
            if (keyboardCount() > 0 || typeAheadCount() > 0) break;
            user.pending.pop_front();
            user.promptSnapshots.push_back(rowText(1));
            if (user.onSnapshot) user.onSnapshot();
            continue;
        }
        if (!keyboardPut(user.pending.front())) break;
        user.pending.pop_front();
        any = true;
    }
    if (user.pending.empty()) pcRun.pollInput = nullptr;
    return any;
}

inline void type(std::initializer_list<uint16_t> words) {
    for (uint16_t k : words) user.pending.push_back(k);
    pcRun.pollInput = feedKeys;
}
inline void typeText(const std::string& s) {
    for (char c : s) user.pending.push_back(key(c));
    pcRun.pollInput = feedKeys;
}

// Runs the editor until nobody types any more.
inline void runEditor() {
    if (!user.pending.empty()) pcRun.pollInput = feedKeys;
    editorLoop();
}

inline std::string row(int r) { return rowText(r); }
inline std::string cells(int r, int column, int count) { return rowText(r, column, count); }

struct EditorUi : ::testing::Test {
    void SetUp() override {
        user = User{};
        pcRun = PcRunState{};
        clockInit();
        biosDataInit();
        videoInit();
        keyboardInit();
        screenUnitInit();
        dosInit();
        heapInit(0);
        loadSettingsFromInstallationArea();
        lastEditorRow = 24;
        initScreen();
        initEditorState();
        screen.sourceColoursChoice = 0;  // the plain colours; source colours are tested on their own
        createFirstWindow();
        editor.windowCount = 1;  // as if a file had been opened in it
    }
    void TearDown() override {
        pcRun.pollInput = nullptr;
        user = User{};
    }
    EditWindow* w() { return editor.currentWindow; }
    void text(const std::vector<std::string>& lines) {
        setText(w(), lines);
        forgetPositions();
        screen.screenDirty = true;
    }
    void at(int line, int column) {
        placeAt(w(), line, column);
        forgetPositions();
    }
    std::vector<std::string> lines() { return textOf(w()); }
    std::string current() { return lineText(w()->currentLine); }
};

}  // namespace uitest
