// The default board with a `BRA *` at $2000 for the CPU to spin on while time
// passes, and accesses "by the program" at chosen cycles: the test moves the
// board to a cycle with idleTo, then reads or writes through the CPU's own
// path, so the register sees the access at that cycle.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "sim/board.h"

struct BoardTest : ::testing::Test {
    std::unique_ptr<sim::Board> owned = std::make_unique<sim::Board>();
    sim::Board& b = *owned;

    void SetUp() override { start(sim::defaultBoard()); }

    void start(const sim::BoardDescription& d) {
        sim::boardInit(b, d);
        spinAt(0x2000);
    }

    // Parks the CPU on a BRA * at address.
    void spinAt(uint16_t at) {
        sim::boardPoke(b, at, 0x20);
        sim::boardPoke(b, uint16_t(at + 1), 0xFE);
        b.cpu.pc = at;
    }

    void code(uint16_t at, const char* hex) {
        std::istringstream in(hex);
        std::string byte;
        while (in >> byte) sim::boardPoke(b, at++, uint8_t(std::stoul(byte, nullptr, 16)));
    }

    void vector(uint16_t at, uint16_t handler) {
        sim::boardPoke(b, at, uint8_t(handler >> 8));
        sim::boardPoke(b, uint16_t(at + 1), uint8_t(handler));
    }

    void idleTo(uint64_t cycle) { sim::boardRun(b, cycle); }
    void idleFor(uint64_t cycles) { sim::boardRun(b, b.cpu.cycles + cycles); }

    uint8_t rd(uint16_t a) { return sim::cpuRead(b.cpu, a); }
    void wr(uint16_t a, uint8_t v) {
        sim::cpuWrite(b.cpu, a, v);
    }
    uint8_t reg(int offset) { return rd(uint16_t(0x1000 + offset)); }
    void setReg(int offset, uint8_t v) { wr(uint16_t(0x1000 + offset), v); }
};
