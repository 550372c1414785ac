// The Motorola-style dialect, as a front of its own: each source line written
// for the Motorola-style assemblers (decimal numbers, FCC, comments after the
// operands, expressions with the usual precedence, RMB/BSZ/FILL, '<' forcing,
// blank-separated bit operations ...) is rewritten into the line of the native
// dialect that means the same, and the native reader, tokenizer, evaluator and
// encoder take it from there. Numbers become $hex, expressions become
// fully parenthesized brace expressions (constant ones are folded), names of
// more than 16 characters get a short name of their own. The common lines
// (plain numbers and names, no expressions or strings) are rewritten in one
// scan and handed over in the reader's normal form, the others by the general
// rewrite; both write the same text. The native pipeline never looks at the
// dialect; only the reader chooses which text it normalizes. Pure apart from
// the lookups in the instruction table (kept per operation), the symbol
// lookup of the conditionals and the macro lookup of macro calls.
#pragma once
#include <cstdint>

#include "common/sourcerules.h"

enum class AsmDialect : uint8_t { native, motorola };

// Room for a rewritten line (the native reader reads at most 149 characters
// of it; a longer rewrite fails with its own message).
constexpr int motorolaLineChars = 149;

struct MotorolaLine {
    char text[motorolaLineChars + 1];
    int length;
    bool normalized;     // the line went to the reader's buffer in normal form, not to text
    const char* error;   // null, or why the line cannot be rewritten
    char word[32];       // the word the error is about, or empty
    // a conditional, MACRO, ENDM, END or SET line: it changes what the front
    // keeps from line to line, so pass 2 reads it again rather than taking
    // its tokens from pass 1
    bool control;
};

// What the front keeps from line to line of a pass: the conditional blocks
// (IFEQ/IFNE/IFDEF/IFNDEF, ELSE, ENDIF, nested up to 16) and whether a macro
// definition is open. The decisions of pass 1 are kept for pass 2, so both
// passes take the same branches even where a name is defined further on. They
// are kept apart for the editor text and for include files: pass 2 may take the
// editor lines' tokens from pass 1 without reading them again, but it always
// reads the include files again, and the lines marked `control`.
//
// SET (NAME SET value, again and again) gives each value a native name of its
// own: the first NAME, the next NAME?2, NAME?3 ..., each an EQU; a reference
// is written with the name of the latest value in pass order (a use before
// the first SET is a forward reference to the first value). Both passes make
// the same names, as both read the SET lines in the same order.
constexpr int motorolaMaxNesting = 16;
constexpr int motorolaKeptDecisions = 2048;   // of each of the two kinds of line
constexpr int motorolaSetSlots = 256;
constexpr int motorolaMaxSetNames = 192;      // the slots stay a quarter free
struct MotorolaSetName {
    char name[39];       // capitals, as written (no \@); the slot is free when length is 0
    uint8_t length;
    uint32_t version;    // the values it was SET to in this pass
};
struct MotorolaState {
    int pass;                  // set by the caller before each line
    bool fromInclude;          // set by the caller before each line
    int depth;
    bool active[motorolaMaxNesting + 1];   // the block's lines are assembled
    bool elseSeen[motorolaMaxNesting + 1];
    const char* opener[motorolaMaxNesting + 1];     // the word that opened the block ("IFNE" ...)
    uint32_t decisionCount[2];                      // editor text, include files
    uint8_t decisions[2][motorolaKeptDecisions / 8];
    bool inMacro;
    bool ended;                // END was read: the lines after it are not assembled
    MotorolaSetName setNames[motorolaSetSlots];   // hashed by name
    int setCount;
    // the value of a name already defined (the native form of the name)
    bool (*lookUp)(const char* name, int length, int32_t& value);
    // a macro of that name (native form) is defined and its body uses no
    // parameter: the rest of a call's line is a comment
    bool (*macroTakesNoOperands)(const char* name, int length);
};
// Keeps the decisions and the lookups; forgets the SET names.
void motorolaStartPass(MotorolaState& state);

// A first line " DIALECT MOTOROLA" or " DIALECT NATIVE" (any case, any
// indentation): true and the dialect it names.
bool readDialectLine(const char* text, int length, AsmDialect& dialect);

// How the front reads the field after the operation op[0..length) (a leading
// '.' is dropped): the reading rules the editor's source colours follow.
SourceOperation motorolaOperation(const char* op, int length);

// Rewrites the Motorola line text[0..length) as a native line, in out.text.
// Given the reader's buffer `normal` (room for motorolaLineChars + 16
// characters), a common line goes there instead, in the reader's normal form
// (capitals, single blanks, a closing blank), and out.normalized says so.
void motorolaRewrite(const char* text, int length, MotorolaState& state, MotorolaLine& out, char* normal = nullptr);

// The two ways motorolaRewrite takes: the common lines (a label, an
// instruction or data directive, plain numbers and names) in one scan, into
// `normal` in normal form, false for any other line; and the general rewrite,
// which takes every line. The tests hold them to the same text.
bool motorolaRewriteCommon(const char* text, int length, const MotorolaState& state, MotorolaLine& out, char* normal);
void motorolaRewriteGeneral(const char* text, int length, MotorolaState& state, MotorolaLine& out);

// What --dialect=auto decides from the first lines of a file: Motorola when
// they hold constructs only that dialect has.
struct DialectGuess {
    bool motorola = false;
    int lines = 0;            // lines looked at
    char reason[48] = {};     // the construct that decided, for the message
};
void guessDialectLine(const char* text, int length, DialectGuess& guess);
