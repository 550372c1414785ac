// The Motorola-style dialect's front: one line in, one native line out.
#include "asm/motorola.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "asm/encoder.h"
#include "common/sourcerules.h"

namespace {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isNameStart(char c) { return isMotorolaNameStart(uint8_t(c)); }
constexpr bool isNameChar(char c) { return isMotorolaNameChar(uint8_t(c)); }

// The text being written, with its failure.
struct Writer {
    MotorolaLine& line;
    const MotorolaState* state = nullptr;   // when set, references to SET names take their latest value's name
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

// The characters a name's native form is made of: capitals, \@ (the macro
// call's own label) dropped, at most 39; their number.
int nameChars(const char* s, int n, char* name) {
    int k = 0;
    for (int i = 0; i < n && k < 39; ++i) {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '@') {
            ++i;
            continue;
        }
        name[k++] = upper(s[i]);
    }
    return k;
}

// The name name[0..k) in the native form: a leading '.' as '?', and a name of
// more than 16 characters shortened to 11 characters, '?' and 4 hex digits of
// its hash (the same for every use of the name). name has room for 17.
void putNative(Writer& w, char* name, int k) {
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

void putName(Writer& w, const char* s, int n) {
    char name[40];
    putNative(w, name, nameChars(s, n, name));
}

// The SET names: the slot of name[0..k), or the free slot where it goes (-1
// when the table is full and it is not there).
int setSlot(const MotorolaState& st, const char* name, int k) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < k; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
    for (int probe = 0; probe < motorolaSetSlots; ++probe) {
        int slot = int((h + uint32_t(probe)) % motorolaSetSlots);
        const MotorolaSetName& e = st.setNames[slot];
        if (e.length == 0) return st.setCount < motorolaMaxSetNames ? slot : -1;
        if (e.length == k && std::memcmp(e.name, name, size_t(k)) == 0) return slot;
    }
    return -1;
}

// A SET name's value number `version` in the native form: NAME, NAME?2 ...
void putVersion(Writer& w, char* name, int k, uint32_t version) {
    if (version > 1) k += std::snprintf(name + k, 12, "?%u", unsigned(version));
    putNative(w, name, k);
}

// A name an expression uses: a SET name by its latest value's name.
void putReference(Writer& w, const char* s, int n) {
    char name[52];
    int k = nameChars(s, n, name);
    uint32_t version = 0;
    if (w.state && w.state->setCount > 0) {
        int slot = setSlot(*w.state, name, k);
        if (slot >= 0) version = w.state->setNames[slot].version;
    }
    putVersion(w, name, k, version);
}

// '$' and the hex digits of v, without leading zeros, at out; the end.
char* writeHex(char* out, uint64_t v) {
    static const char digits[] = "0123456789ABCDEF";
    int k = 1;
    for (uint64_t u = v >> 4; u; u >>= 4) ++k;
    out[0] = '$';
    for (int i = k; i > 0; --i, v >>= 4) out[i] = digits[v & 15];
    return out + k + 1;
}

void putHex(Writer& w, int64_t v) {
    char b[20];
    w.put(b, int(writeHex(b, uint64_t(v)) - b));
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
            case nName: putReference(w, d.text, d.length); break;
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
    Writer w{scratch, names};
    putReference(w, d.text, d.length);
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
    if (d.kind == nName) putReference(w, d.text, d.length);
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

// An operation's name in capitals, filled with blanks to 16 characters, as
// two words in memory order.
struct FactKey {
    uint64_t word[2];
};

// How the one-scan rewrite of common lines takes an operation, if at all.
enum class CommonForm : uint8_t { none, operands, bitOperation };

// What the instruction table says of an operation, kept for the next lines
// that use it (the table is constant).
struct OperationFacts {
    FactKey key;
    const char* written;    // the native word written for it (an alias's or a data directive's), or null: its own
    bool ready;
    bool special;           // a directive or bit operation the front rewrites in its own way
    bool alias;             // a 6800-family name, written as its own
    bool noOperand;
    bool macroCall;         // no row of the instruction table has the name, nor the front: a macro's
    int8_t immediateBits;   // -8 or -16: the width of the immediate form; 0 none
    CommonForm common;
};
static_assert(sizeof(OperationFacts) == 32);
constexpr int factSlots = 256;   // 8 KB: they stay in the first-level cache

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

// Some row of the instruction table is an operation op[0..n) (n < 16).
bool inTable(const char* op, int n) {
    char name[16];
    for (int i = 0; i < n; ++i) name[i] = upper(op[i]);
    for (const TemplateRow& row : TemplateTable)
        if (std::memcmp(row.key, name, size_t(n)) == 0 && row.key[n] == ' ') return true;
    return false;
}

// The key of the operation op[0..n) (n < 16), made in registers: a word
// loaded from bytes just stored would wait for the stores.
[[gnu::always_inline]] inline void factKey(const char* op, int n, uint64_t& k0, uint64_t& k1) {
    k0 = k1 = 0x2020202020202020ull;
    for (int i = 0; i < n; ++i) {
        int shift = std::endian::native == std::endian::little ? (i & 7) * 8 : 56 - (i & 7) * 8;
        uint64_t& w = i < 8 ? k0 : k1;
        w = (w & ~(uint64_t(0xFF) << shift)) | uint64_t(uint8_t(upper(op[i]))) << shift;
    }
}

// The facts found so far, by key: slots from a home slot on. What it keeps
// never changes, so nothing resets it.
struct FactTable {
    OperationFacts slots[factSlots];
};
FactTable factTable;

// The facts of op[0..n) found in the instruction table and the front's
// lists, in slot f.
[[gnu::noinline]] const OperationFacts& learnFacts(OperationFacts& f, uint64_t k0, uint64_t k1, const char* op, int n) {
    f.key = FactKey{{k0, k1}};
    static const char* const specials[] = {"FCC", "FILL", "INCLUDE", "END", "MACRO", "ENDM", "ELSE", "ENDIF",
                                           "ENDC", "IFEQ", "IFNE", "IFDEF", "IFNDEF", "IF", "SET", nullptr};
    bool data = inList(op, n, byteDirectives) || inList(op, n, wordDirectives) || inList(op, n, reserveDirectives);
    bool bits = inList(op, n, bitOperations);
    f.special = data || bits || inList(op, n, specials) || inList(op, n, ignoredDirectives) ||
                inList(op, n, zeroDirectives);
    const char* own = alias(op, n);
    f.alias = own != nullptr;
    f.noOperand = takesNoOperand(op, n);
    f.macroCall = !f.special && !f.alias && !inTable(op, n);
    f.immediateBits = int8_t(immediateBits(op, n));
    f.common = bits ? CommonForm::bitOperation : !f.special || data ? CommonForm::operands : CommonForm::none;
    f.written = own                             ? own
                : inList(op, n, byteDirectives) ? "FCB"
                : inList(op, n, wordDirectives) ? "FDB"
                : data                          ? "RMB"
                                                : nullptr;
    f.ready = true;
    return f;
}

// The facts of the operation op[0..n) (n < 16) with the key k0, k1; the
// first of eight slots from its home that holds the key, else the first free
// one learns them (or the home slot, when none is free).
inline const OperationFacts& factsOf(uint64_t k0, uint64_t k1, const char* op, int n) {
    static_assert(factSlots == 1 << 8);
    const uint32_t home = uint32_t(((k0 + 3 * k1) * 0x9E3779B97F4A7C15ull) >> 56);
    for (uint32_t i = 0; i < 8; ++i) {
        OperationFacts& s = factTable.slots[(home + i) & (factSlots - 1)];
        if (!s.ready) return learnFacts(s, k0, k1, op, n);
        if (s.key.word[0] == k0 && s.key.word[1] == k1) return s;
    }
    return learnFacts(factTable.slots[home], k0, k1, op, n);
}

const OperationFacts& operationFacts(const char* op, int n) {
    static OperationFacts unknown{};
    if (n >= 16) return unknown;
    uint64_t k0, k1;
    factKey(op, n, k0, k1);
    return factsOf(k0, k1, op, n);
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
    Writer v{inner, w.state};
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
    return motorolaOperandEnd(reinterpret_cast<const uint8_t*>(s), n);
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
        i = motorolaBitItemEnd(reinterpret_cast<const uint8_t*>(s), i, n);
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

// Common lines, rewritten in one scan: a label, an operation the front has no
// rewrite of its own for (data directives and bit operations included) and
// operands that are numbers, names of up to 16 characters, '*', X or Y, with
// '#' or '<' before them. The text is the one the general rewrite writes; it
// takes every other line, and every line of a macro body or of a block not
// assembled. This second way earns its place on bench_asm_speed: the
// Motorola dialect's 200,000 lines take 0.019 s instead of 0.028 s (32% less,
// 1.17 instead of 1.69 times the native dialect's time).
enum : uint8_t { commonNameStart = 1, commonNameChar = 2 };
struct CommonClasses {
    uint8_t flags[256];
    uint8_t digit[256];   // the value as a digit, 99 for none
};
constexpr CommonClasses makeCommonClasses() {
    CommonClasses t{};
    for (int c = 0; c < 256; ++c) {
        char h = char(c);
        t.flags[c] = uint8_t((isNameStart(h) ? commonNameStart : 0) | (isNameChar(h) ? commonNameChar : 0));
        char u = upper(h);
        t.digit[c] = uint8_t(isDigit(u) ? u - '0' : u >= 'A' && u <= 'F' ? u - 'A' + 10 : 99);
    }
    return t;
}
constexpr CommonClasses commonClasses = makeCommonClasses();

// A name SET in this pass.
bool isSetName(const MotorolaState& st, const char* s, int n) {
    char name[40];
    int k = nameChars(s, n, name);
    int slot = setSlot(st, name, k);
    return slot >= 0 && st.setNames[slot].length != 0;
}

// A number, a name of up to 16 characters or '*' from s[0..n), written at p
// as the general rewrite writes it; the end of what was written, or null for
// anything else (a name of `sets`, when given, too).
[[gnu::always_inline]] inline char* commonValue(char* p, const char* s, int n, const MotorolaState* sets) {
    const CommonClasses& c = commonClasses;
    if (n == 0) return nullptr;
    if (c.flags[uint8_t(s[0])] & commonNameStart) {
        if (n > 16) return nullptr;
        p[0] = s[0] == '.' ? '?' : upper(s[0]);
        for (int i = 1; i < n; ++i) {
            if (!(c.flags[uint8_t(s[i])] & commonNameChar)) return nullptr;
            p[i] = upper(s[i]);
        }
        if (sets && isSetName(*sets, s, n)) return nullptr;
        return p + n;
    }
    if (s[0] == '*') {
        if (n != 1) return nullptr;
        *p = '*';
        return p + 1;
    }
    if (s[0] == '$' && n <= 9) {   // up to eight hex digits: they stand as written, in capitals, without leading zeros
        int i = 1;
        while (i < n - 1 && s[i] == '0') ++i;
        if (i == n) return nullptr;
        *p++ = '$';
        for (; i < n; ++i) {
            if (c.digit[uint8_t(s[i])] >= 16) return nullptr;
            *p++ = upper(s[i]);
        }
        return p;
    }
    int base = 10, i = 0;
    if (s[0] == '$') base = 16, i = 1;
    else if (s[0] == '%') base = 2, i = 1;
    else if (s[0] == '@') base = 8, i = 1;
    if (i == n) return nullptr;
    int64_t v = 0;
    for (; i < n; ++i) {
        int d = c.digit[uint8_t(s[i])];
        if (d >= base) return nullptr;
        v = v * base + d;
        if (v > 0xFFFFFFFFll) v &= 0xFFFFFFFFll;
    }
    return writeHex(p, uint64_t(v));
}

// One operand item of a common line, as putItem writes it.
[[gnu::always_inline]] inline char* commonItem(char* p, const char* s, int n, bool beforeRegister, const MotorolaState* sets) {
    if (n == 0) {
        if (!beforeRegister) return nullptr;
        *p = '0';
        return p + 1;
    }
    if (isRegister(s, n)) {
        *p = upper(s[0]);
        return p + 1;
    }
    if (s[0] == '#') *p++ = '#', ++s, --n;
    else if (s[0] == '<') *p++ = '@', ++s, --n;
    else if (s[0] == '>') ++s, --n;
    return commonValue(p, s, n, sets);
}

// Where the fields of a common line lie: one bit for each of its first 64
// characters that is a blank, and for each that is a comma.
constexpr int maskedChars = 64;
struct CommonMasks {
    uint64_t blanks, commas;
    uint64_t inLine;   // the characters the masks cover
    int n;             // their number
    bool cut;          // the line goes on past them
};

// 0x80 in each byte of v that equals c, 0 elsewhere (exact: no carries).
inline uint64_t bytesEqual(uint64_t v, uint8_t c) {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t t = v ^ (0x0101010101010101ull * c);
    return ~(((t & low7) + low7) | t) & 0x8080808080808080ull;
}

// The bits 0x80 of a word's eight bytes, the first character's lowest.
inline uint64_t gatherBytes(uint64_t marks) { return (marks * 0x0002040810204081ull) >> 56; }

// The characters text[from..from+8) before `end` in a word, the first in the
// lowest byte, the others 'A'. Nothing is read outside text[0..end).
inline uint64_t loadWord(const char* text, int from, int end) {
    uint64_t v = 0x4141414141414141ull;
    int have = end - from;
    if (have >= 8 || end >= 8) {
        std::memcpy(&v, text + (have >= 8 ? from : end - 8), 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        if (have < 8) v = (v >> ((8 - have) * 8)) | (0x4141414141414141ull << (have * 8));
        return v;
    }
    for (int k = 0; k < have; ++k) v = (v & ~(uint64_t(0xFF) << (k * 8))) | uint64_t(uint8_t(text[from + k])) << (k * 8);
    return v;
}

CommonMasks commonMasks(const char* text, int length) {
    CommonMasks m{0, 0, 0, length < maskedChars ? length : maskedChars, length > maskedChars};
    for (int at = 0; at < m.n; at += 8) {
        uint64_t v = loadWord(text, at, m.n);
        m.blanks |= gatherBytes(bytesEqual(v, ' ') | bytesEqual(v, '\t')) << at;
        m.commas |= gatherBytes(bytesEqual(v, ',')) << at;
    }
    m.inLine = m.n == maskedChars ? ~uint64_t(0) : (uint64_t(1) << m.n) - 1;
    return m;
}

// The first position from `from` on whose bit is set, or maskedChars.
inline int firstSet(uint64_t bits, int from) {
    if (from >= maskedChars) return maskedChars;
    bits >>= from;
    return bits ? from + __builtin_ctzll(bits) : maskedChars;
}

// The operands of a bit operation on a common line, text[from..), as
// putBitOperation writes them after the operation.
char* commonBitOperands(char* p, int opLength, const char* text, int from, const CommonMasks& m, const MotorolaState* sets) {
    const int need = opLength == 5 ? 3 : 2;   // BRSET and BRCLR take a target
    const uint64_t separators = m.blanks | m.commas;
    const char* at[4];
    int len[4];
    int count = 0;
    bool indexed = false;
    for (int i = from; count < need + (indexed ? 1 : 0);) {
        i = firstSet(~separators & m.inLine, i);
        if (i >= m.n) break;
        if (text[i] == '#') ++i;
        int end = firstSet(separators, i);
        if (end >= m.n) {
            if (m.cut) return nullptr;
            end = m.n;
        }
        if (count == 1 && isRegister(text + i, end - i)) indexed = true;
        at[count] = text + i;
        len[count++] = end - i;
        i = end;
    }
    if (count < need + (indexed ? 1 : 0)) return nullptr;
    *p++ = ' ';
    for (int k = 0; k < count && p; ++k) {
        if (k) *p++ = ',';
        if (isRegister(at[k], len[k])) *p++ = upper(at[k][0]);
        else p = commonValue(p, at[k], len[k], sets);
    }
    return p;
}

// The line as a common line, in the reader's normal form: the characters are
// capitals or others that stand as they are, one blank between fields and one
// at the end. False when it is none (out is then undefined). A field that
// runs past the first 64 characters makes the line no common one.
bool rewriteCommon(const char* text, int length, const MotorolaState& st, MotorolaLine& out, char* normal) {
    if (st.inMacro || st.ended || !st.active[st.depth]) return false;
    if (length == 0 || text[0] == '*' || text[0] == ';') return false;
    const MotorolaState* sets = st.setCount > 0 ? &st : nullptr;   // their names go the general way
    const CommonMasks m = commonMasks(text, length);
    const uint64_t filled = ~m.blanks & m.inLine;
    char* const start = normal;
    char* p = start;
    int i = 0;
    if (!(m.blanks & 1)) {   // the label, ended by a blank or by ':' and a blank
        i = firstSet(m.blanks, 0);
        if (i >= m.n) {
            if (m.cut) return false;
            i = m.n;
        }
        int e = text[i - 1] == ':' ? i - 1 : i;
        if (!(commonClasses.flags[uint8_t(text[0])] & commonNameStart)) return false;
        p = commonValue(p, text, e, sets);
        if (!p) return false;
    }
    i = firstSet(filled, i);
    if (i >= m.n || text[i] == ';' || text[i] == '*') {   // a label alone, or nothing
        if (m.cut && i >= m.n) return false;
        if (p > start) *p++ = ' ';
        out.length = int(p - start);
        return true;
    }
    if (text[i] == '.') return false;
    const int opStart = i;
    i = firstSet(m.blanks, i);
    if (i >= m.n) {
        if (m.cut) return false;
        i = m.n;
    }
    const int opLength = i - opStart;
    if (opLength >= 16) return false;
    uint64_t k0 = 0x2020202020202020ull, k1 = k0;
    if (opLength <= 8) {   // most are: the key's first word in capitals, the rest blanks
        constexpr uint64_t high = 0x8080808080808080ull, low7 = 0x7F7F7F7F7F7F7F7Full;
        uint64_t v = loadWord(text, opStart, m.n);
        uint64_t x = v & low7;
        uint64_t lower = (x + 0x1F1F1F1F1F1F1F1Full) & ~(x + 0x0505050505050505ull) & ~v & high;   // 'a'..'z'
        v -= lower >> 2;
        uint64_t kept = opLength == 8 ? ~uint64_t(0) : (uint64_t(1) << (opLength * 8)) - 1;
        k0 = (v & kept) | (k0 & ~kept);
        if constexpr (std::endian::native == std::endian::big) k0 = __builtin_bswap64(k0);
    } else {
        factKey(text + opStart, opLength, k0, k1);
    }
    const OperationFacts& f = factsOf(k0, k1, text + opStart, opLength);
    if (f.common == CommonForm::none) return false;
    *p++ = ' ';
    if (f.written) {
        for (const char* w = f.written; *w; ++w) *p++ = *w;
    } else {
        std::memcpy(p, &k0, 8);   // the line has room for all 16
        std::memcpy(p + 8, &k1, 8);
        p += opLength;
    }
    i = firstSet(filled, i);   // the operand field
    if (i >= m.n && m.cut) return false;
    if (f.common == CommonForm::bitOperation) {
        p = commonBitOperands(p, opLength, text, i, m, sets);
        if (!p) return false;
    } else if (!f.noOperand && i < m.n && text[i] != ';') {
        // a macro that uses no parameter has no operand field: the general way drops the comment
        if (f.macroCall && st.macroTakesNoOperands && st.macroTakesNoOperands(p - opLength, opLength)) return false;
        if (text[i] == '>' && i + 1 < m.n && !(m.blanks >> (i + 1) & 1)) return false;   // the extended form forced
        int end = firstSet(m.blanks, i);
        if (end >= m.n) {
            if (m.cut) return false;
            end = m.n;
        }
        // the items between commas; one before X or Y may be empty (offset 0)
        *p++ = ' ';
        int to = firstSet(m.commas, i);
        for (int from = i, count = 1;; ++count) {
            if (to > end) to = end;
            int next = to < end ? firstSet(m.commas, to + 1) : end;
            if (next > end) next = end;
            bool beforeRegister = next == to + 2 && isRegister(text + to + 1, 1);
            if (count > 40 || p - start + 24 > motorolaLineChars) return false;
            if (count > 1) *p++ = ',';
            p = commonItem(p, text + from, to - from, beforeRegister, sets);
            if (!p) return false;
            if (to >= end) break;
            from = to + 1;
            to = next;
        }
    }
    *p++ = ' ';
    out.length = int(p - start);
    return true;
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
    std::memset(state.setNames, 0, sizeof state.setNames);
    state.setCount = 0;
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
        for (const char* const* word = conditionals; *word; ++word)
            if (sameWord(op, opLength, *word)) st.opener[st.depth] = *word;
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

// NAME SET value: NAME's next value, as an EQU of its own name (see
// MotorolaState); the value is written with the names it sees before.
void putSet(Writer& w, const char* label, int labelLength, const char* field, int fieldLength, MotorolaState& st) {
    int e = labelLength;
    if (e > 0 && label[e - 1] == ':') --e;
    if (e == 0) return w.fail("Missing label before", "SET", 3);
    if (!isNameStart(label[0])) return w.fail("Invalid label", label, e);
    // a body keeps its lines as they are now; its labels are the call's own
    if (st.inMacro) return w.fail("SET in a macro body", label, e);
    char name[52];
    int k = nameChars(label, e, name);
    int slot = setSlot(st, name, k);
    if (slot < 0) return w.fail("Too many SET names", label, e);
    MotorolaSetName& entry = st.setNames[slot];
    if (entry.length == 0 && st.pass == 1 && st.lookUp) {   // an EQU or label of that name came first
        char plain[52];
        std::memcpy(plain, name, size_t(k));
        MotorolaLine native{};
        Writer nw{native};
        putNative(nw, plain, k);
        int32_t ignored;
        if (st.lookUp(native.text, native.length, ignored)) return w.fail("Duplicate label", label, e);
    }
    uint32_t version = entry.version + 1;
    char written[52];   // putVersion shortens it in place
    std::memcpy(written, name, size_t(k));
    putVersion(w, written, k, version);
    w.put(" EQU");
    int end = operandEnd(field, fieldLength, false);
    if (end > 0 && field[0] != ';') {
        w.put(' ');
        putItem(w, field, end, false, 0);
    }
    if (entry.length == 0) {
        std::memcpy(entry.name, name, size_t(k));
        entry.length = uint8_t(k);
        st.setCount++;
    }
    entry.version = version;
}

}  // namespace

bool motorolaRewriteCommon(const char* text, int length, const MotorolaState& state, MotorolaLine& out, char* normal) {
    out.error = nullptr;
    out.word[0] = 0;
    out.control = false;
    out.normalized = rewriteCommon(text, length, state, out, normal);
    return out.normalized;
}

void motorolaRewrite(const char* text, int length, MotorolaState& state, MotorolaLine& out, char* normal) {
    if (!motorolaRewriteCommon(text, length, state, out, normal ? normal : out.text)) {
        motorolaRewriteGeneral(text, length, state, out);
    } else if (!normal) {   // the native line, without the reader's closing blank
        if (out.length > 0) --out.length;
        out.normalized = false;
    }
}

void motorolaRewriteGeneral(const char* text, int length, MotorolaState& st, MotorolaLine& out) {
    out.length = 0;
    out.normalized = false;
    out.error = nullptr;
    out.word[0] = 0;
    out.control = false;
    Writer w{out, &st};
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
        if (special && conditionalLine(op, ol, text + j, n - j, st, w)) {
            out.control = true;
            return;
        }
        if (!st.active[st.depth]) return;   // a line of a block that is not assembled
        if (special && sameWord(op, ol, "SET")) {
            out.control = true;
            putSet(w, text, labelEnd, text + j, n - j, st);
            return;
        }
        if (special && sameWord(op, ol, "MACRO")) {    // NAME MACRO, or MACRO NAME
            out.control = true;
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
            out.control = true;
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
        if (st.setCount > 0 && isSetName(st, text + start, i - start)) {   // only SET gives it values
            w.fail("Duplicate label", text + start, i - start);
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
    const OperationFacts& facts = op == preOp ? *pre : operationFacts(op, opLength);
    if (facts.macroCall && fieldLength > 0 && st.macroTakesNoOperands) {
        // a macro whose body uses no parameter has no operand field: the rest is a comment
        char name[16];
        for (int k = 0; k < opLength; ++k) name[k] = upper(op[k]);
        if (st.macroTakesNoOperands(name, opLength)) fieldLength = 0;
    }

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
            out.control = true;
            st.ended = true;
            w.put(" END");
            return;
        }
    }
    int lineStart = out.length;
    w.put(' ');
    if (facts.written && (facts.alias || special)) {   // an alias, or a data directive's native word
        w.put(facts.written);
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
