// The instruction table and encoding: finds the template row of an
// operation key, sizes an instruction in pass 1 (an address that fits a byte
// takes the direct form, a decision kept for pass 2) and encodes it in pass 2
// into the line's object bytes.
#pragma once
#include <cstdint>

#include "asm/templates.h"

struct SizeDecision {
    uint8_t decision;      // 0 long form, 1 short form
    SizeDecision* next;
};

struct AsmEncoder {
    SizeDecision* decisionHead;
    SizeDecision* currentDecision;
};
extern AsmEncoder asmEncoder;

void encoderInit();
bool encoderStartRun();     // false: no memory for the first decision
void encoderStartPass();    // back to the first decision
int FindTemplate(const char key[16]);   // 0-based row or -1
int CycleCount(const uint8_t* bytes, int count, int kind);
// True for a row that is an instruction, not a directive (they start with
// the cycle adder's).
inline bool isInstructionKind(int kind) { return kind < kindCycleAdderOn; }
// True for a row whose bytes have a cycle count: the instructions (the cycle
// adder's rows have no bytes).
inline bool hasCycleCount(int kind) { return kind < kindMacro; }
// Pass 1 and pass 2 of the current line's template row (directives go to
// directives.h from here).
void SizeInstruction();
void EncodeInstruction();
void lineFails(const char* text);   // the line's error, with its text
