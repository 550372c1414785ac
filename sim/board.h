// An MC68HC11E9 in expanded mode on an evaluation board: the CPU, the memory map
// of a board description (by default 512 bytes of internal RAM at $0000, the 64
// control registers at $1000, EEPROM at $B600-$B7FF, external RAM filling the
// rest below $E000, a ROM area at $E000-$FFFF with the vectors; memory that
// does not exist reads $FF), INIT's moving of RAM and registers, the registers
// that may be written only in the first 64 E cycles, EEPROM programming through
// PPROG with its time, and the on-chip peripherals: the SCI, the main timer
// (prescaler, five output compares with pin actions and OC1's masks, three
// input captures, TOF, RTI, pulse accumulator), the COP watchdog, ports A to E,
// the A/D converter and the interrupt sources in HPRIO's order.
//
// Time is the E-cycle count of the CPU (cpu.cycles, from power-up; a chip reset
// does not restart it). Peripherals work out what happened between two looks
// from the count, so the CPU runs undisturbed up to the next event.
//
// How a peer uses the board: call boardRun(b, cycle) to let it run up to a cycle
// (a peer paced to the wall clock converts its clock with boardCyclesAt); put
// the pins' future on the schedule with boardScheduleInput; read pins with
// boardPins. The SCI is a serial line in each direction (sim/serialwire.h): the
// peer sends with boardSciSend (frames in the board's nanosecond time, from
// boardNowNs; serialEncode builds them in the peer's own format and rate) and
// receives by reading frames off b.sci.txWire with its own SerialReceiver
// (rx.scanNs kept by the peer), then calling wireDropBefore on what it has
// decoded. If the two sides' rates or frames differ, each sees what a real
// receiver would: framing errors, noise flags and garbled bytes.
#pragma once
#include <cstdint>

#include "sim/cpu.h"
#include "sim/serialwire.h"

namespace sim {

// Register offsets in the 64-byte block.
enum Reg : uint8_t {
    rPORTA = 0x00, rPIOC = 0x02, rPORTC = 0x03, rPORTB = 0x04, rPORTCL = 0x05, rDDRC = 0x07,
    rPORTD = 0x08, rDDRD = 0x09, rPORTE = 0x0A, rCFORC = 0x0B, rOC1M = 0x0C, rOC1D = 0x0D,
    rTCNT = 0x0E, rTIC1 = 0x10, rTIC2 = 0x12, rTIC3 = 0x14, rTOC1 = 0x16, rTOC2 = 0x18,
    rTOC3 = 0x1A, rTOC4 = 0x1C, rTI4O5 = 0x1E, rTCTL1 = 0x20, rTCTL2 = 0x21, rTMSK1 = 0x22,
    rTFLG1 = 0x23, rTMSK2 = 0x24, rTFLG2 = 0x25, rPACTL = 0x26, rPACNT = 0x27, rSPCR = 0x28,
    rSPSR = 0x29, rSPDR = 0x2A, rBAUD = 0x2B, rSCCR1 = 0x2C, rSCCR2 = 0x2D, rSCSR = 0x2E,
    rSCDR = 0x2F, rADCTL = 0x30, rADR1 = 0x31, rBPROT = 0x35, rOPTION = 0x39, rCOPRST = 0x3A,
    rPPROG = 0x3B, rHPRIO = 0x3C, rINIT = 0x3D, rTEST1 = 0x3E, rCONFIG = 0x3F,
};

// SCSR bits.
constexpr uint8_t scTDRE = 0x80, scTC = 0x40, scRDRF = 0x20, scIDLE = 0x10, scOR = 0x08,
                  scNF = 0x04, scFE = 0x02;

enum class RegionKind : uint8_t { none, ram, rom };

struct MemoryRegion {
    uint16_t start, end;  // inclusive; whole 256-byte pages
    RegionKind kind;
};

struct BoardDescription {
    uint32_t eClockHz = 2000000;
    MemoryRegion regions[8] = {};
    int regionCount = 0;
    uint8_t config = 0x0D;  // the CONFIG EEPROM byte: no COP, ROM off, EEPROM on
    uint16_t vrefMillivolts = 5000;
};

// External RAM $0000-$DFFF and ROM $E000-$FFFF at 2 MHz.
BoardDescription defaultBoard();

// Pins that can be scripted: ports A, C, D, E, and the control pins (bit 0
// IRQ, bit 1 XIRQ; low is asserted).
enum class Port : uint8_t { A, B, C, D, E, control };
constexpr uint8_t pinIrq = 0x01, pinXirq = 0x02;

enum class ResetCause : uint8_t { powerOn, pin, cop, clockMonitor };

struct Sci {
    SerialWire txWire;  // board -> peer
    SerialWire rxWire;  // peer -> board
    SerialReceiver rx;
    uint8_t scsr = scTDRE | scTC;
    uint8_t seen = 0;  // flags read as 1 at the last SCSR read
    uint16_t tdr = 0, rdr = 0;  // with the ninth bit
    bool shifterBusy = false;
    uint64_t shifterFreeAt = 0;  // cycle
    bool idleWatch = false;      // a character came in; IDLE once the line rests
    uint64_t lastCharEndNs = 0;
    bool asleep = false;         // RWU
};

struct PinChange {
    uint64_t cycle;
    Port port;
    uint8_t mask, value;
};

struct Board {
    Cpu cpu;
    BoardDescription desc;
    uint8_t reg[64];
    uint16_t regBase = 0x1000, ramBase = 0x0000;
    uint8_t pageKind[256];  // page flags from the memory map alone (regions, RAM, EEPROM)
    uint8_t under[512];     // what internal RAM covers at ramBase
    bool hasUnder = false;
    uint64_t resetCycle = 0;
    uint8_t written = 0;    // time-protected registers already written once
    ResetCause lastReset = ResetCause::powerOn;
    int resets = 0;

    // Timer: TCNT = (cycles - origin) / prescale.
    int64_t tcntOrigin = 0;
    uint32_t prescale = 1;
    uint64_t ocAt[5] = {};  // next match of TOC1..TOC4, TI4/O5
    uint64_t tofAt = 0, rtiAt = 0;
    uint8_t paOut = 0;      // port A output latch and compare-driven levels
    uint8_t pacnt = 0;
    uint64_t paGateFrom = 0;  // gated mode: counting since this cycle
    bool paGateOpen = false;

    // Ports.
    uint8_t pins[6] = {};   // input levels as scripted
    uint8_t portbOut = 0, portcOut = 0, portdOut = 0;
    PinChange schedule[64];
    int scheduled = 0;
    bool irqLatch = false;  // falling edge seen (OPTION IRQE = 1)

    // COP.
    bool copArmed = false;
    uint64_t copFrom = 0, copAt = 0;  // last clear; time-out

    // A/D.
    uint16_t analog[8] = {};  // millivolts
    bool adRunning = false;
    uint64_t adStart = 0;

    // EEPROM programming.
    uint16_t eeAddress = 0;
    uint8_t eeData = 0xFF;
    bool eeLatched = false;
    uint64_t eeProgramFrom = 0;
    uint8_t configEeprom = 0x0D;

    Sci sci;
    uint64_t nextEvent = 0;
    uint64_t interruptsTaken = 0;  // interrupts served (XIRQ and the I-bit sources)
    uint16_t lastVector = 0;
};

// Power-up: the memory of the description (RAM $00, ROM and missing memory
// $FF, EEPROM erased), then a reset.
void boardInit(Board& b, const BoardDescription& d);
// The RESET pin: registers to their reset values, PC from $FFFE.
void boardReset(Board& b);

// Runs until cpu.cycles >= untilCycle, a halt (cpu.halt), or STOP with nothing
// scheduled that could end it.
void boardRun(Board& b, uint64_t untilCycle);

// Loader and debugger access, without side effects and past ROM protection.
// boardPoke is false where no memory (or a register) is.
bool boardPoke(Board& b, uint16_t address, uint8_t value);
uint8_t boardPeek(const Board& b, uint16_t address);

uint64_t boardNowNs(const Board& b);
uint64_t boardCyclesAt(const Board& b, uint64_t ns);

// Pin levels now: outputs as driven, inputs as scripted.
uint8_t boardPins(Board& b, Port port);
// From the given cycle on, the pins in mask take the levels in value.
bool boardScheduleInput(Board& b, Port port, uint8_t mask, uint8_t value, uint64_t cycle);
void boardSetAnalog(Board& b, int channel, uint16_t millivolts);

// The SCI's line format and rate as the registers set them.
SerialFormat boardSciFormat(const Board& b);
bool boardSciSend(Board& b, const WireFrame& frame);

// TCNT as it reads now.
uint16_t boardTcnt(const Board& b);

}  // namespace sim
