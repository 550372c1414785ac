// The expression evaluator: the value of an operand, which is a number (in
// the default base or with a base prefix or suffix), '*' or '$' alone for
// the location counter, a string in quote marks, a name from the symbol
// table, or an expression in braces evaluated left to right by two levels of
// precedence. An operand that fails as written is tried again in braces.
#pragma once
#include <cstdint>

constexpr int maxStringChars = 80;

struct AsmEvaluator {
    int32_t value;
    int defaultBase;         // set by BASE
    uint16_t stringValue[maxStringChars];
    int32_t stringLength;    // characters of a string operand of DB/DW, else 0
    bool divideByZeroToZero;
    char failedName[16];     // the name of the last failed label lookup
    int failedNameLength;
};
extern AsmEvaluator asmEval;

void evaluatorInit();
// Operand n (1-based) into value; errorFlag when it has none.
void EvaluateOperand(int n);
int32_t ConvertNumber(const char* text, int length);
int OperatorPrecedence(char c);
