// Pass 2 takes the tokens pass 1 made of each editor line. Every output must
// be what reading and tokenizing the lines again gives, and keeping the
// tokens must never make a run fail for want of memory.
#include <algorithm>
#include <random>

#include "asm_fixture.h"

namespace {

struct Outcome {
    AsmResult r;
    uint16_t lines = 0;
};

class TokenReplayTest : public AsmTest {
public:
    std::string lastMessage;
    void TearDown() override {
        asmKeepTokens = true;
        AsmTest::TearDown();
    }

    Outcome run(const std::vector<std::string>& src, bool keep, AsmOptions o) {
        asmKeepTokens = keep;
        Outcome out;
        out.r = assemble(src, o);
        out.lines = asmState.linesProcessed;
        asmKeepTokens = true;
        return out;
    }

    void expectSameBothWays(const std::vector<std::string>& src, const std::string& what) {
        for (bool listing : {true, false}) {
            AsmOptions o;
            o.listing = listing;
            o.map = true;
            o.cycles = listing;
            o.macros = listing;
            Outcome kept = run(src, true, o);
            Outcome read = run(src, false, o);
            EXPECT_EQ(kept.r.status, read.r.status) << what;
            EXPECT_EQ(kept.r.message, read.r.message) << what;
            EXPECT_EQ(kept.r.errorLine, read.r.errorLine) << what;
            EXPECT_EQ(kept.r.errorFile, read.r.errorFile) << what;
            EXPECT_EQ(kept.r.object, read.r.object) << what;
            EXPECT_EQ(kept.r.listing, read.r.listing) << what;
            EXPECT_EQ(kept.r.map, read.r.map) << what;
            EXPECT_EQ(kept.lines, read.lines) << what;
            lastMessage = read.r.message;
        }
    }
};

TEST_F(TokenReplayTest, KeptTokensGiveTheOutputsOfRereading) {
    writeFile("part.inc", "INC1 LDAA #$01\r\n BNE INC1\r\n FCB 'in'\r\n");
    writeFile("bad.inc", " NOP\r\n BRA FAR\r\n");
    const std::vector<std::vector<std::string>> sources = {
        // operands that the evaluator rewrites in place (the braces retry)
        {"BASE EQU $40", " LDAA #BASE+1", " LDX BASE*2", " STAA {BASE-1},X", " FDB BASE+BASE, BASE/2"},
        // forward references and the direct/extended decision
        {" LDAA LATER", " JMP LATER", " ORG $F0", "LATER NOP", " LDAA LATER"},
        // macros: parameters, local labels, calls in a row, a '.' line in a body
        {" MACRO PUT", "LOOP LDAA #%1", " STAA %2,X", " BNE LOOP", ".FCB 7", "#MACROEND", " PUT $10,4",
         " PUT 'a',5", "L1 PUT 3,3", " BRA L1"},
        // conditionals over directives, macro bodies and labels
        {" SET ON", " SETNOT OFF", " IF OFF", "SKIP1 FCB 1", " BADOP", "#ELSEIF", " FCB 2", "#ENDIF",
         " IFNOT ON", " FCB 3", "#ENDIF", " IF ON", " MACRO M", " FCB 9", "#MACROEND", " M", ".ENDIF", " M"},
        // a definition ended by '#ELSEIF': pass 2 carries the line out and then
        // skips lines that pass 1 did not skip
        {" SET F", " MACRO M", " NOP", "#ELSEIF", " FCB 1", "L2 FCB 2", "#ENDIF", " FDB L2", " MACRO N",
         " NOP", "#MACROEND", " FCB 3"},
        // includes between editor lines, strings, comments, tabs, blank runs
        {"* heading", " HEADER 'Replay'", " INCLUDE 'part.inc'", "\tLDAB\t#2 ; two", "  FCB  \"x y\" ,  2",
         " FDB 'abc'", "", "   ", " SUBHEADER 'sub'", " PAGE", " NOLIST", " NOP", " LIST", " NOP"},
        // the cycle adder and reserved space
        {" CYCLE_ADDER_ON", " LDD #1", " MUL", " CYCLE_ADDER_OFF", " DS 3", " RMB 2", " NOP"},
        // errors found only in pass 2, in the editor text and in an include file
        {" NOP", " BRA FAR", " DS $200", "FAR NOP"},
        {" LDAA UNKNOWN"},
        {" BRSET $10,$01,NOWHERE"},
        {" INCLUDE 'bad.inc'", " DS $300", "FAR NOP"},
        // a line cut at the line buffer, an empty text
        {" FCB " + std::string(200, '1')},
        {},
    };
    for (const auto& src : sources) expectSameBothWays(src, src.empty() ? "(empty)" : src[0]);
}

TEST_F(TokenReplayTest, RandomSourcesGiveTheSameOutputs) {
    // %1$s: a label defined somewhere, %2$d: a small number, %3$s: the label
    // defined last (a branch stays in range); '|' separates the lines of a piece
    const std::vector<std::string> pieces = {
        " NOP", " LDAA #$%2$d", " LDAA %1$s", " STAA $%2$d,X", " LDD #%1$s", " BNE %3$s", " BRA %3$s",
        " BSET $%2$d,Y,$0F", " BRCLR $%2$d,X,$01,%3$s", " FCB %2$d,'s'", " FDB %1$s+%2$d", " JSR {%1$s+1}",
        " DS 3", " M1 %2$d,%1$s", " M2", " LDY %2$d,X", "\tldab\t%1$s ; c", " FCB \"q %2$d'",
        " INCLUDE 'r.inc'", " LDX {%1$s*2}", " FDB {%1$s/%2$d}", " ADDD #{%1$s+%2$d}", " CYCLE_ADDER_ON",
        " CYCLE_ADDER_OFF", "* comment %2$d", "", " IF F1| FCB %2$d|#ELSEIF| BADOP %1$s|#ENDIF",
        " IFNOT F2| LDAA #%2$d|#ELSEIF| BADOP|#ENDIF", " IF F2| BADOP| FDB %1$s|.ENDIF",
    };
    writeFile("r.inc", " NOP\r\n LDAA #1\r\n");
    std::mt19937 rng(1234);
    int passed = 0;
    const int rounds = 80;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::string> src = {" MACRO M1", "LP LDAA #%1", " BNE LP", " FDB %2", "#MACROEND",
                                        " MACRO M2", " NOP", "#MACROEND", " SET F1", " SETNOT F2"};
        int n = 20 + int(rng() % 80);
        std::vector<std::string> labels;
        for (int i = 0; i < n; ++i)
            if (rng() % 3 == 0) labels.push_back("L" + std::to_string(i));
        if (labels.empty()) labels.push_back("L0");
        src.push_back(labels[0] + " NOP");   // defined before any branch
        labels.erase(labels.begin());
        labels.push_back(src.back().substr(0, src.back().find(' ')));
        std::string last = labels.back();
        for (int i = 0; i < n; ++i) {
            const std::string& p = pieces[rng() % pieces.size()];
            const std::string& any = labels[rng() % labels.size()];
            char text[160];
            std::snprintf(text, sizeof text, p.c_str(), any.c_str(), int(rng() % 100), last.c_str());
            std::string name = "L" + std::to_string(i);
            bool defines = name != labels.back() && std::find(labels.begin(), labels.end(), name) != labels.end();
            if (defines) {
                src.push_back(name + " NOP");
                last = name;
            }
            std::string rest = text;
            for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest = rest.substr(bar + 1))
                src.push_back(rest.substr(0, bar));
            src.push_back(rest);
        }
        if (rng() % 10 == 0) src.push_back(" UNKNOWNOP");
        expectSameBothWays(src, "round " + std::to_string(round));
        if (asmState.stopCode == 0) passed++;
    }
    EXPECT_GT(passed, rounds / 2);   // most sources reach the end of pass 2
}

TEST_F(TokenReplayTest, KeptTokensNeverCostARunItsMemory) {
    // plain lines first (their tokens are kept while memory is plentiful),
    // then labels, whose symbols the run needs late in pass 1
    std::vector<std::string> src;
    for (int i = 0; i < 8000; ++i) src.push_back(" LDAA #$" + std::to_string(10 + i % 80));
    // the symbol table grows into blocks far larger than one block of kept tokens
    for (int i = 0; i < 20000; ++i) src.push_back("LB" + std::to_string(i) + " LDAB LB" + std::to_string(i / 2));
    AsmOptions o;
    o.listing = false;
    Outcome want = run(src, false, o);
    ASSERT_EQ(want.r.status, 0) << want.r.message;
    // the smallest pool in which the run passes without keeping tokens
    size_t textBytes = heapPoolSize() - heapMemAvail();
    bool dropped = false;
    auto passes = [&](size_t pool, bool keep) {
        freeText();
        heapInit(pool);
        Outcome got = run(src, keep, o);
        if (keep) {
            EXPECT_EQ(got.r.status, 0) << pool << ": " << got.r.message;
            EXPECT_TRUE(got.r.object == want.r.object) << pool << ": " << got.r.object.size() << " bytes";
            dropped = dropped || asmRecords.tokenRecordsDropped;
        }
        return got.r.status == 0;
    };
    size_t low = textBytes + 1024, high = size_t(64) << 20;   // fails, passes
    ASSERT_FALSE(passes(low, false));
    while (high - low > 256) {
        size_t mid = (low + high) / 2;
        if (passes(mid, false)) high = mid;
        else low = mid;
    }
    // there and above, keeping the tokens changes nothing
    for (size_t pool : {high, high + 4096, high + 70000, high + 300000, high + 1000000}) passes(pool, true);
    EXPECT_TRUE(dropped);   // kept tokens were given back at least once
    freeText();
    heapInit(0);
}

}  // namespace
