/*
 * Inverts the assembler's template table once, into a lookup by page and opcode, and uses it to
 * turn bytes into text. disassemble picks the page from the prefix, finds the row, formats the
 * operands by the row's kind and then copies the row's key with each '^' replaced by the next
 * operand. The length grows as operands are taken, and branch targets depend on it, so operands
 * have to be taken in the order of their bytes.
 */
#include "debugger/disasm.h"

#include <cstdio>
#include <cstring>

#include "asm/templates.h"

namespace debugger {

namespace {

// For each opcode of the four pages the row that writes it and whether it is
// the row's extended form (the auto rows hold the direct and the extended
// opcode).
struct Form {
    int16_t row = -1;
    bool extended = false;
};

struct Reverse {
    Form pages[4][256];
};

int pageOfPrefix(uint8_t b) { return b == 0x18 ? 1 : b == 0x1A ? 2 : b == 0xCD ? 3 : 0; }

// A row written without '@' is preferred: its text assembles to the same bytes
// and reads as people write it.
bool preferred(const TemplateRow& candidate, const TemplateRow& held) {
    return std::strchr(held.key, '@') && !std::strchr(candidate.key, '@');
}

const Reverse& reverse() {
    static Reverse r;
    static bool built = false;
    if (built) return r;
    built = true;
    for (int i = 0; i < templateCount; i++) {
        const TemplateRow& row = TemplateTable[i];
        // Rows from kindCycleAdderOn on are not entered, so no opcode is ever shown through them.
        if (row.kind >= kindCycleAdderOn) continue;
        int page = pageOfPrefix(row.bytes[0]);
        int at = page ? 1 : 0;
        auto put = [&](uint8_t opcode, bool extended) {
            Form& f = r.pages[page][opcode];
            // The first row to claim an opcode keeps it, unless its key has an '@' and a later
            // row's key has none.
            if (f.row < 0 || preferred(row, TemplateTable[f.row])) f = Form{int16_t(i), extended};
        };
        put(row.bytes[at], false);
        if (row.kind == kindAuto || row.kind == kindAutoPrebyte) put(row.bytes[at + 1], true);
    }
    return r;
}

int cyclesOf(int page, uint8_t opcode) {
    const uint8_t* tables[4] = {cyclesPage1, cyclesPage18, cyclesPage1A, cyclesPageCD};
    int c = tables[page][opcode];
    // The tables mark an entry without a cycle count with 99.
    return c == 99 ? -1 : c;
}

}  // namespace

Instruction disassemble(const uint8_t* bytes, uint16_t pc) {
    Instruction out{};
    out.templateIndex = -1;
    out.cycles = -1;
    int page = pageOfPrefix(bytes[0]);
    int at = page ? 1 : 0;
    const Form& form = reverse().pages[page][bytes[at]];
    // A prefix followed by an opcode without a row ends up here too: only the prefix becomes an
    // FCB, and the next byte is read on its own.
    if (form.row < 0) {
        out.length = 1;
        std::snprintf(out.text, sizeof out.text, "FCB   $%02X", bytes[0]);
        return out;
    }
    const TemplateRow& row = TemplateTable[form.row];
    out.known = true;
    out.templateIndex = form.row;
    out.cycles = cyclesOf(page, bytes[at]);
    const uint8_t* p = bytes + at + 1;
    // The operands in the order of the key's '^' places.
    char operands[3][8] = {};
    int count = 0, length = at + 1;
    auto byteOperand = [&](uint8_t v) { std::snprintf(operands[count++], 8, "$%02X", v); length += 1; };
    auto wordOperand = [&](const uint8_t* w) {
        std::snprintf(operands[count++], 8, "$%04X", unsigned(w[0] << 8 | w[1]));
        length += 2;
    };
    auto target = [&](int operandBytes, int8_t offset) {
        // A branch counts from the end of its instruction. For a two-byte branch at $E000 with
        // offset $FE, length is 1, end is 2, and $E000 + 2 - 2 gives $E000 again. The uint16_t
        // cast wraps targets around the 64K address space.
        int end = length + operandBytes;
        std::snprintf(operands[count++], 8, "$%04X", unsigned(uint16_t(pc + end + offset)));
        length += 1;
    };
    switch (row.kind) {
    case kindInherent: break;
    case kindByte: case kindBytePrebyte: byteOperand(p[0]); break;
    case kindRelative: target(1, int8_t(p[0])); break;
    case kindBitOp: byteOperand(p[0]); byteOperand(p[1]); break;
    case kindBitBranch: byteOperand(p[0]); byteOperand(p[1]); target(1, int8_t(p[2])); break;
    case kindWord: case kindWordPrebyte: wordOperand(p); break;
    case kindAuto: case kindAutoPrebyte:
        if (form.extended) wordOperand(p);
        else byteOperand(p[0]);
        break;
    default: break;
    }
    out.length = length;
    // The key: mnemonic, blank, operand pattern; '^' takes the next operand.
    char text[48];
    size_t n = 0;
    int next = 0;
    bool inOperand = false;
    // The margin of 8 leaves room for the longest operand, five characters such as "$1234", or for
    // the blanks that fill the mnemonic.
    for (int i = 0; i < 16 && row.key[i] && n + 8 < sizeof text; i++) {
        char c = row.key[i];
        if (c == ' ') {
            // A second blank ends the pattern, so nothing after it in the key reaches the text.
            if (inOperand) break;
            inOperand = true;
            while (n < 5) text[n++] = ' ';
            text[n++] = ' ';
            continue;
        }
        if (c == '@') continue;
        if (c == '^' && next < count) {
            for (const char* o = operands[next++]; *o; o++) text[n++] = *o;
            continue;
        }
        text[n++] = c;
    }
    while (n > 0 && text[n - 1] == ' ') n--;
    text[n] = 0;
    std::snprintf(out.text, sizeof out.text, "%s", text);
    return out;
}

}  // namespace debugger
