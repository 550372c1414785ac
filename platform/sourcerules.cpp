#include "platform/sourcerules.h"

namespace {

uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

}  // namespace

void classifySourceLine(const uint8_t* text, int length, SourcePart* out) {
    for (int i = 0; i < length; ++i) out[i] = SourcePart::plain;
    if (length <= 0) return;
    if (text[0] == uint8_t(sourceCommentLine)) {
        for (int i = 0; i < length; ++i) out[i] = SourcePart::comment;
        return;
    }
    int i = 0;
    // Label: from column 1 up to a blank or ':' (the ':' belongs to it).
    if (startsSourceLabel(upper(text[0]))) {
        while (i < length && !endsSourceLabel(text[i]) && !isSourceBlank(text[i]) &&
               text[i] != uint8_t(sourceCommentStart) && !isSourceQuote(text[i]))
            out[i++] = SourcePart::label;
        if (i < length && text[i] == ':') out[i++] = SourcePart::label;
    } else if (!isSourceBlank(text[0]) && text[0] != uint8_t(sourceCommentStart) && !isSourceQuote(text[0])) {
        ++i;  // a character that cannot start a label is passed over
    }
    enum { beforeOperation, operation, operands } field = beforeOperation;
    bool inNumber = false, tokenStart = true;
    while (i < length) {
        uint8_t c = text[i];
        if (c == uint8_t(sourceCommentStart)) {
            for (; i < length; ++i) out[i] = SourcePart::comment;
            return;
        }
        if (isSourceQuote(c)) {
            // A string runs to the next quote of either kind, or to the end.
            out[i++] = SourcePart::string;
            while (i < length && !isSourceQuote(text[i])) out[i++] = SourcePart::string;
            if (i < length) out[i++] = SourcePart::string;
            if (field == beforeOperation) field = operation;
            tokenStart = false;
            inNumber = false;
            continue;
        }
        if (isSourceBlank(c)) {
            if (field == operation) field = operands;
            tokenStart = true;
            inNumber = false;
            ++i;
            continue;
        }
        if (field == beforeOperation) field = operation;
        if (field == operation) {
            out[i++] = SourcePart::operation;
            continue;
        }
        if (c == uint8_t(sourceBraceOpen)) {
            while (i < length && text[i] != uint8_t(sourceBraceClose) && text[i] != uint8_t(sourceCommentStart))
                out[i++] = SourcePart::operand;
            if (i < length && text[i] == uint8_t(sourceBraceClose)) out[i++] = SourcePart::operand;
            tokenStart = false;
            continue;
        }
        if (isSourceSeparator(c)) {
            out[i++] = SourcePart::operand;
            tokenStart = true;
            inNumber = false;
            continue;
        }
        if (tokenStart) inNumber = startsSourceNumber(c);
        tokenStart = false;
        out[i++] = inNumber ? SourcePart::number : SourcePart::operand;
    }
}
