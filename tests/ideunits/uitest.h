// Shared fixture of the user-interface tests: a clean PC, and a scripted
// keyboard that takes a picture of the screen each time the program waits for
// a key, then types the next key of the script. When the script is used up,
// the keyboard goes quiet and every further wait gets Esc (headless).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"

namespace uitest {

struct Picture {
    uint8_t cells[videoBytes];
    std::string row(int r) const {
        std::string s;
        for (int c = 1; c <= screenColumns; ++c) s += char(ch(c, r));
        return s;
    }
    std::string text(int c, int r, int n) const { return row(r).substr(size_t(c - 1), size_t(n)); }
    uint8_t ch(int c, int r) const { return cells[((r - 1) * screenColumns + c - 1) * 2]; }
    uint8_t at(int c, int r) const { return cells[((r - 1) * screenColumns + c - 1) * 2 + 1]; }
};

struct Script {
    std::vector<uint16_t> keys;
    size_t next = 0;
    std::vector<Picture> pictures;
};
inline Script script;

inline bool feed(int waitMs) {
    if (waitMs <= 0) return false;  // a poll, not a wait
    Picture p;
    std::memcpy(p.cells, videoMemory(), videoBytes);
    script.pictures.push_back(p);
    if (script.next >= script.keys.size()) {
        pcRun.pollInput = nullptr;  // nobody types any more
        return false;
    }
    keyboardPut(script.keys[script.next++]);
    return true;
}

// Keys typed one at a time, each when the program waits for it.
inline void type(std::vector<uint16_t> keys) {
    script = Script{};
    script.keys = std::move(keys);
    pcRun.pollInput = feed;
}

inline std::string padded(std::string s) {
    s.resize(screenColumns, ' ');
    return s;
}

inline uint16_t key(char c) { return keyForAscii(uint8_t(c)); }
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00,
                   kRight = 0x4D00, kHome = 0x4700, kEnd = 0x4F00, kPgDn = 0x5100, kBackspace = 0x0E08,
                   kF10 = 0x4400;

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        clockInit();
        useFakeClock(true);
        biosDataInit();
        videoInit();
        keyboardInit();
        screenUnitInit();
        pcRun.pollInput = nullptr;
        pcRun.present = nullptr;
        script = Script{};
    }
    void TearDown() override {
        pcRun.pollInput = nullptr;
        useFakeClock(false);
    }
    // A screen full of a pattern, so that what comes back can be told apart.
    static void fillPattern() {
        for (int r = 1; r <= screenRows; ++r)
            for (int c = 1; c <= screenColumns; ++c) putCell(c, r, uint8_t('a' + (r + c) % 26), uint8_t(0x07 + (r % 3)));
    }
    static std::vector<uint8_t> screenCopy() {
        return std::vector<uint8_t>(videoMemory(), videoMemory() + videoBytes);
    }
};

}  // namespace uitest
