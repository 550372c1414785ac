// One instruction as text, from the opcode table: "LDAA #$12", "STD $1234",
// "BSET $40,X #$81", "BRCLR $2E #$80 $0104", branches with their target.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sim {

// bytes holds at least 5 bytes from pc on. Returns the instruction's length
// (1 for an illegal opcode, shown as "FCB $xx").
int disassemble(const uint8_t* bytes, uint16_t pc, char* out, size_t size);

}  // namespace sim
