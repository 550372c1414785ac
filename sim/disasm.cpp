/*
 * Turns the bytes at one address into a line of assembler text. The prefix byte picks a page of
 * the opcode table, the entry found there gives the name, mode and length, and the operand text is
 * built up from the bytes behind the opcode. Keeps no state, so a listing advances by adding the
 * returned length to pc.
 */
#include "sim/disasm.h"

#include <cstdio>
#include <cstring>

#include "sim/cpu.h"

namespace sim {

int disassemble(const uint8_t* bytes, uint16_t pc, char* out, size_t size) {
    int page = opPageOf(bytes[0]);
    int at = page > 0 ? 1 : 0;
    if (page < 0) page = 0;
    const OpInfo& info = opTable[page][bytes[at]];
    // A prefix before an undefined opcode yields just the prefix as FCB, so the next call starts
    // at the byte after it.
    if (!info.mnemonic) {
        std::snprintf(out, size, "FCB $%02X", bytes[0]);
        return 1;
    }
    const uint8_t* p = bytes + at + 1;
    bool bitOp = !std::strcmp(info.mnemonic, "BSET") || !std::strcmp(info.mnemonic, "BCLR");
    bool bitBranch = !std::strcmp(info.mnemonic, "BRSET") || !std::strcmp(info.mnemonic, "BRCLR");
    char operand[48] = "";
    switch (info.mode) {
    case Mode::inherent: break;
    case Mode::immediate:
        // The prefix is not operand: 4 bytes with a prefix leave 3, hence a 16-bit value.
        if (info.bytes - at == 3) std::snprintf(operand, sizeof operand, "#$%04X", p[0] << 8 | p[1]);
        else std::snprintf(operand, sizeof operand, "#$%02X", p[0]);
        break;
    case Mode::direct: std::snprintf(operand, sizeof operand, "$%02X", p[0]); break;
    case Mode::extended: std::snprintf(operand, sizeof operand, "$%04X", p[0] << 8 | p[1]); break;
    case Mode::indexedX: std::snprintf(operand, sizeof operand, "$%02X,X", p[0]); break;
    case Mode::indexedY: std::snprintf(operand, sizeof operand, "$%02X,Y", p[0]); break;
    case Mode::relative:
        // Offsets count from the next instruction: $20 $FE at $0100 gives $0100 + 2 - 2 = $0100.
        std::snprintf(operand, sizeof operand, "$%04X", uint16_t(pc + info.bytes + int8_t(p[0])));
        break;
    default: break;
    }
    size_t len = std::strlen(operand);
    if (bitOp || bitBranch) std::snprintf(operand + len, sizeof operand - len, " #$%02X", p[1]);
    len = std::strlen(operand);
    if (bitBranch) {
        std::snprintf(operand + len, sizeof operand - len, " $%04X", uint16_t(pc + info.bytes + int8_t(p[2])));
    }
    if (operand[0]) std::snprintf(out, size, "%-5s %s", info.mnemonic, operand);
    else std::snprintf(out, size, "%s", info.mnemonic);
    return info.bytes;
}

}  // namespace sim
