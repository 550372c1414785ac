#include "asm_fixture.h"

TEST_F(AsmTest, ObjectRecordsInBothFormats) {
    AsmResult s = assemble({" ORG $100", " FCB 1,2,3"});
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(s.object, "S1060100010203F2\r\nS9030000FC\r\n");
    AsmOptions h;
    h.format = 'h';
    AsmResult x = assemble({" ORG $100", " FCB 1,2,3"}, h);
    EXPECT_EQ(x.object, ":03010000010203F6\r\n:00000001FF\r\n");
}

TEST_F(AsmTest, RecordsSplitAtSixteenBytesOrgAndReserve) {
    AsmResult r = assemble({" ORG $100", " FCB 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(r.object.substr(0, 20), "S1130100010203040506");
    EXPECT_NE(r.object.find("\r\nS1070110"), std::string::npos) << r.object;
    AsmResult d = assemble({" FCB 1", " DS 4", " FCB 2"});
    EXPECT_EQ(d.object, "S1040000" "01FA\r\nS1040005" "02F4\r\nS9030000FC\r\n");
    AsmResult e = assemble({});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.object, "S9030000FC\r\n");
    // five bytes of which three fill the record
    AsmResult f = assemble({" FCB 0,0,0,0,0,0,0,0,0,0,0,0,0", " LDY #$1234", " NOP"});
    EXPECT_NE(f.object.find("S1130000" "00000000000000000000000000" "18CE12"), std::string::npos) << f.object;
    EXPECT_NE(f.object.find("S1050010" "3401"), std::string::npos) << f.object;
    AsmResult g = assemble({" ORG {$1234*!16+5}", " NOP"});
    EXPECT_EQ(g.object.substr(0, 8), "S1042345");
    AsmOptions off;
    off.object = false;
    std::remove((dir + "/PROG.s19").c_str());
    assemble({" NOP"}, off);
    EXPECT_FALSE(exists("PROG.s19"));
}

TEST_F(AsmTest, ListingColumnsWithAndWithoutCycles) {
    std::vector<std::string> src = {"* one", "* two", "* three", "* four", "* five", " ORG $100", " LDAA #$10"};
    AsmResult r = assemble(src);
    EXPECT_EQ(listed(r.listing, " LDAA #$10"), " 0100 8610      " "   7  " " LDAA #$10");
    AsmOptions c;
    c.cycles = true;
    AsmResult k = assemble(src, c);
    EXPECT_EQ(listed(k.listing, " LDAA #$10"), " 0100 [02] 8610      " "   7  " " LDAA #$10");
    EXPECT_EQ(listed(k.listing, "* one"), std::string(19, ' ') + "     1  * one");
    EXPECT_EQ(listed(r.listing, "* one"), std::string(14, ' ') + "     1  * one");
}

TEST_F(AsmTest, ListingHeadingAndSymbolTable) {
    AsmResult r = assemble({"B NOP", "A NOP", "AB NOP", "START EQU $F800", "BIG EQU {$FFFF+2}"});
    ASSERT_EQ(r.status, 0) << r.message;
    auto lines = listingLines(r.listing);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "PROG.ASM               Assembled with QUOR   12/24/2026  09:05  PAGE 1");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "");
    size_t at = r.listing.find("\r\n\r\n Symbol Table \r\n\r\n");
    ASSERT_NE(at, std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.substr(at + 22), "A                0001\r\nAB               0002\r\nB                0000\r\n"
                                         "BIG              0001\r\nSTART            F800\r\n");
}

TEST_F(AsmTest, ContinuationLinesForMoreThanFourBytes) {
    AsmResult r = assemble({" FCB 1,2,3,4,5,6,7,8,9,10"});
    auto lines = listingLines(r.listing);
    auto it = std::find(lines.begin(), lines.end(), " 0000 01020304     1   FCB 1,2,3,4,5,6,7,8,9,10");
    ASSERT_NE(it, lines.end()) << r.listing;
    EXPECT_EQ(*(it + 1), "      05060708 ");
    EXPECT_EQ(*(it + 2), "      0910 ");   // 10 is sixteen in the default base
}

TEST_F(AsmTest, PageBreaksAfterSixtyThreeLines) {
    std::vector<std::string> src;
    for (int i = 0; i < 70; ++i) src.push_back(" NOP");
    AsmResult r = assemble(src);
    auto lines = listingLines(r.listing);
    ASSERT_GT(lines.size(), 70u);
    EXPECT_EQ(lines[63], "\f");
    EXPECT_EQ(lines[64], "");
    EXPECT_EQ(lines[65], "PROG.ASM               Assembled with QUOR   12/24/2026  09:05  PAGE     2");
    EXPECT_EQ(lines[66], "");
    EXPECT_EQ(lines[67], "");
    EXPECT_EQ(lines[68], "");
    EXPECT_EQ(lines[69], " 003A 01          59   NOP");
    // HEADER (pass 1: on every page) and SUBHEADER (from the next heading on)
    src.insert(src.begin(), " SUBHEADER 'sub'");
    src.insert(src.begin(), " HEADER 'Title'");
    AsmResult h = assemble(src);
    auto hl = listingLines(h.listing);
    EXPECT_EQ(hl[2], "Title");
    EXPECT_EQ(hl[3], "");
    EXPECT_EQ(hl[63], "\f");
    EXPECT_EQ(hl[66], "Title");
    EXPECT_EQ(hl[67], "sub");
}

TEST_F(AsmTest, PageDirectiveAndPageLength) {
    AsmResult r = assemble({" NOP", " PAGE", " NOP"});
    auto lines = listingLines(r.listing);
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[6], "\f");
    EXPECT_EQ(lines[8].substr(0, 8), "PROG.ASM");
    EXPECT_EQ(lines[12], "");   // the empty line the page break comes before
    EXPECT_EQ(lines[13], " 0001              2   PAGE");
    AsmResult p = assemble({" PAGELENGTH !12", " NOP", " NOP", " NOP", " NOP", " NOP"});
    auto pl = listingLines(p.listing);
    ASSERT_GE(pl.size(), 10u);
    EXPECT_EQ(pl[9], "\f");
}

TEST_F(AsmTest, LongLinesSplitAtABlankAndContinueRightAligned) {
    std::string text = "* " + std::string(60, 'a') + " " + std::string(37, 'b');   // 100 characters
    ASSERT_EQ(text.size(), 100u);
    AsmResult r = assemble({text});
    auto lines = listingLines(r.listing);
    // 22 characters of prefix; the blank at source position 63 is line position 85 > 79:
    // the last blank at or before 79 is searched down to 71
    std::string full = std::string(14, ' ') + "     1  " + text;
    auto it = std::find(lines.begin(), lines.end(), full.substr(0, 79));
    ASSERT_NE(it, lines.end()) << r.listing;
    std::string rest = full.substr(79);
    std::string cont = std::string(29, ' ') + rest;
    cont = std::string(79 - cont.size(), ' ') + cont;
    EXPECT_EQ(*(it + 1), cont);
    // with a blank in the window, the split is after the blank
    std::string t2 = "* " + std::string(50, 'a') + " " + std::string(40, 'b');
    AsmResult r2 = assemble({t2});
    std::string f2 = std::string(14, ' ') + "     1  " + t2;
    auto l2 = listingLines(r2.listing);
    auto it2 = std::find(l2.begin(), l2.end(), f2.substr(0, 75));
    ASSERT_NE(it2, l2.end()) << r2.listing;
    // narrow widths write lines whole instead of looping
    AsmResult r3 = assemble({" PAGEWIDTH 5", text});
    std::string full3 = std::string(14, ' ') + "     2  " + text;
    EXPECT_NE(r3.listing.find(full3 + "\r\n"), std::string::npos) << r3.listing;
}

TEST_F(AsmTest, DotLinesAndNoListAreNotListedNorNumbered) {
    AsmResult r = assemble({" NOP", ".IFDUMMY", " NOLIST", " NOP", " LIST", " NOP", " END", " NOP"}, {});
    EXPECT_EQ(r.status, 1);   // .IFDUMMY is no operation
    AsmResult s = assemble({" NOP", "SET1 SET A", ".ENDIF", " NOLIST", " NOP", " LIST", " NOP", " END", " NOP"});
    ASSERT_EQ(s.status, 0) << s.message;
    EXPECT_EQ(s.listing.find(".ENDIF"), std::string::npos);
    EXPECT_EQ(listed(s.listing, " NOLIST"), "<not listed>");
    EXPECT_EQ(listed(s.listing, " LIST"), " 0002              3   LIST");
    EXPECT_EQ(listed(s.listing, " END"), " 0003              5   END");
}

TEST_F(AsmTest, CycleAdderTotals) {
    AsmOptions c;
    c.cycles = true;
    AsmResult r = assemble({" CYCLE_ADDER_ON", " NOP", " NOP", " NOP", " CYCLE_ADDER_OFF"}, c);
    EXPECT_NE(r.listing.find("\r\nTOTAL CYCLES = 6 decimal\r\n"), std::string::npos) << r.listing;
    AsmResult n = assemble({" CYCLE_ADDER_ON", " NOP", " CYCLE_ADDER_OFF"});
    EXPECT_NE(n.listing.find("\r\nTOTAL CYCLES = 0 decimal\r\n"), std::string::npos);
}

TEST_F(AsmTest, DebugMapChain) {
    AsmOptions m;
    m.map = true;
    AsmResult r = assemble({"START EQU $F800", "A NOP"}, m);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.map.size(), 17u + 40u);
    EXPECT_EQ(r.map.substr(0, 17), std::string("QUOR debug file \x1A"));
    std::string plain;
    uint8_t prev = mapChainStart;
    for (size_t i = 17; i < r.map.size(); ++i) {
        uint8_t b = uint8_t(r.map[i]) ^ prev;
        plain += char(b);
        prev = b;
    }
    EXPECT_EQ(plain, "A               0000START           F800");
    EXPECT_EQ(uint8_t(r.map[17]), uint8_t('A' ^ mapChainStart));
    EXPECT_EQ(uint8_t(r.map[18]), uint8_t(' ' ^ 'A'));
    AsmResult f = assemble({"START NOP", " FOO"}, m);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.map.size(), 17u);
}

TEST_F(AsmTest, FailedRunEndsListingWithFatalLine) {
    AsmResult r = assemble({" NOP", " BAD"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.listing.find("\r\n ***** FATAL ERROR ***** ASSEMBLY ABORTED *****\r\nerror 11 Unrecognized operation.\r\n"),
              std::string::npos)
        << r.listing;
    EXPECT_TRUE(r.editorMarked);
    EXPECT_EQ(r.errorFile, "");
    EXPECT_EQ(r.errorLine, 2);
}

TEST_F(AsmTest, OutputFileThatCannotBeCreated) {
    size_t before = heapBlocksInUse();
    // a directory of the object file's name blocks its creation
    ASSERT_EQ(mkdir((dir + "/PROG.s19").c_str(), 0755), 0);
    AsmResult r = assemble({" NOP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.message, "error 15 writing object file PROG.s19 - Is a directory.");
    freeText();
    EXPECT_EQ(heapBlocksInUse(), before);
}
