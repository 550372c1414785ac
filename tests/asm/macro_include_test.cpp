#include "asm_fixture.h"

TEST_F(AsmTest, MacroCallsExpandWithParametersAndLocalLabels) {
    std::vector<std::string> src = {
        " MACRO LOADI",
        "LOOP LDAA #%1",
        " BRA LOOP",
        "#MACROEND",
        " LOADI $10",
        " LOADI $20",
    };
    AsmOptions o;
    o.macros = false;
    AsmResult r = assemble(src, o);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "861020FC862020FC");
    EXPECT_EQ(listed(r.listing, " LOADI $10"), " 0000 macro        5   LOADI $10");
    EXPECT_EQ(listed(r.listing, " LOADI $20"), " 0004 macro        6   LOADI $20");
    EXPECT_EQ(r.listing.find("8610"), std::string::npos);   // expanded lines are not listed
    EXPECT_NE(r.listing.find("LOOP:0001        0000\r\nLOOP:0002        0004\r\n"), std::string::npos) << r.listing;
    // the definition lines are listed as source lines in pass 2
    EXPECT_EQ(listed(r.listing, "LOOP LDAA #%1"), std::string(14, ' ') + "     2  LOOP LDAA #%1");
    AsmResult e = assemble(src);
    EXPECT_NE(e.listing.find(" 0000 8610         6  LOOP LDAA #%1 "), std::string::npos) << e.listing;
}

TEST_F(AsmTest, MacroParameterAndLabelErrors) {
    struct Case { std::vector<std::string> src; std::string message; };
    const std::vector<Case> cases = {
        {{" MACRO M", " LDAA #%0", "#MACROEND", " M 1"}, "error Inside macro ... 8 MACRO parameter error."},
        {{" MACRO M", " LDAA #%A", "#MACROEND", " M 1"}, "error Inside macro ... 8 MACRO parameter error."},
        {{" MACRO M", "LOOP12345 NOP", "#MACROEND", " M"}, "error Inside macro ... 9 MACRO label too long."},
        {{" MACRO M", " BADOP", "#MACROEND", " M"}, "error Inside macro ... 11 Unrecognized operation."},
        {{" MACRO M", " NOP", "#MACROEND", " M 1,2,3,4,5,6,7,8,9,10"}, "error 8 MACRO parameter error."},
        {{" MACRO M", " NOP", "#MACROEND", " M 'a string that is long'"}, "error 8 MACRO parameter error."},
        {{" MACRO M", " M", "#MACROEND", " M"}, "error Inside macro ... 18 Macro calls nested too deep."},
    };
    for (const Case& c : cases) {
        AsmResult r = assemble(c.src);
        EXPECT_EQ(r.status, 1) << c.src[1];
        EXPECT_EQ(r.message, c.message) << c.src[1] << " / " << c.src.back();
        EXPECT_EQ(r.errorLine, 4) << c.src[1];
    }
}

TEST_F(AsmTest, MacroEdgeCases) {
    // nine parameters, a nested call, a local label found by its plain name
    AsmResult r = assemble({" MACRO INNER", " FCB %1", "#MACROEND", " MACRO OUTER", "L FCB %9", " INNER %1",
                            " FCB 99", "#MACROEND", " OUTER 1,2,3,4,5,6,7,8,9", " LDX #L:0001"});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "0901CE0000");
    // a body without lines and a source that ends inside a definition
    AsmResult e = assemble({" MACRO EMPTY", "#MACROEND", " EMPTY", " NOP"});
    ASSERT_EQ(e.status, 0) << e.message;
    EXPECT_EQ(hexOf(e.bytes), "01");
    AsmResult u = assemble({" NOP", " MACRO OPEN", " NOP"});
    EXPECT_EQ(u.status, 0) << u.message;
    EXPECT_EQ(hexOf(u.bytes), "01");
    // long body lines are cut to 50 characters
    AsmResult l = assemble({" MACRO M", " FCB 1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8", "#MACROEND", " M"});
    ASSERT_EQ(l.status, 0) << l.message;
    EXPECT_EQ(l.bytes.size(), 23u);   // " FCB " and 45 characters: 23 values
    // a '.' line in a body is stored in pass 1 but carried out in pass 2 while the body is passed over
    AsmResult d = assemble({" MACRO M", ".FCB 7", "#MACROEND", " NOP"});
    ASSERT_EQ(d.status, 0) << d.message;
    EXPECT_EQ(hexOf(d.bytes), "0701");
    // linesProcessed counts the expanded lines of both calls
    AsmResult c = assemble({" MACRO M", " NOP", " NOP", "#MACROEND", " M", " M"});
    ASSERT_EQ(c.status, 0);
    // pass 2 reads the four definition lines, two calls and two body lines per call
    EXPECT_EQ(asmState.linesProcessed, 4 + 2 + 4);
}

TEST_F(AsmTest, ConditionalAssemblyInBothPasses) {
    AsmResult r = assemble({"FLAG SET", "NOT SETNOT", " FLAG SET X"}, {});
    EXPECT_EQ(r.status, 1);
    struct Case { std::vector<std::string> src; std::string bytes; std::string message; };
    const std::vector<Case> cases = {
        {{" SET FLAG", " SETNOT FLAG", " IF FLAG", " FCB 1", "#ELSEIF", " FCB 2", "#ENDIF", " FCB 3"}, "0103", ""},
        {{" SETNOT FLAG", " IF FLAG", " FCB 1", "#ELSEIF", " FCB 2", "#ENDIF", " FCB 3"}, "0203", ""},
        {{" SETNOT FLAG", " IFNOT FLAG", " FCB 1", "#ENDIF"}, "01", ""},
        {{" SETNOT FLAG", " IF FLAG", "L FCB 1", "#ENDIF", " FCB L"}, "", "error  unknown label."},
        {{" SETNOT FLAG", " IF FLAG", " FCB 1", "L FCB 9"}, "", ""},
        {{" IF NOSUCH"}, "", "error 3 Conditional assembly variable not found."},
        {{" IFNOT NOSUCH"}, "", "error 3 Conditional assembly variable not found."},
        {{" SET X", " IF X"}, "", "error 11 Unrecognized operation."},
        {{" SETNOT F", " IF F", " NOP", ".ENDIF", " FCB 5"}, "05", ""},
    };
    for (const Case& c : cases) {
        AsmResult a = assemble(c.src);
        if (c.message.empty()) {
            EXPECT_EQ(a.status, 0) << c.src[1] << a.message;
            EXPECT_EQ(hexOf(a.bytes), c.bytes) << c.src[1];
        } else {
            EXPECT_EQ(a.message, c.message) << c.src[1];
        }
    }
    std::vector<std::string> many;
    for (int i = 0; i < 26; ++i) many.push_back(" SET V" + std::to_string(i));
    AsmResult m = assemble(many);
    EXPECT_EQ(m.message, "error 2 Too many conditional assembly variables.");
    EXPECT_EQ(m.errorLine, 26);
}

TEST_F(AsmTest, IncludeFilesNestedAndErrors) {
    // each file includes the next one and then holds one more line
    for (int i = 1; i <= 10; ++i)
        writeFile("inc" + std::to_string(i) + ".inc",
                  " INCLUDE 'inc" + std::to_string(i + 1) + ".inc'\r\n FCB " + std::to_string(i) + "\r\n");
    // nine nested levels work
    writeFile("inc9.inc", " FCB 9\r\n");
    AsmResult ok = assemble({" INCLUDE 'inc1.inc'", " FCB $AA"});
    ASSERT_EQ(ok.status, 0) << ok.message;
    EXPECT_EQ(hexOf(ok.bytes), "0908070605040302" "01AA");
    // the tenth fails
    writeFile("inc9.inc", " INCLUDE 'inc10.inc'\r\n FCB 9\r\n");
    AsmResult deep = assemble({" INCLUDE 'inc1.inc'"});
    EXPECT_EQ(deep.message, "error 4 Include directives nested too deep.");
    EXPECT_EQ(deep.errorFile, "inc9.inc");
    EXPECT_EQ(deep.errorLine, 1);
    for (const char* device : {" INCLUDE 'CON'", " INCLUDE 'NUL'", " INCLUDE 'LPT1'"}) {
        AsmResult d = assemble({device});
        EXPECT_EQ(d.message, "error 10 INCLUDE file not found.") << device;
    }
    AsmResult missing = assemble({" NOP", " INCLUDE 'nothere.inc'"});
    EXPECT_EQ(missing.message, "error 10 INCLUDE file not found.");
    EXPECT_TRUE(missing.editorMarked);
    EXPECT_EQ(missing.errorLine, 2);
}

TEST_F(AsmTest, ErrorsInIncludeFilesReportTheirPlace) {
    writeFile("io.inc", "DUP NOP\r\n NOP\r\nDUP NOP\r\n NOP\r\n");
    AsmResult r = assemble({" NOP", " INCLUDE 'io.inc'", " NOP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.message, "error 12 Duplicate label.");
    EXPECT_EQ(r.errorFile, "io.inc");
    EXPECT_EQ(r.errorLine, 3);
    // an error on the last line of an include file is still that file's
    writeFile("last.inc", " NOP\r\n BADOP");
    AsmResult l = assemble({" INCLUDE 'last.inc'", " NOP"});
    EXPECT_EQ(l.message, "error 11 Unrecognized operation.");
    EXPECT_EQ(l.errorFile, "last.inc");
    EXPECT_EQ(l.errorLine, 2);
    // names are found whatever their case
    writeFile("mixed.inc", "X1 EQU 5\r\n");
    AsmResult c = assemble({" INCLUDE 'MIXED.INC'", " FCB X1"});
    EXPECT_EQ(c.status, 0) << c.message;
    EXPECT_EQ(hexOf(c.bytes), "05");
}

TEST_F(AsmTest, IncludeLinesListedOnlyWhenExpanded) {
    writeFile("a.inc", " FCB 1\r\n FCB 2\r\n");
    AsmOptions o;
    o.includes = false;
    AsmResult r = assemble({" INCLUDE 'a.inc'", " FCB 3"}, o);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(hexOf(r.bytes), "010203");
    EXPECT_EQ(listed(r.listing, " FCB 1"), "<not listed>");
    EXPECT_EQ(listed(r.listing, " FCB 3"), " 0002 03           2   FCB 3");
    AsmResult e = assemble({" INCLUDE 'a.inc'", " FCB 3"});
    EXPECT_EQ(listed(e.listing, " FCB 1"), " 0000 01           2   FCB 1");
    EXPECT_EQ(listed(e.listing, " FCB 3"), " 0002 03           4   FCB 3");
}
