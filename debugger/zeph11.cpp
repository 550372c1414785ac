// zeph11, the board program: the debugger on the simulated board, and the
// board from the command line.
//
//   zeph11 [*] PROG.S19       the debugger's screen (debugger/screen.h); '*'
//                             names the simulated board
//   zeph11 --run PROG.S19 [--cycles N] [--until-swi] [--trace]
//
// --run loads S-records or Intel hex into the default board (sim/board.h), starts at
// the file's start address (S7/S8/S9 or Intel 03/05 record) or else at the
// reset vector, and runs until N E cycles have passed (100 000 000 when not
// given), an SWI when --until-swi is given (PC is left at the SWI), STOP, or
// WAI with every interrupt masked. What the program sends on the SCI goes to
// stdout as bytes; stdin goes to the SCI's receiver one byte at a time, each
// as soon as the receiver is on and empty, in the format the program set.
// --trace writes each instruction with the registers before it, and each
// interrupt taken, to stderr (an instruction listed just before an interrupt
// line was not executed: the interrupt came first). At
// the end the registers, the reason and the cycle count go to stderr. Exit 0;
// exit 1 for a bad command line, a file that cannot be loaded, or an illegal
// opcode whose vector ($FFF8) is not programmed.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debugger/disasm.h"
#include "debugger/screen.h"
#include "sim/board.h"
#include "sim/loader.h"

namespace {

constexpr uint64_t defaultCycles = 100000000;
constexpr uint64_t slice = 20000;  // 10 ms of board time between looks at the line

int usage() {
    std::fprintf(stderr, "usage: zeph11 [*] PROG.S19\n"
                         "       zeph11 --run PROG.S19 [--cycles N] [--until-swi] [--trace]\n");
    return 1;
}

void printRegisters(const sim::Cpu& c) {
    char ccr[9];
    const char* names = "SXHINZVC";
    for (int i = 0; i < 8; i++) ccr[i] = (c.ccr & (0x80 >> i)) ? names[i] : '-';
    ccr[8] = 0;
    std::fprintf(stderr, "PC=%04X A=%02X B=%02X X=%04X Y=%04X SP=%04X CCR=%02X %s cycles=%" PRIu64 "\n",
                 c.pc, c.a, c.b, c.x, c.y, c.sp, c.ccr, ccr, c.cycles);
}

void traceLine(const sim::Board& b) {
    const sim::Cpu& c = b.cpu;
    uint8_t bytes[5];
    for (int i = 0; i < 5; i++) bytes[i] = sim::boardPeek(b, uint16_t(c.pc + i));
    debugger::Instruction in = debugger::disassemble(bytes, c.pc);
    const char* text = in.text;
    int n = in.length;
    char hex[16] = "";
    for (int i = 0; i < n && i < 5; i++) std::snprintf(hex + 2 * i, sizeof hex - 2 * size_t(i), "%02X", bytes[i]);
    std::fprintf(stderr, "%10" PRIu64 " %04X %-10s %-20s A=%02X B=%02X X=%04X Y=%04X SP=%04X CCR=%02X\n",
                 c.cycles, c.pc, hex, text, c.a, c.b, c.x, c.y, c.sp, c.ccr);
}

struct Line {
    sim::SerialReceiver rx;
    bool inputOpen = true;
};

// What the board sent, decoded in its own format.
void drainOutput(sim::Board& b, Line& line, uint64_t nowNs) {
    line.rx.fmt = sim::boardSciFormat(b);
    sim::SerialChar c;
    while (sim::serialReceive(line.rx, b.sci.txWire, nowNs, c)) {
        if (!c.isBreak) std::fputc(c.data & 0xFF, stdout);
    }
    sim::wireDropBefore(b.sci.txWire, line.rx.scanNs);
}

// One byte of stdin for the receiver once it is on and has room.
void feedInput(sim::Board& b, Line& line) {
    if (!line.inputOpen) return;
    if (!(b.reg[sim::rSCCR2] & 0x04)) return;  // RE
    if (b.sci.scsr & sim::scRDRF) return;
    uint64_t nowNs = sim::boardNowNs(b);
    if (b.sci.rxWire.endNs > nowNs) return;  // still receiving the last one
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    unsigned char byte;
    ssize_t n = read(0, &byte, 1);
    if (n <= 0) {
        line.inputOpen = false;
        return;
    }
    sim::boardSciSend(b, sim::serialEncode(sim::boardSciFormat(b), byte, nowNs));
}

}  // namespace

int main(int argc, char** argv) {
    // The debugger: an optional '*' (the simulated board) and the object file.
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) != 0) {
        int at = std::strcmp(argv[1], "*") == 0 ? 2 : 1;
        if (argc != at + 1 || argv[at][0] == '-') return usage();
        return debuggerMain(argv[at]);
    }
    const char* program = nullptr;
    uint64_t cycles = defaultCycles;
    bool untilSwi = false, trace = false;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--run") && i + 1 < argc) {
            program = argv[++i];
        } else if (!std::strcmp(argv[i], "--cycles") && i + 1 < argc) {
            char* end;
            errno = 0;
            cycles = std::strtoull(argv[++i], &end, 0);
            if (*end || errno || argv[i][0] == '-') {
                std::fprintf(stderr, "zeph11: --cycles wants a number, not %s\n", argv[i]);
                return 1;
            }
        } else if (!std::strcmp(argv[i], "--until-swi")) {
            untilSwi = true;
        } else if (!std::strcmp(argv[i], "--trace")) {
            trace = true;
        } else {
            return usage();
        }
    }
    if (!program) return usage();

    auto board = std::make_unique<sim::Board>();
    sim::Board& b = *board;
    sim::boardInit(b, sim::defaultBoard());
    sim::LoadResult loaded = sim::loadImageFile(b, program);
    if (!loaded.ok) {
        std::fprintf(stderr, "zeph11: %s: %s\n", program, loaded.error);
        return 1;
    }
    sim::boardReset(b);
    b.resets = 0;
    if (loaded.hasEntry) {
        b.cpu.pc = loaded.entry;
    } else if (sim::boardPeek(b, 0xFFFE) == 0xFF && sim::boardPeek(b, 0xFFFF) == 0xFF) {
        std::fprintf(stderr, "zeph11: %s: no start address (the file gives none and $FFFE is not programmed)\n",
                     program);
        return 1;
    }
    b.cpu.stopOnSwi = untilSwi;

    Line line;
    line.rx.fmt = sim::boardSciFormat(b);
    line.rx.scanNs = 0;
    const char* reason = "cycle limit";
    sim::Cpu& c = b.cpu;
    while (c.cycles < cycles) {
        uint64_t until = c.cycles + slice < cycles ? c.cycles + slice : cycles;
        if (trace) {
            while (c.cycles < until && c.halt == sim::Halt::none && !c.stopped) {
                uint64_t taken = b.interruptsTaken;
                if (!c.waiting) traceLine(b);
                sim::boardRun(b, c.waiting ? until : c.cycles + 1);
                if (b.interruptsTaken != taken) {
                    std::fprintf(stderr, "%10" PRIu64 " interrupt through $%04X to $%04X\n", c.cycles,
                                 b.lastVector, c.pc);
                }
            }
        } else {
            sim::boardRun(b, until);
        }
        drainOutput(b, line, sim::boardNowNs(b));
        feedInput(b, line);
        if (c.halt != sim::Halt::none) break;
        if (c.stopped && !b.scheduled) {
            reason = "STOP";
            break;
        }
        if (c.waiting && (c.ccr & sim::ccI) && (c.ccr & sim::ccX)) {
            reason = "WAI with every interrupt masked";
            break;
        }
    }
    drainOutput(b, line, ~uint64_t(0));
    std::fflush(stdout);

    if (c.halt == sim::Halt::illegalOpcode) {
        uint8_t op = sim::boardPeek(b, c.haltPc);
        char opcode[16];
        if (sim::opPageOf(op) > 0) {
            std::snprintf(opcode, sizeof opcode, "$%02X $%02X", op, sim::boardPeek(b, uint16_t(c.haltPc + 1)));
        } else {
            std::snprintf(opcode, sizeof opcode, "$%02X", op);
        }
        std::fprintf(stderr, "zeph11: illegal opcode %s at $%04X and no handler at $FFF8\n", opcode, c.haltPc);
        printRegisters(c);
        return 1;
    }
    if (c.halt == sim::Halt::swi) {
        std::fprintf(stderr, "stopped: SWI at $%04X\n", c.haltPc);
    } else {
        std::fprintf(stderr, "stopped: %s\n", reason);
    }
    printRegisters(c);
    return 0;
}
