// How a 68HC11 source line is read: the characters that make a comment, a
// string, a label, the end of the operation and the operand separators. The
// assembler's reader and tokenizer take their character classes from here, and
// the editor's source colours classify a line by the same rules, so the colours
// never disagree with what the assembler does. The Motorola dialect's reading
// of a line and the DIALECT first line that chooses it are here too (its front
// says how an operation's field is read). Pure: no state, no I/O.
#pragma once
#include <cstdint>
#include <string_view>

constexpr char sourceCommentLine = '*';    // in column 1: the whole line is a comment
constexpr char sourceCommentStart = ';';   // the rest of the line is a comment
// Separators between operands besides the blank; '{' .. '}' and strings are operands.
constexpr std::string_view sourceOperandSeparators = ",#@<>/";
constexpr char sourceBraceOpen = '{', sourceBraceClose = '}';

constexpr bool isSourceBlank(uint8_t c) { return c == ' ' || c == '\t'; }
constexpr bool isSourceQuote(uint8_t c) { return c == '\'' || c == '"'; }
// A label starts in column 1 with one of these (the reader has made letters capitals).
constexpr bool startsSourceLabel(uint8_t c) { return c == '?' || c == '_' || (c >= 'A' && c <= 'Z'); }
constexpr bool endsSourceLabel(uint8_t c) { return c == ' ' || c == ':'; }
constexpr bool isSourceSeparator(uint8_t c) {
    if (c == ' ') return true;
    for (char s : sourceOperandSeparators)
        if (c == uint8_t(s)) return true;
    return false;
}
// Prefixes of a number: hexadecimal, binary, decimal; a digit starts a decimal one.
constexpr bool startsSourceNumber(uint8_t c) { return c == '$' || c == '%' || c == '!' || (c >= '0' && c <= '9'); }

enum class SourcePart : uint8_t { plain, label, operation, operand, number, string, comment };

// How much of a line the assembler reads: the first sourceLineChars characters,
// normalized into at most sourceNormalizedChars.
constexpr int sourceLineChars = 149;
constexpr int sourceNormalizedChars = 150;

// The part of every character of a line as it stands in the editor (text[0..length),
// lower case and tabs as typed), out[i] for text[i]: the line is normalized as
// the assembler's reader does it and split into fields as its tokenizer does,
// and each part is mapped back to the characters it came from. Characters the
// assembler does not read (past sourceLineChars) are plain.
void classifySourceLine(const uint8_t* text, int length, SourcePart* out);
// The same reading with each part given as a colour: out[i] = colours[int(part
// of text[i])], colours holding one value for each SourcePart (plain first).
// A character's part depends on the characters before it alone: the first n
// characters of a longer line are read alike as text[0..n).
void colourSourceLine(const uint8_t* text, int length, const uint8_t* colours, uint8_t* out);

// The two dialects a text may be written in, and the first line that names one:
// " DIALECT MOTOROLA" or " DIALECT NATIVE" (any case, any indentation but at
// least one blank): true and the dialect it names.
enum class SourceDialect : uint8_t { native, motorola };
bool readSourceDialectLine(const uint8_t* text, int length, SourceDialect& dialect);

// How the Motorola dialect reads the field after an operation, as the
// assembler's instruction table and directives decide it: operands up to the
// field's first blank outside a character constant; none (what follows is a
// comment); a string between any delimiter (FCC); the items of a bit operation
// (blank or comma between them: address, X or Y, mask, and a target for
// branchBits); a file name, quoted or not.
enum class SourceOperation : uint8_t { operands, none, string, bits, branchBits, file };
using SourceOperationOf = SourceOperation (*)(const char* op, int length);

// A Motorola name starts with a letter (either case), '_' or '.'; digits and
// '$' may follow.
constexpr bool isMotorolaNameStart(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
}
constexpr bool isMotorolaNameChar(uint8_t c) { return isMotorolaNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }
// The end of a Motorola operand field text[0..n): its first blank outside a
// 'c constant, else n.
constexpr int motorolaOperandEnd(const uint8_t* text, int n) {
    for (int i = 0; i < n; ++i) {
        if (text[i] == '\'') {
            i += 1;
            if (i + 1 < n && text[i + 1] == '\'') ++i;
            continue;
        }
        if (isSourceBlank(text[i])) return i;
    }
    return n;
}

// The end of one item of a Motorola bit operation that starts at text[i]:
// the first blank or comma outside parentheses and 'c constants, never past n.
constexpr int motorolaBitItemEnd(const uint8_t* text, int i, int n) {
    int depth = 0;
    while (i < n && (depth > 0 || !(isSourceBlank(text[i]) || text[i] == ','))) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (text[i] == '\'') i += (i + 2 < n && text[i + 2] == '\'') ? 2 : 1;
        ++i;
    }
    return i < n ? i : n;
}

// A Motorola-dialect line read as classifySourceLine reads a native one: a
// '*' or ';' in column 1 makes a comment line, a label is column 1's name
// (with its ':'), then the operation, its field as operationOf says (null:
// operands for every operation) and a comment after it without ';'. Numbers
// are decimal or $hex, %binary, @octal; 'c constants show as strings.
void classifyMotorolaLine(const uint8_t* text, int length, SourcePart* out, SourceOperationOf operationOf);
void colourMotorolaLine(const uint8_t* text, int length, const uint8_t* colours, uint8_t* out,
                        SourceOperationOf operationOf);
