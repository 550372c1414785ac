// How a 68HC11 source line is read: the characters that make a comment, a
// string, a label, the end of the operation and the operand separators. The
// assembler's reader and tokenizer take their character classes from here, and
// the editor's source colours classify a line by the same rules, so the colours
// never disagree with what the assembler does. Pure: no state, no I/O.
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

// The parts of a line as it stands in the editor (text[0..length), lower case
// and tabs as typed), as runs: emit(part, from, to) for text[from..to), in
// order; characters in no run are plain.
template <class Emit>
void sourceRuns(const uint8_t* text, int length, Emit&& emit);

// The same as one part per character: out[i] for text[i].
void classifySourceLine(const uint8_t* text, int length, SourcePart* out);

// ---------------------------------------------------------------- the runs

namespace sourcerules_detail {
constexpr uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }
// Ends the characters of a plain operand or a number: separators, quotes, the
// comment, a brace, a tab.
constexpr bool endsToken(uint8_t c) {
    return isSourceSeparator(c) || isSourceQuote(c) || c == uint8_t(sourceCommentStart) ||
           c == uint8_t(sourceBraceOpen) || c == '\t';
}
// Classes of every byte, looked up instead of tested in the loops below.
constexpr uint8_t classBlank = 1, classQuote = 2, classComment = 4, classSeparator = 8, classEndsToken = 16;
struct ClassTable {
    uint8_t of[256];
    constexpr ClassTable() : of{} {
        for (int c = 0; c < 256; ++c) {
            uint8_t b = uint8_t(c), k = 0;
            if (isSourceBlank(b)) k |= classBlank;
            if (isSourceQuote(b)) k |= classQuote;
            if (b == uint8_t(sourceCommentStart)) k |= classComment;
            if (isSourceSeparator(b) && b != ' ') k |= classSeparator;
            if (endsToken(b)) k |= classEndsToken;
            of[c] = k;
        }
    }
};
inline constexpr ClassTable classes{};
}  // namespace sourcerules_detail

template <class Emit>
void sourceRuns(const uint8_t* text, int length, Emit&& emit) {
    using namespace sourcerules_detail;
    if (length <= 0) return;
    const uint8_t comment = uint8_t(sourceCommentStart);
    if (text[0] == uint8_t(sourceCommentLine)) {
        emit(SourcePart::comment, 0, length);
        return;
    }
    int i = 0;
    // Label: from column 1 up to a blank or ':' (the ':' belongs to it).
    if (startsSourceLabel(upper(text[0]))) {
        while (i < length && !endsSourceLabel(text[i]) && !isSourceBlank(text[i]) && text[i] != comment &&
               !isSourceQuote(text[i]))
            ++i;
        if (i < length && text[i] == ':') ++i;
        emit(SourcePart::label, 0, i);
    } else if (!isSourceBlank(text[0]) && text[0] != comment && !isSourceQuote(text[0])) {
        i = 1;  // a character that cannot start a label is passed over
    }
    bool operationDone = false;
    const uint8_t* k = classes.of;
    while (i < length) {
        uint8_t c = text[i];
        uint8_t kc = k[c];
        if (kc & classBlank) {
            ++i;
            continue;
        }
        if (kc & classComment) {
            emit(SourcePart::comment, i, length);
            return;
        }
        int from = i;
        if (kc & classQuote) {
            // A string runs to the next quote of either kind, or to the end.
            ++i;
            while (i < length && !(k[text[i]] & classQuote)) ++i;
            if (i < length) ++i;
            emit(SourcePart::string, from, i);
            operationDone = true;
            continue;
        }
        if (!operationDone) {
            while (i < length && !(k[text[i]] & (classBlank | classComment | classQuote))) ++i;
            emit(SourcePart::operation, from, i);
            operationDone = true;
            continue;
        }
        if (c == uint8_t(sourceBraceOpen)) {
            while (i < length && text[i] != uint8_t(sourceBraceClose) && !(k[text[i]] & classComment)) ++i;
            if (i < length && text[i] == uint8_t(sourceBraceClose)) ++i;
            emit(SourcePart::operand, from, i);
            continue;
        }
        if (kc & classSeparator) {
            ++i;
            while (i < length && (k[text[i]] & classSeparator)) ++i;
            emit(SourcePart::operand, from, i);
            continue;
        }
        ++i;
        while (i < length && !(k[text[i]] & classEndsToken)) ++i;
        emit(startsSourceNumber(c) ? SourcePart::number : SourcePart::operand, from, i);
    }
}
