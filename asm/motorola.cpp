// The Motorola-style dialect's front: one line in, one native line out.
#include "asm/motorola.h"

#include <cstdio>
#include <cstring>

#include "asm/encoder.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return (upper(c) >= 'A' && upper(c) <= 'Z') || c == '_' || c == '.'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '$'; }

// The text being written, with its failure.
struct Writer {
    MotorolaLine& line;
    void put(char c) {
        if (line.length < motorolaLineChars) line.text[line.length++] = c;
        else if (!line.error) line.error = "Line too long after rewriting";
    }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void put(const char* s, int n) {
        for (int i = 0; i < n; ++i) put(s[i]);
    }
    void fail(const char* why, const char* word, int n) {
        if (line.error) return;
        line.error = why;
        if (n > 31) n = 31;
        std::memcpy(line.word, word, size_t(n > 0 ? n : 0));
        line.word[n > 0 ? n : 0] = 0;
    }
};

// A name in the native form: capitals, a leading '.' as '?', and a name of
// more than 16 characters shortened to 11 characters, '?' and 4 hex digits of
// its hash (the same for every use of the name).
void putName(Writer& w, const char* s, int n) {
    char name[40];
    int k = 0;
    for (int i = 0; i < n && k < 39; ++i) {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '@') {   // \@: the macro call's own label
            ++i;
            continue;
        }
        name[k++] = upper(s[i]);
    }
    if (k > 0 && name[0] == '.') name[0] = '?';
    if (k > 16) {
        uint32_t h = 2166136261u;
        for (int i = 0; i < k; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
        h = (h ^ (h >> 16)) & 0xFFFF;
        std::snprintf(name + 11, 6, "?%04X", unsigned(h));
        k = 16;
    }
    w.put(name, k);
}

void putHex(Writer& w, int64_t v) {
    static const char digits[] = "0123456789ABCDEF";
    char b[20];
    int k = 20;
    uint64_t u = uint64_t(v);
    do {
        b[--k] = digits[u & 15];
        u >>= 4;
    } while (u);
    w.put('$');
    w.put(b + k, 20 - k);
}

// Expressions: parsed with the usual precedence into a small tree, folded
// when constant, written as a native brace expression otherwise.
enum NodeKind : uint8_t { nNumber, nName, nHere, nParam, nUnary, nBinary };
struct Node {
    NodeKind kind;
    char op;            // operator ('-', '~' unary; '+', '<' for <<, '>' for >> ...)
    int64_t value;
    const char* text;   // a name or parameter
    int length;
    int left, right;
};

struct Parser {
    Parser(const char* text, int length) : s(text), n(length) {}
    const MotorolaState* names = nullptr;   // when set, defined names have their values
    const char* missing = nullptr;          // the first name without one
    int missingLength = 0;
    const char* s;
    int n;
    int pos = 0;
    Node nodes[64];
    int count = 0;
    const char* error = nullptr;
    const char* errorAt = nullptr;
    int errorLength = 0;

    int add(const Node& node) {
        if (count >= 64) {
            error = "Expression too complex";
            return -1;
        }
        nodes[count] = node;
        return count++;
    }
    void failAt(const char* why, int from, int to) {
        if (error) return;
        error = why;
        errorAt = s + from;
        errorLength = to - from;
    }
    char peek() const { return pos < n ? s[pos] : 0; }

    int number(int base, int from) {
        int64_t v = 0;
        int start = pos;
        while (pos < n) {
            char c = upper(s[pos]);
            int d = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
            if (d >= base) {
                if (isNameChar(c)) {
                    while (pos < n && isNameChar(s[pos])) ++pos;
                    failAt("Invalid number", from, pos);
                    return -1;
                }
                break;
            }
            v = v * base + d;
            if (v > 0xFFFFFFFFll) v &= 0xFFFFFFFFll;
            ++pos;
        }
        if (pos == start) {
            failAt("Invalid number", from, pos);
            return -1;
        }
        return add(Node{nNumber, 0, v, nullptr, 0, -1, -1});
    }

    int primary() {
        if (error) return -1;
        char c = peek();
        int from = pos;
        if (c == '(') {
            ++pos;
            int e = expression(0);
            if (peek() != ')') {
                failAt("Missing ')'", from, n);
                return -1;
            }
            ++pos;
            return e;
        }
        if (c == '-' || c == '~' || c == '+') {
            ++pos;
            int e = primary();
            if (c == '+') return e;
            return e < 0 ? -1 : add(Node{nUnary, c, 0, nullptr, 0, e, -1});
        }
        if (c == '$') {
            ++pos;
            return number(16, from);
        }
        if (c == '%') {
            ++pos;
            return number(2, from);
        }
        if (c == '@') {
            ++pos;
            return number(8, from);
        }
        if (isDigit(c)) return number(10, from);
        if (c == '\'') {   // 'c, with or without the closing quote
            if (pos + 1 >= n) {
                failAt("Missing character after '", from, n);
                return -1;
            }
            int64_t v = uint8_t(s[pos + 1]);
            pos += 2;
            if (peek() == '\'') ++pos;
            return add(Node{nNumber, 0, v, nullptr, 0, -1, -1});
        }
        if (c == '*') {
            ++pos;
            return add(Node{nHere, 0, 0, nullptr, 0, -1, -1});
        }
        if (c == '\\' && pos + 1 < n && s[pos + 1] >= '1' && s[pos + 1] <= '9') {
            pos += 2;
            return add(Node{nParam, 0, 0, s + from + 1, 1, -1, -1});
        }
        if (isNameStart(c)) {
            while (pos < n && (isNameChar(s[pos]) || (s[pos] == '\\' && pos + 1 < n && s[pos + 1] == '@'))) {
                pos += s[pos] == '\\' ? 2 : 1;
            }
            return add(Node{nName, 0, 0, s + from, pos - from, -1, -1});
        }
        failAt(pos < n ? "Unexpected character in expression" : "Missing operand in expression", from,
               pos < n ? pos + 1 : n);
        return -1;
    }

    // Binary operators by level, lowest first: | ^ & << >> + - * / %.
    static int level(char op) {
        switch (op) {
            case '|': return 1;
            case '^': return 2;
            case '&': return 3;
            case '<': case '>': return 4;
            case '+': case '-': return 5;
            case '*': case '/': case '%': return 6;
            default: return 0;
        }
    }
    char binaryAt() const {
        char c = peek();
        if ((c == '<' || c == '>') && pos + 1 < n && s[pos + 1] == c) return c;
        if (c == '<' || c == '>') return 0;
        return level(c) ? c : 0;
    }
    int expression(int minLevel) {
        int left = primary();
        while (!error) {
            char op = binaryAt();
            if (!op || level(op) <= minLevel) break;
            pos += (op == '<' || op == '>') ? 2 : 1;
            int right = expression(level(op));
            if (right < 0) return -1;
            left = add(Node{nBinary, op, 0, nullptr, 0, left, right});
        }
        return error ? -1 : left;
    }

    bool constant(int i, int64_t& v) const {
        const Node& d = nodes[i];
        if (d.kind == nNumber) {
            v = d.value;
            return true;
        }
        if (d.kind == nName && names) return nameValue(d, v);
        int64_t a = 0, b = 0;
        if (d.kind == nUnary) {
            if (!constant(d.left, a)) return false;
            v = d.op == '-' ? -a : ~a;
            return true;
        }
        if (d.kind != nBinary || !constant(d.left, a) || !constant(d.right, b)) return false;
        switch (d.op) {
            case '+': v = a + b; break;
            case '-': v = a - b; break;
            case '*': v = a * b; break;
            case '/': if (!b) return false; v = a / b; break;
            case '%': if (!b) return false; v = a % b; break;
            case '&': v = a & b; break;
            case '|': v = a | b; break;
            case '^': v = a ^ b; break;
            case '<': v = (b & 63) < 63 ? int64_t(uint64_t(a) << (b & 63)) : 0; break;
            case '>': v = int64_t(uint64_t(a & 0xFFFFFFFFll) >> (b & 63)); break;
        }
        v = int64_t(int32_t(uint32_t(uint64_t(v) & 0xFFFFFFFFu)));
        return true;
    }

    bool nameValue(const Node& d, int64_t& v) const;

    // Inside braces: numbers as $hex, '*' as '$', every operation parenthesized.
    void write(Writer& w, int i) const {
        const Node& d = nodes[i];
        int64_t v = 0;
        if (d.kind != nName && d.kind != nHere && d.kind != nParam && constant(i, v)) {
            if (v < 0) {
                w.put("(0-");
                putHex(w, -v);
                w.put(')');
            } else {
                putHex(w, v);
            }
            return;
        }
        switch (d.kind) {
            case nName: putName(w, d.text, d.length); break;
            case nHere: w.put('$'); break;
            case nParam: w.put('%'); w.put(d.text[0]); break;
            case nUnary:
                w.put(d.op == '-' ? "(0-" : "($FFFF^");
                write(w, d.left);
                w.put(')');
                break;
            default:
                if (d.op == '%') {   // a - a/b*b: '%' in a macro body names a parameter
                    w.put('(');
                    write(w, d.left);
                    w.put("-(");
                    write(w, d.left);
                    w.put('/');
                    write(w, d.right);
                    w.put(")*");
                    write(w, d.right);
                    w.put(')');
                    break;
                }
                w.put('(');
                write(w, d.left);
                w.put(d.op);
                write(w, d.right);
                w.put(')');
        }
    }
};

// One operand expression s[0..n) written for the native evaluator.
bool Parser::nameValue(const Node& d, int64_t& v) const {
    MotorolaLine scratch{};
    Writer w{scratch};
    putName(w, d.text, d.length);
    int32_t value = 0;
    if (!names->lookUp || !names->lookUp(scratch.text, scratch.length, value)) {
        auto* self = const_cast<Parser*>(this);
        if (!self->missing) {
            self->missing = d.text;
            self->missingLength = d.length;
        }
        return false;
    }
    v = value;
    return true;
}

// A constant below zero is written as its two's complement in `bits` bits
// (-1 as $FF for a byte, $FFFF for a word) when it fits there.
void putExpression(Writer& w, const char* s, int n, int bits = 0) {
    if (n == 0) {
        w.fail("Missing operand", s, 0);
        return;
    }
    Parser p{s, n};
    int root = p.expression(0);
    if (!p.error && p.pos < n) p.failAt("Unexpected character in expression", p.pos, p.pos + 1);
    if (p.error || root < 0) {
        w.fail(p.error ? p.error : "Invalid expression", p.errorAt ? p.errorAt : s, p.errorAt ? p.errorLength : n);
        return;
    }
    const Node& d = p.nodes[root];
    int64_t v = 0;
    if (d.kind == nName) putName(w, d.text, d.length);
    else if (d.kind == nHere) w.put('*');
    else if (d.kind == nParam) { w.put('%'); w.put(d.text[0]); }
    else if (p.constant(root, v) && v >= 0) putHex(w, v);
    else if (bits && p.constant(root, v) && v >= -(int64_t(1) << (bits - 1))) putHex(w, v & ((int64_t(1) << bits) - 1));
    else {
        // a value with a unary minus or complement over names: taken in its width
        bool masked = false;
        for (int i = 0; i < p.count && bits; ++i) masked = masked || p.nodes[i].kind == nUnary;
        w.put(masked ? "{(" : "{");
        p.write(w, root);
        if (masked) {
            w.put(")&");
            putHex(w, (int64_t(1) << bits) - 1);
        }
        w.put('}');
    }
}

// The operand field's items, split at commas outside parentheses and quotes.
struct Items {
    const char* at[40];
    int length[40];
    int count = 0;
};
void splitItems(const char* s, int n, Items& items) {
    int depth = 0, start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && s[i] == '\'') {   // a character constant: its character is no separator
            i += (i + 1 < n) ? 1 : 0;
            if (i + 1 < n && s[i + 1] == '\'') ++i;
            continue;
        }
        if (i < n && s[i] == '(') ++depth;
        if (i < n && s[i] == ')') --depth;
        if (i == n || (s[i] == ',' && depth == 0)) {
            if (items.count < 40) {
                items.at[items.count] = s + start;
                items.length[items.count++] = i - start;
            }
            start = i + 1;
        }
    }
}

bool isRegister(const char* s, int n) { return n == 1 && (upper(s[0]) == 'X' || upper(s[0]) == 'Y'); }

bool sameWord(const char* a, int n, const char* word) {
    for (int i = 0; i < n; ++i)
        if (word[i] == 0 || upper(a[i]) != word[i]) return false;
    return word[n] == 0;
}

bool inList(const char* op, int n, const char* const* list) {
    for (; *list; ++list)
        if (sameWord(op, n, *list)) return true;
    return false;
}

const char* const ignoredDirectives[] = {"OPT", "PAGE", "TTL", "NAM", "SPC", "LLEN", "NAME", "TITLE", nullptr};
const char* const byteDirectives[] = {"FCB", "DB", "BYTE", nullptr};
const char* const wordDirectives[] = {"FDB", "DW", "WORD", nullptr};
const char* const reserveDirectives[] = {"RMB", "DS", "RMW", nullptr};
const char* const zeroDirectives[] = {"BSZ", "ZMB", nullptr};
const char* const bitOperations[] = {"BSET", "BCLR", "BRSET", "BRCLR", nullptr};

// The aliases of the 6800-family mnemonics.
const char* alias(const char* op, int n) {
    static const char* const pairs[][2] = {{"LDA", "LDAA"}, {"LDB", "LDAB"}, {"STA", "STAA"},
                                           {"STB", "STAB"}, {"ORA", "ORAA"}, {"ORB", "ORAB"}};
    for (const auto& p : pairs)
        if (sameWord(op, n, p[0])) return p[1];
    return nullptr;
}

// An operation that takes no operand: the rest of its line is a comment.
bool takesNoOperand(const char* op, int n) {
    if (n >= 16) return false;
    char key[16];
    std::memset(key, ' ', 16);
    for (int i = 0; i < n; ++i) key[i] = upper(op[i]);
    if (FindTemplate(key) < 0) return false;
    key[n + 1] = '^';
    if (FindTemplate(key) >= 0) return false;
    key[n + 1] = '#';
    key[n + 2] = '^';
    if (FindTemplate(key) >= 0) return false;
    key[n + 1] = '@';
    return FindTemplate(key) < 0;
}

// What the instruction table says of an operation, kept for the next lines
// that use it (the table is constant).
struct OperationFacts {
    char key[16];
    bool ready;
    bool special;           // a directive or bit operation the front rewrites in its own way
    const char* alias;      // the 6800-family name's own, or null
    bool noOperand;
    int8_t immediateBits;   // -8 or -16: the width of the immediate form; 0 none
};
constexpr int factSlots = 1024;

int immediateBits(const char* op, int opLength) {
    char key[16];
    std::memset(key, ' ', 16);
    const char* name = alias(op, opLength);
    int k = name ? int(std::strlen(name)) : opLength;
    if (k >= 14) return 0;
    for (int j = 0; j < k; ++j) key[j] = upper(name ? name[j] : op[j]);
    key[k + 1] = '#';
    key[k + 2] = '^';
    int row = FindTemplate(key);
    if (row < 0) return 0;
    uint8_t kind = TemplateTable[row].kind;
    return kind == kindWord || kind == kindWordPrebyte ? -16 : -8;   // for the immediate operand only
}

const OperationFacts& operationFacts(const char* op, int n) {
    static OperationFacts slots[factSlots];
    static OperationFacts unknown{};
    if (n >= 16) return unknown;
    char key[16];
    std::memset(key, ' ', 16);
    uint32_t h = 2166136261u;
    for (int i = 0; i < n; ++i) {
        key[i] = upper(op[i]);
        h = (h ^ uint8_t(key[i])) * 16777619u;
    }
    OperationFacts& f = slots[h & (factSlots - 1)];
    if (f.ready && std::memcmp(f.key, key, 16) == 0) return f;
    std::memcpy(f.key, key, 16);
    static const char* const specials[] = {"FCC", "FILL", "INCLUDE", "END", "MACRO", "ENDM", "ELSE", "ENDIF",
                                           "ENDC", "IFEQ", "IFNE", "IFDEF", "IFNDEF", "IF", nullptr};
    f.special = inList(op, n, specials) || inList(op, n, ignoredDirectives) || inList(op, n, zeroDirectives) ||
                inList(op, n, bitOperations) || inList(op, n, byteDirectives) || inList(op, n, wordDirectives) ||
                inList(op, n, reserveDirectives);
    f.alias = alias(op, n);
    f.noOperand = takesNoOperand(op, n);
    f.immediateBits = int8_t(immediateBits(op, n));
    f.ready = true;
    return f;
}

// One instruction operand item (bits: the width of a constant below zero; a
// negative width holds for an immediate operand only): '#', '<' (direct, written '@'), '>' (extended),
// X or Y, or an expression; an empty item before X or Y is offset 0.
void putItem(Writer& w, const char* s, int n, bool beforeRegister, int bits) {
    while (n > 0 && isBlank(s[n - 1])) --n;
    while (n > 0 && isBlank(*s)) ++s, --n;
    if (n == 0 && beforeRegister) {
        w.put('0');
        return;
    }
    if (isRegister(s, n)) {
        w.put(upper(s[0]));
        return;
    }
    bool immediate = n > 0 && s[0] == '#';
    if (n > 0 && (s[0] == '#' || s[0] == '<')) {
        w.put(s[0] == '#' ? '#' : '@');
        ++s, --n;
    } else if (n > 0 && s[0] == '>') {
        ++s, --n;
    }
    putExpression(w, s, n, bits > 0 ? bits : immediate ? -bits : 0);
}

// '>' forces the extended form of an operation that has a direct one too: the
// line is written as the extended form's bytes (the listing then counts no
// cycles for it). False when the operation has no such choice.
bool putExtended(Writer& w, int lineStart, const char* op, int opLength, const char* s, int n) {
    const char* name = alias(op, opLength);
    int k = name ? int(std::strlen(name)) : opLength;
    if (k >= 14 || n <= 0) return false;
    char key[16];
    std::memset(key, ' ', 16);
    for (int j = 0; j < k; ++j) key[j] = upper(name ? name[j] : op[j]);
    key[k + 1] = '^';
    int row = FindTemplate(key);
    if (row < 0) return false;
    const TemplateRow& t = TemplateTable[row];
    if (t.kind != kindAuto && t.kind != kindAutoPrebyte) return false;
    w.line.length = lineStart;   // the label stays, the operation is written as bytes
    w.put(" FCB ");
    if (t.kind == kindAutoPrebyte) {
        putHex(w, t.bytes[0]);
        w.put(',');
        putHex(w, t.bytes[2]);
    } else {
        putHex(w, t.bytes[1]);
    }
    w.put(",{((");
    MotorolaLine inner{};
    Writer v{inner};
    putExpression(v, s, n);
    if (inner.error) {
        w.fail(inner.error, inner.word, int(std::strlen(inner.word)));
        return true;
    }
    // the operand without its braces, if it has them
    const char* e = inner.text;
    int el = inner.length;
    if (el >= 2 && e[0] == '{') ++e, el -= 2;
    w.put(e, el);
    w.put(")>8)&$FF},{(");
    w.put(e, el);
    w.put(")&$FF}");
    return true;
}

// The operand field of a string directive: FCC with any delimiter.
void putString(Writer& w, const char* s, int n) {
    if (n < 2) {
        w.fail("Missing string", s, n);
        return;
    }
    char delimiter = s[0];
    int end = 1;
    while (end < n && s[end] != delimiter) ++end;
    if (end >= n) {
        w.fail("Missing closing delimiter", s, n);
        return;
    }
    const char* t = s + 1;
    int k = end - 1;
    bool plain = k > 0 && k <= 80;
    for (int i = 0; i < k; ++i)
        if (t[i] == '\'' || t[i] == '"' || t[i] == ';') plain = false;
    w.put(" FCB ");
    if (plain) {
        w.put('"');
        w.put(t, k);
        w.put('"');
        return;
    }
    if (k == 0) {
        w.fail("Empty string", s, n);
        return;
    }
    for (int i = 0; i < k; ++i) {
        if (i) w.put(',');
        putHex(w, uint8_t(t[i]));
    }
}

// The end of the operand field: the first blank outside a character constant
// or a delimited string.
int operandEnd(const char* s, int n, bool stringField) {
    if (stringField) {
        if (n == 0) return 0;
        int i = 1;
        while (i < n && s[i] != s[0]) ++i;
        return i < n ? i + 1 : n;
    }
    for (int i = 0; i < n; ++i) {
        if (s[i] == '\'') {
            i += 1;
            if (i + 1 < n && s[i + 1] == '\'') ++i;
            continue;
        }
        if (isBlank(s[i])) return i;
    }
    return n;
}

// Bit operations: items separated by commas or blanks, '#' optional; as many
// as the operation takes (address, X or Y, mask, and a target for BRSET and
// BRCLR); what follows is a comment.
void putBitOperation(Writer& w, const char* op, int opLength, const char* s, int n) {
    bool branch = opLength == 5;
    const char* at[5];
    int len[5];
    int count = 0, need = branch ? 3 : 2;
    bool indexed = false;
    int i = 0;
    while (count < need + (indexed ? 1 : 0) && i < n) {
        while (i < n && (isBlank(s[i]) || s[i] == ',')) ++i;
        if (i >= n) break;
        if (s[i] == '#') ++i;
        int start = i;
        int depth = 0;
        while (i < n && (depth > 0 || !(isBlank(s[i]) || s[i] == ','))) {
            if (s[i] == '(') ++depth;
            if (s[i] == ')') --depth;
            if (s[i] == '\'') i += (i + 2 < n && s[i + 2] == '\'') ? 2 : 1;
            ++i;
        }
        if (count == 1 && isRegister(s + start, i - start)) indexed = true;
        at[count] = s + start;
        len[count++] = i - start;
    }
    if (count < need + (indexed ? 1 : 0)) {
        w.fail("Missing operand", op, opLength);
        return;
    }
    w.put(' ');
    w.put(op, opLength);
    w.put(' ');
    for (int k = 0; k < count; ++k) {
        if (k) w.put(',');
        if (isRegister(at[k], len[k])) w.put(upper(at[k][0]));
        else putExpression(w, at[k], len[k], k == (indexed ? 2 : 1) ? 8 : 0);   // the mask is a byte: ~MASK fits
    }
}

// BSZ/ZMB count and FILL value,count: the bytes written out.
void putRepeated(Writer& w, const char* s, int n, bool fill) {
    Items items;
    splitItems(s, n, items);
    if (items.count != (fill ? 2 : 1)) {
        w.fail("Missing operand", s, n);
        return;
    }
    Parser p{items.at[fill ? 1 : 0], items.length[fill ? 1 : 0]};
    int root = p.expression(0);
    int64_t count = 0, value = 0;
    if (p.error || root < 0 || p.pos < p.n || !p.constant(root, count) || count < 1 || count > 32) {
        w.fail("Count must be a constant from 1 to 32", p.s, p.n);
        return;
    }
    if (fill) {
        Parser q{items.at[0], items.length[0]};
        int r = q.expression(0);
        if (q.error || r < 0 || q.pos < q.n || !q.constant(r, value)) {
            w.fail("Fill value must be a constant", q.s, q.n);
            return;
        }
    }
    w.put(" FCB ");
    for (int64_t k = 0; k < count; ++k) {
        if (k) w.put(',');
        putHex(w, value & 0xFF);
    }
}

}  // namespace

bool readDialectLine(const char* text, int length, AsmDialect& dialect) {
    SourceDialect named;
    if (!readSourceDialectLine(reinterpret_cast<const uint8_t*>(text), length, named)) return false;
    dialect = named == SourceDialect::motorola ? AsmDialect::motorola : AsmDialect::native;
    return true;
}

void motorolaStartPass(MotorolaState& state) {
    state.depth = 0;
    state.active[0] = true;
    state.decisionCount[0] = state.decisionCount[1] = 0;
    state.inMacro = false;
    state.ended = false;
}

namespace {

const char* const conditionals[] = {"IFEQ", "IFNE", "IFDEF", "IFNDEF", "IF", nullptr};

// IFEQ/IFNE expr, IFDEF/IFNDEF name: whether the block is assembled.
bool decide(const char* op, int opLength, const char* field, int fieldLength, MotorolaState& st, Writer& w) {
    int kind = st.fromInclude ? 1 : 0;
    uint32_t index = st.decisionCount[kind]++;
    bool kept = index < uint32_t(motorolaKeptDecisions);
    uint8_t* decisions = st.decisions[kind];
    if (st.pass == 2 && kept) return (decisions[index / 8] >> (index % 8)) & 1;
    bool defined = sameWord(op, opLength, "IFDEF") || sameWord(op, opLength, "IFNDEF");
    Parser p{field, fieldLength};
    p.names = &st;
    int root = p.expression(0);
    if (p.error || root < 0 || p.pos < p.n || fieldLength == 0) {
        w.fail(p.error ? p.error : "Invalid expression", field, fieldLength);
        return false;
    }
    int64_t v = 0;
    bool known = p.constant(root, v);
    bool result;
    if (defined) {
        if (p.nodes[root].kind != nName) {
            w.fail("Name expected", field, fieldLength);
            return false;
        }
        result = known == sameWord(op, opLength, "IFDEF");
    } else if (!known) {
        w.fail("Undefined label", p.missing ? p.missing : field, p.missing ? p.missingLength : fieldLength);
        return false;
    } else {
        result = sameWord(op, opLength, "IFEQ") ? v == 0 : v != 0;
    }
    if (kept) {
        if (result) decisions[index / 8] |= uint8_t(1u << (index % 8));
        else decisions[index / 8] &= uint8_t(~(1u << (index % 8)));
    }
    return result;
}

// A conditional directive: true when the line was one (it is then no source line).
bool conditionalLine(const char* op, int opLength, const char* field, int fieldLength, MotorolaState& st, Writer& w) {
    bool outer = st.active[st.depth];
    if (inList(op, opLength, conditionals)) {
        if (st.depth >= motorolaMaxNesting) {
            w.fail("Conditionals nested deeper than 16", op, opLength);
            return true;
        }
        bool on = outer && decide(op, opLength, field, operandEnd(field, fieldLength, false), st, w);
        st.depth++;
        st.active[st.depth] = on;
        st.elseSeen[st.depth] = false;
        return true;
    }
    if (sameWord(op, opLength, "ELSE")) {
        if (st.depth == 0 || st.elseSeen[st.depth]) {
            w.fail(st.depth == 0 ? "ELSE without IF" : "Second ELSE", op, opLength);
            return true;
        }
        st.elseSeen[st.depth] = true;
        st.active[st.depth] = st.active[st.depth - 1] && !st.active[st.depth];
        return true;
    }
    if (sameWord(op, opLength, "ENDIF") || sameWord(op, opLength, "ENDC")) {
        if (st.depth == 0) w.fail("ENDIF without IF", op, opLength);
        else st.depth--;
        return true;
    }
    return false;
}

}  // namespace

void motorolaRewrite(const char* text, int length, MotorolaState& st, MotorolaLine& out) {
    out.length = 0;
    out.error = nullptr;
    out.word[0] = 0;
    Writer w{out};
    int n = length;
    while (n > 0 && isBlank(text[n - 1])) --n;
    if (n == 0 || text[0] == '*' || text[0] == ';' || st.ended) return;
    bool special = false;
    const OperationFacts* pre = nullptr;   // the operation's facts, found once
    const char* preOp = nullptr;
    {   // the operation and its field, for the conditionals and the macro lines
        int j = 0;
        while (j < n && !isBlank(text[j])) ++j;
        int labelEnd = j;
        while (j < n && isBlank(text[j])) ++j;
        int os = j;
        while (j < n && !isBlank(text[j])) ++j;
        const char* op = text + os;
        int ol = j - os;
        if (ol > 1 && op[0] == '.') ++op, --ol;
        while (j < n && isBlank(text[j])) ++j;
        pre = &operationFacts(op, ol);
        preOp = op;
        special = pre->special;
        if (special && conditionalLine(op, ol, text + j, n - j, st, w)) return;
        if (!st.active[st.depth]) return;   // a line of a block that is not assembled
        if (special && sameWord(op, ol, "MACRO")) {    // NAME MACRO, or MACRO NAME
            st.inMacro = true;
            w.put(" MACRO ");
            if (labelEnd > 0) {
                int e = labelEnd;
                if (text[e - 1] == ':') --e;
                putName(w, text, e);
            } else {
                int e = j;
                while (e < n && !isBlank(text[e])) ++e;
                putName(w, text + j, e - j);
            }
            return;
        }
        if (special && sameWord(op, ol, "ENDM")) {
            st.inMacro = false;
            w.put("#MACROEND");
            return;
        }
    }
    int i = 0;
    // the label: from column 1 to a blank or ':'
    if (!isBlank(text[0])) {
        int start = 0;
        while (i < n && !isBlank(text[i]) && text[i] != ':') ++i;
        if (!isNameStart(text[0])) {
            w.fail("Invalid label", text, i);
            return;
        }
        putName(w, text + start, i - start);
        if (i < n && text[i] == ':') ++i;
    }
    while (i < n && isBlank(text[i])) ++i;
    if (i >= n || text[i] == ';' || text[i] == '*') return;   // a label alone
    int opStart = i;
    while (i < n && !isBlank(text[i])) ++i;
    const char* op = text + opStart;
    int opLength = i - opStart;
    if (opLength > 1 && op[0] == '.') ++op, --opLength;   // .org, .fcb ...
    while (i < n && isBlank(text[i])) ++i;
    const char* field = text + i;
    int fieldLength = n - i;
    if (fieldLength > 0 && field[0] == ';') fieldLength = 0;

    if (special) {
        if (inList(op, opLength, ignoredDirectives)) {   // listing controls: the line is kept as a comment
            out.length = 0;
            return;
        }
        if (sameWord(op, opLength, "FCC")) {
            putString(w, field, operandEnd(field, fieldLength, true));
            return;
        }
        if (inList(op, opLength, zeroDirectives) || sameWord(op, opLength, "FILL")) {
            putRepeated(w, field, operandEnd(field, fieldLength, false), sameWord(op, opLength, "FILL"));
            return;
        }
        if (inList(op, opLength, bitOperations)) {
            char name[8];
            for (int k = 0; k < opLength; ++k) name[k] = upper(op[k]);
            putBitOperation(w, name, opLength, field, fieldLength);
            return;
        }
        if (sameWord(op, opLength, "INCLUDE")) {   // INCLUDE "file" or INCLUDE file
            int end = operandEnd(field, fieldLength, fieldLength > 0 && (field[0] == '"' || field[0] == '\''));
            const char* name = field;
            if (end >= 2 && (field[0] == '"' || field[0] == '\'') && field[end - 1] == field[0]) {
                name = field + 1;
                end -= 2;
            }
            w.put(" INCLUDE \"");
            w.put(name, end);
            w.put('"');
            return;
        }
        if (sameWord(op, opLength, "END")) {
            st.ended = true;
            w.put(" END");
            return;
        }
    }
    int lineStart = out.length;
    w.put(' ');
    const OperationFacts& facts = op == preOp ? *pre : operationFacts(op, opLength);
    if (facts.alias) {
        w.put(facts.alias);
    } else if (special && inList(op, opLength, byteDirectives)) {
        w.put("FCB");
    } else if (special && inList(op, opLength, wordDirectives)) {
        w.put("FDB");
    } else if (special && inList(op, opLength, reserveDirectives)) {
        w.put("RMB");
    } else {
        for (int k = 0; k < opLength; ++k) w.put(upper(op[k]));
    }
    if (facts.noOperand) return;
    if (fieldLength > 1 && field[0] == '>' && putExtended(w, lineStart, op, opLength, field + 1, operandEnd(field, fieldLength, false) - 1))
        return;
    // the width of a constant below zero: the data directive's, or the immediate form's
    int bits = !special ? 0 : inList(op, opLength, byteDirectives) ? 8 : inList(op, opLength, wordDirectives) ? 16 : 0;
    if (!bits) bits = facts.immediateBits;
    int end = operandEnd(field, fieldLength, false);
    if (end == 0) return;
    w.put(' ');
    Items items;
    splitItems(field, end, items);
    for (int k = 0; k < items.count; ++k) {
        if (k) w.put(',');
        bool beforeRegister = k + 1 < items.count && isRegister(items.at[k + 1], items.length[k + 1]);
        putItem(w, items.at[k], items.length[k], beforeRegister, bits);
    }
}

void guessDialectLine(const char* text, int length, DialectGuess& guess) {
    guess.lines++;
    if (guess.motorola) return;
    int n = length;
    while (n > 0 && isBlank(text[n - 1])) --n;
    if (n == 0 || text[0] == '*' || text[0] == ';') return;
    int i = 0;
    while (i < n && !isBlank(text[i])) ++i;
    while (i < n && isBlank(text[i])) ++i;
    int opStart = i;
    while (i < n && !isBlank(text[i])) ++i;
    const char* op = text + opStart;
    int opLength = i - opStart;
    if (opLength > 1 && op[0] == '.') ++op, --opLength;
    while (i < n && isBlank(text[i])) ++i;
    int fieldStart = i;
    while (i < n && !isBlank(text[i])) ++i;
    int fieldLength = i - fieldStart;
    while (i < n && isBlank(text[i])) ++i;
    auto decide = [&](const char* why) {
        guess.motorola = true;
        std::snprintf(guess.reason, sizeof guess.reason, "%s on line %d", why, guess.lines);
    };
    static const char* const only[] = {"FCC", "BSZ", "ZMB", "FILL", "OPT", "NAM", "TTL", "SPC",
                                        "LLEN", "IFEQ", "IFNE", "IFDEF", "IFNDEF", "ENDM", nullptr};
    for (const char* const* w = only; *w; ++w)
        if (sameWord(op, opLength, *w)) return decide(*w);
    if (inList(op, opLength, reserveDirectives) && fieldLength > 0) {
        bool decimal = true;
        for (int k = fieldStart; k < fieldStart + fieldLength; ++k) decimal = decimal && isDigit(text[k]);
        if (decimal) return decide("RMB with a decimal count");
    }
    if (fieldLength > 0 && i < n && text[i] != ';' && !takesNoOperand(op, opLength) &&
        !inList(op, opLength, bitOperations))
        return decide("a comment without ';'");
}

SourceOperation motorolaOperation(const char* op, int n) {
    if (n > 1 && op[0] == '.') ++op, --n;
    const OperationFacts& f = operationFacts(op, n);
    if (!f.special) return f.noOperand ? SourceOperation::none : SourceOperation::operands;
    if (sameWord(op, n, "FCC")) return SourceOperation::string;
    if (inList(op, n, bitOperations)) return n == 5 ? SourceOperation::branchBits : SourceOperation::bits;
    if (sameWord(op, n, "INCLUDE")) return SourceOperation::file;
    static const char* const fieldless[] = {"END", "ENDM", "ELSE", "ENDIF", "ENDC", nullptr};
    if (inList(op, n, ignoredDirectives) || inList(op, n, fieldless)) return SourceOperation::none;
    return SourceOperation::operands;
}
