// A bare CPU over 64 KB of plain RAM for instruction tests. States are written
// as short texts, "A=7F B=01 D=1234 X=.. Y=.. S=.. CC=.. PC=.. M0040=12", all in
// hex; a case gives the code (hex bytes, placed at $0100 where PC starts), the
// state before and the registers and bytes expected after one instruction.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "sim/cpu.h"

struct CpuCase {
    const char* what;
    const char* code;
    const char* before;
    const char* after;
};

inline std::unique_ptr<sim::Cpu> makeCpu() {
    auto cpu = std::make_unique<sim::Cpu>();
    sim::cpuInit(*cpu);
    cpu->pc = 0x0100;
    cpu->sp = 0x01FF;
    cpu->ccr = 0;
    return cpu;
}

inline void putHex(sim::Cpu& cpu, uint16_t at, const char* hex) {
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte) cpu.mem.bytes[at++] = uint8_t(std::strtoul(byte.c_str(), nullptr, 16));
}

// Applies (apply = true) or checks a state text; check failures name the field.
inline void stateText(sim::Cpu& cpu, const char* text, bool apply, const char* what) {
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        size_t eq = item.find('=');
        ASSERT_NE(eq, std::string::npos) << item;
        std::string key = item.substr(0, eq);
        unsigned v = unsigned(std::strtoul(item.c_str() + eq + 1, nullptr, 16));
        unsigned got = 0;
        if (key == "A") {
            if (apply) cpu.a = uint8_t(v);
            got = cpu.a;
        } else if (key == "B") {
            if (apply) cpu.b = uint8_t(v);
            got = cpu.b;
        } else if (key == "D") {
            if (apply) cpu.a = uint8_t(v >> 8), cpu.b = uint8_t(v);
            got = unsigned(cpu.a << 8 | cpu.b);
        } else if (key == "X") {
            if (apply) cpu.x = uint16_t(v);
            got = cpu.x;
        } else if (key == "Y") {
            if (apply) cpu.y = uint16_t(v);
            got = cpu.y;
        } else if (key == "S") {
            if (apply) cpu.sp = uint16_t(v);
            got = cpu.sp;
        } else if (key == "CC") {
            if (apply) cpu.ccr = uint8_t(v);
            got = cpu.ccr;
        } else if (key == "PC") {
            if (apply) cpu.pc = uint16_t(v);
            got = cpu.pc;
        } else if (key[0] == 'M') {
            uint16_t at = uint16_t(std::strtoul(key.c_str() + 1, nullptr, 16));
            if (apply) cpu.mem.bytes[at] = uint8_t(v);
            got = cpu.mem.bytes[at];
        } else {
            FAIL() << "unknown field " << key;
        }
        if (!apply) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s: got %X, want %X", key.c_str(), got, v);
            EXPECT_EQ(got, v) << what << " - " << buf;
        }
    }
}

inline void runCase(const CpuCase& c) {
    auto cpu = makeCpu();
    putHex(*cpu, 0x0100, c.code);
    stateText(*cpu, c.before, true, c.what);
    sim::cpuStep(*cpu);
    stateText(*cpu, c.after, false, c.what);
}
