// The Motorola-style dialect: each reading rule with a small source and the
// bytes it must give. The instruction bytes are those m68hc11-as gives for the
// same instructions written in its own syntax.
#include "asm_fixture.h"

namespace {

class Motorola : public AsmTest {
public:
    void SetUp() override {
        AsmTest::SetUp();
        asmDialect = AsmDialect::motorola;
    }
    void TearDown() override {
        asmDialect = AsmDialect::native;
        AsmTest::TearDown();
    }
    // Lines split at '\n'; a line that starts with a small letter (an
    // operation) is indented.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t e = text.find('\n', pos);
            if (e == std::string::npos) e = text.size();
            std::string l = text.substr(pos, e - pos);
            bool labelled = l.empty() || l[0] == ' ' || l[0] == '*' || l[0] == ';' || l[0] == '.' || l[0] == '_' ||
                            std::isupper(uint8_t(l[0]));
            out.push_back(labelled ? l : " " + l);
            pos = e + 1;
        }
        return out;
    }
};

struct Case {
    const char* name;
    const char* source;
    const char* bytes;
};

// Instructions: the bytes are the oracle's.
const Case instructionCases[] = {
    {"decimal default", "ldaa #100", "8664"},
    {"hex binary octal prefixes", "ldaa #$1F\n ldab #%101\n ldaa #@17", "861FC605860F"},
    {"character constant closed", "ldaa #'A'", "8641"},
    {"character constant open", "ldab #'z", "C67A"},
    {"comment after operands", "ldaa #1 load one\n nop and a comment", "860101"},
    {"star comment line", "* whole line\n; also a comment\n nop", "01"},
    {"empty index offset", "ldaa ,x\n staa ,y", "A60018A700"},
    {"direct forced", "staa <$40", "9740"},
    {"extended forced", "L equ $40\n ldaa >L\n sts >$10\n ldy >L+1\n ldaa <L", "B60040BF001018FE00419640"},
    {"bset blank separated", "bset 4,x #$80", "1C0480"},
    {"brclr blank separated", "L brclr 0,x $80 L", "1F0080FC"},
    {"brset commas no hash", "L brset $20,1,L", "122001FC"},
    {"bclr direct", "bclr $10 #3", "151003"},
    {"complemented masks are bytes", "M equ $40\n bclr $23,x ~M\n bset 4 #~$7F", "1D23BF140480"},
    {"precedence", "ldaa #2+3*4", "860E"},
    {"parentheses", "ldaa #(2+3)*4", "8614"},
    {"unary minus and not", "ldaa #-1\n ldab #~$F0&$FF\n ldd #-2", "86FFC60FCCFFFE"},
    {"shifts and logic", "ldaa #1<<4|$02\n ldab #$F0>>4^1", "8612C60E"},
    {"modulo and division", "ldaa #17%5\n ldab #17/5", "8602C603"},
    {"character arithmetic", "ldaa #'A'-'9'-1", "8607"},
    {"big intermediate", "ldd #70000-5000", "CCFDE8"},
    {"location counter", "L nop\n bra *\n ldx #*+2", "0120FECE0005"},
    {"aliases", "lda #1\n ldb #2\n sta $1000\n stb $1001\n ora #4\n orb #8", "8601C602B71000F710018A04CA08"},
};

// Directives, names and expressions over names: the bytes by their meaning.
const Case directiveCases[] = {
    {"fcc with any delimiter", "fcc /ab/\n fcc \"cd\"\n fcc 'e;f'\n fcc |\"'|", "61626364653B662227"},
    {"fcb fdb db dw", "fcb 1,-1,'A'\n fdb $1234,-2\n db 2\n dw 3", "01FF41" "1234FFFE" "02" "0003"},
    {"rmb and ds leave a gap", " org $100\n rmb 10\n ds 2\n fdb *", "010C"},
    {"bsz zmb fill", "bsz 2\n zmb 1\n fill $AA,3", "000000AAAAAA"},
    {"equ and org", "TEN equ 10\n org $C000\n ldaa #TEN\nL fdb L", "860AC002"},
    {"end ends the text", " nop\n end START\n nop\n fcb 1", "01"},
    {"labels with dot underscore colon", ".loop: nop\n_x nop\n bra .loop\n bra _x", "010120FC20FB"},
    {"names are not case sensitive", "Count equ 3\n ldaa #count\n ldab #COUNT", "8603C603"},
    {"names up to 31 characters", "ThisIsAVeryLongName_number_one equ 1\nThisIsAVeryLongName_number_two equ 2\n"
                                  " ldaa #ThisIsAVeryLongName_number_two", "8602"},
    {"expressions over names", "BASE equ $1000\nOFF equ 4\n ldx #BASE+OFF*2\n ldaa #-OFF\n ldab #(BASE>>8)&$FF",
     "CE100886FCC610"},
    {"operand fields over 16 characters", "VALUE equ 7\n ldaa #((VALUE+1)*2-(VALUE-3))", "860C"},
    {"listing controls accepted", " opt l\n page\n ttl A title\n nam prog\n spc 2\n llen 100\n nop", "01"},
    {"directives with a leading dot", " .org 0\n .fcb 1\n .fdb 2\nV .equ 3\n .rmb 1\n .fcc /a/\n .fcb V\n .end",
     "01000261" "03"},
};

}  // namespace

TEST_F(Motorola, InstructionsGiveTheOraclesBytes) {
    for (const Case& c : instructionCases) {
        AsmResult r = assemble(lines(c.source));
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.message;
        EXPECT_EQ(hexOf(r.bytes), c.bytes) << c.name;
    }
}

TEST_F(Motorola, DirectivesAndNamesGiveTheirBytes) {
    for (const Case& c : directiveCases) {
        AsmResult r = assemble(lines(c.source));
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.message;
        EXPECT_EQ(hexOf(r.bytes), c.bytes) << c.name;
    }
}

TEST_F(Motorola, MacrosTakeBackslashParametersAndUniqueLabels) {
    // the bytes m68hc11-as gives for the same macro written in its syntax
    AsmResult r = assemble({" ORG $C000", "PUTB MACRO", " LDAA #\\1", " STAA \\2,X", "L\\@ DECA", " BNE L\\@",
                            " ENDM", " PUTB 5,0 first call", " PUTB $10,1", " .macro SHORT", " NOP", " .endm",
                            " SHORT"});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(hexOf(r.bytes), "8605A7004A26FD" "8610A7014A26FD" "01");
    // a body line the macro table cannot hold whole is refused, not cut
    AsmResult cut = assemble({"M MACRO", " LDX #(\\1+\\2)*(\\1-\\2)/(\\3+1)+(\\4<<2)+(\\5&\\6)", " ENDM"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.message, "error Macro line too long after rewriting");
}

TEST_F(Motorola, ConditionalsNestAndAgreeInBothPasses) {
    struct Cond {
        const char* name;
        std::vector<std::string> src;
        const char* bytes;
    };
    const Cond cases[] = {
        {"ifne and ifeq nested with else",
         {"DEBUG EQU 1", "SIZE EQU 0", " IFNE DEBUG", " NOP", " IFEQ SIZE", " INX", " ELSE", " INY", " ENDIF",
          " ELSE", " SWI", " ENDIF"},
         "0108"},
        {"skipped blocks skip their nested ones",
         {"OFF EQU 0", " IFNE OFF", " IFEQ OFF", " FCB 1", " ELSE", " FCB 2", " ENDIF", " FCB 3", " ENDIF", " FCB 4"},
         "04"},
        {"ifdef and ifndef",
         {"HERE EQU 1", " IFDEF HERE", " FCB 1", " ENDIF", " IFNDEF HERE", " FCB 2", " ENDIF", " IFNDEF GONE",
          " FCB 3", " ENDIF"},
         "0103"},
        // a name defined further on is undefined where the test stands, in both passes
        {"forward names decided as in pass 1", {" IFDEF LATER", " FCB 1", " ENDIF", "LATER FCB 2"}, "02"},
        {"expressions in conditions", {"A EQU 3", " IFEQ A*2-6", " FCB 1", " ENDIF", " .ifne A&4", " FCB 2", " .endif"},
         "01"},
    };
    for (const Cond& c : cases) {
        AsmResult r = assemble(c.src);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.message;
        EXPECT_EQ(hexOf(r.bytes), c.bytes) << c.name;
    }
    // pass 2 reads include files again, and the editor text too when it keeps no tokens
    writeFile("COND.INC", " IFDEF LATER\r\n FCB 1\r\n ENDIF\r\n FCB 5\r\n");
    for (bool keep : {true, false}) {
        asmKeepTokens = keep;
        AsmResult r = assemble({" IFDEF LATER", " FCB 3", " ENDIF", " INCLUDE \"COND.INC\"", "LATER FCB 2"});
        asmKeepTokens = true;
        ASSERT_EQ(r.status, 0) << r.message;
        EXPECT_EQ(hexOf(r.bytes), "0502") << keep;
    }
    std::vector<std::string> deep;
    for (int i = 0; i < 17; ++i) deep.push_back(" IFEQ 0");
    std::vector<std::string> sixteen(deep.begin(), deep.begin() + 16);
    for (int i = 0; i < 16; ++i) sixteen.push_back(" ENDIF");
    EXPECT_EQ(assemble(sixteen).status, 0);
    struct Bad {
        std::vector<std::string> src;
        const char* message;
    };
    const Bad bad[] = {
        {deep, "error Conditionals nested deeper than 16 IFEQ"},
        {{" ENDIF"}, "error ENDIF without IF ENDIF"},
        {{" ELSE"}, "error ELSE without IF ELSE"},
        {{" IFEQ NOWHERE", " ENDIF"}, "error Undefined label NOWHERE"},
    };
    for (const Bad& b : bad) {
        AsmResult r = assemble(b.src);
        EXPECT_EQ(r.status, 1) << b.message;
        EXPECT_EQ(r.message, b.message);
    }
}

namespace {

// A source in the editor and the include files it reads; native: the editor
// text is in the native dialect.
struct Spanning {
    const char* name;
    bool native;
    std::vector<std::string> src;
    std::vector<std::pair<const char*, const char*>> files;
    const char* bytes;
};

}  // namespace

TEST_F(Motorola, ConditionalsMaySpanIncludeFiles) {
    const Spanning cases[] = {
        {"if closed in an include", false,
         {" ORG $100", "ONE EQU 1", " IFNE ONE", " FCB 1", " INCLUDE \"C.INC\"", " FCB 5"},
         {{"C.INC", " FCB 2\r\n ELSE\r\n FCB 3\r\n ENDIF\r\n FCB 4\r\n"}},
         "01020405"},
        {"if opened in an include", false,
         {" ORG $100", "ONE EQU 1", " INCLUDE \"C.INC\"", " FCB 2", " ENDIF", " INCLUDE \"D.INC\""},
         {{"C.INC", " IFEQ ONE\r\n FCB 1\r\n"}, {"D.INC", " FCB 4\r\n"}},
         "04"},
        {"native if closed in an include", true,
         {" ORG $100", " SET ON", " IF ON", " DB 1", " INCLUDE \"C.INC\"", " DB 5"},
         {{"C.INC", " DB 2\r\n#ELSEIF\r\n DB 3\r\n#ENDIF\r\n DB 4\r\n"}},
         "01020405"},
        {"native if opened in an include", true,
         {" ORG $100", " SETNOT OFF", " INCLUDE \"C.INC\"", " DB 2", "#ENDIF", " INCLUDE \"D.INC\""},
         {{"C.INC", " IF OFF\r\n DB 1\r\n"}, {"D.INC", " DB 4\r\n"}},
         "04"},
    };
    for (const Spanning& c : cases) {
        for (const auto& [file, text] : c.files) writeFile(file, text);
        asmDialect = c.native ? AsmDialect::native : AsmDialect::motorola;
        for (bool keep : {true, false}) {   // pass 2 with the tokens of pass 1 and without
            asmKeepTokens = keep;
            AsmResult r = assemble(c.src);
            asmKeepTokens = true;
            ASSERT_EQ(r.status, 0) << c.name << ": " << r.message;
            EXPECT_EQ(hexOf(r.bytes), c.bytes) << c.name << (keep ? "" : " (no tokens kept)");
        }
    }
}

TEST_F(Motorola, ASourceEndingInsideAConditionalNamesItsIf) {
    struct Open {
        const char* name;
        std::vector<std::string> src;
        const char* message;   // empty: no error
        const char* file;      // empty: the editor text
        uint32_t line;
    };
    writeFile("C.INC", " NOP\r\n  ifdef X\r\n NOP\r\n");
    const Open cases[] = {
        {"one open", {"A EQU 1", " IFNE A", " NOP"}, "error IFNE without ENDIF", "", 2},
        {"the innermost open one", {"A EQU 1", " IFNE A", " IFEQ A", " ENDIF", " .ifeq A", " NOP"},
         "error IFEQ without ENDIF", "", 5},
        {"open in a block not assembled", {" IFNE 0", " IFNE 1", " ENDIF"}, "error IFNE without ENDIF", "", 1},
        {"open in an include", {" INCLUDE \"C.INC\"", " NOP"}, "error IFDEF without ENDIF", "C.INC", 2},
        {"open at END", {" IFNE 1", " NOP", " END", " ENDIF"}, "error IFNE without ENDIF", "", 1},
        {"all closed", {" IFNE 1", " IFNE 0", " ENDIF", " ENDIF"}, "", "", 0},
    };
    for (const Open& c : cases) {
        AsmResult r = assemble(c.src);
        if (!*c.message) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.message;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.errorFile, *c.file ? c.file : "") << c.name;
        EXPECT_EQ(r.editorMarked, !*c.file) << c.name;
        EXPECT_EQ(r.errorLine, c.line) << c.name;
    }
    // the native dialect has no nesting: a source may end inside a skipped block
    asmDialect = AsmDialect::native;
    AsmResult native = assemble({" SETNOT OFF", " IF OFF", " DB 1"});
    EXPECT_EQ(native.status, 0) << native.message;
    EXPECT_EQ(hexOf(native.bytes), "");
}

TEST_F(Motorola, AMacroCallWithoutOperandsKeepsItsComment) {
    struct Call {
        const char* name;
        const char* call;
        const char* bytes;
    };
    // M uses no parameter, P uses \1
    const std::vector<std::string> macros = {"M MACRO", " NOP", " ENDM", "P MACRO", " FCB \\1", " ENDM"};
    const Call cases[] = {
        {"words after the call", " M this is a comment", "01"},
        {"words that are no expression", " M 2nd (call) don't", "01"},
        {"a star", " M * the location", "01"},
        {"a semicolon", " M ; as before", "01"},
        {"a labelled call", "L M takes none", "01"},
        {"a call inside a body", "N MACRO\n M calls M\n ENDM\n N", "01"},
        {"a macro with a parameter takes its first word", " P 5 five", "05"},
    };
    for (const Call& c : cases) {
        std::vector<std::string> src = macros;
        for (const std::string& l : lines(c.call)) src.push_back(l);
        AsmResult r = assemble(src);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.message;
        EXPECT_EQ(hexOf(r.bytes), c.bytes) << c.name;
    }
    // the native dialect passes the words to a macro that uses none of them
    asmDialect = AsmDialect::native;
    AsmResult native = assemble({" MACRO M", " NOP", "#MACROEND", " M this is a comment", " M 2nd (call)", " M ; c"});
    ASSERT_EQ(native.status, 0) << native.message;
    EXPECT_EQ(hexOf(native.bytes), "010101");
}

TEST_F(Motorola, SetGivesANameNewValues) {
    const Case cases[] = {
        {"each use sees the latest value", "N SET 1\n fcb N\nN SET N+1\n fcb N\n ldaa #N\nN set N*3\n fdb N,N+1",
         "01" "02" "8602" "00060007"},
        {"in conditions", "F SET 0\n ifne F\n fcb 1\n endif\nF SET 1\n ifne F\n fcb 2\n endif\n ifdef F\n fcb 3\n endif",
         "0203"},
        {"a use before the first SET sees the first value", " fcb N\nN SET 7\nN SET 8\n fcb N", "0708"},
        {"long names", "ACountOfTwentyCharss SET 1\nACountOfTwentyCharss SET ACountOfTwentyCharss+4\n"
                       " ldaa #ACountOfTwentyCharss", "8605"},
        {"names set from it", "N SET 2\nL SET N\nN SET 5\nM equ L+N\n fcb L,M,N", "020705"},
        {"in bit operations and data", "N SET $40\nN SET N*2\n bset 0,x #N\n fcb 1,N", "1C0080" "0180"},
    };
    for (const Case& c : cases) {
        for (bool keep : {true, false}) {
            asmKeepTokens = keep;
            AsmResult r = assemble(lines(c.source));
            asmKeepTokens = true;
            ASSERT_EQ(r.status, 0) << c.name << ": " << r.message;
            EXPECT_EQ(hexOf(r.bytes), c.bytes) << c.name;
        }
    }
    struct Bad {
        const char* source;
        const char* message;
    };
    const Bad bad[] = {
        {"A equ 1\nA equ 2", "error 12 Duplicate label."},
        {"A equ 1\nA set 2", "error Duplicate label A"},
        {"A nop\nA set 2", "error Duplicate label A"},
        {"A set 1\nA equ 2", "error Duplicate label A"},
        {"A set 1\nA set 2\nA nop", "error Duplicate label A"},
        {" set 1", "error Missing label before SET"},
        {"M macro\nA set 1\n endm", "error SET in a macro body A"},
    };
    for (const Bad& b : bad) {
        AsmResult r = assemble(lines(b.source));
        EXPECT_EQ(r.status, 1) << b.source;
        EXPECT_EQ(r.message, b.message) << b.source;
    }
    // each value is a name of its own in the symbol table; 192 names can be SET
    AsmResult named = assemble({"N SET 1", "N SET 2", "N SET 3"});
    ASSERT_EQ(named.status, 0) << named.message;
    EXPECT_NE(named.listing.find("N                0001\r\nN?2              0002\r\nN?3              0003"),
              std::string::npos) << named.listing;
    std::vector<std::string> many;
    for (int i = 0; i <= motorolaMaxSetNames; ++i) many.push_back("N" + std::to_string(i) + " SET " + std::to_string(i));
    AsmResult full = assemble(many);
    EXPECT_EQ(full.message, "error Too many SET names N192");
    EXPECT_EQ(full.errorLine, 193u);
    many.pop_back();
    EXPECT_EQ(assemble(many).status, 0);
    // the native SET keeps its meaning: a flag for IF
    asmDialect = AsmDialect::native;
    AsmResult native = assemble({" SET ON", " IF ON", " DB 1", "#ENDIF"});
    ASSERT_EQ(native.status, 0) << native.message;
    EXPECT_EQ(hexOf(native.bytes), "01");
}
