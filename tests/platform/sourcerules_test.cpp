/*
 * Checks the classifier that gives each character of an assembler source line a part. Fixed lines
 * are compared with picture strings, random lines check that the result for a prefix never depends
 * on what follows it, and the last test checks the character classes on their own. The line tests
 * go through one helper that turns the parts into letters.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/sourcerules.h"

namespace {

// One letter per character: L label, O operation, A operand, N number,
// S string, C comment, . plain.
std::string parts(const std::string& line) {
    // Room for 256 characters; a longer test line would write past the end.
    SourcePart out[256];
    classifySourceLine(reinterpret_cast<const uint8_t*>(line.data()), int(line.size()), out);
    std::string s;
    // The string is indexed by the enum value, so its letters must stay in the enum's order, from
    // 0 for plain to 6 for comment.
    for (size_t i = 0; i < line.size(); ++i) s.push_back(".LOANSC"[int(out[i])]);
    return s;
}

TEST(SourceRules, EachPartIsFoundAsTheAssemblerReadsIt) {
    struct {
        const char* line;
        const char* want;
    } cases[] = {
        {"LOOP     LDAA #$10,X  ; next", "LLLL.....OOOO.ANNNAA..CCCCCC"},
        {"loop: ldaa 5,x", "LLLLL.OOOO.NAA"},
        {"* a whole comment line", "CCCCCCCCCCCCCCCCCCCCCC"},
        {"         FCC  'Hi; there' ; text", ".........OOO..SSSSSSSSSSS.CCCCCC"},
        {"\tBSR\tDELAY", ".OOO.AAAAA"},
        {"         LDY  #!20000", ".........OOO..ANNNNNN"},
        {"         FCB  %1010,@7", ".........OOO..NNNNNAAN"},
        {"#IFDEF SIM", ".OOOOO.AAA"},
        {"         FDB  START  WORDS", ".........OOO..AAAAA..AAAAA"},
        {"         FCC  \"open", ".........OOO..SSSSS"},
        {"L1 INCLUDE \"x.inc\"", "LL.OOOOOOO.SSSSSSS"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parts(c.line), c.want);
    }
}

TEST(SourceRules, ALinesStartReadsAsTheWholeLine) {
    std::mt19937 rng(15);
    // Mostly characters that start, end or switch a part, so short random lines hit many
    // transitions.
    const std::string alphabet = "aZ09 \t,#@<>/:;*$%!_'\"{}";
    for (int n = 0; n < 2000; ++n) {
        std::string line;
        int len = 1 + int(rng() % 60);
        for (int i = 0; i < len; ++i) line.push_back(alphabet[rng() % alphabet.size()]);
        std::string whole = parts(line);
        for (size_t k = 1; k < line.size(); ++k) ASSERT_EQ(parts(line.substr(0, k)), whole.substr(0, k)) << line;
    }
}

TEST(SourceRules, TheClassesAreTheReadersOwn) {
    EXPECT_TRUE(isSourceBlank('\t'));
    EXPECT_TRUE(isSourceQuote('\'') && isSourceQuote('"'));
    EXPECT_TRUE(startsSourceLabel('?') && startsSourceLabel('_') && startsSourceLabel('Z'));
    EXPECT_FALSE(startsSourceLabel('#') || startsSourceLabel('1'));
    for (char c : std::string(",#@<> /")) EXPECT_TRUE(isSourceSeparator(uint8_t(c))) << c;
    EXPECT_FALSE(isSourceSeparator('+'));
}

}  // namespace
