// Whole programs written in both dialects (and in m68hc11-as syntax): the
// Motorola-style text, its native twin and the oracle give the same bytes at
// the same addresses.
#include <fstream>
#include <map>
#include <sstream>

#include "batch_run.h"

namespace {

std::string shipped(const std::string& name) {
    std::ifstream in(std::string(QUOR11_SOURCE_DIR) + "/tests/asm/programs/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes of S1, S2 or S3 records by their address.
using Image = std::map<uint32_t, uint8_t>;
Image imageOf(const std::string& records) {
    Image image;
    std::istringstream in(records);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 4 || line[0] != 'S' || line[1] < '1' || line[1] > '3') continue;
        size_t addressDigits = size_t(line[1] - '1' + 2) * 2;
        size_t count = std::stoul(line.substr(2, 2), nullptr, 16);
        if (line.size() < 4 + count * 2) continue;
        uint32_t address = uint32_t(std::stoul(line.substr(4, addressDigits), nullptr, 16));
        for (size_t i = 4 + addressDigits; i + 2 < 4 + count * 2; i += 2)
            image[address++] = uint8_t(std::stoul(line.substr(i, 2), nullptr, 16));
    }
    return image;
}

// The image as lines of at most 16 bytes, "ADDR: BYTES", for a readable difference.
std::string runsOf(const Image& image) {
    std::string out;
    uint32_t next = ~0u;
    char h[12];
    for (const auto& [address, byte] : image) {
        if (address != next || address % 16 == 0) {
            std::snprintf(h, sizeof h, "%s%04X:", out.empty() ? "" : "\n", unsigned(address));
            out += h;
        }
        std::snprintf(h, sizeof h, " %02X", byte);
        out += h;
        next = address + 1;
    }
    return out;
}

struct Program {
    const char* name;   // NAME.asm (Motorola), NAME_native.asm, NAME.s (m68hc11-as)
    const char* link;   // where m68hc11-ld puts the oracle's sections
    size_t atLeast;     // bytes the program gives, so that a cut text cannot pass
    size_t reserved;    // bytes it reserves (RMB) among its code, which the oracle gives as zeros
};

const Program programs[] = {
    {"controller", "-Ttext=0xE000", 100, 17},
    {"clock", "-Ttext=0xE000 --section-start=.vectors=0xFFD6", 200, 0},
    {"sci", "-Ttext=0xE000 --section-start=.vectors=0xFFD6 --section-start=.reset=0xFFFE", 250, 0},
    {"monitor", "-Ttext=0xE000 --section-start=.vectors=0xFFD6", 2500, 0},
    {"arith", "-Ttext=0xC000", 400, 2},
    {"eeprom", "-Ttext=0xD000", 300, 0},
    {"keypad", "-Ttext=0xE800 --section-start=.vectors=0xFFE4 --section-start=.reset=0xFFFE", 300, 0},
    {"crc", "-Ttext=0xF000", 750, 0},
};

}  // namespace

TEST_F(AsmTest, ProgramsAreTheSameInBothDialects) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const std::string motorola = shipped(std::string(p.name) + ".asm"),
                          native = shipped(std::string(p.name) + "_native.asm");
        ASSERT_FALSE(motorola.empty() || native.empty());
        writeFile("m.asm", motorola);
        writeFile("n.asm", native);
        BatchRun m = runBatch({"--dialect=motorola", "m.asm", "--no-listing", "--no-map"});
        ASSERT_EQ(m.exitCode, 0) << m.err;
        EXPECT_EQ(m.out, "");   // no warning: no operand was cut, no macro left open
        BatchRun n = runBatch({"n.asm", "--no-listing", "--no-map"});
        ASSERT_EQ(n.exitCode, 0) << n.err;
        EXPECT_EQ(n.out, "");
        Image ours = imageOf(readFile(dir + "/m.s19"));
        ASSERT_GE(ours.size(), p.atLeast);
        EXPECT_EQ(runsOf(ours), runsOf(imageOf(readFile(dir + "/n.s19"))));
        // --dialect=auto recognises the Motorola text
        BatchRun a = runBatch({"--dialect=auto", "m.asm", "--no-listing", "--no-map"});
        EXPECT_EQ(a.exitCode, 0) << a.err;
        EXPECT_NE(a.err.find("assembled as the Motorola dialect"), std::string::npos) << a.err;
        EXPECT_EQ(runsOf(imageOf(readFile(dir + "/m.s19"))), runsOf(ours));
    }
}

TEST_F(AsmTest, ProgramsGiveTheOraclesBytes) {
    if (shell("command -v m68hc11-as >/dev/null && command -v m68hc11-ld >/dev/null") != 0)
        GTEST_SKIP() << "m68hc11-as is not installed";
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const std::string gnu = shipped(std::string(p.name) + ".s");
        ASSERT_FALSE(gnu.empty());
        writeFile("m.asm", shipped(std::string(p.name) + ".asm"));
        BatchRun m = runBatch({"--dialect=motorola", "m.asm", "--no-listing", "--no-map"});
        ASSERT_EQ(m.exitCode, 0) << m.err;
        Image ours = imageOf(readFile(dir + "/m.s19"));
        writeFile("g.s", gnu);
        ASSERT_EQ(shell("cd '" + dir + "' && rm -f g.srec && m68hc11-as -o g.o g.s && m68hc11-ld " + p.link +
                        " -o g.elf g.o 2>/dev/null && m68hc11-objcopy -O srec g.elf g.srec"),
                  0);
        Image oracle = imageOf(readFile(dir + "/g.srec"));
        // space the program reserves (RMB) holds no record of ours; the oracle's are zeros
        Image reserved;
        for (const auto& [address, byte] : oracle)
            if (!ours.count(address)) reserved[address] = byte;
        EXPECT_EQ(reserved.size(), p.reserved);
        for (const auto& [address, byte] : reserved) {
            oracle.erase(address);
            EXPECT_EQ(byte, 0) << "the oracle's byte at " << address << " is none of ours";
        }
        EXPECT_EQ(runsOf(ours), runsOf(oracle));
    }
}
