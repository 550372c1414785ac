// A whole environment in the test process: the PC, the editor, the units, the
// serial library with a scripted line on COM2, and a scripted user who types
// keys at given moments of the fake clock.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "ide/comm.h"
#include "ide/ide.h"
#include "ide/options.h"
#include "ide/helpdos.h"
#include "ide/wiring.h"
#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/pc/ports.h"
#include "platform/ui/screen.h"
#include "platform/pc/uart16550.h"
#include "platform/pc/video.h"
#include "serial/portops.h"
#include "serial/uart.h"

struct ScriptedUser {
    struct Key {
        uint64_t atMicros;
        uint16_t word;
    };
    std::deque<Key> keys;
    uint64_t idleLimitMicros = 120'000'000;  // a scripted user gives up after two minutes
    void (*beforeKey)(uint16_t word) = nullptr; // sees the screen as the user does, before each key
};
inline ScriptedUser scriptedUser;

// Stands in for the terminal: time passes only while the program waits, and
// the script's keys arrive when their moment has come. When the script is
// done and the program still waits, Esc is all the user says.
inline bool scriptedPoll(int waitMs) {
    // A wait ends when a key comes, as the terminal's does: time passes up to
    // the next key of the script at most.
    if (waitMs > 0) {
        uint64_t step = uint64_t(waitMs) * 1000u, now = clockMicros();
        if (!scriptedUser.keys.empty() && scriptedUser.keys.front().atMicros > now &&
            scriptedUser.keys.front().atMicros - now < step)
            step = scriptedUser.keys.front().atMicros - now;
        else if (!scriptedUser.keys.empty() && scriptedUser.keys.front().atMicros <= now)
            step = 0;
        advanceClock(step);
    }
    bool fed = false;
    while (!scriptedUser.keys.empty() && scriptedUser.keys.front().atMicros <= clockMicros()) {
        if (scriptedUser.beforeKey) scriptedUser.beforeKey(scriptedUser.keys.front().word);
        if (!keyboardPut(scriptedUser.keys.front().word)) break;
        scriptedUser.keys.pop_front();
        fed = true;
    }
    if (scriptedUser.keys.empty() && clockMicros() > scriptedUser.idleLimitMicros) pcRun.stopRequested = true;
    return fed;
}

class IdeFixture : public ::testing::Test {
protected:
    ScriptedLine* line = nullptr;
    uint64_t t0 = 0;

    void SetUp() override {
        clockInit();
        useFakeClock(true);
        biosDataInit();
        videoInit();
        keyboardInit();
        screenUnitInit();
        heapInit(64u << 20);
        dosInit();
        initScreen();
        initEditorState();
        screen.sourceColoursChoice = 0;  // the plain colours; source colours are tested on their own
        initOptions();
        initHelpDos();
        portsInit();
        uartModelsInit();
        if (attachLine()) {
            auto l = std::make_unique<ScriptedLine>();
            line = l.get();
            uartAttach(0x2F8, 3, std::move(l));
        }
        serialLibraryInit();
        initIdeState();
        deriveIdeColors(colour(attrNormal), colour(attrBlock), colour(attrStatus));
        wireIdeToEditor();
        comm = CommState{};
        screenUnit.stdoutToScreen = true;  // as in the running program
        createFirstWindow();
        scriptedUser = ScriptedUser{};
        pcRun.pollInput = scriptedPoll;
        pcRun.stopRequested = false;
        t0 = clockMicros();
        scriptedUser.idleLimitMicros = t0 + 120'000'000;
    }
    void TearDown() override {
        screenUnit.stdoutToScreen = false;
        pcRun.pollInput = nullptr;
        pcRun.stopRequested = false;
        ClosePortsAtExit();
        uartModelsInit();
        useFakeClock(false);
    }
    virtual bool attachLine() { return true; }

    // Keys one after another, gap milliseconds apart, starting after first ms.
    void type(std::initializer_list<uint16_t> words, uint64_t firstMs = 5, uint64_t gapMs = 5) {
        uint64_t at = clockMicros() + firstMs * 1000;
        if (!scriptedUser.keys.empty() && scriptedUser.keys.back().atMicros >= at)
            at = scriptedUser.keys.back().atMicros + gapMs * 1000;
        for (uint16_t w : words) {
            scriptedUser.keys.push_back({at, w});
            at += gapMs * 1000;
        }
    }
    void typeText(const std::string& text, uint64_t firstMs = 5) {
        for (char c : text) type({keyForAscii(uint8_t(c))}, firstMs, 5);
    }
    void typeAfter(uint64_t ms, uint16_t word) {
        uint64_t at = (scriptedUser.keys.empty() ? clockMicros() : scriptedUser.keys.back().atMicros) + ms * 1000;
        scriptedUser.keys.push_back({at, word});
    }
};

// Runs each case in a fresh temporary directory, removed afterwards.
class InTempDirectory {
protected:
    char tempDir[64] = "/tmp/quor11-ide-XXXXXX";
    std::string previousDir;
    bool enterTempDirectory() {
        if (!mkdtemp(tempDir)) return false;
        char buf[4096];
        previousDir = getcwd(buf, sizeof buf) ? buf : "/";
        return chdir(tempDir) == 0;
    }
    void leaveTempDirectory() {
        if (previousDir.empty()) return;
        (void)chdir(previousDir.c_str());
        (void)std::system((std::string("rm -rf ") + tempDir).c_str());
        previousDir.clear();
    }
};

constexpr uint16_t keyF1 = 0x3B00, keyF6 = 0x4000, keyF7 = 0x4100, keyF8 = 0x4200, keyF9 = 0x4300,
                   keyF10 = 0x4400, keyAltX = 0x2D00, keyEnter = 0x1C0D, keyEsc = 0x011B;
