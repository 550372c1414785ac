// Limits a run must survive without a wrong message: macro chains that never
// come back, more calls than 16 bits count, long texts, the 64 K address wrap,
// and the warnings for what the assembler cuts or leaves open.
#include "asm_fixture.h"

namespace {

std::vector<std::string> warnings;
void keepWarning(const char* text) { warnings.emplace_back(text); }

// Collects the warnings of the runs in a test.
class AsmWarnings : public AsmTest {
public:
    void SetUp() override {
        AsmTest::SetUp();
        warnings.clear();
        asmWarningSink = keepWarning;
    }
    void TearDown() override {
        asmWarningSink = savedSink;
        AsmTest::TearDown();
    }

private:
    void (*savedSink)(const char*) = asmWarningSink;
};

}  // namespace

TEST_F(AsmTest, MacroRecursionStopsAtTheCallLine) {
    struct Case {
        const char* what;
        std::vector<std::string> src;
        uint32_t line;
    };
    const std::vector<Case> cases = {
        {"itself", {" NOP", " MACRO M", " NOP", " M", "#MACROEND", " NOP", " M"}, 7},
        {"each other", {" MACRO A", " B", "#MACROEND", " MACRO B", " FCB 1", " A", "#MACROEND", " A"}, 8},
        {"itself first", {" MACRO M", " M", " NOP", "#MACROEND", " M"}, 5},
    };
    for (const Case& c : cases) {
        AsmResult r = assemble(c.src);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.message, "error Inside macro ... 18 Macro calls nested too deep.") << c.what;
        EXPECT_TRUE(r.editorMarked) << c.what;
        EXPECT_EQ(r.errorLine, c.line) << c.what;
    }
}

TEST_F(AsmTest, SixtyFourChainedMacroCallsWork) {
    // M1 calls M2 ... Mn holds a byte: a chain of n calls from one source line
    auto chain = [](int n) {
        std::vector<std::string> src;
        for (int i = 1; i <= n; ++i) {
            src.push_back(" MACRO M" + std::to_string(i));
            src.push_back(i < n ? " M" + std::to_string(i + 1) : " FCB $42");
            src.push_back("#MACROEND");
        }
        src.push_back(" M1");
        src.push_back(" M1");
        return src;
    };
    AsmResult ok = assemble(chain(64));
    ASSERT_EQ(ok.status, 0) << ok.message;
    EXPECT_EQ(hexOf(ok.bytes), "4242");
    AsmResult deep = assemble(chain(65));
    EXPECT_EQ(deep.message, "error Inside macro ... 18 Macro calls nested too deep.");
    EXPECT_EQ(deep.errorLine, 65u * 3 + 1);
}

TEST_F(AsmTest, LocalLabelsStayUniquePast65535Calls) {
    // 70,000 calls, each with a local label found by its plain name; the line
    // after them fails and is reported where it is
    std::vector<std::string> src = {" MACRO M", "L NOP", " BRA L", "#MACROEND"};
    for (int i = 0; i < 70000; ++i) src.push_back(" M");
    src.push_back(" FDB L:0001,L:FFFF,L:10000,L:11170");
    src.push_back(" BOGUS");
    AsmOptions o;
    o.listing = false;
    AsmResult r = assemble(src, o);
    EXPECT_EQ(r.message, "error 11 Unrecognized operation.");
    EXPECT_EQ(r.errorLine, 70006u);
    src.pop_back();
    AsmResult ok = assemble(src, o);
    ASSERT_EQ(ok.status, 0) << ok.message;
    EXPECT_EQ(asmSymbols.symbolCount, 70000u);
    ASSERT_EQ(ok.bytes.size(), 70000u * 3 + 8);
    EXPECT_EQ(hexOf(std::vector<uint8_t>(ok.bytes.end() - 11, ok.bytes.end())), "0120FD" "0000FFFAFFFD344D");
}

TEST_F(AsmTest, FirstMacroDefinitionWinsAmongMany) {
    std::vector<std::string> src;
    for (int i = 0; i < 2000; ++i) {
        src.push_back(" MACRO MAC" + std::to_string(i));
        src.push_back(" FCB !" + std::to_string(i % 200));
        src.push_back("#MACROEND");
    }
    src.insert(src.end(), {" MACRO MAC7", " FCB $EE", "#MACROEND"});
    src.insert(src.end(), {" MAC1999", " MAC7", " MAC0", " MAC1234"});
    AsmResult r = assemble(src);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "C7070022");
    AsmResult none = assemble({" MACRO MAC", " NOP", "#MACROEND", " MAC2"});
    EXPECT_EQ(none.message, "error 11 Unrecognized operation.");
}

TEST_F(AsmWarnings, SourceEndingInsideAMacroWarns) {
    AsmResult r = assemble({" NOP", " MACRO OPEN", " NOP"});
    EXPECT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "01");
    EXPECT_EQ(warnings, std::vector<std::string>{"source ends inside macro OPEN"});
    warnings.clear();
    AsmResult closed = assemble({" MACRO SHUT", " NOP", "#MACROEND"});
    EXPECT_EQ(closed.status, 0);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(AsmTest, BaseUnknownInPassOneNamesTheBases) {
    for (const std::vector<std::string>& src : {std::vector<std::string>{" BASE FWD", "FWD EQU 10"},
                                                std::vector<std::string>{" BASE {NONE+1}"},
                                                std::vector<std::string>{" BASE 3"}}) {
        AsmResult r = assemble(src);
        EXPECT_EQ(r.message, "error  parameter must be 2,8,10, or 16 (base 10).") << src[0];
        EXPECT_EQ(r.errorLine, 1u) << src[0];
    }
    AsmResult ok = assemble({" BASE !10", " FCB 10"});
    EXPECT_EQ(hexOf(ok.bytes), "0A");
}

TEST_F(AsmWarnings, CutOperandsWarnOncePerLine) {
    writeFile("cut.inc", " NOP\r\n FDB %11111111111111111111\r\n");
    AsmResult r = assemble({" FDB %" + std::string(100, '1'),
                            " FDB %11111111111111111111,%11111111111111111111",
                            " FDB %111111111111111",   // 16 characters: nothing cut
                            " MACRO M", " FCB 1", " FDB $00000000000000FFFF", "#MACROEND",   // '%' is a parameter here
                            " M", " INCLUDE 'cut.inc'", " M"});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "7FFF" "7FFF7FFF" "7FFF" "01000F" "017FFF" "01000F");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "PROG.ASM:1: operand cut to 16 characters",
                            "PROG.ASM:2: operand cut to 16 characters",
                            "PROG.ASM:8: operand cut to 16 characters",
                            "cut.inc:2: operand cut to 16 characters",
                            "PROG.ASM:10: operand cut to 16 characters",
                        }));
    warnings.clear();
    asmTextName.assign("src/prog.asm");
    assemble({" NOP", " LDX #%11111111111111111111"});
    asmTextName.clear();
    EXPECT_EQ(warnings, std::vector<std::string>{"src/prog.asm:2: operand cut to 16 characters"});
}

TEST_F(AsmTest, LineNumbersPast65535AreReal) {
    std::vector<std::string> src(70000, " NOP");
    src.push_back(" BOGUS");
    AsmOptions o;
    o.listing = false;
    AsmResult r = assemble(src, o);
    EXPECT_EQ(r.message, "error 11 Unrecognized operation.");
    EXPECT_EQ(r.errorLine, 70001u);
    std::string inc;
    for (int i = 0; i < 70000; ++i) inc += " NOP\r\n";
    writeFile("big.inc", inc + "X NOP\r\nX NOP\r\n");
    AsmResult i = assemble({" NOP", " INCLUDE 'big.inc'"}, o);
    EXPECT_EQ(i.message, "error 12 Duplicate label.");
    EXPECT_EQ(i.errorFile, "big.inc");
    EXPECT_EQ(i.errorLine, 70002u);
}

TEST_F(AsmTest, RecordsEndAtThe64KWrap) {
    struct Case {
        std::vector<std::string> src;
        char format;
        std::string object;
    };
    const std::vector<Case> cases = {
        {{" ORG $FFFF", " FCB 1,2,3,4,5,6,7,8,9,$0A"}, 's',
         "S104FFFF01FC\r\nS10C000002030405060708090ABD\r\nS9030000FC\r\n"},
        {{" ORG $FFFF", " FCB 1,2,3,4,5,6,7,8,9,$0A"}, 'h',
         ":01FFFF000100\r\n:0900000002030405060708090AC1\r\n:00000001FF\r\n"},
        {{" ORG $FFF8", " FCB 1,2,3,4,5,6", " FCB 7,8,9,$0A"}, 's',
         "S10BFFF80102030405060708D9\r\nS1050000090AE7\r\nS9030000FC\r\n"},
        // a reset vector that ends at the wrap is one record, as before
        {{" ORG $FFFE", " FDB $E000"}, 's', "S105FFFEE0001D\r\nS9030000FC\r\n"},
    };
    for (const Case& c : cases) {
        AsmOptions o;
        o.format = c.format;
        AsmResult r = assemble(c.src, o);
        ASSERT_EQ(r.status, 0) << r.message;
        EXPECT_EQ(r.object, c.object) << c.src[0] << " " << c.format;
    }
}
