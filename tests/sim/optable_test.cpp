// The simulator's opcode table against the instruction timing table, row by
// row, and every opcode executed once for its cycles and its length.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cpu.h"
#include "tests/sim/cpu_fixture.h"

namespace {

// Holds sim::opTable against a tab-separated timing table read from the source tree, and then
// against what cpuStep does. The first test goes both ways: a listed row must match the entry for
// its page and opcode, and an entry with a mnemonic must have been listed. The second runs each
// such entry once on a CPU of its own and compares the cycles spent and the PC reached with the
// entry.
struct TimingRow {
    std::string mnemonic, mode;
    std::vector<uint8_t> opcode;
    int cycles;  // -1 for "-"
};

std::vector<TimingRow> readTimingTable() {
    std::ifstream in(QUOR11_SOURCE_DIR "/docs/reference/m68hc11-timing.tsv");
    std::vector<TimingRow> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) f.push_back(cell);
        // Blank or incomplete lines are dropped silently; the row count asserted in the test is
        // what catches a file that is missing or badly cut.
        if (f.size() != 4) continue;
        TimingRow r{f[0], f[1], {}, f[3] == "-" ? -1 : std::stoi(f[3])};
        // The opcode cell holds hex bytes with blanks between them, so "18 CE" becomes {0x18,
        // 0xCE}, prefix first.
        std::istringstream bytes(f[2]);
        std::string b;
        while (bytes >> b) r.opcode.push_back(uint8_t(std::stoul(b, nullptr, 16)));
        rows.push_back(r);
    }
    return rows;
}

// Length of an instruction from its mode, as the reference manual counts it.
int expectedBytes(const TimingRow& r) {
    static const std::set<std::string> wordImmediate = {"LDD", "LDX", "LDY", "LDS", "CPD",
                                                        "CPX", "CPY", "ADDD", "SUBD"};
    // Starts from the opcode bytes, prefix included. BRCLR in indexed Y has two, plus one for the
    // index offset and two for mask and branch offset, which makes five.
    int n = int(r.opcode.size());
    if (r.mode == "immediate") n += wordImmediate.count(r.mnemonic) ? 2 : 1;
    else if (r.mode == "extended") n += 2;
    else if (r.mode != "inherent") n += 1;  // direct, indexed, relative
    if (r.mnemonic == "BSET" || r.mnemonic == "BCLR") n += 1;    // mask
    if (r.mnemonic == "BRSET" || r.mnemonic == "BRCLR") n += 2;  // mask, offset
    return n;
}

// The strings are compared with the mode column of the file, so they must keep its exact spelling.
const char* modeName(sim::Mode m) {
    switch (m) {
    case sim::Mode::inherent: return "inherent";
    case sim::Mode::immediate: return "immediate";
    case sim::Mode::direct: return "direct";
    case sim::Mode::extended: return "extended";
    case sim::Mode::indexedX: return "indexed X";
    case sim::Mode::indexedY: return "indexed Y";
    case sim::Mode::relative: return "relative";
    default: return "illegal";
    }
}

TEST(OpTable, EveryTimingRowHasItsBytesCyclesAndMode) {
    auto rows = readTimingTable();
    ASSERT_GT(rows.size(), 300u);
    std::set<std::pair<int, int>> listed;
    for (const TimingRow& r : rows) {
        int page = r.opcode.size() == 2 ? sim::opPageOf(r.opcode[0]) : 0;
        // A negative page would index outside opTable, so the test stops here.
        ASSERT_GE(page, 0) << r.mnemonic << " " << r.mode;
        // The last byte picks the entry; a prefix before it only picks the page.
        const sim::OpInfo& info = sim::opTable[page][r.opcode.back()];
        std::string what = r.mnemonic + " " + r.mode;
        if (r.cycles < 0) {  // TEST: only in the special test mode
            EXPECT_EQ(info.mnemonic, nullptr) << what;
            continue;
        }
        listed.insert({page, r.opcode.back()});
        ASSERT_NE(info.mnemonic, nullptr) << what;
        EXPECT_EQ(info.cycles, r.cycles) << what;
        EXPECT_EQ(info.bytes, expectedBytes(r)) << what;
        EXPECT_STREQ(modeName(info.mode), r.mode.c_str()) << what;
    }
    // Nothing beyond the table is legal.
    for (int page = 0; page < 4; page++)
        for (int op = 0; op < 256; op++)
            if (sim::opTable[page][op].mnemonic) {
                EXPECT_TRUE(listed.count({page, op})) << "page " << page << " op " << op;
            }
}

// Every legal opcode, run once with zero operands, takes its cycles and (unless
// it jumps) leaves PC after its last byte.
TEST(OpTable, EveryOpcodeRunsForItsCyclesAndLength) {
    static const uint8_t prefix[4] = {0, 0x18, 0x1A, 0xCD};
    static const std::set<std::string> jumps = {"JMP", "JSR", "RTS", "RTI", "SWI"};
    int run = 0;
    for (int page = 0; page < 4; page++) {
        for (int op = 0; op < 256; op++) {
            const sim::OpInfo& info = sim::opTable[page][op];
            if (!info.mnemonic) continue;
            auto cpu = makeCpu();
            uint16_t at = 0x0100;
            if (page) cpu->mem.bytes[at++] = prefix[page];
            cpu->mem.bytes[at] = uint8_t(op);
            // Indexed operands then lie at $0400, clear of the instruction at $0100.
            cpu->x = cpu->y = 0x0400;
            cpu->a = 0x12;
            cpu->b = 0x34;
            sim::cpuStep(*cpu);
            std::string what = std::string(info.mnemonic) + " page " + std::to_string(page);
            EXPECT_EQ(cpu->cycles, info.cycles) << what;
            // Relative branches, BSR among them, need no exception: with offset 0 the target is
            // the next instruction, whether the branch is taken or not.
            if (!jumps.count(info.mnemonic)) {
                EXPECT_EQ(cpu->pc, 0x0100 + info.bytes) << what;
            }
            EXPECT_EQ(cpu->halt, sim::Halt::none) << what;
            run++;
        }
    }
    // A fixed count, so an entry that loses its mnemonic is noticed here and not just skipped by
    // the loop.
    EXPECT_EQ(run, 307);
}

}  // namespace
