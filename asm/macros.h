// Macros, include files and conditional assembly: MACRO ... #MACROEND keeps
// a body of normalized lines that a call plays back with %1..%9 replaced and
// its labels made local to the call; INCLUDE reads another file; SET, SETNOT,
// IF, IFNOT, ELSEIF and ENDIF pass over lines.
#pragma once
#include <cstdint>

constexpr int maxConditionals = 25;
constexpr int macroLineChars = 50;
// Macro calls that follow each other without a source line between them (a
// call inside a body starts the called macro at once): a chain this long is a
// macro that calls itself.
constexpr int maxMacroChain = 64;

struct MacroLine {
    MacroLine* next;
    bool terminator;
    uint8_t length;
    char text[macroLineChars];
};

struct MacroDefinition {
    char name[16];
    MacroLine* firstLine;
};

struct ConditionalVariable {
    char name[16];
    bool value;
};

struct AsmMacros {
    // the macro table: a hash table of the first definition of each name
    MacroDefinition** macroHash;
    uint32_t macroHashSize;
    uint32_t macroCount;
    bool inMacroExpansion;
    bool lastMacroLine;
    MacroLine* nextMacroLine;
    uint32_t macroInvocationCount;   // makes the local-label suffixes
    int macroChain;                  // calls since the last source line
    char actualParameters[9][16];
    bool skipMacroBody;
    bool skipConditional;
    ConditionalVariable conditionals[maxConditionals];
    int conditionalCount;
};
extern AsmMacros asmMacros;

void macrosInit();
void macrosStartPass();
// Lines are passed over (by a conditional or inside a macro definition).
inline bool skippingLines() { return asmMacros.skipConditional || asmMacros.skipMacroBody; }
// The next line of a macro expansion into the reader's line; false when none.
bool nextMacroLine();
// The suffix that makes a macro body's label local to call n: upper-case
// hexadecimal digits, at least four; returns how many were written.
int callSuffix(char* out, uint32_t n);
void defineMacro();
bool InvokeMacro();
// A macro of that name is defined and its body uses none of %1..%9.
bool macroWithoutParameters(const char name[16]);
void SubstituteParameters();
void includeFile();
void conditional(int kind);
void setVariable(bool value);
// Operand n as a key, and the text of a string operand without its quotes.
void operandName(char name[16], int n);
void operandInner(int n, char* out, int capacity, int& length);
