/*
 * Checks which key a click column on the function key bar or the windows bar stands for, comparing
 * barKeyAt with a table of columns for both texts.
 */
#include <gtest/gtest.h>

#include "ide/commands.h"
#include "platform/pc/keyboard.h"

namespace {

TEST(KeyBar, AClickRunsTheKeyUnderIt) {
    // Columns count from 1 and a label keeps the blanks after it: F1-Help fills 2 to 8, so 10 is
    // still F1 and F2 starts at 11. A key of 0 means none.
    const std::string bar = functionKeyBarText();  // " F1-Help  F2-Save  F3-Load  F4-Assemble ..."
    const std::string windows = windowsBarText();  // " WINDOWS:  ALT:F1-Next ..."
    struct {
        const std::string* text;
        int column;
        uint16_t key;
    } cases[] = {
        {&bar, 1, 0},
        {&bar, 2, keyWord(0x3B, 0)},
        {&bar, 10, keyWord(0x3B, 0)},
        {&bar, 11, keyWord(0x3C, 0)},
        {&bar, 30, keyWord(0x3E, 0)},   // F4-Assemble
        {&bar, 72, keyWord(0x44, 0)},   // F10-Menu
        {&bar, 80, keyWord(0x44, 0)},   // the bar's last blank
        {&bar, 81, 0},                  // past the bar
        {&windows, 5, 0},
        {&windows, 12, keyWord(0x68, 0)},
        {&windows, 60, keyWord(0x6B, 0)},  // ALT:F4-Resize
        {&windows, 70, keyWord(0x2D, 0)},  // ALT:X-Close
    };
    for (auto& c : cases) EXPECT_EQ(barKeyAt(*c.text, c.column), c.key) << c.column;
}

}  // namespace
