// The tokenizer: splits a normalized line into its label, its operation key
// and its operands. The key is the operation followed by the shape of the
// operands: each separator as written, X or Y as themselves, '^' for any
// other operand (a value, a string, an expression in braces), blank-filled
// to 16 characters: "LDAA ^,X".
#pragma once
#include <cstdint>

constexpr int operandSlotCount = 40;
constexpr int operandSlotChars = 150;

struct OperandSlot {
    uint16_t length;
    char text[operandSlotChars + 4];   // room for the braces of the retry
};

struct AsmTokens {
    char labelField[16];
    bool hasLabel;
    char operationKey[16];
    bool hasOperation;
    OperandSlot* operands;   // operand area, operandSlotCount slots, from the arena
    int operandCount;
    bool operandCut;         // an operand of the line was cut to 16 characters
};
extern AsmTokens asmTokens;

void tokensInit();
// The fields of the reader's normalized line; lines passed over by a
// conditional or a macro body give none but their directives.
void TokenizeLine();
