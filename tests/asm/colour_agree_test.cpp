#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "asm/assembler.h"
#include "asm/reader.h"
#include "asm/tokenizer.h"
#include "common/sourcerules.h"

namespace {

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
    std::memcpy(asmReader.rawLine, line.data(), line.size());
    asmReader.rawLength = int(line.size());
    NormalizeRawLine();
    TokenizeLine();
    Read r{};
    r.hasLabel = asmTokens.hasLabel;
    r.hasOperation = asmTokens.hasOperation;
    std::string label(asmTokens.labelField, 16), key(asmTokens.operationKey, 16);
    r.label = label.substr(0, label.find(' '));
    r.operation = key.substr(0, key.find(' '));
    r.anyOperand = asmTokens.operandCount > 0 || key.find_first_not_of(' ', r.operation.size()) != std::string::npos;
    r.stopCode = asmState.stopCode;
    return r;
}

// The same line as the source colours read it.
Read coloured(const std::string& line) {
    SourcePart parts[256];
    classifySourceLine(reinterpret_cast<const uint8_t*>(line.data()), int(line.size()), parts);
    Read r{};
    for (size_t i = 0; i < line.size(); ++i) {
        char c = char(line[i] >= 'a' && line[i] <= 'z' ? line[i] - 32 : line[i]);
        if (parts[i] == SourcePart::label && c != ':') r.label.push_back(c);
        if (parts[i] == SourcePart::operation) r.operation.push_back(c);
        if (parts[i] == SourcePart::operand || parts[i] == SourcePart::number || parts[i] == SourcePart::string)
            r.anyOperand = true;
    }
    r.hasLabel = !r.label.empty();
    r.hasOperation = !r.operation.empty();
    if (r.label.size() > 16) r.label.resize(16);
    return r;
}

// Inside a string the reader keeps the case and writes its own quote marks.
std::string folded(std::string s) {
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
    if (a.hasOperation && a.operation.size() < 16) {
        EXPECT_EQ(c.operation, a.operation) << what;
        // Operands show in the key only while it has room after the operation,
        // and not in a line refused for an unclosed brace.
        if (a.operation.size() <= 12 && a.stopCode == 0) {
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

}  // namespace
