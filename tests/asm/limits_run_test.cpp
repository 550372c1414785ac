#include "asm_fixture.h"
#include "editor/filereader.h"

#include <algorithm>
#include <random>

TEST_F(AsmTest, SourceLinesLongerThanTheLineBufferAreCut) {
    // 149 characters are kept: " FCB $01" and 35 times ",$01" fill 148, the 149th is a comma
    std::string line = " FCB $01";
    while (line.size() < 200) line += ",$01";
    AsmResult r = assemble({line});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.bytes.size(), 36u);
    // in include files too
    writeFile("long.inc", line + "\r\n" + " FCB 2\r\n");
    AsmResult i = assemble({" INCLUDE 'long.inc'"});
    ASSERT_EQ(i.status, 0) << i.message;
    EXPECT_EQ(i.bytes.size(), 37u);
    // a braced operand cut by the limit has lost its brace
    std::string sum = " FCB {1";
    while (sum.size() < 180) sum += "+1";
    AsmResult b = assemble({sum + "}"});
    EXPECT_EQ(b.message, "error 17 '}' not found.");
}

TEST_F(AsmTest, StringsLongerThanEightyCharacters) {
    std::string s80(80, 'a'), s81(81, 'a');
    AsmResult ok = assemble({" FCB '" + s80 + "'"});
    ASSERT_EQ(ok.status, 0) << ok.message;
    EXPECT_EQ(ok.bytes.size(), 80u);
    AsmResult bad = assemble({" FCB '" + s81 + "'"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.message, "error 1 Parameter : invalid, too large, missing, or out of range");
    // more than one line can hold
    AsmResult many = assemble({" FCB '" + std::string(60, 'b') + "','" + std::string(60, 'c') + "'"});
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(many.message, "error 1 Parameter : invalid, too large, missing, or out of range");
}

TEST_F(AsmTest, LongNamesInBracesUseTheirFirst16Characters) {
    AsmResult r = assemble({"ABCDEFGHIJKLMNOPQRS EQU 5", " FCB {ABCDEFGHIJKLMNOPXYZ+1}"});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "06");
    AsmResult d = assemble({"ABCDEFGHIJKLMNOPQ NOP", "ABCDEFGHIJKLMNOPZ NOP"});
    EXPECT_EQ(d.message, "error 12 Duplicate label.");
}

TEST_F(AsmTest, ManyOperandsAndOddCharactersStaySafe) {
    std::string many = " FCB 1";
    for (int i = 0; i < 60; ++i) many += ",2";
    AsmResult r = assemble({many});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.bytes.size(), 40u);   // 40 operand slots
    std::string binary;
    for (int c = 1; c < 256; ++c) binary += char(c == 10 || c == 13 ? 'x' : c);
    AsmResult b = assemble({binary, "\x7f\x80\xff{", "'", "\"", "{}", " LDAA {}", " LDAA {(}", " FCB {)))}"});
    EXPECT_EQ(b.status, 1);
    EXPECT_FALSE(b.message.empty());
}

TEST_F(AsmTest, SymbolsAcrossPassesAndEquValues) {
    AsmResult r = assemble({" LDX #FWD", "FWD EQU {$12345+0}", " ORG $100", "HERE EQU *", " FDB HERE"});
    // $12345 is too large for a number: the run stops in pass 1
    EXPECT_EQ(r.message, "error  parameter value unknown.");
    AsmResult s = assemble({" LDX #FWD", "FWD EQU $1234", "ORGLBL ORG $100", "HERE EQU *", " FDB HERE,ORGLBL"});
    ASSERT_EQ(s.status, 0) << s.message;
    EXPECT_EQ(hexOf(s.bytes), "CE123401000003");
}

TEST_F(AsmTest, ProgressAtFixedScreenPositions) {
    for (int c = 1; c <= 80; ++c)
        for (int row = 10; row <= 20; ++row) putCell(c, row, ' ', 0x1F);
    std::vector<std::string> src;
    for (int i = 0; i < 40; ++i) src.push_back("L" + std::to_string(i) + " NOP");
    AsmResult r = assemble(src);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(rowText(18, 24, 28), "         Pass 2 : assembling");
    EXPECT_EQ(rowText(14, 38, 2), "40");
    EXPECT_EQ(rowText(16, 38, 2), "40");
    EXPECT_EQ(rowText(16, 45, 2), "40");
    EXPECT_EQ(cellAttr(30, 18), 0x1F);   // attributes are left alone
    EXPECT_EQ(cellAttr(38, 14), 0x1F);
    // batch runs leave the screen alone
    putCell(38, 14, '?', 0x1F);
    asmState.batchMode = true;
    assemble(src);
    asmState.batchMode = false;
    EXPECT_EQ(cellChar(38, 14), '?');
}

TEST_F(AsmTest, EscAbortsTheRun) {
    keyboardPut(keyWord(1, 27));
    AsmResult r = assemble({" NOP", " NOP", " NOP"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.message, "assembly aborted");
    EXPECT_TRUE(r.editorMarked);
    EXPECT_EQ(r.errorLine, 1);
    EXPECT_EQ(listed(r.listing, " NOP"), "<not listed>");
    EXPECT_NE(r.listing.find(" ***** FATAL ERROR ***** ASSEMBLY ABORTED *****\r\nassembly aborted\r\n"), std::string::npos);
    // other keys are dropped
    keyboardPut(keyForAscii('a'));
    AsmResult k = assemble({" NOP"});
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(keyboardCount(), 0);
}

TEST_F(AsmTest, EveryRunReleasesItsMemory) {
    writeFile("x.inc", "L1 NOP\r\n");
    const std::vector<std::vector<std::string>> sources = {
        {" NOP", " INCLUDE 'x.inc'", " MACRO M", " NOP", "#MACROEND", " M", "A EQU 1"},
        {" NOP", " BAD"},
        {" INCLUDE 'none.inc'"},
        {"A NOP", "A NOP"},
        {},
    };
    makeText({});
    size_t before = heapBlocksInUse();
    for (const auto& src : sources) {
        AsmOptions o;
        o.map = true;
        assemble(src, o);
        size_t textBlocks = made.size() * 2;
        EXPECT_EQ(heapBlocksInUse(), before + textBlocks) << (src.empty() ? "" : src[0]);
        EXPECT_EQ(heapHighBytes(), 0u) << (src.empty() ? "" : src[0]);   // the kept tokens too
    }
}

TEST_F(AsmTest, OutOfMemoryIsReported) {
    heapInit(20000);   // less than the run needs
    AsmResult r = assemble({" NOP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.message, "error 16 Out of memory.");
    freeText();
    EXPECT_EQ(heapBlocksInUse(), 0u);
    heapInit(0);
}

TEST_F(AsmTest, AscendingLabelsBeyondSixteenBitCounts) {
    // more labels than the 16-bit label count holds: all are kept and written
    std::vector<std::string> src;
    for (int i = 0; i < 70000; ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "L%05d NOP", i);
        src.push_back(b);
    }
    AsmOptions o;
    o.listing = false;
    o.map = true;
    AsmResult r = assemble(src, o);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(asmSymbols.symbolCount, 70000u);
    EXPECT_EQ(asmSymbols.labelCount, uint16_t(70000));
    EXPECT_EQ(r.map.size(), 17u + 70000u * 20u);
}

// The editor's reading rules.
namespace {
std::vector<std::string> split(const std::string& bytes, int tab = 8) {
    std::vector<std::string> lines;
    splitTextLines(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), tab,
                   [](void* ctx, const uint8_t* chars, int length) {
                       static_cast<std::vector<std::string>*>(ctx)->emplace_back(reinterpret_cast<const char*>(chars), length);
                       return true;
                   },
                   &lines);
    return lines;
}
}  // namespace

TEST(FileReaderTest, LinesTabsAndEnd) {
    EXPECT_EQ(split("a\r\nb\r\nc\r\n\x1A"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split("a\r\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split(""), std::vector<std::string>{});
    EXPECT_EQ(split("\x1A" "abc"), std::vector<std::string>{});
    EXPECT_EQ(split("a\r\n\r\nb\nc\rd"), (std::vector<std::string>{"a", "", "b", "c\rd"}));  // a bare LF ends a line, a lone CR does not
    EXPECT_EQ(split("\tX"), (std::vector<std::string>{"        X"}));
    EXPECT_EQ(split("ab\tX", 4), (std::vector<std::string>{"ab  X"}));
    EXPECT_EQ(split("a\x1A" "b\r\nc"), (std::vector<std::string>{"a"}));
    std::vector<std::string> l = split(std::string(250, 'x') + "\r\ny");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].size(), 199u);
    EXPECT_EQ(l[1].size(), 51u);
    EXPECT_EQ(l[2], "y");
    std::vector<std::string> t = split(std::string(30, '\t') + "z");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], std::string(192, ' '));   // a tab that would reach column 200 ends the line
}

TEST(FileReaderTest, BufferBoundariesDoNotChangeLines) {
    // lines of every length around the 4096-byte buffer, CR LF split across reads
    std::string text;
    std::vector<std::string> expect;
    for (int i = 0; i < 400; ++i) {
        std::string line(size_t(i % 190), char('a' + i % 26));
        text += line + "\r\n";
        expect.push_back(line);
    }
    EXPECT_EQ(split(text), expect);
    std::string big;
    for (int i = 0; i < 100; ++i) big += std::string(199, 'q') + "\r\n";
    EXPECT_EQ(split(big).size(), 100u);
}

namespace {
// The reading rules one byte at a time: the first ^Z ends the text, LF (after
// an optional CR) ends a line, pieces of 199 characters come off longer lines,
// tabs are expanded in each piece.
std::vector<std::string> referenceSplit(std::string text, int tab) {
    if (size_t z = text.find('\x1A'); z != std::string::npos) text.resize(z);
    std::vector<std::string> out;
    auto emit = [&](size_t from, size_t to) {
        std::string line;
        for (size_t i = from; i < to && line.size() < 200; ++i) {
            if (text[i] != '\t') {
                line += text[i];
                continue;
            }
            size_t next = (line.size() / size_t(tab) + 1) * size_t(tab);
            if (next >= 200) break;
            line.resize(next, ' ');
        }
        out.push_back(line);
    };
    size_t s = 0;
    while (s < text.size()) {
        size_t f = text.find('\n', s);
        size_t e = f == std::string::npos ? text.size() : (f > s && text[f - 1] == '\r' ? f - 1 : f);
        if (e - s < 200 && f != std::string::npos) {
            emit(s, e);
            s = f + 1;
        } else {
            size_t end = std::min(s + 199, text.size());
            emit(s, end);
            s = end;
        }
    }
    return out;
}
}  // namespace

TEST(FileReaderTest, RandomTextsFollowTheReadingRules) {
    std::mt19937 random(3);
    const std::string alphabet = "aaaabbb   \t\r\n\n\n";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        size_t length = random() % 12000;
        int longRuns = round % 3;   // some texts with lines far over 200 characters
        for (size_t i = 0; i < length; ++i) {
            char c = alphabet[random() % alphabet.size()];
            if (longRuns && c == '\n' && random() % 8) c = 'c';
            text += c;
        }
        if (round % 50 == 7) text.insert(random() % (text.size() + 1), 1, '\x1A');
        int tab = 1 + int(random() % 8);
        std::vector<std::string> want = referenceSplit(text, tab);
        EXPECT_EQ(split(text, tab), want) << "round " << round;
    }
}

TEST_F(AsmTest, LocationCounterWrapsAtThirtyTwoBits) {
    AsmResult r = assemble({" ORG {$7FFF<!16|$FFFF}", " NOP", "L NOP", " BRA L"});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "010120FD");
    EXPECT_NE(r.listing.find(" FFFF 01 "), std::string::npos) << r.listing;
}
