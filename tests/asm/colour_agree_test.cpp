/*
 * Checks that the source colouring splits a line into label, operation, operands and comment the
 * way the assembler reads it. For the native dialect a line goes through the assembler's reader
 * and tokenizer and through the colour classifier, both results are reduced to the same small
 * record, and the records are compared. For the Motorola dialect the colours are tested against
 * the native line the front writes: altering what they call a comment must leave that line
 * unchanged. Fixed lines cover chosen forms, and seeded random lines cover odd mixtures of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "asm/assembler.h"
#include "asm/motorola.h"
#include "asm/reader.h"
#include "asm/tokenizer.h"
#include "common/sourcerules.h"

namespace {

// Both readers fill this record so that they can be compared field by field. The colours have no
// stop code, so theirs stays 0.
struct Read {
    bool hasLabel, hasOperation;
    std::string label, operation;  // as the colours show them, in capitals
    bool anyOperand;
    int stopCode;                  // the assembler's, for a line it refuses
};

// The line as the assembler's reader and tokenizer take it.
Read assembled(const std::string& line) {
    asmInit();
    EXPECT_TRUE(asmArenaReady());
    // The copy takes the line at its full size, so a line must fit rawLine; the lines passed here
    // have fewer than 40 characters. Text and length must both be set before NormalizeRawLine,
    // which writes the normalized line that TokenizeLine splits.
    std::memcpy(asmReader.rawLine, line.data(), line.size());
    asmReader.rawLength = int(line.size());
    NormalizeRawLine();
    TokenizeLine();
    Read r{};
    r.hasLabel = asmTokens.hasLabel;
    r.hasOperation = asmTokens.hasOperation;
    // Both fields are 16 characters filled up with blanks, so they are taken by count and then cut
    // at the first blank. The key holds the operation, a blank, and then the marks of the
    // operands.
    std::string label(asmTokens.labelField, 16), key(asmTokens.operationKey, 16);
    r.label = label.substr(0, label.find(' '));
    r.operation = key.substr(0, key.find(' '));
    // A lone X or Y goes into the key and takes no operand slot, so the count alone would miss it:
    // "NOP X" has no stored operand, but its key has an X after the operation.
    r.anyOperand = asmTokens.operandCount > 0 || key.find_first_not_of(' ', r.operation.size()) != std::string::npos;
    r.stopCode = asmState.stopCode;
    return r;
}

// The same line as the source colours read it.
Read coloured(const std::string& line) {
    // The classifier gives one part for each character, so a line may have at most 256 characters
    // here.
    SourcePart parts[256];
    classifySourceLine(reinterpret_cast<const uint8_t*>(line.data()), int(line.size()), parts);
    Read r{};
    for (size_t i = 0; i < line.size(); ++i) {
        char c = char(line[i] >= 'a' && line[i] <= 'z' ? line[i] - 32 : line[i]);
        // The colon is coloured with the label, but the assembler's label field leaves it out:
        // "loop:" must give LOOP on both sides.
        if (parts[i] == SourcePart::label && c != ':') r.label.push_back(c);
        if (parts[i] == SourcePart::operation) r.operation.push_back(c);
        if (parts[i] == SourcePart::operand || parts[i] == SourcePart::number || parts[i] == SourcePart::string)
            r.anyOperand = true;
    }
    r.hasLabel = !r.label.empty();
    r.hasOperation = !r.operation.empty();
    // The assembler's label field ends at 16 characters. The operation is not cut, because
    // expectAgree compares it only below that length.
    if (r.label.size() > 16) r.label.resize(16);
    return r;
}

// Inside a string the reader keeps the case and writes its own quote marks.
std::string folded(std::string s) {
    // Needed where a quote mark stands inside a label or operation. For A'b the reader gives A"b
    // and the colours, put in capitals, give A'B; both fold to A"B.
    for (char& ch : s) {
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
        if (ch == '\'') ch = '"';
    }
    return s;
}

void expectAgree(const std::string& line) {
    Read a = assembled(line), c = coloured(line);
    a.label = folded(a.label);
    c.label = folded(c.label);
    a.operation = folded(a.operation);
    c.operation = folded(c.operation);
    std::string what = "[" + line + "]";
    EXPECT_EQ(c.hasLabel, a.hasLabel) << what;
    EXPECT_EQ(c.label, a.label) << what;
    EXPECT_EQ(c.hasOperation, a.hasOperation) << what;
    // An operation that fills all 16 places of the key may have been cut there, so its text cannot
    // be compared with the uncut one of the colours.
    if (a.hasOperation && a.operation.size() < 16) {
        EXPECT_EQ(c.operation, a.operation) << what;
        // Operands show in the key only while it has room after the operation,
        // and not in a line refused for an unclosed brace.
        if (a.operation.size() <= 12 && a.stopCode == 0) {
            // The marks start one place after the blank: a 12-character operation leaves places 13
            // to 15 for them, while a 15-character one leaves none.
            EXPECT_EQ(c.anyOperand, a.anyOperand) << what;
        }
    }
}

TEST(ColoursAgree, TheColoursReadLinesAsTheAssemblerDoes) {
    for (const char* line : {"LOOP     LDAA #$10,X  ; next", "loop: ldaa 5,x", "* a comment line",
                             "         FCC  'Hi; there' ; text", "\tBSR\tDELAY", "#IFDEF SIM", "START",
                             "  ", "", "; only a comment", "L1 INCLUDE \"x.inc\"", "A:B C", "_X  NOP",
                             "?tmp RMB 2", "         FDB  START  WORDS", "LABEL;comment", "X  ldaa  {1 + 2}"}) {
        expectAgree(line);
    }
}

// The seed is fixed, so a line that fails comes again in the next run.
TEST(ColoursAgree, RandomLinesAreReadAlike) {
    std::mt19937 rng(18);
    // Every other line without quotes and braces (read on the short way).
    const std::string plain = "abcXYZ019 \t,#@<>/:;*$%!_?+-()", all = plain + "'\"{}";
    for (int n = 0; n < 6000; ++n) {
        const std::string& alphabet = n % 2 ? all : plain;
        std::string line;
        int len = int(rng() % 40);
        for (int i = 0; i < len; ++i) line.push_back(alphabet[rng() % alphabet.size()]);
        expectAgree(line);
    }
}

// ---------------------------------------------------------------- Motorola dialect

// The native line the Motorola front makes of a line, with its error.
std::string rewritten(const std::string& line) {
    // A fresh state for each line keeps one line from influencing the next. The error is joined to
    // the text after a '|', so two results are equal only if both text and error are.
    MotorolaState st{};
    st.pass = 1;
    motorolaStartPass(st);
    MotorolaLine out{};
    motorolaRewrite(line.data(), int(line.size()), st, out);
    return std::string(out.text, size_t(out.length)) + (out.error ? std::string("|") + out.error : "");
}

std::string motorolaParts(const std::string& line) {
    SourcePart out[256];
    classifyMotorolaLine(reinterpret_cast<const uint8_t*>(line.data()), int(line.size()), out, motorolaOperation);
    std::string s;
    // The value of the SourcePart picks the letter, so the order of ".LOANSC" must follow the
    // order of the enumeration: label, operation, operand (A), number, string, comment, with '.'
    // for value 0.
    for (size_t i = 0; i < line.size(); ++i) s.push_back(".LOANSC"[int(out[i])]);
    return s;
}

// What the colours show as a comment the front does not read: the line cut
// where the comment starts, or with other words after its first character,
// is rewritten alike; the label the colours show is the one the front writes.
void expectMotorolaAgree(const std::string& line) {
    std::string parts = motorolaParts(line), whole = rewritten(line);
    std::string what = "[" + line + "] " + parts;
    size_t c = parts.find('C');
    if (c != std::string::npos && c > 0) {
        // (unless the field ends in ' and a blank: the constant of a blank, which a cut would drop)
        size_t k = c;
        while (k > 0 && (line[k - 1] == ' ' || line[k - 1] == '\t')) --k;
        // In a line ending in #' and a blank before the comment, the blank is the operand's
        // character. Cutting at the comment and trimming would change the constant, so the cut is
        // not tried.
        if (k == 0 || line[k - 1] != '\'') {
            EXPECT_EQ(rewritten(line.substr(0, c)), whole) << what;
        }
        // The first character of the comment stays, since it may be the ';' or '*' that opens it.
        // The words put after it look like an instruction with an index and an open quote, which
        // would change the result if the front read them.
        EXPECT_EQ(rewritten(line.substr(0, c + 1) + "LDAA ,X 'q 12"), whole) << what;
    }
    // A refused line need not carry its label in the rewritten text, so the label check ends here.
    if (whole.find('|') != std::string::npos) return;
    std::string label;
    // The front writes a leading '.' as '?', so ".loop:" is expected as ?LOOP. The cast keeps
    // toupper from getting a negative value.
    for (size_t i = 0; i < line.size() && parts[i] == 'L'; ++i)
        if (line[i] != ':') label.push_back(line[i] == '.' ? '?' : char(std::toupper(uint8_t(line[i]))));
    if (!label.empty() && label.size() <= 16 && !whole.empty()) {
        EXPECT_EQ(whole.substr(0, label.size()), label) << what;
        // Without this a longer name would pass as well: LOOPS also begins with LOOP.
        EXPECT_TRUE(whole.size() == label.size() || whole[label.size()] == ' ') << what;
    }
}

// The wanted string has one letter for each character of the line. The cases show that context
// decides: '%' begins a number in %1010 but is an operator in A%2+5, the blank and ';' between the
// slashes of FCC stay in the string, and the word after RTS is a comment at once because RTS takes
// no operand.
TEST(ColoursAgree, MotorolaLinesShowWhatTheFrontReads) {
    struct {
        const char* line;
        const char* want;
    } cases[] = {
        {"LOOP     LDAA #$10,X  next one", "LLLL.....OOOO.ANNNAA..CCCCCCCC"},
        {"* a comment line", "CCCCCCCCCCCCCCCC"},
        {"; also one", "CCCCCCCCCC"},
        {".loop:   ldaa 10 count", "LLLLLL...OOOO.NN.CCCCC"},
        {"_x       FCC  /a b;c/ text", "LL.......OOO..SSSSSSS.CCCC"},
        {"         LDAB #'A' letter", ".........OOOO.ASSS.CCCCCC"},
        {"         RTS  back", ".........OOO..CCCC"},
        {"         FCB  %1010,@17,'z", ".........OOO..NNNNNANNNASS"},
        {"         BSET PORTA,X #$80 set it", ".........OOOO.AAAAAAA.ANNN.CCCCCC"},
        {"         BRCLR 0,X $80 LOOP wait", ".........OOOOO.NAA.NNN.AAAA.CCCC"},
        {"         LDAA A%2+5 odd", ".........OOOO.AANAN.CCC"},
        {"         STS  >PTR", ".........OOO..AAAA"},
        {"         INCLUDE \"regs.inc\" the registers", ".........OOOOOOO.SSSSSSSSSS.CCCCCCCCCCCCC"},
        {"         NAM  monitor", ".........OOO..CCCCCCC"},
        {"START    * here", "LLLLL....CCCCCC"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(motorolaParts(k.line), k.want);
        expectMotorolaAgree(k.line);
    }
}

TEST(ColoursAgree, RandomMotorolaLinesAreReadAlike) {
    std::mt19937 rng(15);
    const char* const operations[] = {"LDAA", "RTS", "FCC", "FCB", "BSET", "BRCLR", "NOP", "STX", "ORG", "EQU",
                                      "BSZ", "FILL", ".fdb", "lda", "INCLUDE", "TTL", "JMP"};
    const std::string alphabet = "aX09 \t,#$%@'\"<>()+-*/_.;:";
    for (int n = 0; n < 4000; ++n) {
        std::string line;
        // About half the lines get a label, and about a third of those a colon. The blanks added
        // next keep the operation out of the first column when there is no label.
        if (rng() % 2) line += (rng() % 2 ? "L" : ".l_") + std::to_string(rng() % 50) + (rng() % 3 ? "" : ":");
        line += std::string(1 + rng() % 3, ' ');
        line += operations[rng() % (sizeof operations / sizeof operations[0])];
        line += std::string(1 + rng() % 2, ' ');
        int len = int(rng() % 24);
        for (int i = 0; i < len; ++i) line.push_back(alphabet[rng() % alphabet.size()]);
        expectMotorolaAgree(line);
    }
}

// Both the returned flag and the dialect are compared. Since both start as native, the dialect
// alone could not tell " dialect native", which is read, from a line that is no dialect line.
TEST(ColoursAgree, TheDialectLineIsTheAssemblersOwn) {
    for (const char* line : {" DIALECT MOTOROLA", "\tdialect native", "DIALECT MOTOROLA", " DIALECT  motorola x",
                             " DIALECT OTHER", " DIALECTS MOTOROLA", ""}) {
        AsmDialect a = AsmDialect::native;
        SourceDialect c = SourceDialect::native;
        bool read = readDialectLine(line, int(std::strlen(line)), a);
        EXPECT_EQ(readSourceDialectLine(reinterpret_cast<const uint8_t*>(line), int(std::strlen(line)), c), read) << line;
        EXPECT_EQ(c == SourceDialect::motorola, a == AsmDialect::motorola) << line;
    }
}

}  // namespace
