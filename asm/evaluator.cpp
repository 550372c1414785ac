/*
 * Turns the text of an operand into a number or a string, left in asmEval. EvaluateOperand passes
 * the tokenizer's slot to evaluateText, which picks by the first character between an expression
 * in braces, the location counter, a number, a quoted string and a label. For an expression,
 * evaluateExpression calls evaluateText again on the terms and combines them on two stacks.
 * Failure shows in asmState.errorFlag, which must be clear before a call; plain text that fails is
 * put in braces and tried once more as an expression.
 */
#include "asm/evaluator.h"

#include <cstdint>
#include <cstring>

#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/encoder.h"
#include "asm/macros.h"
#include "asm/symbols.h"
#include "asm/tokenizer.h"

AsmEvaluator asmEval;

void evaluatorInit() {
    asmEval = AsmEvaluator();
    // Numbers with no prefix or suffix read as hexadecimal until a directive changes the base.
    asmEval.defaultBase = 16;
}

// Shifts and bitwise operators bind as tightly as multiplication, so 1+4&4 is 1+(4&4) = 5. An open
// parenthesis gets 0, below the real operators, which stops evaluateExpression from reducing past
// it.
int OperatorPrecedence(char c) {
    switch (c) {
    case '*': case '/': case '\\': case '%': case '&': case '|': case '^': case '<': case '>':
        return 2;
    case '+': case '-':
        return 1;
    default:
        return 0;
    }
}

// The value of each character as a digit (99 for none), and the base a
// prefix or a suffix gives (0 for none).
struct NumberRules {
    // Lower-case letters count as no digit; 99 is above any base, so the one test against the base
    // rejects them too.
    uint8_t digit[256];
    uint8_t prefixBase[256];
    uint8_t suffixBase[256];
};
static constexpr NumberRules numberRules() {
    NumberRules rules{};
    for (int c = 0; c < 256; ++c)
        rules.digit[c] = uint8_t(c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99);
    rules.prefixBase[uint8_t('$')] = 16;
    rules.prefixBase[uint8_t('!')] = 10;
    rules.prefixBase[uint8_t('@')] = 8;
    rules.prefixBase[uint8_t('%')] = 2;
    // None of the suffix letters is a hexadecimal digit, so taking one off cannot lose a digit. B
    // and D stay digits, which is why binary ends in Q and decimal in T.
    rules.suffixBase[uint8_t('H')] = 16;
    rules.suffixBase[uint8_t('T')] = 10;
    rules.suffixBase[uint8_t('O')] = 8;
    rules.suffixBase[uint8_t('Q')] = 2;
    return rules;
}
static constexpr NumberRules digitRules = numberRules();

// The suffix is looked at last and wins over a prefix: $10T drops both marks and gives decimal 10.
// Text that is not a number in its base, or is above 65535, sets errorFlag and gives 0.
int32_t ConvertNumber(const char* text, int length) {
    if (length > 16) length = 16;
    uint32_t value = 0;
    int base = asmEval.defaultBase;
    int first = 0, last = length - 1;
    if (length > 0) {
        if (int b = digitRules.prefixBase[uint8_t(text[0])]) {
            base = b;
            first = 1;
        }
        if (int b = digitRules.suffixBase[uint8_t(text[length - 1])]) {
            base = b;
            last = length - 2;
        }
    }
    bool bad = false;
    for (int i = first; i <= last; ++i) {
        int d = digitRules.digit[uint8_t(text[i])];
        if (d >= base) {
            bad = true;
            break;
        }
        value = value * uint32_t(base) + uint32_t(d);
        // Tested after each digit, so value is at most 65535 before the next step, and 65535 * 16
        // + 15 stays well within 32 bits.
        if (value > 65535) {
            bad = true;
            break;
        }
    }
    if (bad) {
        asmState.errorFlag = true;
        return 0;
    }
    return int32_t(value);
}

// evaluateText and evaluateExpression call each other; the depth is limited because evaluateText
// refuses a brace inside an expression.
static void evaluateText(const char* t, int len, bool inExpression);

// Values and operators wait here until precedence allows them to be combined; open parentheses
// wait among the operators.
struct ExprStacks {
    int32_t values[40];
    int valueCount;
    char ops[40];
    int opCount;
    bool overflow;
};

// The caller makes sure that two values and an operator are waiting. The right value is taken off
// and the result replaces the left one. Sums and products are formed unsigned, so they wrap
// instead of overflowing.
static void ApplyOperator(ExprStacks& st) {
    int32_t right = st.values[--st.valueCount];
    int32_t left = st.values[st.valueCount - 1];
    char op = st.ops[st.opCount - 1];
    uint32_t l = uint32_t(left), r = uint32_t(right);
    int32_t result = left;
    switch (op) {
    case '+': result = int32_t(l + r); break;
    case '-': result = int32_t(l - r); break;
    case '*': result = int32_t(l * r); break;
    case '/':
    case '%':
        if (right == 0) {
            asmState.stopCode = stopLineError;
            asmState.errorText.assign(op == '/' ? "divide by zero error." : "modulus zero error.");
            // One value is already gone, so the callers' loops, which need two, still come to an
            // end.
            return;   // the operator stays on the stack
        }
        // This quotient does not fit in 32 bits and the division would be undefined in C++, so it
        // is answered apart.
        if (left == INT32_MIN && right == -1) result = op == '/' ? INT32_MIN : 0;
        else result = op == '/' ? left / right : left % right;
        break;
    case '\\':
        if (right == 0) {
            // Here a zero divisor is no error. The left value stands in for the moment, and
            // EvaluateOperand then makes the whole operand 0: 7+5\0 gives 0, not 12.
            asmEval.divideByZeroToZero = true;
            result = left;
        } else if (left == INT32_MIN && right == -1) {
            result = INT32_MIN;
        } else {
            result = left / right;
        }
        break;
    // The mask keeps the shift defined; a count of 32 shifts by nothing.
    case '<': result = int32_t(l << (r & 31)); break;
    // The shift is unsigned and fills with zeros: (0-1)>4 gives 0x0FFFFFFF.
    case '>': result = int32_t(l >> (r & 31)); break;
    case '&': result = int32_t(l & r); break;
    case '|': result = int32_t(l | r); break;
    case '^': result = int32_t(l ^ r); break;
    default: break;
    }
    st.values[st.valueCount - 1] = result;
    st.opCount--;
}

static bool isStarNeighbour(char c) {
    return c == '%' || c == '&' || c == '*' || c == '+' || c == '-' || c == '/' || c == '<' ||
           c == '>' || c == '\\' || c == '^' || c == '|';
}

// Reads from the opening brace to the closing one. Before an operator is pushed, waiting ones of
// equal or higher precedence are applied, so equal ones run from left to right: 8-3-2 becomes 5-2
// = 3.
static void evaluateExpression(const char* t, int len) {
    ExprStacks st;
    st.valueCount = 0;
    st.opCount = 0;
    char token[operandSlotChars + 8];
    int tokenLength = 0;
    auto mathError = [&]() {
        asmState.errorFlag = true;
        asmState.errorText.assign("error in math expression.");
    };
    auto finishToken = [&]() -> bool {
        // No token is normal after a closing parenthesis, as before the star in (1+2)*3.
        if (tokenLength == 0) return true;
        if (st.valueCount >= 40) {
            mathError();
            return false;
        }
        // A term that fails leaves errorFlag set while the scan goes on, so the expression as a
        // whole counts as failed.
        evaluateText(token, tokenLength, true);
        st.values[st.valueCount++] = asmEval.value;
        tokenLength = 0;
        return true;
    };
    auto pushOp = [&](char c) -> bool {
        if (st.opCount >= 40) {
            mathError();
            return false;
        }
        st.ops[st.opCount++] = c;
        return true;
    };
    // Starting after the brace also means that t[i - 1] exists for the test on the star.
    for (int i = 1; i < len; ++i) {
        char c = t[i];
        if (c == '(') {
            if (!pushOp(c)) return;
        } else if (c == ')') {
            if (!finishToken()) return;
            while (st.valueCount >= 2 && st.opCount > 0 && st.ops[st.opCount - 1] != '(') ApplyOperator(st);
            if (st.opCount > 0 && st.ops[st.opCount - 1] == '(') st.opCount--;
        } else if (c == '*' && (isStarNeighbour(t[i - 1]) || (i + 1 < len && isStarNeighbour(t[i + 1])))) {
            // A star next to another operator is the location counter, passed on as $; otherwise
            // it multiplies. At 0x100, *+2 gives 0x102, while 3*4 gives 12.
            if (tokenLength < operandSlotChars) token[tokenLength++] = '$';
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '\\' || c == '>' || c == '<' ||
                   c == '%' || c == '&' || c == '|' || c == '^') {
            if (!finishToken()) return;
            while (st.valueCount >= 2 && st.opCount > 0 &&
                   OperatorPrecedence(st.ops[st.opCount - 1]) >= OperatorPrecedence(c))
                ApplyOperator(st);
            if (!pushOp(c)) return;
        } else if (c == '}') {
            if (!finishToken()) return;
            while (st.valueCount >= 2 && st.opCount > 0) ApplyOperator(st);
            // Exactly one value and no operator may be left. 0-5 gives -5, but -5 alone keeps its
            // minus waiting for a second value and fails.
            if (st.valueCount == 1 && st.opCount == 0 && !(i + 1 < len && t[i + 1] == '}')) {
                asmEval.value = st.values[0];
            } else {
                mathError();
                asmEval.value = 0;
            }
            return;
        } else {
            if (tokenLength < operandSlotChars) token[tokenLength++] = c;
        }
    }
    // no closing brace
    mathError();
    asmEval.value = 0;
}

static bool currentIsInstruction() {
    return asmState.templateIndex < 0 || isInstructionKind(TemplateTable[asmState.templateIndex].kind);
}

// A name not found as it is: a label local to the current macro call, or an
// unknown label (kept out of line, the common case being found at once).
[[gnu::noinline]] static void lookUpLocalLabel(const char* t, int len, char key[16]) {
    if (len <= 10) {
        char h[8];
        int digits = callSuffix(h, asmMacros.macroInvocationCount);
        // The second try is the name, a colon and the suffix of the current macro call, which must
        // fit the 16-character key: a name of 10 leaves room for a suffix of 5.
        if (len + 1 + digits <= 16) {
            key[len] = ':';
            std::memcpy(key + len + 1, h, size_t(digits));
            LookUpLabel(key);
        }
    }
    if (!asmSymbols.labelFound) {
        asmState.errorFlag = true;
        asmState.errorText.assign("unknown label.");
        // Kept with a length, since a name that fills all 16 characters has no closing zero.
        asmEval.failedNameLength = len < 16 ? len : 16;
        std::memcpy(asmEval.failedName, t, size_t(asmEval.failedNameLength));
    }
}

static void evaluateText(const char* t, int len, bool inExpression) {
    // DB and DW tell a string from a number by this length, so one left from an earlier operand
    // must not remain.
    asmEval.stringLength = 0;
    if (len <= 0) {
        asmState.errorFlag = true;
        asmEval.value = 0;
        return;
    }
    char c = t[0];
    if (c == '{') {
        if (inExpression) {   // braces do not nest
            asmState.errorFlag = true;
            asmEval.value = 0;
            return;
        }
        evaluateExpression(t, len);
        asmEval.stringLength = 0;   // a character constant in it is a value, not a string
    } else if (c == '$') {
        if (len == 1) asmEval.value = asmState.locationCounter;
        else asmEval.value = ConvertNumber(t, len);
    } else if (c == '*') {
        if (len == 1) {
            asmEval.value = asmState.locationCounter;
        } else {
            // Fails on purpose for text such as *+2, which EvaluateOperand then retries as an
            // expression.
            asmState.errorFlag = true;
            asmEval.value = 0;
        }
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '!' || c == '@' || c == '%' || c == '~' ||
               c == '.') {
        if (len == 1 && !(c >= '0' && c <= '9')) {
            asmState.errorFlag = true;
            asmEval.value = 0;
        } else {
            // 10+5 also arrives here, since it starts with a digit; ConvertNumber stops at the
            // plus, and the retry in braces gives 21 at base 16.
            asmEval.value = ConvertNumber(t, len);
        }
    } else if (c == '"') {
        // The text must open with a double quote and end with a single one.
        if (len < 2 || t[len - 1] != '\'') {
            asmState.errorFlag = true;
            asmState.errorText.assign("no closing quote found.");
            asmEval.value = 0;
            return;
        }
        int n = len - 2;
        if (n > maxStringChars) {   // longer strings do not fit the string value
            asmState.errorFlag = true;
            asmEval.value = 0;
            return;
        }
        for (int i = 0; i < n; ++i) {
            uint8_t ch = uint8_t(t[i + 1]);
            // Anything outside printable ASCII becomes a space.
            asmEval.stringValue[i] = (ch >= ' ' && ch <= '~') ? ch : 32;
        }
        asmEval.stringLength = n;
        asmEval.value = n > 0 ? asmEval.stringValue[0] : 0;
        // An instruction takes a string as a number, the code of its first character.
        if (currentIsInstruction()) asmEval.stringLength = 0;
    } else {
        char key[16];
        setKey(key, t, len);
        LookUpLabel(key);
        // The plain name is tried first, so it wins over a label local to the macro call.
        if (!asmSymbols.labelFound) lookUpLocalLabel(t, len, key);
    }
}

// Operands count from 1. The result stays in asmEval until the next evaluation, and a flag already
// set leaves the old result in place.
void EvaluateOperand(int n) {
    if (asmState.errorFlag) return;
    if (n < 1 || n > asmTokens.operandCount) {   // a missing operand
        asmState.errorFlag = true;
        return;
    }
    OperandSlot& slot = asmTokens.operands[n - 1];
    asmEval.divideByZeroToZero = false;
    asmState.lastOperand = n;
    evaluateText(slot.text, slot.length, false);
    // LOOP+2 is first looked up as a label and fails, then is worked out as {LOOP+2}. Text already
    // in braces gets no second try.
    if (asmState.errorFlag && slot.length > 0 && slot.text[0] != '{') {
        asmState.errorFlag = false;
        asmState.lastOperand = -n;   // put in braces
        // The slot grows in place and needs room for two more characters. For 10+5 the text moves
        // to positions 1 to 4, the closing brace goes to 5 and the length becomes 6.
        std::memmove(slot.text + 1, slot.text, slot.length);
        slot.text[0] = '{';
        slot.text[slot.length + 1] = '}';
        slot.length = uint16_t(slot.length + 2);
        evaluateText(slot.text, slot.length, false);
    }
    if (asmEval.divideByZeroToZero) asmEval.value = 0;
}

