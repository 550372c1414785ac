// The debugger's SCI console: the lines it keeps of what the program sends, as
// the pane shows them, its oldest lines given up when the heap runs short, and
// the queue of keys typed for the SCI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/console.h"
#include "platform/pc/heap.h"

namespace {

using debugger::consoleLine;
using debugger::consoleLineCount;

// Each test starts with an empty pool of 1 MiB and calls consoleInit itself, so that a test can
// first set up a smaller pool.
struct Console : ::testing::Test {
    void SetUp() override { heapInit(size_t(1) << 20); }
    // The console gives its lines back while their pool still stands; heapInit comes after it.
    void TearDown() override {
        debugger::consoleFree();
        heapInit(0);
    }
    static void put(const std::string& text) {
        // The cast keeps bytes above 127 positive: where char is signed, '\xFF' would otherwise be
        // -1.
        for (char ch : text) debugger::consolePut(uint8_t(ch));
    }
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (size_t i = 0; i < consoleLineCount(); i++) out.emplace_back(consoleLine(i));
        return out;
    }
};

TEST_F(Console, BytesSentAreShownAsTheirLines) {
    struct Case {
        const char* what;
        std::string sent;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"nothing sent", "", {""}},
        {"lines ended by CR LF", "Hello\r\nWorld\r\n", {"Hello", "World", ""}},
        {"a carriage return writes over the line", "abcdef\rXY", {"XYcdef"}},
        {"a backspace goes back one column", "ab\bc", {"ac"}},
        {"a backspace at the start stays there", "\b\bx", {"x"}},
        {"bytes that are not characters", std::string("a\x01\x7F\xFF" "b", 5), {"a...b"}},
        {"a full line goes on in the next", std::string(80, 'x') + "yz", {std::string(80, 'x'), "yz"}},
    };
    for (const Case& c : cases) {
        // A new console for each case puts the column back to the start and leaves no line of the
        // case before.
        ASSERT_TRUE(debugger::consoleInit());
        put(c.sent);
        EXPECT_EQ(lines(), c.shown) << c.what;
        debugger::consoleFree();
    }
}

TEST_F(Console, KeepsTheLastTwoHundredLines) {
    ASSERT_TRUE(debugger::consoleInit());
    for (int i = 0; i < 250; i++) put("line " + std::to_string(i) + "\n");
    ASSERT_EQ(consoleLineCount(), debugger::consoleKeptLines);
    EXPECT_EQ(consoleLine(0), "line 51");
    EXPECT_EQ(consoleLine(198), "line 249");
    EXPECT_EQ(consoleLine(199), "");
    EXPECT_EQ(consoleLine(200), "") << "past the last line";
}

TEST_F(Console, AShortHeapDropsTheOldestLines) {
    heapInit(2048);  // room for some lines, far from two hundred
    ASSERT_TRUE(debugger::consoleInit());
    for (int i = 0; i < 100; i++) put("line " + std::to_string(i) + "\r\n");
    put("last");
    size_t kept = consoleLineCount();
    ASSERT_GT(kept, 4u) << "enough for the pane";
    ASSERT_LT(kept, 100u);
    for (size_t i = 0; i + 1 < kept; i++) EXPECT_EQ(consoleLine(i), "line " + std::to_string(100 - kept + 1 + i));
    EXPECT_EQ(consoleLine(kept - 1), "last");
    // Given back, the lines' blocks leave the whole pool free again.
    debugger::consoleFree();
    EXPECT_EQ(heapBlocksInUse(), 0u);
    // Room for the first line only: each line feed starts that one again.
    ASSERT_TRUE(debugger::consoleInit());
    // Uses up what the pool has left. This must follow consoleInit, which needs room for the first
    // line.
    while (heapAlloc(1)) {
    }
    put("one\ntwo\nthree");
    EXPECT_EQ(lines(), std::vector<std::string>{"three"});
}

TEST_F(Console, WithNoRoomAtAllNothingIsKept) {
    heapInit(16);
    EXPECT_FALSE(debugger::consoleInit());
    // Bytes may still be sent after a failed consoleInit; they are dropped.
    put("Hello\r\n");
    EXPECT_EQ(consoleLineCount(), 0u);
    EXPECT_EQ(consoleLine(0), "");
}

TEST_F(Console, TypedKeysWaitInOrderUntilTheQueueIsFull) {
    ASSERT_TRUE(debugger::consoleInit());
    EXPECT_EQ(debugger::consoleNextTyped(), -1);
    for (size_t i = 0; i < debugger::consoleTypedKeys; i++) EXPECT_TRUE(debugger::consoleType(char('a' + i % 26)));
    EXPECT_FALSE(debugger::consoleType('!')) << "a full queue drops the key";
    for (size_t i = 0; i < debugger::consoleTypedKeys; i++) {
        // Looking at the next key leaves it in the queue; consoleTakeTyped removes it. The refused
        // '!' must not have overwritten a waiting letter.
        ASSERT_EQ(debugger::consoleNextTyped(), 'a' + int(i % 26)) << i;
        debugger::consoleTakeTyped();
    }
    EXPECT_EQ(debugger::consoleNextTyped(), -1);
    EXPECT_TRUE(debugger::consoleType('\xE9'));
    // As a signed char '\xE9' is -23; the queue has to hand it out as 233, because negative
    // results stand for an empty queue.
    EXPECT_EQ(debugger::consoleNextTyped(), 0xE9) << "a key above 127 is not taken for none";
}

}  // namespace
