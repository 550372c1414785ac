// The Motorola-style dialect, as a front of its own: each source line written
// for the Motorola-style assemblers (decimal numbers, FCC, comments after the
// operands, expressions with the usual precedence, RMB/BSZ/FILL, '<' forcing,
// blank-separated bit operations ...) is rewritten into the line of the native
// dialect that means the same, and the native reader, tokenizer, evaluator and
// encoder take it from there. Numbers become $hex, expressions become
// fully parenthesized brace expressions (constant ones are folded), names of
// more than 16 characters get a short name of their own. The native pipeline
// never looks at the dialect; only the reader chooses which text it normalizes.
// Pure apart from the inherent-instruction lookup in the instruction table.
#pragma once
#include <cstdint>

enum class AsmDialect : uint8_t { native, motorola };

// Room for a rewritten line (the native reader reads at most 149 characters
// of it; a longer rewrite fails with its own message).
constexpr int motorolaLineChars = 149;

struct MotorolaLine {
    char text[motorolaLineChars + 1];
    int length;
    const char* error;   // null, or why the line cannot be rewritten
    char word[32];       // the word the error is about, or empty
};

// A first line " DIALECT MOTOROLA" or " DIALECT NATIVE" (any case, any
// indentation): true and the dialect it names.
bool readDialectLine(const char* text, int length, AsmDialect& dialect);

// Rewrites the Motorola line text[0..length) as a native line.
void motorolaRewrite(const char* text, int length, MotorolaLine& out);

// What --dialect=auto decides from the first lines of a file: Motorola when
// they hold constructs only that dialect has.
struct DialectGuess {
    bool motorola = false;
    int lines = 0;            // lines looked at
    char reason[48] = {};     // the construct that decided, for the message
};
void guessDialectLine(const char* text, int length, DialectGuess& guess);
