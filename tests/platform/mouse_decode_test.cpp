/*
 * Feeds byte strings such as a terminal sends to a key decoder and checks which mouse events and
 * keys come out, then checks the mouse queue by itself. Each string goes through feed, which makes
 * a new decoder for it, so an unfinished sequence cannot affect the next case. The queue is shared
 * state, so its case starts with mouseInit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/mouse.h"
#include "platform/host/terminal.h"

namespace {

// Mouse events wait in the decoder until keyDecoderTakeMouse fetches them, so that call must come
// before the decoder is freed.
std::vector<MouseEvent> feed(const std::string& bytes, std::vector<uint16_t>* keysOut = nullptr) {
    KeyDecoder* d = keyDecoderNew();
    uint16_t keys[64];
    int n = keyDecoderFeed(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys, 64);
    if (keysOut) keysOut->assign(keys, keys + n);
    MouseEvent events[32];
    int m = keyDecoderTakeMouse(d, events, 32);
    keyDecoderFree(d);
    return std::vector<MouseEvent>(events, events + m);
}

// In 32;14;6 the first number is 32 for motion plus 0 for the left button, hence a drag at column
// 14, row 6. A final m instead of M marks a release.
TEST(MouseDecode, SgrReportsBecomeEvents) {
    struct {
        const char* report;
        MouseAction action;
        uint8_t button, modifiers;
        int column, row;
    } cases[] = {
        {"\x1b[<0;12;5M", MouseAction::press, mouseLeft, 0, 12, 5},
        {"\x1b[<0;12;5m", MouseAction::release, mouseLeft, 0, 12, 5},
        {"\x1b[<32;14;6M", MouseAction::drag, mouseLeft, 0, 14, 6},
        {"\x1b[<2;1;1M", MouseAction::press, mouseRight, 0, 1, 1},
        {"\x1b[<64;40;10M", MouseAction::wheelUp, 0, 0, 40, 10},
        {"\x1b[<65;40;10M", MouseAction::wheelDown, 0, 0, 40, 10},
        {"\x1b[<4;3;3M", MouseAction::press, mouseLeft, mouseShift, 3, 3},
        {"\x1b[<16;200;60M", MouseAction::press, mouseLeft, mouseCtrl, 200, 60},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.report + 1);
        std::vector<uint16_t> keys;
        std::vector<MouseEvent> e = feed(c.report, &keys);
        EXPECT_TRUE(keys.empty());  // nothing of a report is typed
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].action, c.action);
        if (c.action != MouseAction::wheelUp && c.action != MouseAction::wheelDown) {
            EXPECT_EQ(e[0].button, c.button);
        }
        EXPECT_EQ(e[0].modifiers, c.modifiers);
        EXPECT_EQ(e[0].column, c.column);
        EXPECT_EQ(e[0].row, c.row);
    }
}

// 35 is motion with no button held, 66 a sideways wheel, 64 with a final m a wheel release, and
// column 0 lies outside positions that count from 1.
TEST(MouseDecode, ReportsWithoutUseAreDropped) {
    for (const char* r : {"\x1b[<35;5;5M", "\x1b[<66;5;5M", "\x1b[<64;5;5m", "\x1b[<0;0;5M", "\x1b[<128;5;5M"}) {
        std::vector<uint16_t> keys;
        EXPECT_TRUE(feed(r, &keys).empty()) << r + 1;
        EXPECT_TRUE(keys.empty()) << r + 1;
    }
}

TEST(MouseDecode, KeysAroundAReportAreKept) {
    std::vector<uint16_t> keys;
    std::vector<MouseEvent> e = feed("a\x1b[<0;2;3Mb\x1b[<0;2;3m", &keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0] & 0xFF, 'a');
    EXPECT_EQ(keys[1] & 0xFF, 'b');
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].action, MouseAction::release);
}

// Three puts leave two events: the press stays, and the one drag left has the newer position,
// column 5 instead of 2.
TEST(MouseQueue, ADragReplacesTheDragStillWaiting) {
    mouseInit();
    mousePut({MouseAction::press, mouseLeft, 0, 1, 3});
    mousePut({MouseAction::drag, mouseLeft, 0, 2, 3});
    mousePut({MouseAction::drag, mouseLeft, 0, 5, 4});
    MouseEvent e;
    ASSERT_TRUE(mouseTakeEvent(e));
    EXPECT_EQ(e.action, MouseAction::press);
    ASSERT_TRUE(mouseTakeEvent(e));
    EXPECT_EQ(e.column, 5);
    EXPECT_FALSE(mouseTakeEvent(e));
}

}  // namespace
