// Instructions as text from the assembler's own table of instruction forms
// (asm/templates.h), read the other way: from the opcode bytes to the form,
// and the form's key filled with the operands, so that the text assembles
// again to the same bytes ("LDAA #$12", "STD $1234", "BSET $05,X,$81",
// "BRCLR $2E,$80,$E012", branches with their target). A direct address is
// written as two digits and an extended one as four; an extended address
// below $100 would be assembled as direct, the one place where the text does
// not give the bytes back. Bytes that are no instruction are "FCB $xx".
#pragma once
#include <cstddef>
#include <cstdint>

namespace debugger {

struct Instruction {
    int length;         // bytes, with the prefix; 1 for no instruction
    int cycles;         // E cycles from the table, -1 when none is published
    bool known;         // the bytes are an instruction of the table
    int templateIndex;  // its row of the assembler's table, -1 when none
    char text[48];
};

// bytes holds at least 5 bytes from pc on.
Instruction disassemble(const uint8_t* bytes, uint16_t pc);

}  // namespace debugger
