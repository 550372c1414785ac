// The debugger's readers against what the built quor11 writes: the debug map
// through its exclusive-or chain (and maps that do not check), the listing's
// lines (with and without the cycle column) against the object file's bytes
// and the instruction table's cycles; and the built zeph11's refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "debugger/debugmap.h"
#include "debugger/listing.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/loader.h"

namespace {

namespace fs = std::filesystem;

const std::string quor11 = QUOR11_BINARY_DIR "/ide/quor11";
const std::string zeph11 = QUOR11_BINARY_DIR "/debugger/zeph11";
const std::string examples = QUOR11_SOURCE_DIR "/examples";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Assembled : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/zeph11-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const char* f : {"serial.asm", "hc11regs.inc", "blink.asm"}) fs::copy_file(examples + "/" + f, dir / f);
    }
    void TearDown() override { fs::remove_all(dir); }
    int shell(const std::string& cmd) {
        int rc = std::system(("cd '" + dir.string() + "' && " + cmd).c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    void assemble(const std::string& file, const std::string& options) {
        ASSERT_EQ(shell("'" + quor11 + "' --assemble " + file + " " + options + " > asm.out 2>&1"), 0)
            << readFile(dir / "asm.out");
    }
    // The symbol table at the end of the listing, as name -> value lines.
    std::vector<debugger::Label> symbolTable(const std::string& listing) {
        std::vector<debugger::Label> out;
        size_t at = listing.find(" Symbol Table ");
        std::istringstream in(at == std::string::npos ? "" : listing.substr(at));
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() != 21) continue;
            std::string name = line.substr(0, 16);
            name.erase(name.find_last_not_of(' ') + 1);
            out.push_back({name, uint16_t(std::stoul(line.substr(17, 4), nullptr, 16))});
        }
        return out;
    }
};

TEST_F(Assembled, MapReadsAsTheListingsSymbolTable) {
    assemble("serial.asm", "--map --listing");
    debugger::DebugMap map;
    ASSERT_TRUE(debugger::debugMapParse(readFile(dir / "serial.map"), map)) << map.error;
    std::vector<debugger::Label> table = symbolTable(readFile(dir / "serial.lst"));
    ASSERT_GT(table.size(), 10u);
    ASSERT_EQ(map.labels.size(), table.size());
    for (size_t i = 0; i < table.size(); i++) {
        EXPECT_EQ(map.labels[i].name, table[i].name);
        EXPECT_EQ(map.labels[i].value, table[i].value) << table[i].name;
    }
    EXPECT_EQ(debugger::debugMapEncode(map.labels), readFile(dir / "serial.map"));
    ASSERT_NE(debugger::labelNamed(map, "start"), nullptr);
    EXPECT_EQ(debugger::labelNamed(map, "start")->value, 0xE000);
}

TEST(DebugMap, MapsThatDoNotCheckAreRefusedWithTheReason) {
    std::vector<debugger::Label> labels{{"ALPHA", 0x1234}, {"BETA", 0xE000}, {"GAMMA", 0x0042}};
    const std::string good = debugger::debugMapEncode(labels);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    auto flip = [&](size_t at, uint8_t bits) {
        std::string s = good;
        s[at] = char(s[at] ^ bits);
        return s;
    };
    const Case cases[] = {
        {"a byte of the first name changed", flip(17 + 2, 0x80), "check fails at label 1"},
        {"a byte of the second value changed", flip(17 + 20 + 17, 0x40), "check fails at label 2"},
        {"the file cut inside a label", good.substr(0, good.size() - 3), "cut short"},
        {"another header", "QUOR debug file!" + good.substr(16), "no debug map"},
        {"an empty file", "", "no debug map"},
        {"stored without the chain", std::string(debugger::mapHeader, 17) + "ALPHA           1234", "label 1"},
    };
    for (const Case& c : cases) {
        debugger::DebugMap map;
        EXPECT_FALSE(debugger::debugMapParse(c.bytes, map)) << c.what;
        EXPECT_NE(map.error.find(c.reason), std::string::npos) << c.what << ": " << map.error;
        EXPECT_TRUE(map.labels.empty()) << c.what;
    }
    debugger::DebugMap map;
    EXPECT_TRUE(debugger::debugMapParse(std::string(debugger::mapHeader, 17), map)) << "a map of a failed run: no labels";
    EXPECT_TRUE(map.labels.empty());
}

TEST_F(Assembled, ListedLinesHoldTheObjectBytesAndCycles) {
    for (const char* options : {"--listing --cycles", "--listing --no-cycles"}) {
        SCOPED_TRACE(options);
        assemble("serial.asm", options);
        debugger::Listing listing;
        debugger::listingParse(readFile(dir / "serial.lst"), listing);
        EXPECT_EQ(listing.cycleColumn, std::string(options).find("--cycles") != std::string::npos);
        auto board = std::make_unique<sim::Board>();
        sim::boardInit(*board, sim::defaultBoard());
        ASSERT_TRUE(sim::loadImageFile(*board, (dir / "serial.s19").c_str()).ok);
        int code = 0, timed = 0, numbered = 0;
        for (const debugger::ListedLine& l : listing.lines) {
            EXPECT_EQ(l.number, ++numbered) << l.source;
            if (l.bytes.empty()) continue;
            code++;
            for (size_t i = 0; i < l.bytes.size(); i++)
                EXPECT_EQ(l.bytes[i], sim::boardPeek(*board, uint16_t(l.address + i))) << l.source;
            if (l.cycles < 0) continue;
            timed++;
            int page = sim::opPageOf(l.bytes[0]);
            const sim::OpInfo& op = sim::opTable[page < 0 ? 0 : page][l.bytes[page > 0 ? 1 : 0]];
            EXPECT_EQ(l.cycles, op.cycles) << l.source;
        }
        EXPECT_EQ(numbered, 36);
        EXPECT_GE(code, 14);
        EXPECT_EQ(timed > 0, listing.cycleColumn);
        // The text's 16 bytes over four lines come back whole.
        int text = debugger::listingLineAt(listing, 0xE023);
        ASSERT_GE(text, 0);
        EXPECT_EQ(listing.lines[size_t(text)].bytes.size(), 16u);
        EXPECT_NE(listing.lines[size_t(text)].source.find("TEXT     FCB"), std::string::npos);
        EXPECT_EQ(debugger::listingLineAt(listing, 0xE017), -1) << "a macro call's code is not listed";
    }
}

TEST_F(Assembled, Zeph11RefusesABadMapAndAFileWithoutCode) {
    assemble("serial.asm", "--map --listing");
    std::string map = readFile(dir / "serial.map");
    map[30] = char(map[30] ^ 0x80);
    std::ofstream(dir / "serial.map", std::ios::binary) << map;
    EXPECT_EQ(shell("'" + zeph11 + "' '*' serial.s19 > out.txt 2> err.txt < /dev/null"), 1);
    std::string err = readFile(dir / "err.txt");
    EXPECT_NE(err.find("serial.map: the debug map is refused: its check fails at label 1"), std::string::npos) << err;

    std::ofstream(dir / "empty.s19") << "S0030000FC\nS9030000FC\n";
    EXPECT_EQ(shell("'" + zeph11 + "' '*' empty.s19 > out.txt 2> err.txt < /dev/null"), 1);
    err = readFile(dir / "err.txt");
    EXPECT_NE(err.find("empty.s19 holds no code"), std::string::npos) << err;

    EXPECT_EQ(shell("'" + zeph11 + "' '*' missing.s19 > out.txt 2> err.txt < /dev/null"), 1);
    EXPECT_NE(readFile(dir / "err.txt").find("missing.s19"), std::string::npos);
}

}  // namespace
