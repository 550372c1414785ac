#include "common/sourcerules.h"

#include <cstring>

namespace {

constexpr uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

constexpr uint8_t kBlank = 1, kComment = 2, kSep = 4, kSpecial = 8, kLabel = 16, kNumber = 32, kColon = 64;
struct Table {
    uint8_t of[256];
    constexpr Table() : of{} {
        for (int c = 0; c < 256; ++c) {
            uint8_t b = uint8_t(c), k = 0;
            if (isSourceBlank(b)) k |= kBlank;
            if (b == uint8_t(sourceCommentStart)) k |= kComment;
            if (isSourceSeparator(b) && b != ' ') k |= kSep;
            if (isSourceQuote(b) || b == uint8_t(sourceBraceOpen)) k |= kSpecial;
            uint8_t u = (b >= 'a' && b <= 'z') ? uint8_t(b - 32) : b;
            if (startsSourceLabel(u)) k |= kLabel;
            if (startsSourceNumber(b)) k |= kNumber;
            if (b == ':') k |= kColon;
            of[c] = k;
        }
    }
};
constexpr Table table{};

// Most lines hold no quote and no brace: their normalized form is only the
// raw text with blank runs taken as one blank and letters as capitals, so the
// fields are found on the raw text in one pass that writes every character's
// part as it goes (each part's value out of pal). False when a quote or a
// brace comes before any comment: the general reading below then writes the
// whole line again.
bool classifyPlainLine(const uint8_t* text, int length, uint8_t* out, const uint8_t* pal) {
    const uint8_t* k = table.of;
    const int raw = length < sourceLineChars ? length : sourceLineChars;
    const uint8_t plain = pal[int(SourcePart::plain)];
    int i = 0;
    auto comment = [&](int at) {
        std::memset(out + at, pal[int(SourcePart::comment)], size_t(length - at));
        return true;
    };
    auto skipBlanks = [&] {
        while (i < raw && (k[text[i]] & kBlank)) out[i++] = plain;
    };
    // A run of one part up to (not including) a character of the classes in stop
    // or of a quote or a brace.
    auto run = [&](uint8_t stop, SourcePart part) {
        const uint8_t v = pal[int(part)];
        stop |= kSpecial;
        while (i < raw && !(k[text[i]] & stop)) out[i++] = v;
        return i < raw && (k[text[i]] & kSpecial);
    };
    uint8_t k0 = k[text[0]];
    if (k0 & kSpecial) return false;
    if (k0 & kLabel) {
        if (run(kBlank | kColon | kComment, SourcePart::label)) return false;
        if (i < raw && (k[text[i]] & kComment)) return comment(i);
        if (i < raw && (k[text[i]] & kColon)) out[i++] = pal[int(SourcePart::label)];
    } else if (k0 & kComment) {
        return comment(0);
    } else if (!(k0 & kBlank)) {
        out[i++] = plain;  // the first character is passed over
    }
    skipBlanks();
    if (i < raw && (k[text[i]] & kComment)) return comment(i);
    if (run(kBlank | kComment, SourcePart::operation)) return false;
    while (i < raw) {
        uint8_t kc = k[text[i]];
        if (kc & kComment) return comment(i);
        if (kc & kSpecial) return false;
        if (kc & kBlank) {
            out[i++] = plain;
            continue;
        }
        if (kc & kSep) {
            out[i++] = pal[int(SourcePart::operand)];
            continue;
        }
        if (run(kBlank | kComment | kSep, (kc & kNumber) ? SourcePart::number : SourcePart::operand)) return false;
    }
    if (raw < length) std::memset(out + raw, plain, size_t(length - raw));
    return true;
}

// The one reading of a line behind both entry points: out[i] = pal[part of text[i]].
void readSourceLine(const uint8_t* text, int length, uint8_t* out, const uint8_t* pal) {
    if (length <= 0) return;
    if (text[0] == uint8_t(sourceCommentLine)) {
        std::memset(out, pal[int(SourcePart::comment)], size_t(length));
        return;
    }
    if (classifyPlainLine(text, length, out, pal)) return;
    std::memset(out, pal[int(SourcePart::plain)], size_t(length));
    const int raw = length < sourceLineChars ? length : sourceLineChars;

    // 1. The reader's normalized line, with where each of its characters came
    // from: a run of blanks and tabs is one blank, a string is '"', its
    // characters as typed and '\'', a ';' outside a string ends the line.
    uint8_t norm[sourceNormalizedChars + 2];
    int16_t from[sourceNormalizedChars + 2];   // first raw character of each
    bool inString[sourceNormalizedChars + 2];
    int n = 0, i = 0;
    while (n < sourceNormalizedChars && i < raw) {
        uint8_t c = text[i];
        if (isSourceBlank(c)) {
            from[n] = int16_t(i);
            inString[n] = false;
            norm[n++] = ' ';
            while (i < raw && isSourceBlank(text[i])) ++i;
        } else if (c == uint8_t(sourceCommentStart)) {
            std::memset(out + i, pal[int(SourcePart::comment)], size_t(length - i));
            break;
        } else if (isSourceQuote(c)) {
            from[n] = int16_t(i);
            inString[n] = true;
            norm[n++] = '"';
            ++i;
            while (i < raw && !isSourceQuote(text[i])) {
                if (n < sourceNormalizedChars) {
                    from[n] = int16_t(i);
                    inString[n] = true;
                    norm[n++] = text[i];
                }
                ++i;
            }
            if (i >= raw) break;  // no closing quote: an error, but the fields before it stand
            if (n < sourceNormalizedChars) {
                from[n] = int16_t(i);
                inString[n] = true;
                norm[n++] = '\'';
            }
            ++i;
        } else {
            from[n] = int16_t(i);
            inString[n] = false;
            norm[n++] = upper(c);
            ++i;
        }
    }
    if (n <= 0) return;
    // Raw characters [from[j], end of j) belong to normalized character j.
    int rawEnd = i;
    auto mark = [&](int j0, int j1, SourcePart part) {  // normalized [j0, j1)
        if (j0 >= j1) return;
        int a = from[j0], b = j1 < n ? from[j1] : rawEnd;
        if (b > a) std::memset(out + a, pal[int(part)], size_t(b - a));
    };

    // 2. The tokenizer's fields on the normalized line.
    int pos;
    if (startsSourceLabel(norm[0])) {
        int end = 0;
        while (end < n && !endsSourceLabel(norm[end])) ++end;
        mark(0, end, SourcePart::label);
        if (end < n && norm[end] == ':') mark(end, end + 1, SourcePart::label);
        pos = end + 1;
    } else {
        pos = 1;  // the first character is passed over
    }
    if (pos < n && norm[pos] == ' ') ++pos;
    if (pos >= n) return;
    int opEnd = pos;
    while (opEnd < n && norm[opEnd] != ' ') ++opEnd;
    if (opEnd == pos) return;
    mark(pos, opEnd, SourcePart::operation);
    pos = opEnd + 1;
    // Operands: separators, braced operands, strings and plain tokens (numbers
    // by their first character).
    while (pos < n) {
        uint8_t c = norm[pos];
        int start = pos;
        if (c == ' ') {
            ++pos;
            continue;
        }
        if (isSourceSeparator(c)) {
            mark(pos, pos + 1, SourcePart::operand);
            ++pos;
        } else if (c == uint8_t(sourceBraceOpen)) {
            while (pos < n && norm[pos] != uint8_t(sourceBraceClose)) ++pos;
            if (pos < n) ++pos;
            mark(start, pos, SourcePart::operand);
        } else if (c == '"' && inString[pos]) {
            ++pos;
            while (pos < n && !(norm[pos] == '\'' && inString[pos])) ++pos;
            if (pos < n) ++pos;
            mark(start, pos, SourcePart::string);
        } else {
            while (pos < n && !isSourceSeparator(norm[pos]) && norm[pos] != uint8_t(sourceBraceOpen) &&
                   !(norm[pos] == '"' && inString[pos]))
                ++pos;
            mark(start, pos, startsSourceNumber(c) ? SourcePart::number : SourcePart::operand);
        }
    }
}

}  // namespace

void classifySourceLine(const uint8_t* text, int length, SourcePart* out) {
    static constexpr uint8_t parts[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    readSourceLine(text, length, reinterpret_cast<uint8_t*>(out), parts);
}

void colourSourceLine(const uint8_t* text, int length, const uint8_t* colours, uint8_t* out) {
    readSourceLine(text, length, out, colours);
}

namespace {

bool blank(uint8_t c) { return isSourceBlank(c); }

bool sameWord(const uint8_t* a, int n, const char* word) {
    int k = 0;
    for (; k < n; ++k)
        if (!word[k] || upper(a[k]) != uint8_t(word[k])) return false;
    return word[k] == 0;
}

// The Motorola reading of text[0..length) into out (out[i] = pal[part]).
struct MotorolaReader {
    const uint8_t* text;
    int n;          // the characters read: trailing blanks dropped
    int length;
    uint8_t* out;
    const uint8_t* pal;

    void mark(int a, int b, SourcePart part) {
        if (b > a) std::memset(out + a, pal[int(part)], size_t(b - a));
    }
    int skipBlanks(int i) const {
        while (i < n && blank(text[i])) ++i;
        return i;
    }
    // What follows the field: a comment from its first character on.
    void commentFrom(int i) {
        i = skipBlanks(i);
        if (i < n) mark(i, length, SourcePart::comment);
    }
    // An expression: numbers where an operand is expected, names, 'c
    // constants, '*' and the operators.
    void expression(int a, int b) {
        bool operand = true;   // an operand is expected (not an operator)
        int j = a;
        while (j < b) {
            uint8_t c = text[j];
            int k = j + 1;
            SourcePart part = SourcePart::operand;
            bool value = true;
            if (c == '\'') {
                k = j + 2 < b ? j + 2 : b;
                if (k < b && text[k] == '\'') ++k;
                part = SourcePart::string;
            } else if (operand && (c == '$' || c == '%' || c == '@' || (c >= '0' && c <= '9'))) {
                while (k < b && isMotorolaNameChar(text[k])) ++k;
                part = SourcePart::number;
            } else if (isMotorolaNameStart(c) || c == '\\') {
                while (k < b && (isMotorolaNameChar(text[k]) || text[k] == '\\' || text[k] == '@')) ++k;
            } else if (blank(c)) {
                part = SourcePart::plain;
                value = false;
            } else {
                value = (c == '*' && operand) || c == ')';
            }
            mark(j, k, part);
            if (!blank(c)) operand = !value;
            j = k;
        }
    }
    // A bit operation's items, blank or comma between them, '#' optional.
    void bitItems(int f, bool branch) {
        int need = branch ? 3 : 2, count = 0;
        bool indexed = false;
        int i = f;
        while (count < need + (indexed ? 1 : 0) && i < n) {
            while (i < n && (blank(text[i]) || text[i] == ',')) {
                if (text[i] == ',') mark(i, i + 1, SourcePart::operand);
                ++i;
            }
            if (i >= n) break;
            int start = i;
            if (text[i] == '#') ++i;
            i = motorolaBitItemEnd(text, i, n);
            int itemStart = text[start] == '#' ? start + 1 : start;
            if (count == 1 && i - itemStart == 1 && (upper(text[itemStart]) == 'X' || upper(text[itemStart]) == 'Y'))
                indexed = true;
            mark(start, itemStart, SourcePart::operand);
            expression(itemStart, i);
            ++count;
        }
        commentFrom(i);
    }

    void read(SourceOperationOf operationOf) {
        if (text[0] == '*' || text[0] == ';') {
            mark(0, length, SourcePart::comment);
            return;
        }
        int i = 0;
        if (!blank(text[0])) {   // the label: from column 1 to a blank or ':'
            while (i < n && !blank(text[i]) && text[i] != ':') ++i;
            if (isMotorolaNameStart(text[0])) {
                mark(0, i, SourcePart::label);
                if (i < n && text[i] == ':') mark(i, i + 1, SourcePart::label);
            }
            if (i < n && text[i] == ':') ++i;
        }
        i = skipBlanks(i);
        if (i >= n) return;
        if (text[i] == ';' || text[i] == '*') {
            mark(i, length, SourcePart::comment);
            return;
        }
        int opStart = i;
        while (i < n && !blank(text[i])) ++i;
        mark(opStart, i, SourcePart::operation);
        const uint8_t* op = text + opStart;
        int opLength = i - opStart;
        if (opLength > 1 && op[0] == '.') ++op, --opLength;
        SourceOperation kind =
            operationOf ? operationOf(reinterpret_cast<const char*>(op), opLength) : SourceOperation::operands;
        int f = skipBlanks(i);
        if (f >= n) return;
        if (text[f] == ';' || kind == SourceOperation::none) {
            mark(f, length, SourcePart::comment);
            return;
        }
        bool quoted = text[f] == '"' || text[f] == '\'';
        if (kind == SourceOperation::string || (kind == SourceOperation::file && quoted)) {
            int end = f + 1;
            while (end < n && text[end] != text[f]) ++end;
            if (end < n) ++end;
            mark(f, end, SourcePart::string);
            commentFrom(end);
            return;
        }
        if (kind == SourceOperation::bits || kind == SourceOperation::branchBits) {
            bitItems(f, kind == SourceOperation::branchBits);
            return;
        }
        int end = f + motorolaOperandEnd(text + f, n - f);
        if (kind == SourceOperation::file) mark(f, end, SourcePart::operand);
        else expression(f, end);
        commentFrom(end);
    }
};

void readMotorolaLine(const uint8_t* text, int length, uint8_t* out, const uint8_t* pal, SourceOperationOf operationOf) {
    if (length <= 0) return;
    std::memset(out, pal[int(SourcePart::plain)], size_t(length));
    int n = length < sourceLineChars ? length : sourceLineChars;
    while (n > 0 && blank(text[n - 1])) --n;
    if (n == 0) return;
    MotorolaReader r{text, n, length, out, pal};
    r.read(operationOf);
}

}  // namespace

bool readSourceDialectLine(const uint8_t* text, int length, SourceDialect& dialect) {
    int i = 0;
    while (i < length && blank(text[i])) ++i;
    if (i == 0) return false;
    int start = i;
    while (i < length && !blank(text[i])) ++i;
    if (!sameWord(text + start, i - start, "DIALECT")) return false;
    while (i < length && blank(text[i])) ++i;
    start = i;
    while (i < length && !blank(text[i])) ++i;
    if (sameWord(text + start, i - start, "MOTOROLA")) dialect = SourceDialect::motorola;
    else if (sameWord(text + start, i - start, "NATIVE")) dialect = SourceDialect::native;
    else return false;
    return true;
}

void classifyMotorolaLine(const uint8_t* text, int length, SourcePart* out, SourceOperationOf operationOf) {
    static constexpr uint8_t parts[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    readMotorolaLine(text, length, reinterpret_cast<uint8_t*>(out), parts, operationOf);
}

void colourMotorolaLine(const uint8_t* text, int length, const uint8_t* colours, uint8_t* out,
                        SourceOperationOf operationOf) {
    readMotorolaLine(text, length, out, colours, operationOf);
}
