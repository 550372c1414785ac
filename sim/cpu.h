// The 68HC11 CPU: registers, every opcode of the four opcode pages (plain, $18,
// $1A, $CD) with its clock cycles, the condition-code rules, the illegal-opcode
// trap, SWI, RTI, WAI, STOP and the interrupt sequence with its 9-byte frame.
// Memory is a flat 64 KB array with a flag per 256-byte page: a page marked
// plain is read (and, if marked so, written) straight from the array; every
// other access goes through the owner's two slow-path functions, which is how
// the board puts its registers, EEPROM and missing memory behind the CPU.
// cpuRun executes whole instructions until the cycle count reaches cpu.limit;
// anything the owner must look at between instructions (an interrupt that may
// now be taken, a register write, a WAI or STOP) lowers the limit so the loop
// returns at the next instruction boundary. Which interrupt to take is the
// owner's decision; cpuInterrupt performs it.
#pragma once
#include <array>
#include <cstdint>

namespace sim {

// Condition-code bits.
constexpr uint8_t ccS = 0x80, ccX = 0x40, ccH = 0x20, ccI = 0x10, ccN = 0x08, ccZ = 0x04,
                  ccV = 0x02, ccC = 0x01;

// Page flags of CpuMemory::page.
constexpr uint8_t pageReadPlain = 1, pageWritePlain = 2;

// Addressing modes, as the instruction tables name them.
enum class Mode : uint8_t { illegal, inherent, immediate, direct, extended, indexedX, indexedY, relative };

// One opcode of one page: what it is, how long it is and how long it takes.
struct OpInfo {
    const char* mnemonic;  // nullptr: illegal on this page
    Mode mode;
    uint8_t bytes;         // including the page prefix
    uint8_t cycles;
};

// The four opcode pages, by prefix: 0 plain, 1 $18, 2 $1A, 3 $CD.
extern const std::array<std::array<OpInfo, 256>, 4> opTable;
int opPageOf(uint8_t prefix);  // -1 when the byte is no page prefix

// Why cpuRun stopped on its own.
enum class Halt : uint8_t {
    none,
    illegalOpcode,  // illegal opcode whose vector reads $FFFF: nothing stacked, PC at the opcode
    swi,            // SWI with stopOnSwi set: nothing stacked, PC at the SWI
};

struct CpuMemory {
    uint8_t bytes[65536];
    uint8_t page[256];  // pageReadPlain | pageWritePlain
};

struct Cpu {
    uint8_t a = 0, b = 0, ccr = ccS | ccX | ccI;
    uint16_t x = 0, y = 0, sp = 0, pc = 0;
    uint64_t cycles = 0;   // E cycles since power-up
    uint64_t limit = 0;    // cpuRun returns once cycles >= limit
    bool waiting = false;  // WAI done: registers stacked, waiting for an interrupt
    bool stopped = false;  // STOP done: clocks stopped until reset, XIRQ or IRQ
    bool stopOnSwi = false;
    Halt halt = Halt::none;
    uint16_t haltPc = 0;   // address of the instruction that halted
    uint16_t vectorBase = 0xFFC0;  // $BFC0 in the special modes

    // Slow path for pages not marked plain. The CPU stores cycles and ccr before
    // the call; cycles then counts the whole instruction (the access is taken to
    // happen at its end).
    void* ioContext = nullptr;
    uint8_t (*ioRead)(void* context, uint16_t address) = nullptr;
    void (*ioWrite)(void* context, uint16_t address, uint8_t value) = nullptr;

    CpuMemory mem;
};

// Registers to their power-up state (S, X, I set), memory all plain RAM of $00,
// no slow path. The owner then sets up memory and loads PC from the reset vector.
void cpuInit(Cpu& cpu);

// Runs instructions until cycles >= limit, a halt, WAI or STOP. A waiting or
// stopped CPU does nothing. Returns the number of instructions executed.
uint64_t cpuRun(Cpu& cpu);

// Executes one instruction (or nothing when waiting, stopped or halted).
void cpuStep(Cpu& cpu);

// Takes an interrupt: stacks the 9-byte frame (PCL PCH YL YH XL XH A B CCR) unless
// WAI already did, sets I (and X when xirq), loads PC from vector and counts the
// cycles. Wakes a waiting or stopped CPU.
void cpuInterrupt(Cpu& cpu, uint16_t vector, bool xirq);

// Memory through the CPU's own paths (plain pages direct, others by the slow path).
uint8_t cpuRead(Cpu& cpu, uint16_t address);
void cpuWrite(Cpu& cpu, uint16_t address, uint8_t value);
uint16_t cpuRead16(Cpu& cpu, uint16_t address);

// Cycles the interrupt sequence takes (stacking and vector fetch), and the
// vector fetch alone after WAI has stacked.
constexpr int interruptCycles = 12, interruptAfterWaitCycles = 3;

}  // namespace sim
