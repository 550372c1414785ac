// The constant table of instruction forms and directives the assembler accepts,
// and the clock-cycle counts of the M68HC11 opcodes.
#pragma once
#include <cstdint>

constexpr int templateCount = 378;

// Operand kinds of the table rows (73 and above are directives).
enum OperandKindValue : uint8_t {
    kindInherent = 0, kindByte = 1, kindBytePrebyte = 3, kindRelative = 9,
    kindBitOp = 10, kindBitBranch = 12, kindWord = 21, kindWordPrebyte = 23,
    kindAuto = 30, kindAutoPrebyte = 36,
    kindCycleAdderOn = 73, kindCycleAdderOff = 74, kindMacro = 75, kindMacroEnd = 76,
    kindSet = 77, kindSetNot = 78, kindIf = 79, kindIfNot = 80, kindElseIf = 81,
    kindEndIf = 82, kindInclude = 83, kindBase = 85, kindPage = 86, kindPageLength = 87,
    kindPageWidth = 88, kindDw = 89, kindSubheader = 90, kindHeader = 91, kindDs = 93,
    kindEqu = 94, kindDb = 96, kindOrg = 97, kindList = 98, kindNoList = 99,
};

struct TemplateRow {
    char key[17];        // 16 characters, blank-filled (plus a terminator)
    uint8_t kind;        // OperandKind
    uint8_t length;      // bytes of the form as written (long form where there is a choice)
    uint8_t bytes[5];    // opcode bytes, operand positions 0; direct then extended for kinds 30/36
};

extern const TemplateRow TemplateTable[templateCount];
// Cycles by opcode: page 1, and after the prebytes $18, $1A and $CD.
extern const uint8_t cyclesPage1[256];
extern const uint8_t cyclesPage18[256];
extern const uint8_t cyclesPage1A[256];
extern const uint8_t cyclesPageCD[256];
