// The run-time's code page 866 table against the C library's converter.
#include "platform/labrt/cp866.h"
#include "tests/labs/labtest.h"

#include <gtest/gtest.h>

TEST(Cp866, EveryByteConvertsAsIconvDoes) {
    for (int b = 0; b < 256; ++b) {
        char out[4];
        size_t n = cp866ToUtf8(static_cast<uint8_t>(b), out);
        std::string want = iconvCp866ToUtf8(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(std::string(out, n), want) << "byte " << b;
    }
}

TEST(Cp866, CodePointsMapBackToTheirByte) {
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(unicodeToCp866(cp866ToUnicode(static_cast<uint8_t>(b))), b);
    EXPECT_EQ(unicodeToCp866(0x20AC), 0);  // the euro sign is not in the code page
    EXPECT_EQ(unicodeToCp866(0x0436), 0xA6);  // ж
}

TEST(Cp866, BufferConversionKeepsAsciiAndOrder) {
    const char in[] = "A\x8F\xE0\n";  // A П р LF
    char out[3 * sizeof in];
    size_t n = cp866BufferToUtf8(in, sizeof in - 1, out);
    EXPECT_EQ(std::string(out, n), "A\xD0\x9F\xD1\x80\n");
}
