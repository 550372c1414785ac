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
