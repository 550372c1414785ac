// The Motorola front's two ways: the common lines it writes in one scan and
// the general rewrite that takes every line. Wherever the one scan takes a
// line, it must write the general rewrite's text in the reader's normal form
// (the same text and a closing blank), so the assembler cannot tell which way
// a line went. Held to that on a table, on every line of the shipped
// Motorola-style programs, on the lines made of every label, operation and
// operand of small lists, and on random lines of the characters that matter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "asm/motorola.h"

namespace {

struct Ways {
    bool common = false;
    std::string commonText;
    std::string generalText;
    const char* generalError = nullptr;
};

// The line through both ways, each from a fresh state of a pass.
Ways bothWays(const std::string& line, void (*setUp)(MotorolaState&) = nullptr) {
    static MotorolaState state;
    static MotorolaLine out;
    static char normal[motorolaLineChars + 16];
    Ways w;
    std::memset(&state, 0, sizeof state);
    motorolaStartPass(state);
    state.pass = 1;
    if (setUp) setUp(state);
    w.common = motorolaRewriteCommon(line.data(), int(line.size()), state, out, normal);
    if (w.common) w.commonText.assign(normal, size_t(out.length));
    motorolaRewriteGeneral(line.data(), int(line.size()), state, out);
    w.generalText.assign(out.text, size_t(out.length));
    w.generalError = out.error;
    return w;
}

// The general text in normal form: the common way's text for the line.
std::string normalForm(const std::string& general) { return general.empty() ? general : general + " "; }

void expectAgreement(const std::string& line) {
    Ways w = bothWays(line);
    if (!w.common) return;
    EXPECT_EQ(w.generalError, nullptr) << "the common way took a line the general one refuses: [" << line << "]";
    EXPECT_EQ(w.commonText, normalForm(w.generalText)) << "[" << line << "]";
}

struct Case {
    const char* line;
    const char* text;   // what both ways write, in normal form
};

// Lines the one scan takes; the texts are the general rewrite's.
const Case commonCases[] = {
    {" LDAA #$1F", " LDAA #$1F "},
    {" ldaa #$001f", " LDAA #$1F "},
    {" LDD #4096 load", " LDD #$1000 "},
    {"LOOP ldx $1000,x", "LOOP LDX $1000,X "},
    {"loop: dex", "LOOP DEX "},
    {".next nop a comment", "?NEXT NOP "},
    {"_x\tbne\tloop\t; tabs", "_X BNE LOOP "},
    {" lda ,x", " LDAA 0,X "},
    {" stb <$40", " STAB @$40 "},
    {" ldab %101,y", " LDAB $5,Y "},
    {" ldaa @17", " LDAA $F "},
    {" fcb 1,$02,three", " FCB $1,$2,THREE "},
    {" db 255", " FCB $FF "},
    {" dw $0000", " FDB $0 "},
    {" ds 16", " RMB $10 "},
    {" bra *", " BRA * "},
    {" jmp $123456789", " JMP $23456789 "},
    {" bset $10,x #$80", " BSET $10,X,$80 "},
    {" brclr 0,x $80 loop the rest", " BRCLR $0,X,$80,LOOP "},
    {" brset data,#1,target", " BRSET DATA,$1,TARGET "},
    {" bclr $10 #3", " BCLR $10,$3 "},
    {"ALONE", "ALONE "},
    {"ALONE: ; and a comment", "ALONE "},
    {"   ; an indented comment", ""},
    {"   ", ""},
    {" PUTB $05", " PUTB $5 "},
    {" ldaa ;x", " LDAA "},
    {" ldaa #1" "                                                                   past column 64", " LDAA #$1 "},
};

TEST(MotorolaCommon, TheOneScanWritesTheGeneralText) {
    for (const Case& c : commonCases) {
        Ways w = bothWays(c.line);
        EXPECT_TRUE(w.common) << c.line;
        EXPECT_EQ(w.commonText, c.text) << c.line;
        EXPECT_EQ(normalForm(w.generalText), c.text) << c.line;
        EXPECT_EQ(w.generalError, nullptr) << c.line;
        // without the reader's buffer the line comes as the native line itself
        MotorolaState state{};
        motorolaStartPass(state);
        MotorolaLine out{};
        motorolaRewrite(c.line, int(std::strlen(c.line)), state, out);
        EXPECT_EQ(std::string(out.text, size_t(out.length)), w.generalText) << c.line;
        EXPECT_FALSE(out.normalized);
    }
}

// Lines only the general rewrite reads: they change the front's state, are
// written in a way of their own, or fail.
const char* const generalLines[] = {
    " IFEQ 0", " ENDIF", "M MACRO", " ENDM", " END", " FCC /ab/", " BSZ 2", " FILL 1,2", " OPT l",
    " INCLUDE 'x.inc'", " .org $100", " ldaa #'A'", " ldaa #-1", " ldaa #1+2", " ldaa #(1)", " sts >ptr",
    " ldaa #\\1", "12 nop", "L:X nop", " ldaa #$", " ldaa #$1G", " fcb 1,", " fcb ,1", " bset $10",
    " ldx #AVERYLONGNAMEOFSEVENTEEN", "AVERYLONGNAMEOFSEVENTEEN nop",
    " ldaa                                                                 #1 starts past column 64",
    "N SET 1",
};

TEST(MotorolaCommon, OtherLinesGoTheGeneralWay) {
    for (const char* line : generalLines) EXPECT_FALSE(bothWays(line).common) << line;
    // nor any line of a macro body, of a block not assembled or after END
    void (*states[])(MotorolaState&) = {
        [](MotorolaState& s) { s.inMacro = true; },
        [](MotorolaState& s) { s.depth = 1, s.active[1] = false; },
        [](MotorolaState& s) { s.ended = true; },
    };
    for (auto setUp : states) EXPECT_FALSE(bothWays(" LDAA #1", setUp).common);
    // nor a line that names a SET name
    auto setN = [](MotorolaState& s) {
        MotorolaLine out{};
        motorolaRewriteGeneral("N SET 1", 7, s, out);
    };
    for (const char* line : {" LDAA #N", " FCB 1,N", "N NOP", " BSET N,X #1"}) EXPECT_FALSE(bothWays(line, setN).common) << line;
    EXPECT_TRUE(bothWays(" LDAA #NN", setN).common);
    // nor the call of a macro that uses no parameter, which drops what follows it
    auto noParameters = [](MotorolaState& s) { s.macroTakesNoOperands = [](const char*, int) { return true; }; };
    Ways call = bothWays(" PUTB this is a comment", noParameters);
    EXPECT_FALSE(call.common);
    EXPECT_EQ(call.generalText, " PUTB");
}

TEST(MotorolaCommon, ShippedProgramsReadAlikeBothWays) {
    int taken = 0, lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUOR11_SOURCE_DIR) + "/tests/asm/programs")) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".asm" || name.find("_native") != std::string::npos) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            expectAgreement(line);
            taken += bothWays(line).common ? 1 : 0;
            ++lines;
        }
    }
    ASSERT_GT(lines, 200);
    EXPECT_GT(taken, lines / 3) << "the one scan takes too few of the programs' lines";
}

TEST(MotorolaCommon, MadeLinesReadAlikeBothWays) {
    const char* const labels[] = {"", "L1", "lab:", "_x", ".dot", "A$B", "ABCDEFGHIJKLMNOP", "L:X", "9L", "L("};
    const char* const separators[] = {" ", "\t", "  \t"};
    const char* const operations[] = {"ldaa", "LDA", "stb", "ora", "ldd", "std", "ldx", "jsr", "bne", "inx",
                                      "nop", "fcb", "db", "fdb", "dw", "rmb", "ds", "equ", "org", "bset",
                                      "bclr", "brset", "brclr", "putb", ".fcb", "fcc", "end", "ifeq"};
    const char* const operands[] = {
        "", "#$1F", "#$0001", "#100", "#0", "#%101", "#@17", "#'A'", "#-1", "$10", "$0010", "$123456789",
        "65536", "00012", ",x", ",X", "0,x", "$10,y", "LAB", ".loc", "lab+1", "(LAB)", "*", "*+2", "<$40",
        ">$40", ">LAB", "#LAB", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ", "$", "$G", "12A", "1,2,3", ",", ",,",
        "1,", "X", "x,y", "#x", "1,z", "\\1", "'", "' '", "$10,x,#$80", "$10 #$80", "$10,#1,LAB",
        "0,x $80 LAB", "#$10,x,#$80,LAB", "$10;x", "/ab/", "#1 comment", ";c", "<", ">", "#"};
    const char* const tails[] = {"", " ", " comment", " ;c", "\t* star"};
    int n = 0;
    for (const char* label : labels)
        for (const char* op : operations)
            for (const char* operand : operands) {
                const char* sep = separators[n % 3];
                const char* tail = tails[n / 3 % 5];
                ++n;
                expectAgreement(std::string(label) + sep + op + " " + operand + tail);
            }
    EXPECT_GT(n, 15000);
}

TEST(MotorolaCommon, RandomLinesReadAlikeBothWays) {
    const std::string alphabet = "  \t\t,,##$$%@'()*;:._\\<>+-xXyYaAbBfFgGzZ01234589";
    const char* const operations[] = {"LDAA", "ldd", "fcb", "bset", "brclr", "nop", "jmp", "lda", "ds", "MAC"};
    std::mt19937 random(15);
    for (int k = 0; k < 30000; ++k) {
        std::string line = random() % 2 ? "" : "L" + std::to_string(random() % 100);
        line += " ";
        line += operations[random() % 10];
        line += " ";
        int length = int(random() % 24);
        for (int i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
        expectAgreement(line);
    }
}

}  // namespace
