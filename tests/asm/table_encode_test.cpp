/*
 * Checks the assembler from the inside out: first the sorted template table and its lookup, then
 * cycle counts, then the evaluation of one operand, and last whole sources through assemble(). The
 * stages share the global reader, token, state and evaluator objects, so the evaluation tests
 * reinitialise them for each operand and run the stages in their fixed order: normalise, tokenise,
 * look up the template, evaluate. Whole-source cases compare either the object bytes, written as
 * hex, or the exact error message.
 */
#include "asm_fixture.h"

TEST(TemplateTableTest, RowCountAndAscendingOrder) {
    ASSERT_EQ(templateCount, 378);
    for (int i = 0; i < templateCount; ++i) {
        // This has to stop the test, because the memcmp below reads 16 bytes from both keys. Row i
        // - 1 had its length checked in the round before.
        ASSERT_EQ(std::strlen(TemplateTable[i].key), 16u) << i;
        if (i > 0) {
            // Strictly less, so a duplicate key fails as well as one out of order.
            EXPECT_LT(std::memcmp(TemplateTable[i - 1].key, TemplateTable[i].key, 16), 0) << TemplateTable[i].key;
        }
    }
    EXPECT_STREQ(TemplateTable[0].key, "ABA             ");
    EXPECT_STREQ(TemplateTable[templateCount - 1].key, "XGDY            ");
}

// Each key must lead back to its own index. The misses cover a key below the first row (AAA before
// ABA), one above the last (ZZZ after XGDY), one with a stray blank before the comma, and a blank
// key; each gives -1.
TEST(TemplateTableTest, FindsEveryRowAndNothingOutside) {
    asmInit();
    for (int i = 0; i < templateCount; ++i) EXPECT_EQ(FindTemplate(TemplateTable[i].key), i) << TemplateTable[i].key;
    EXPECT_EQ(FindTemplate("AAA             "), -1);
    EXPECT_EQ(FindTemplate("ZZZ             "), -1);
    EXPECT_EQ(FindTemplate("LDAA ^ ,X       "), -1);
    EXPECT_EQ(FindTemplate("                "), -1);
}

TEST(TemplateTableTest, TellingRows) {
    // In these keys '^' marks the place of an operand. Where a row lists two opcodes, as "ADCA ^"
    // does with 99 and B9, they are the direct and the extended form, and length is that of the
    // longer one: opcode plus two address bytes makes 3. "CPD ^" has its prefix byte in front of
    // the pair, hence 4.
    struct Row { const char* key; int kind, length; std::vector<uint8_t> bytes; };
    const Row rows[] = {
        {"ABA", 0, 1, {0x1B}}, {"ABY", 0, 2, {0x18, 0x3A}}, {"ADCA #^", 1, 2, {0x89}},
        {"ADCA ^", 30, 3, {0x99, 0xB9}}, {"ADCA ^,Y", 3, 3, {0x18, 0xA9}}, {"ADDD #^", 21, 3, {0xC3}},
        {"ASL ^", 21, 3, {0x78}}, {"BRA ^", 9, 2, {0x20}}, {"BCLR ^,Y,^", 10, 4, {0x18, 0x1D}},
        {"BRSET ^,X,^,^", 12, 4, {0x1E}}, {"CPD #^", 23, 4, {0x1A, 0x83}}, {"CPD ^", 36, 4, {0x1A, 0x93, 0xB3}},
        {"CPD ^,Y", 3, 3, {0xCD, 0xA3}}, {"LDY ^,X", 3, 3, {0x1A, 0xEE}}, {"STS @^", 1, 2, {0x9F}},
        {"TEST", 0, 1, {0x00}}, {"BHS ^", 9, 2, {0x24}}, {"BLO ^", 9, 2, {0x25}}, {"LSLD", 0, 1, {0x05}},
        {"LSL ^,Y", 3, 3, {0x18, 0x68}}, {"LDX ^,Y", 3, 3, {0xCD, 0xEE}}, {"STX ^,Y", 3, 3, {0xCD, 0xEF}},
        {"CPX ^,Y", 3, 3, {0xCD, 0xAC}}, {"STY ^,X", 3, 3, {0x1A, 0xEF}}, {"STY ^", 36, 4, {0x18, 0xDF, 0xFF}},
        {"BSET ^,^", 10, 3, {0x14}}, {"BRCLR ^,^,^", 12, 4, {0x13}}, {"FCB ^,^,^,^,^,^,", 96, 0, {}},
        {"CYCLE_ADDER_OFF", 74, 0, {}}, {"MACRO ^ ^,^,^,^,", 75, 0, {}}, {"JMP ^", 21, 3, {0x7E}},
    };
    for (const Row& r : rows) {
        // Keys are 16 characters, filled up with blanks, plus the terminating zero. The FCB and
        // MACRO rows already fill all 16, so nothing is added to them.
        char key[17];
        std::snprintf(key, sizeof key, "%-16s", r.key);
        int i = FindTemplate(key);
        // Must be fatal, since i indexes the table in the lines that follow.
        ASSERT_GE(i, 0) << r.key;
        EXPECT_EQ(TemplateTable[i].kind, r.kind) << r.key;
        EXPECT_EQ(TemplateTable[i].length, r.length) << r.key;
        // Compares just the bytes listed for the row. An empty list, as for FCB or MACRO, leaves
        // kind and length as the whole check.
        for (size_t k = 0; k < r.bytes.size(); ++k) EXPECT_EQ(TemplateTable[i].bytes[k], r.bytes[k]) << r.key << " " << k;
    }
}

// The third argument is the kind of the matching template: 3 for the indexed rows and 23 for "CPD
// #^", as in TellingRows. TEST (00) and the undefined opcode 41 both give 99, so that value alone
// does not tell them apart.
TEST(TemplateTableTest, CycleCounts) {
    const uint8_t test[] = {0x00}, mul[] = {0x3D}, adddY[] = {0x18, 0xE3, 0x00}, ldsY[] = {0x18, 0xAE, 0x00};
    const uint8_t cpdY[] = {0xCD, 0xA3, 0}, cpdImm[] = {0x1A, 0x83, 0, 0}, idiv[] = {0x02}, undefinedOp[] = {0x41};
    EXPECT_EQ(CycleCount(test, 1, 0), 99);
    EXPECT_EQ(CycleCount(mul, 1, 0), 10);
    EXPECT_EQ(CycleCount(adddY, 3, 3), 7);
    EXPECT_EQ(CycleCount(ldsY, 3, 3), 6);
    EXPECT_EQ(CycleCount(cpdY, 3, 3), 7);
    EXPECT_EQ(CycleCount(cpdImm, 4, 23), 5);
    EXPECT_EQ(CycleCount(idiv, 1, 0), 41);
    EXPECT_EQ(CycleCount(undefinedOp, 1, 0), 99);
}

// Operand evaluation straight from a tokenized line.
class EvalTest : public AsmTest {
protected:
    // Evaluates operand 1 of " DW <operand>"; returns the value and the flag.
    int32_t eval(const std::string& operand, bool& error, int32_t lc = 0x1234) {
        asmInit();
        // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
        EXPECT_TRUE(asmArenaReady());
        std::string line = " DW " + operand;
        // The text is copied without a terminating zero; rawLength alone says where it ends.
        std::memcpy(asmReader.rawLine, line.data(), line.size());
        asmReader.rawLength = int(line.size());
        NormalizeRawLine();
        TokenizeLine();
        // Needs the operation key that TokenizeLine() has just built, so it cannot move up.
        asmState.templateIndex = FindTemplate(asmTokens.operationKey);
        asmState.locationCounter = lc;
        // Cleared right before the evaluation, so that the flag reports nothing left by the
        // earlier steps.
        asmState.errorFlag = false;
        EvaluateOperand(1);
        // Flag and value are both taken out before the arena is released.
        error = asmState.errorFlag;
        int32_t v = asmEval.value;
        asmArenaRelease();
        return v;
    }
};

// Plain digits are read in base 16, so "10" is 16. A suffix wins over the '$' prefix: "$10T" is
// decimal 10 and "$101Q" is binary 5. A lone "$" or "*" gives the location counter. Leading zeros
// do no harm, but a value above FFFF is an error.
TEST_F(EvalTest, NumberBasesPrefixesAndSuffixes) {
    struct Case { const char* text; int32_t value; bool error; };
    const Case cases[] = {
        {"10", 16, false}, {"!10", 10, false}, {"10T", 10, false}, {"$0A", 10, false}, {"%101", 5, false},
        {"101Q", 5, false}, {"{@17}", 15, false}, {"17O", 15, false}, {"0FFH", 255, false}, {"$FFFF", 65535, false},
        {"10000H", 0, true}, {"$10000", 0, true}, {"%102", 0, true}, {"{@8}", 0, true}, {"$", 0x1234, false},
        {"*", 0x1234, false}, {"'A'", 65, false}, {"$1G", 0, true}, {"$G", 0, true}, {"$10T", 10, false},
        {"$12H", 18, false}, {"$101Q", 5, false}, {"$0000F", 15, false}, {"$ABCD", 0xABCD, false},
    };
    for (const Case& c : cases) {
        bool error;
        int32_t v = eval(c.text, error);
        EXPECT_EQ(error, c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            // A failed evaluation must leave 0 and not a partly built number.
            EXPECT_EQ(v, 0) << c.text;
        }
    }
}

// '<' and '>' shift, so {1<4} is 16 and {$80>3} is 16. A star is the location counter where an
// operand is due and multiplication elsewhere: {*+2} is 1236 hex, {2*3} is 6, yet {*} alone fails.
// There is no unary minus, so -1 has to be written {0-1}. Equal levels fold from the left:
// {10-2-3} is 16-2-3 = 11.
TEST_F(EvalTest, ExpressionsPrecedenceAndStar) {
    struct Case { const char* text; int32_t value; bool error; };
    const Case cases[] = {
        {"{2+3*4}", 14, false}, {"{(2+3)*4}", 20, false}, {"{10-2-3}", 11, false},   // base 16: 10 is 16
        {"{!10-2-3}", 5, false}, {"{0-1}", -1, false}, {"{*+2}", 0x1236, false}, {"{2*3}", 6, false},
        {"{*}", 0, true}, {"{1\\0}", 0, false}, {"{-1}", 0, true}, {"{1<4}", 16, false}, {"{$80>3}", 16, false},
        {"{$F0&$3C}", 0x30, false}, {"{$F0|$0F}", 0xFF, false}, {"{$FF^$0F}", 0xF0, false}, {"{7%3}", 1, false},
        {"{((((1+1))))}", 2, false}, {"{1+}", 0, true}, {"{2*3+4*5}", 26, false},
    };
    for (const Case& c : cases) {
        bool error;
        int32_t v = eval(c.text, error);
        EXPECT_EQ(error, c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(EvalTest, DeepExpressionsFailSafely) {
    std::string deep = "{" + std::string(45, '(') + "1" + std::string(45, ')') + "}";
    bool error;
    eval(deep, error);
    EXPECT_TRUE(error);
    // Read after eval() has released the arena, so the message has to outlive it.
    EXPECT_EQ(asmState.errorText.str(), "error in math expression.");
    std::string many = "{1";
    for (int i = 0; i < 45; ++i) many += "+1";
    many += "}";
    EXPECT_EQ(eval(many, error), 46);   // left-to-right folding keeps the stacks short
    EXPECT_FALSE(error);
}

// Shifts and bit operators bind as tightly as '*', unlike in C: {1+2<1} is 1+(2<1) = 5. The
// parenthesis and non-operators rank 0, below every operator.
TEST(OperatorPrecedenceTest, Levels) {
    for (char c : std::string("*/\\%&|^<>")) EXPECT_EQ(OperatorPrecedence(c), 2) << c;
    EXPECT_EQ(OperatorPrecedence('+'), 1);
    EXPECT_EQ(OperatorPrecedence('-'), 1);
    EXPECT_EQ(OperatorPrecedence('('), 0);
    EXPECT_EQ(OperatorPrecedence('A'), 0);
}

// Encodings and their errors, assembled as whole sources.
TEST_F(AsmTest, EncodingCases) {
    // An empty message means the source must assemble to the given bytes; otherwise the run must
    // fail with exactly that message and bytes is not looked at.
    struct Case { std::vector<std::string> src; std::string bytes; std::string message; };
    // Branch offsets count from the address after the instruction. With BRA at 0 and 127 reserved
    // bytes the target is 129, and 129-2 = 7F still fits; one byte more does not. Backwards, BRA
    // at 126 gives 0-128 = 80, the lowest offset. BRSET with X is 4 bytes long, so a jump to
    // itself is FC; with Y it is 5 bytes and gives FB. The '!' makes these counts decimal, as the
    // default base is 16.
    const std::vector<Case> cases = {
        {{" LDAA $40"}, "9640", ""},
        {{"V EQU $40", " LDAA V"}, "9640", ""},
        {{" LDAA V", "V EQU $40"}, "B60040", ""},
        {{" LDAA @$1234"}, "", "error  parameter is too large."},
        {{" LDAA #$100"}, "", "error  parameter is too large."},
        {{" LDD #$1234"}, "CC1234", ""},
        {{" LDY #$1234"}, "18CE1234", ""},
        {{" CPD $80"}, "1A9380", ""},
        {{" STY $1000"}, "18FF1000", ""},
        {{"L BRA L"}, "20FE", ""},
        {{"L BRA T", " DS !128", "T NOP"}, "", "error  parameter is out of range."},
        {{"L BRA T", " DS !127", "T NOP"}, "207F01", ""},
        {{"T NOP", " DS !125", " BRA T"}, "012080", ""},
        {{"T NOP", " DS !126", " BRA T"}, "", "error  parameter is out of range."},
        {{"T BRSET 5,X,$80,T"}, "1E0580FC", ""},
        {{"T BRSET 5,Y,$80,T"}, "181E0580FB", ""},
        {{" BRCLR $10,$01,*"}, "131001FC", ""},
        {{" BCLR $10,$300"}, "", "error  second parameter must be a byte value."},
        {{" BCLR $100,$3"}, "", "error  first parameter must be a byte value."},
        {{" BSET @$10,$3"}, "141003", ""},
        {{" BSET 4,Y,$3"}, "181C0403", ""},
        {{" JMP {$1234*!16+5}"}, "", "error  parameter too large."},
        {{" LDAA {$1234*!16+5}"}, "B62345", ""},
        {{" JMP NOWHERE"}, "", "error  first parameter unknown."},
        {{" LDAA #NOWHERE"}, "", "error  parameter unknown."},
        {{" TEST"}, "00", ""},
        {{" LDAA ,X"}, "", "error 11 Unrecognized operation."},
        {{" LDAA 0 , X"}, "", "error 11 Unrecognized operation."},
        {{" LDAA 5,X"}, "A605", ""},
        {{" LDAA 5,Y"}, "18A605", ""},
        {{" CPD 5,Y"}, "CDA305", ""},
        {{" LDAA #'A'"}, "8641", ""},
        {{"L EQU 1", " LDAA #L+1"}, "8602", ""},
        {{" LDAA #(2+3)"}, "", "error 6 Undefined label."},
        {{" LDAA #{4/0}"}, "", "error  parameter unknown."},
        {{" DW {4%0}"}, "", "error  error in math expression."},
        {{" BASE !10", " LDAA #10"}, "860A", ""},
        {{" BASE 10", " LDAA #10"}, "8610", ""},
        {{" BASE 3"}, "", "error  parameter must be 2,8,10, or 16 (base 10)."},
        {{" DW 'ABC'", " DB 'ABC'", " DW {0-1}"}, "41424300414243FFFF", ""},
        {{" FCB 300"}, "", "error  DB parameter does not fit in a byte."},
        {{" FCB F,'ABC'", "F EQU 5"}, "05414243", ""},
        {{" DB 'A'", " DW 'A'"}, "414100", ""},
        {{" DB {'a'-'A'}", " DW {'a'-'A'}"}, "200020", ""},
        {{" LDAA #1 2"}, "", "error 11 Unrecognized operation."},
        {{" ORG FWD", "FWD NOP"}, "", "error  parameter value unknown."},
        {{" DS FWD", "FWD NOP"}, "", "error  parameter value unknown."},
        {{"A EQU FWD", "FWD NOP"}, "", "error  parameter value unknown."},
        {{"A NOP", "A NOP"}, "", "error 12 Duplicate label."},
        {{" FOO"}, "", "error 11 Unrecognized operation."},
        {{" LDAA #{1+2"}, "", "error 17 '}' not found."},
        {{" ABCDEFGHIJKLMNOPQ"}, "", "error 13 Invalid opcode, too long."},
        {{" FCB 'abc"}, "", "error  no end quote found."},
        {{" LDAA 1*"}, "", "error  first parameter unknown."},
    };
    for (const Case& c : cases) {
        AsmResult r = assemble(c.src);
        std::string where;
        // Joins the source lines into one label, so that a failure names its case.
        for (auto& s : c.src) where += s + " | ";
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << where << r.message;
            EXPECT_EQ(hexOf(r.bytes), c.bytes) << where;
        } else {
            EXPECT_EQ(r.status, 1) << where;
            EXPECT_EQ(r.message, c.message) << where;
        }
    }
}

TEST_F(AsmTest, DirectDecisionReplayedInPassTwo) {
    // The forward label keeps the long form in both passes, so later addresses agree.
    AsmResult r = assemble({" LDAA FWD", "FWD EQU $40", "AFTER NOP", " LDAA AFTER", " LDX #AFTER"});
    ASSERT_EQ(r.status, 0) << r.message;
    // LDAA FWD takes three bytes, which puts AFTER at 3. By pass 2 FWD is known to be $40 and
    // would fit the two-byte form; choosing that then would move AFTER to 2, while the later
    // operands 9603 and CE0003 still say 3.
    EXPECT_EQ(hexOf(r.bytes), "B6004001" "9603" "CE0003");
    EXPECT_NE(r.listing.find(" 0003 01"), std::string::npos) << r.listing;
}
