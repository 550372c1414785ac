/*
 * Interprets MC68HC11 instructions against a 64 KB memory image, keeping registers, condition
 * codes and the cycle count. cpuRun copies the Cpu's registers into a local Regs, calls execOne
 * until the cycle count reaches cpu.limit, and writes them back. execOne picks one of four opcode
 * pages by prefix, and exec charges the cycles from opTable and does the work through the flag and
 * bus helpers. Memory on plain pages is accessed directly; other pages go to the ioRead and
 * ioWrite handlers. Instructions that need the caller's attention set cpu.limit to 0, which ends
 * the loop after them, so the caller must set a new limit before running on.
 */
#include "sim/cpu.h"

#include <array>
#include <cstring>

namespace sim {

namespace {

// One legal opcode: page is the table index that opPageOf gives (0 for no prefix), and op is the
// byte that follows the prefix, if there is one.
struct OpRow {
    uint8_t page, op;
    const char* mnemonic;
    Mode mode;
    uint8_t bytes, cycles;
};

constexpr OpRow opRows[] = {
#include "sim/optable.inc"
};

// Expands the sparse rows into a full 4 by 256 table so that exec can index it without a search.
// Each slot starts as illegal with 0 cycles, and the rows then overwrite theirs. The zero is what
// exec tests, so a legal row must have a nonzero cycle count or it would trap.
constexpr std::array<std::array<OpInfo, 256>, 4> buildTable() {
    std::array<std::array<OpInfo, 256>, 4> t{};
    for (auto& page : t)
        for (auto& e : page) e = {nullptr, Mode::illegal, 1, 0};
    for (const OpRow& r : opRows) t[r.page][r.op] = {r.mnemonic, r.mode, r.bytes, r.cycles};
    return t;
}

}  // namespace

const std::array<std::array<OpInfo, 256>, 4> opTable = buildTable();

// Maps a prefix byte to its page in opTable, or -1 when the byte is an opcode of the plain page.
// execOne hard-codes the same three prefixes, so the two must change together.
int opPageOf(uint8_t prefix) {
    switch (prefix) {
    case 0x18: return 1;
    case 0x1A: return 2;
    case 0xCD: return 3;
    default: return -1;
    }
}

namespace {

// The working copy of the registers inside cpuRun: a local the compiler can keep
// in machine registers, since no memory store can reach it.
struct Regs {
    uint8_t a, b, cc;
    uint16_t x, y, sp, pc;
    uint64_t cyc;
};

// Both macros rest on GCC and Clang extensions. Forced inlining lets the Regs fields stay in
// machine registers instead of being passed by address between the small helpers.
#define SIM_LIKELY(e) __builtin_expect(!!(e), 1)
#define SIM_INLINE inline __attribute__((always_inline))

SIM_INLINE uint8_t rd(Cpu& c, Regs& r, uint16_t a) {
    if (SIM_LIKELY(c.mem.page[a >> 8] & pageReadPlain)) return c.mem.bytes[a];
    c.cycles = r.cyc;
    c.ccr = r.cc;
    return c.ioRead(c.ioContext, a);
}

// The read and write flags of a page are separate, so a page can be read directly while its writes
// go to the handler, as write-protected memory needs.
SIM_INLINE void wr(Cpu& c, Regs& r, uint16_t a, uint8_t v) {
    if (SIM_LIKELY(c.mem.page[a >> 8] & pageWritePlain)) {
        c.mem.bytes[a] = v;
        return;
    }
    c.cycles = r.cyc;
    c.ccr = r.cc;
    c.ioWrite(c.ioContext, a, v);
}

// Big-endian, high byte first. The separate statement for hi fixes the order in which a handler
// sees the two reads. The second address wraps from $FFFF to $0000.
SIM_INLINE uint16_t rd16(Cpu& c, Regs& r, uint16_t a) {
    uint8_t hi = rd(c, r, a);
    return uint16_t(hi << 8 | rd(c, r, uint16_t(a + 1)));
}

SIM_INLINE void wr16(Cpu& c, Regs& r, uint16_t a, uint16_t v) {
    wr(c, r, a, uint8_t(v >> 8));
    wr(c, r, uint16_t(a + 1), uint8_t(v));
}

SIM_INLINE uint8_t fetch(Cpu& c, Regs& r) { return rd(c, r, r.pc++); }

SIM_INLINE uint16_t fetch16(Cpu& c, Regs& r) {
    uint16_t v = rd16(c, r, r.pc);
    r.pc += 2;
    return v;
}

SIM_INLINE void push(Cpu& c, Regs& r, uint8_t v) { wr(c, r, r.sp--, v); }
SIM_INLINE uint8_t pull(Cpu& c, Regs& r) { return rd(c, r, ++r.sp); }
// SP names the next free byte, so a push stores and then decrements. The low byte goes first,
// which leaves the word big-endian in memory: with SP = $01FF, pushing $1234 puts $34 at $01FF and
// $12 at $01FE and leaves SP = $01FD.
SIM_INLINE void push16(Cpu& c, Regs& r, uint16_t v) {
    push(c, r, uint8_t(v));
    push(c, r, uint8_t(v >> 8));
}
SIM_INLINE uint16_t pull16(Cpu& c, Regs& r) {
    uint8_t hi = pull(c, r);
    return uint16_t(hi << 8 | pull(c, r));
}

void pushFrame(Cpu& c, Regs& r) {
    push16(c, r, r.pc);
    push16(c, r, r.y);
    push16(c, r, r.x);
    push(c, r, r.a);
    push(c, r, r.b);
    push(c, r, r.cc);
}

// Flags.
SIM_INLINE uint8_t nz8(uint8_t v) { return uint8_t((v & 0x80) >> 4 | (v == 0) << 2); }
// Shifts the sign bit to N (bit 3) and puts the zero test in Z (bit 2), the CCR positions, so the
// result can be ORed straight in. The 8-bit form does the same from bit 7.
SIM_INLINE uint8_t nz16(uint16_t v) { return uint8_t((v & 0x8000) >> 12 | (v == 0) << 2); }
// Flags of loads, stores and logic operations: N and Z from the value, V cleared, C left as it
// was.
SIM_INLINE void setNZ0(Regs& r, uint8_t v) { r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV)) | nz8(v)); }
SIM_INLINE void setNZ0w(Regs& r, uint16_t v) { r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV)) | nz16(v)); }

// Bit 8 of the wide sum is C. V is set when both operands differ in sign from the result, and H is
// the carry into bit 4, recovered by XOR and moved to bit 5. For $7F + $01 the result is $80 with
// N, V and H set and C clear.
SIM_INLINE uint8_t add8(Regs& r, uint8_t a, uint8_t m, unsigned carry) {
    unsigned s = unsigned(a) + m + carry;
    uint8_t v = uint8_t(s);
    uint8_t f = nz8(v) | uint8_t(s >> 8) | uint8_t((((a ^ v) & (m ^ v)) >> 6) & ccV) |
                uint8_t(((a ^ m ^ v) & 0x10) << 1);
    r.cc = uint8_t((r.cc & ~(ccH | ccN | ccZ | ccV | ccC)) | f);
    return v;
}

// The unsigned difference wraps below zero, so its bit 8 is the borrow: $00 - $01 gives $FF with C
// set. V is set when the operands differ in sign and the result's sign differs from a, as in $80 -
// $01 = $7F. H is not touched. Compares call this and drop the result.
SIM_INLINE uint8_t sub8(Regs& r, uint8_t a, uint8_t m, unsigned borrow) {
    unsigned s = unsigned(a) - m - borrow;
    uint8_t v = uint8_t(s);
    uint8_t f = nz8(v) | uint8_t((s >> 8) & 1) | uint8_t((((a ^ m) & (a ^ v)) >> 6) & ccV);
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | f);
    return v;
}

SIM_INLINE uint16_t add16(Regs& r, uint16_t a, uint16_t m) {
    uint32_t s = uint32_t(a) + m;
    uint16_t v = uint16_t(s);
    uint8_t f = nz16(v) | uint8_t(s >> 16) | uint8_t((((a ^ v) & (m ^ v)) >> 14) & ccV);
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | f);
    return v;
}

SIM_INLINE uint16_t sub16(Regs& r, uint16_t a, uint16_t m) {
    uint32_t s = uint32_t(a) - m;
    uint16_t v = uint16_t(s);
    uint8_t f = nz16(v) | uint8_t((s >> 16) & 1) | uint8_t((((a ^ m) & (a ^ v)) >> 14) & ccV);
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | f);
    return v;
}

// Shifts and rotates: N, Z from the result, C the bit shifted out, V = N ^ C.
SIM_INLINE uint8_t shiftFlags(Regs& r, uint8_t v, unsigned carry) {
    uint8_t f = nz8(v) | uint8_t(carry);
    // N sits in bit 3 of f, so the shift brings it down to meet the carry. ASL of $40 gives $80
    // with C = 0 and so V = 1; ASL of $C0 gives $80 with C = 1 and so V = 0.
    f |= uint8_t(((f >> 3) ^ carry) & 1) << 1;
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | f);
    return v;
}
SIM_INLINE uint8_t asl8(Regs& r, uint8_t v) { return shiftFlags(r, uint8_t(v << 1), v >> 7); }
SIM_INLINE uint8_t asr8(Regs& r, uint8_t v) { return shiftFlags(r, uint8_t((v >> 1) | (v & 0x80)), v & 1); }
SIM_INLINE uint8_t lsr8(Regs& r, uint8_t v) { return shiftFlags(r, uint8_t(v >> 1), v & 1); }
// The old C enters at bit 0 here and at bit 7 in ror8. It is read while the arguments are
// evaluated, before shiftFlags replaces it with the bit shifted out.
SIM_INLINE uint8_t rol8(Regs& r, uint8_t v) { return shiftFlags(r, uint8_t((v << 1) | (r.cc & ccC)), v >> 7); }
SIM_INLINE uint8_t ror8(Regs& r, uint8_t v) { return shiftFlags(r, uint8_t((v >> 1) | ((r.cc & ccC) << 7)), v & 1); }

// C is the borrow of 0 - v, so it is clear only for v = 0. $80 is its own negative and is the one
// value that sets V.
SIM_INLINE uint8_t neg8(Regs& r, uint8_t v) {
    uint8_t n = uint8_t(0 - v);
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | nz8(n) | (n == 0x80 ? ccV : 0) | (n != 0 ? ccC : 0));
    return n;
}
SIM_INLINE uint8_t com8(Regs& r, uint8_t v) {
    uint8_t n = uint8_t(~v);
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | nz8(n) | ccC);
    return n;
}
// C is left alone, as in dec8, so a loop can count with INC or DEC in the middle of a multi-byte
// add or subtract. V marks the step from $7F to $80; dec8 marks the step from $80 to $7F.
SIM_INLINE uint8_t inc8(Regs& r, uint8_t v) {
    uint8_t n = uint8_t(v + 1);
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV)) | nz8(n) | (n == 0x80 ? ccV : 0));
    return n;
}
SIM_INLINE uint8_t dec8(Regs& r, uint8_t v) {
    uint8_t n = uint8_t(v - 1);
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV)) | nz8(n) | (n == 0x7F ? ccV : 0));
    return n;
}
SIM_INLINE uint8_t clr8(Regs& r) {
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | ccZ);
    return 0;
}
SIM_INLINE void tst8(Regs& r, uint8_t v) { r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | nz8(v)); }

SIM_INLINE uint16_t getD(const Regs& r) { return uint16_t(r.a << 8 | r.b); }
SIM_INLINE void setD(Regs& r, uint16_t d) {
    r.a = uint8_t(d >> 8);
    r.b = uint8_t(d);
}

// The offset byte is fetched even when the branch is not taken, since PC has to move past it. The
// offset counts from the next instruction: a two-byte branch at $1000 with offset $FE goes to
// $1002 - 2, back to itself.
SIM_INLINE void branch(Cpu& c, Regs& r, bool take) {
    int8_t rel = int8_t(fetch(c, r));
    if (take) r.pc = uint16_t(r.pc + rel);
}

// Corrects A to packed decimal after an addition, using the H and C that the addition left. $45 +
// $38 leaves $7D; the low digit is above 9, so $06 is added and A becomes $83.
void daa(Regs& r) {
    uint8_t a = r.a, hi = a >> 4, lo = a & 15;
    uint8_t corr = 0, carry = r.cc & ccC;
    if ((r.cc & ccH) || lo > 9) corr |= 0x06;
    // The last test covers a high digit of 9 that the low digit's correction will push to 10. $9A
    // gets $66 added and becomes $00 with C set. A carry that came in stays set, so decimal chains
    // over several bytes work.
    if (carry || hi > 9 || (hi >= 9 && lo > 9)) {
        corr |= 0x60;
        carry = 1;
    }
    uint8_t v = uint8_t(a + corr);
    // V: the adder's two's-complement overflow of A + correction.
    uint8_t ov = ((a ^ v) & (corr ^ v) & 0x80) ? ccV : 0;
    r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | nz8(v) | ov | carry);
    r.a = v;
}

// Integer divide of D by xr: the quotient goes to xr and the remainder to D. D = 7 and xr = 2 give
// xr = 3 and D = 1. N is not changed.
void idiv(Regs& r, uint16_t& xr) {
    uint16_t d = getD(r);
    r.cc &= uint8_t(~(ccZ | ccV | ccC));
    if (xr == 0) {  // quotient $FFFF; D is left as it was
        xr = 0xFFFF;
        r.cc |= ccC;
        return;
    }
    uint16_t q = uint16_t(d / xr), rem = uint16_t(d % xr);
    xr = q;
    setD(r, rem);
    if (q == 0) r.cc |= ccZ;
}

// Fractional divide: the quotient is D / xr scaled by 65536, so D = 1 and xr = 2 give $8000 with
// remainder 0. The test for xr <= d also catches xr = 0, and it guarantees that the quotient below
// fits in 16 bits.
void fdiv(Regs& r, uint16_t& xr) {
    uint16_t d = getD(r);
    r.cc &= uint8_t(~(ccZ | ccV | ccC));
    if (xr <= d) {  // overflow or divide by zero: quotient $FFFF; D is left as it was
        r.cc |= ccV;
        if (xr == 0) r.cc |= ccC;
        xr = 0xFFFF;
        return;
    }
    uint32_t n = uint32_t(d) << 16;
    uint16_t q = uint16_t(n / xr), rem = uint16_t(n % xr);
    xr = q;
    setD(r, rem);
    if (q == 0) r.cc |= ccZ;
}

// The illegal-opcode trap; at is the address of the instruction's first byte.
void illegal(Cpu& c, Regs& r, uint16_t at, bool prefixed) {
    uint16_t vec = uint16_t(c.vectorBase + 0x38);
    // A vector of $FFFF is taken to mean that no handler is installed. The machine then halts with
    // PC on the offending instruction, with no cycles charged and nothing stacked.
    if (rd16(c, r, vec) == 0xFFFF) {
        c.halt = Halt::illegalOpcode;
        c.haltPc = at;
        r.pc = at;
        c.limit = 0;
        return;
    }
    r.cyc += 14 + (prefixed ? 1 : 0);
    // The stacked PC is that of the illegal instruction itself, prefix included, so a handler that
    // returns with RTI without changing the frame runs into the same trap again.
    r.pc = at;
    pushFrame(c, r);
    r.cc |= ccI;
    r.pc = rd16(c, r, vec);
}

// One instruction of page P (0 plain, 1 $18, 2 $1A, 3 $CD) after its opcode
// byte. IX is the register of the indexed mode, XR the X-class register (X or Y)
// the instruction works on.
template <int P>
SIM_INLINE void exec(Cpu& c, Regs& r, uint8_t op, uint16_t at) {
    const OpInfo& info = opTable[P][op];
    // This test comes before any operand is fetched or any cycle charged, so illegal starts from
    // an unchanged cycle count.
    if (!info.cycles) {
        illegal(c, r, at, P != 0);
        return;
    }
    // The whole cost is added before the operands are accessed, so an I/O handler called for a
    // data access sees the cycle count at the end of the instruction.
    r.cyc += info.cycles;
    // The two choices are independent because a prefix can change the index register, the register
    // worked on, or both. On page 2 ($1A) an indexed load of Y addresses through X; on page 3
    // ($CD) an indexed load of X addresses through Y.
    uint16_t& IX = (P == 0 || P == 2) ? r.x : r.y;
    uint16_t& XR = (P == 0 || P == 3) ? r.x : r.y;
    auto dirEa = [&]() -> uint16_t { return fetch(c, r); };
    auto indEa = [&]() -> uint16_t { return uint16_t(IX + fetch(c, r)); };
    auto extEa = [&]() -> uint16_t { return fetch16(c, r); };

// Four modes of an 8-bit read: immediate, direct, indexed, extended.
#define OP8(base, BODY)                                 \
    case base: {                                        \
        uint8_t m = fetch(c, r);                        \
        BODY;                                           \
    } break;                                            \
    case base + 0x10: {                                 \
        uint8_t m = rd(c, r, dirEa());                  \
        BODY;                                           \
    } break;                                            \
    case base + 0x20: {                                 \
        uint8_t m = rd(c, r, indEa());                  \
        BODY;                                           \
    } break;                                            \
    case base + 0x30: {                                 \
        uint8_t m = rd(c, r, extEa());                  \
        BODY;                                           \
    } break;
// BODY may hold several statements, but a comma in it must stand inside parentheses or the
// preprocessor splits the argument.
#define OP16(base, BODY)                                \
    case base: {                                        \
        uint16_t m = fetch16(c, r);                     \
        BODY;                                           \
    } break;                                            \
    case base + 0x10: {                                 \
        uint16_t m = rd16(c, r, dirEa());               \
        BODY;                                           \
    } break;                                            \
    case base + 0x20: {                                 \
        uint16_t m = rd16(c, r, indEa());               \
        BODY;                                           \
    } break;                                            \
    case base + 0x30: {                                 \
        uint16_t m = rd16(c, r, extEa());               \
        BODY;                                           \
    } break;
// Direct, indexed and extended effective addresses (stores, JSR).
#define OPEA(base, BODY)                                \
    case base + 0x10: {                                 \
        uint16_t ea = dirEa();                          \
        BODY;                                           \
    } break;                                            \
    case base + 0x20: {                                 \
        uint16_t ea = indEa();                          \
        BODY;                                           \
    } break;                                            \
    case base + 0x30: {                                 \
        uint16_t ea = extEa();                          \
        BODY;                                           \
    } break;
// Read-modify-write on memory: indexed ($6x) and extended ($7x).
#define OPRMW(low, FN)                                  \
    case 0x60 + low: {                                  \
        uint16_t ea = indEa();                          \
        wr(c, r, ea, FN(r, rd(c, r, ea)));              \
    } break;                                            \
    case 0x70 + low: {                                  \
        uint16_t ea = extEa();                          \
        wr(c, r, ea, FN(r, rd(c, r, ea)));              \
    } break;
// Accumulator forms: A ($4x) and B ($5x).
#define OPACC(low, FN)                                  \
    case 0x40 + low: r.a = FN(r, r.a); break;           \
    case 0x50 + low: r.b = FN(r, r.b); break;

    // The pages share this switch. A case does not check whether its opcode exists on page P,
    // because the table lookup above has already turned away those that do not.
    switch (op) {
    case 0x01: break;  // NOP
    case 0x02: idiv(r, XR); break;
    case 0x03: fdiv(r, XR); break;
    case 0x04: {  // LSRD
        uint16_t d = getD(r);
        unsigned carry = d & 1;
        d = uint16_t(d >> 1);
        setD(r, d);
        // N is 0 after a right shift, so V = N ^ C is just the carry.
        r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | nz16(d) | carry | (carry << 1));
    } break;
    case 0x05: {  // ASLD
        uint16_t d = getD(r);
        unsigned carry = d >> 15;
        d = uint16_t(d << 1);
        setD(r, d);
        unsigned n = d >> 15;
        r.cc = uint8_t((r.cc & ~(ccN | ccZ | ccV | ccC)) | nz16(d) | carry | ((n ^ carry) << 1));
    } break;
    case 0x06:  // TAP: X can be cleared, never set
        r.cc = uint8_t((r.a & ~ccX) | (r.cc & r.a & ccX));
        // The new CCR may have unmasked an interrupt, so cpuRun is made to return and let its
        // caller look for a pending one. CLI and RTI do the same; SEI does not need to, since it
        // only masks.
        c.limit = 0;
        break;
    case 0x07: r.a = r.cc; break;  // TPA
    case 0x08:  // INX
        XR++;
        r.cc = uint8_t((r.cc & ~ccZ) | (XR == 0 ? ccZ : 0));
        break;
    case 0x09:  // DEX
        XR--;
        r.cc = uint8_t((r.cc & ~ccZ) | (XR == 0 ? ccZ : 0));
        break;
    case 0x0A: r.cc &= uint8_t(~ccV); break;
    case 0x0B: r.cc |= ccV; break;
    case 0x0C: r.cc &= uint8_t(~ccC); break;
    case 0x0D: r.cc |= ccC; break;
    case 0x0E:  // CLI
        r.cc &= uint8_t(~ccI);
        c.limit = 0;
        break;
    case 0x0F: r.cc |= ccI; break;
    case 0x10: r.a = sub8(r, r.a, r.b, 0); break;  // SBA
    case 0x11: sub8(r, r.a, r.b, 0); break;        // CBA
    case 0x12:
    case 0x13:
    case 0x1E:
    case 0x1F: {  // BRSET, BRCLR
        // Operand order is address, mask, offset. The fetches must keep that order, because each
        // one advances PC.
        uint16_t ea = (op & 0x0C) ? indEa() : dirEa();
        uint8_t m = rd(c, r, ea);
        uint8_t mask = fetch(c, r);
        // For BRSET the value is inverted, so both forms branch when no masked bit remains. With m
        // = $81 and mask = $80, BRSET sees $7E & $80 = 0 and branches, while BRCLR sees $80 and
        // does not.
        uint8_t bits = (op & 1) ? m : uint8_t(~m);
        branch(c, r, (bits & mask) == 0);
    } break;
    case 0x14:
    case 0x15:
    case 0x1C:
    case 0x1D: {  // BSET, BCLR
        uint16_t ea = (op & 0x08) ? indEa() : dirEa();
        uint8_t m = rd(c, r, ea);
        uint8_t mask = fetch(c, r);
        // Memory is read once and written back whole, so on an I/O page the handler sees a read
        // followed by a write of all eight bits, not just those in the mask.
        m = (op & 1) ? uint8_t(m & ~mask) : uint8_t(m | mask);
        setNZ0(r, m);
        wr(c, r, ea, m);
    } break;
    case 0x16: r.b = r.a; setNZ0(r, r.b); break;  // TAB
    case 0x17: r.a = r.b; setNZ0(r, r.a); break;  // TBA
    case 0x19: daa(r); break;
    case 0x1B: r.a = add8(r, r.a, r.b, 0); break;  // ABA

    case 0x20: branch(c, r, true); break;
    case 0x21: branch(c, r, false); break;
    case 0x22: branch(c, r, !(r.cc & (ccC | ccZ))); break;
    case 0x23: branch(c, r, r.cc & (ccC | ccZ)); break;
    case 0x24: branch(c, r, !(r.cc & ccC)); break;
    case 0x25: branch(c, r, r.cc & ccC); break;
    case 0x26: branch(c, r, !(r.cc & ccZ)); break;
    case 0x27: branch(c, r, r.cc & ccZ); break;
    case 0x28: branch(c, r, !(r.cc & ccV)); break;
    case 0x29: branch(c, r, r.cc & ccV); break;
    case 0x2A: branch(c, r, !(r.cc & ccN)); break;
    case 0x2B: branch(c, r, r.cc & ccN); break;
    case 0x2C: branch(c, r, !(((r.cc >> 3) ^ (r.cc >> 1)) & 1)); break;
    case 0x2D: branch(c, r, ((r.cc >> 3) ^ (r.cc >> 1)) & 1); break;
    case 0x2E: branch(c, r, !((r.cc & ccZ) || (((r.cc >> 3) ^ (r.cc >> 1)) & 1))); break;
    case 0x2F: branch(c, r, (r.cc & ccZ) || (((r.cc >> 3) ^ (r.cc >> 1)) & 1)); break;

    // SP points at the free byte below the stack, so the index register gets SP + 1, the address
    // of the last byte pushed. TXS subtracts the 1 again.
    case 0x30: XR = uint16_t(r.sp + 1); break;  // TSX
    case 0x31: r.sp++; break;
    case 0x32: r.a = pull(c, r); break;
    case 0x33: r.b = pull(c, r); break;
    case 0x34: r.sp--; break;
    case 0x35: r.sp = uint16_t(XR - 1); break;  // TXS
    case 0x36: push(c, r, r.a); break;
    case 0x37: push(c, r, r.b); break;
    case 0x38: XR = pull16(c, r); break;
    case 0x39: r.pc = pull16(c, r); break;  // RTS
    case 0x3A: XR = uint16_t(XR + r.b); break;  // ABX
    case 0x3B: {  // RTI
        uint8_t cc = pull(c, r);
        // X survives only if it is set both now and in the stacked CCR. An RTI can therefore
        // unmask XIRQ but not mask it, the same rule as in TAP.
        r.cc = uint8_t((cc & ~ccX) | (r.cc & cc & ccX));
        r.b = pull(c, r);
        r.a = pull(c, r);
        r.x = pull16(c, r);
        r.y = pull16(c, r);
        r.pc = pull16(c, r);
        c.limit = 0;
    } break;
    case 0x3C: push16(c, r, XR); break;
    case 0x3D: {  // MUL
        uint16_t d = uint16_t(r.a * r.b);
        setD(r, d);
        // C is bit 7 of the product, so that ADCA #0 after MUL rounds the high byte. $10 * $18 =
        // $0180 sets C, and A rounds from 1 to 2.
        r.cc = uint8_t((r.cc & ~ccC) | ((d >> 7) & 1));
    } break;
    case 0x3E:  // WAI
        // The frame is stacked now, with PC already past WAI. cpuInterrupt relies on this: when
        // waiting is set, it does not push a second frame.
        pushFrame(c, r);
        c.waiting = true;
        c.limit = 0;
        break;
    case 0x3F: {  // SWI
        // Debugger stop: the cycles already charged are taken back and PC returns to the SWI, so
        // the state is as it was before the instruction.
        if (c.stopOnSwi) {
            r.cyc -= info.cycles;
            r.pc = at;
            c.halt = Halt::swi;
            c.haltPc = at;
            c.limit = 0;
            break;
        }
        pushFrame(c, r);
        r.cc |= ccI;
        r.pc = rd16(c, r, uint16_t(c.vectorBase + 0x36));
    } break;

    OPACC(0x0, neg8)
    OPACC(0x3, com8)
    OPACC(0x4, lsr8)
    OPACC(0x6, ror8)
    OPACC(0x7, asr8)
    OPACC(0x8, asl8)
    OPACC(0x9, rol8)
    OPACC(0xA, dec8)
    OPACC(0xC, inc8)
    case 0x4D: tst8(r, r.a); break;
    case 0x5D: tst8(r, r.b); break;
    case 0x4F: r.a = clr8(r); break;
    case 0x5F: r.b = clr8(r); break;

    OPRMW(0x0, neg8)
    OPRMW(0x3, com8)
    OPRMW(0x4, lsr8)
    OPRMW(0x6, ror8)
    OPRMW(0x7, asr8)
    OPRMW(0x8, asl8)
    OPRMW(0x9, rol8)
    OPRMW(0xA, dec8)
    OPRMW(0xC, inc8)
    case 0x6D: tst8(r, rd(c, r, indEa())); break;
    case 0x7D: tst8(r, rd(c, r, extEa())); break;
    case 0x6E: r.pc = indEa(); break;
    case 0x7E: r.pc = extEa(); break;
    case 0x6F: wr(c, r, indEa(), clr8(r)); break;
    case 0x7F: wr(c, r, extEa(), clr8(r)); break;

    OP8(0x80, r.a = sub8(r, r.a, m, 0))
    OP8(0x81, sub8(r, r.a, m, 0))
    OP8(0x82, r.a = sub8(r, r.a, m, r.cc & ccC))
    OP8(0x84, r.a &= m; setNZ0(r, r.a))
    OP8(0x85, setNZ0(r, uint8_t(r.a & m)))
    OP8(0x86, r.a = m; setNZ0(r, m))
    OP8(0x88, r.a ^= m; setNZ0(r, r.a))
    OP8(0x89, r.a = add8(r, r.a, m, r.cc & ccC))
    OP8(0x8A, r.a |= m; setNZ0(r, r.a))
    OP8(0x8B, r.a = add8(r, r.a, m, 0))
    OP8(0xC0, r.b = sub8(r, r.b, m, 0))
    OP8(0xC1, sub8(r, r.b, m, 0))
    OP8(0xC2, r.b = sub8(r, r.b, m, r.cc & ccC))
    OP8(0xC4, r.b &= m; setNZ0(r, r.b))
    OP8(0xC5, setNZ0(r, uint8_t(r.b & m)))
    OP8(0xC6, r.b = m; setNZ0(r, m))
    OP8(0xC8, r.b ^= m; setNZ0(r, r.b))
    OP8(0xC9, r.b = add8(r, r.b, m, r.cc & ccC))
    OP8(0xCA, r.b |= m; setNZ0(r, r.b))
    OP8(0xCB, r.b = add8(r, r.b, m, 0))

    // $x3: SUBD on the plain and $18 pages, CPD on $1A and $CD.
    OP16(0x83, if constexpr (P >= 2) sub16(r, getD(r), m); else setD(r, sub16(r, getD(r), m)))
    OP16(0x8C, sub16(r, XR, m))  // CPX, CPY
    OP16(0x8E, r.sp = m; setNZ0w(r, m))
    OP16(0xC3, setD(r, add16(r, getD(r), m)))
    OP16(0xCC, setD(r, m); setNZ0w(r, m))
    OP16(0xCE, XR = m; setNZ0w(r, m))

    case 0x8D: {  // BSR
        // The offset is fetched before PC is pushed, so the return address is that of the next
        // instruction. JSR below likewise computes its target first.
        int8_t rel = int8_t(fetch(c, r));
        push16(c, r, r.pc);
        r.pc = uint16_t(r.pc + rel);
    } break;
    case 0x8F: {  // XGDX
        uint16_t d = getD(r);
        setD(r, XR);
        XR = d;
    } break;
    OPEA(0x87, wr(c, r, ea, r.a); setNZ0(r, r.a))
    OPEA(0xC7, wr(c, r, ea, r.b); setNZ0(r, r.b))
    OPEA(0x8D, push16(c, r, r.pc); r.pc = ea)  // JSR
    OPEA(0x8F, wr16(c, r, ea, r.sp); setNZ0w(r, r.sp))
    OPEA(0xCD, wr16(c, r, ea, getD(r)); setNZ0w(r, getD(r)))
    OPEA(0xCF, wr16(c, r, ea, XR); setNZ0w(r, XR))

    case 0xCF:  // STOP: a no-operation while S is set
        // Only a clear S bit lets the CPU stop. PC is already past the instruction, so execution
        // goes on after it once stopped is cleared, or the interrupt frame records that address.
        if (!(r.cc & ccS)) {
            c.stopped = true;
            c.limit = 0;
        }
        break;
    default: break;  // prefixes are handled by the caller
    }
#undef OP8
#undef OP16
#undef OPEA
#undef OPRMW
#undef OPACC
}

// Keeps the address of the first byte, prefix included, for the trap and for the SWI stop. The
// cost of the prefix is not added here; the table's cycles for a prefixed page cover the whole
// instruction.
SIM_INLINE void execOne(Cpu& c, Regs& r) {
    uint16_t at = r.pc;
    uint8_t op = fetch(c, r);
    switch (op) {
    case 0x18: exec<1>(c, r, fetch(c, r), at); break;
    case 0x1A: exec<2>(c, r, fetch(c, r), at); break;
    case 0xCD: exec<3>(c, r, fetch(c, r), at); break;
    default: exec<0>(c, r, op, at); break;
    }
}

// The initializers follow the declaration order of the fields in Regs, and store is the inverse. A
// register added to Regs has to be added to both.
SIM_INLINE Regs load(const Cpu& c) { return Regs{c.a, c.b, c.ccr, c.x, c.y, c.sp, c.pc, c.cycles}; }
SIM_INLINE void store(Cpu& c, const Regs& r) {
    c.a = r.a;
    c.b = r.b;
    c.ccr = r.cc;
    c.x = r.x;
    c.y = r.y;
    c.sp = r.sp;
    c.pc = r.pc;
    c.cycles = r.cyc;
}

// Default handlers that treat pages without the plain flags as ordinary RAM. They expect the
// context to be the Cpu itself, as cpuInit sets it; an owner that installs its own handlers
// replaces the context with them.
uint8_t plainRead(void* context, uint16_t address) {
    return static_cast<Cpu*>(context)->mem.bytes[address];
}
void plainWrite(void* context, uint16_t address, uint8_t value) {
    static_cast<Cpu*>(context)->mem.bytes[address] = value;
}

}  // namespace

// Puts the CPU in a known state with 64 KB of zeroed plain memory. It does not load PC from the
// reset vector, and it leaves limit at 0, so the caller must set both before cpuRun can do useful
// work.
void cpuInit(Cpu& cpu) {
    cpu.a = cpu.b = 0;
    cpu.ccr = ccS | ccX | ccI;
    cpu.x = cpu.y = cpu.sp = cpu.pc = 0;
    cpu.cycles = 0;
    cpu.limit = 0;
    cpu.waiting = cpu.stopped = cpu.stopOnSwi = false;
    cpu.halt = Halt::none;
    cpu.haltPc = 0;
    cpu.vectorBase = 0xFFC0;
    // The context is the address of this very object, so a copy of the Cpu would still point to
    // the original until its context is set again.
    cpu.ioContext = &cpu;
    cpu.ioRead = plainRead;
    cpu.ioWrite = plainWrite;
    std::memset(cpu.mem.bytes, 0, sizeof cpu.mem.bytes);
    std::memset(cpu.mem.page, pageReadPlain | pageWritePlain, sizeof cpu.mem.page);
}

// Runs whole instructions and returns how many were executed. The last one may carry the count
// past the limit: with limit = 100 and the count at 99, a 4-cycle instruction still runs and ends
// at 103.
uint64_t cpuRun(Cpu& cpu) {
    if (cpu.waiting || cpu.stopped || cpu.halt != Halt::none) return 0;
    Regs r = load(cpu);
    uint64_t n = 0;
    // The limit is read again on each turn, which is how an instruction or an I/O handler ends the
    // run. The waiting, stopped and halt states are tested only on entry, so code that sets one of
    // them must also lower the limit.
    while (r.cyc < cpu.limit) {
        execOne(cpu, r);
        n++;
    }
    store(cpu, r);
    return n;
}

// Executes one instruction whatever the limit was. The limit is raised for the duration so that a
// 0 found afterwards can only have been set during this step.
void cpuStep(Cpu& cpu) {
    if (cpu.waiting || cpu.stopped || cpu.halt != Halt::none) return;
    uint64_t keep = cpu.limit;
    cpu.limit = ~uint64_t(0);
    Regs r = load(cpu);
    execOne(cpu, r);
    store(cpu, r);
    // An instruction that wants attention lowered the limit; keep that news.
    cpu.limit = cpu.limit == 0 ? 0 : keep;
}

// Enters the service routine whose address is stored at vector. It checks no mask, so the caller
// must first decide that the interrupt may be taken. It ends both WAI and STOP.
void cpuInterrupt(Cpu& cpu, uint16_t vector, bool xirq) {
    Regs r = load(cpu);
    if (cpu.waiting) {
        r.cyc += interruptAfterWaitCycles;
    } else {
        r.cyc += interruptCycles;
        pushFrame(cpu, r);
    }
    cpu.waiting = cpu.stopped = false;
    // The masks are set after the frame is stacked, so RTI brings back the earlier ones. An XIRQ
    // masks both kinds; an ordinary interrupt leaves X as it was.
    r.cc |= ccI;
    if (xirq) r.cc |= ccX;
    r.pc = rd16(cpu, r, vector);
    store(cpu, r);
}

// Access by the same route as an instruction's, so an I/O page calls its handler with whatever
// side effects that has. The Regs copy serves only to satisfy rd and is discarded; no cycles are
// charged.
uint8_t cpuRead(Cpu& cpu, uint16_t address) {
    Regs r = load(cpu);
    return rd(cpu, r, address);
}

void cpuWrite(Cpu& cpu, uint16_t address, uint8_t value) {
    Regs r = load(cpu);
    wr(cpu, r, address, value);
}

uint16_t cpuRead16(Cpu& cpu, uint16_t address) {
    Regs r = load(cpu);
    return rd16(cpu, r, address);
}

}  // namespace sim
