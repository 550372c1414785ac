// The COM port's simulated board (platform/host/simline.h) on the fake clock: the
// monitor's banner and answers at the rate both sides use, garbled bytes and
// framing errors when the PC's rate or frame differs, and the images it
// refuses.
#include "platform/host/simline.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/clock.h"

namespace {

const std::string monitorPath = QUOR11_BINARY_DIR "/ide/monitor.s19";

struct Received {
    std::string text;
    int errors = 0;
};

struct SimLineTest : ::testing::Test {
    std::unique_ptr<UartBackend> line;
    void SetUp() override {
        clockInit();
        useFakeClock(true);
        std::string error;
        line = openSimLine((":" + monitorPath).c_str(), error);
        ASSERT_TRUE(line) << error;
    }
    void TearDown() override {
        line.reset();
        useFakeClock(false);
    }
    void frame(uint16_t divisor, uint8_t dataBits = 8, char parity = 'N') {
        UartFrame f;
        f.divisor = divisor;
        f.baud = 115200u / divisor;
        f.dataBits = dataBits;
        f.parity = parity;
        line->applyFrame(f);
    }
    // What the board sent over ms milliseconds, looked at every millisecond.
    Received listen(int ms) {
        Received r;
        for (int i = 0; i < ms; i++) {
            advanceClock(1000);
            line->poll();
            uint64_t since;
            while (line->rxPeek(since)) {
                uint8_t byte, errors;
                line->rxTake(byte, errors);
                r.text += char(byte);
                if (errors) r.errors++;
            }
        }
        return r;
    }
    // Types text a character every 2 ms.
    void type(const char* text) {
        for (; *text; ++text) {
            line->transmit(uint8_t(*text));
            listen(2);
        }
    }
};

TEST_F(SimLineTest, TheMonitorGreetsAtTheSameRate) {
    frame(12);
    Received r = listen(200);
    EXPECT_NE(r.text.find("68HC11 monitor"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("> "), std::string::npos) << r.text;
    EXPECT_EQ(r.errors, 0);
}

TEST_F(SimLineTest, TheMonitorAnswersWhatIsTyped) {
    frame(12);
    listen(200);
    type("HELP\r");
    Received r = listen(200);
    EXPECT_NE(r.text.find("LOAD  MD addr"), std::string::npos) << r.text;
}

TEST_F(SimLineTest, ThePcAtAnotherRateSeesFramingErrors) {
    frame(96);  // 1200 baud against the board's 9600
    Received r = listen(300);
    EXPECT_EQ(r.text.find("monitor"), std::string::npos) << r.text;
    EXPECT_GT(r.errors, 0);
}

TEST_F(SimLineTest, TheBoardAtAnotherRateGetsGarbage) {
    frame(6);  // the PC sends at 19200
    listen(200);
    type("HELP\r");
    frame(12);
    Received r = listen(200);
    EXPECT_EQ(r.text.find("LOAD  MD addr"), std::string::npos) << r.text;
}

// 8N1 text read as 7E1: the same bits, the eighth (0) taken for parity.
TEST_F(SimLineTest, SevenBitsEvenParitySeeParityErrors) {
    frame(12, 7, 'E');
    Received r = listen(200);
    EXPECT_NE(r.text.find("68HC11 monitor"), std::string::npos) << r.text;
    EXPECT_GT(r.errors, 0);
}

TEST(SimLineOpen, RefusesWhatIsNoBoardImage) {
    struct Case {
        const char* rest;
        const char* said;
    } cases[] = {
        {":/nonexistent/board.s19", "/nonexistent/board.s19"},
        {"x", "sim or sim:IMAGE"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(openSimLine(c.rest, error)) << c.rest;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

TEST(SimLineFormat, FollowsTheUartsFrame) {
    struct Case {
        uint16_t divisor;
        uint8_t dataBits;
        char parity;
        uint32_t bitNs;
        uint8_t formatBits;
        char formatParity;
    } cases[] = {
        {12, 8, 'N', 104167, 8, 'N'},
        {1, 8, 'E', 8681, 8, 'E'},
        {96, 7, 'O', 833333, 7, 'O'},
        {12, 7, 'M', 104167, 8, 'N'},
        {12, 8, 'S', 104167, 9, 'N'},
    };
    for (const Case& c : cases) {
        UartFrame f;
        f.divisor = c.divisor;
        f.dataBits = c.dataBits;
        f.parity = c.parity;
        sim::SerialFormat s = simFormatOf(f);
        EXPECT_EQ(s.bitNs, c.bitNs) << c.divisor;
        EXPECT_EQ(s.dataBits, c.formatBits) << c.parity;
        EXPECT_EQ(s.parity, c.formatParity) << c.parity;
    }
}

}  // namespace
