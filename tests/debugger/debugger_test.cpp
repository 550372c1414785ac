// The debugger's readers against what the built quor11 writes: the debug map
// through its exclusive-or chain (and maps that do not check), the listing's
// lines (with and without the cycle column) against the object file's bytes
// and the instruction table's cycles; both read whole or not at all in a heap
// pool too small for them; and the built zeph11's refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/debugmap.h"
#include "debugger/listing.h"
#include "platform/pc/heap.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/loader.h"

namespace {

namespace fs = std::filesystem;

const std::string quor11 = QUOR11_BINARY_DIR "/ide/quor11";
const std::string zeph11 = QUOR11_BINARY_DIR "/debugger/zeph11";
const std::string examples = QUOR11_SOURCE_DIR "/examples";

// Reads the bytes unchanged, CR LF included. A file that cannot be opened gives an empty string,
// not an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary directory with copies of the example sources, so that what quor11 writes beside them
// stays out of the source tree. The tests run both programs there through the shell and read back
// the files they leave.
struct Assembled : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/zeph11-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const char* f : {"serial.asm", "hc11regs.inc", "blink.asm"}) fs::copy_file(examples + "/" + f, dir / f);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs the command inside the temporary directory and gives its exit status, or -1 when the
    // shell did not end normally, for example by a signal.
    int shell(const std::string& cmd) {
        int rc = std::system(("cd '" + dir.string() + "' && " + cmd).c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // The assembler's own output is kept in asm.out and shown when the run fails.
    void assemble(const std::string& file, const std::string& options) {
        ASSERT_EQ(shell("'" + quor11 + "' --assemble " + file + " " + options + " > asm.out 2>&1"), 0)
            << readFile(dir / "asm.out");
    }
    // The symbol table at the end of the listing, as name -> value lines.
    std::vector<debugger::Label> symbolTable(const std::string& listing) {
        std::vector<debugger::Label> out;
        size_t at = listing.find(" Symbol Table ");
        // A listing without the heading gives an empty stream and so an empty table, which the
        // caller has to check for.
        std::istringstream in(at == std::string::npos ? "" : listing.substr(at));
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A row is a name padded to 16 columns, one separator and four hex digits: 16 + 1 + 4
            // = 21. Lines of another length, such as blank ones, are passed over.
            if (line.size() != 21) continue;
            std::string name = line.substr(0, 16);
            // Cuts the padding. For a name of blanks find_last_not_of gives npos, and npos + 1
            // wraps to 0, so the whole name is erased.
            name.erase(name.find_last_not_of(' ') + 1);
            debugger::Label l{};
            std::snprintf(l.name, sizeof l.name, "%s", name.c_str());
            l.value = uint16_t(std::stoul(line.substr(17, 4), nullptr, 16));
            out.push_back(l);
        }
        return out;
    }
};

TEST_F(Assembled, MapReadsAsTheListingsSymbolTable) {
    assemble("serial.asm", "--map --listing");
    debugger::DebugMap map;
    const std::string bytes = readFile(dir / "serial.map");
    ASSERT_TRUE(debugger::debugMapParse(bytes.data(), bytes.size(), map)) << map.error;
    std::vector<debugger::Label> table = symbolTable(readFile(dir / "serial.lst"));
    // Without this an empty table and an empty map would agree and the comparison would prove
    // nothing.
    ASSERT_GT(table.size(), 10u);
    ASSERT_EQ(map.count, table.size());
    // Both are compared index by index, so the map must also keep the order of the symbol table.
    for (size_t i = 0; i < table.size(); i++) {
        EXPECT_STREQ(map.labels[i].name, table[i].name);
        EXPECT_EQ(map.labels[i].value, table[i].value) << table[i].name;
    }
    // Encoding the parsed labels gives the file again byte for byte, so parsing loses nothing and
    // the encoder and quor11 build the same chain.
    EXPECT_EQ(debugger::debugMapEncode(map.labels, map.count), bytes);
    ASSERT_NE(debugger::labelNamed(map, "start"), nullptr);
    EXPECT_EQ(debugger::labelNamed(map, "start")->value, 0xE000);
    debugger::debugMapFree(map);
}

TEST(DebugMap, MapsThatDoNotCheckAreRefusedWithTheReason) {
    std::vector<debugger::Label> labels{{"ALPHA", 0x1234}, {"BETA", 0xE000}, {"GAMMA", 0x0042}};
    const std::string good = debugger::debugMapEncode(labels.data(), labels.size());
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Gives a copy of the good map with some bits of one byte inverted. After the 17-byte header
    // each label takes 20 bytes, 16 of name and 4 of hex digits. So 17 + 2 is the third character
    // of label 1, and 17 + 20 + 17 = 54 is the second digit of label 2's value.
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
        EXPECT_FALSE(debugger::debugMapParse(c.bytes.data(), c.bytes.size(), map)) << c.what;
        // The reason is looked for as a part of the message, so the wording around it may change.
        EXPECT_NE(map.error.find(c.reason), std::string::npos) << c.what << ": " << map.error;
        EXPECT_EQ(map.count, 0u) << c.what;
        // noRoom is kept for a short heap; a map with bad contents must not set it, or the user
        // would be told the wrong cause.
        EXPECT_FALSE(map.noRoom) << c.what;
    }
    debugger::DebugMap map;
    EXPECT_TRUE(debugger::debugMapParse(debugger::mapHeader, 17, map)) << "a map of a failed run: no labels";
    EXPECT_EQ(map.count, 0u);
}

TEST_F(Assembled, ListedLinesHoldTheObjectBytesAndCycles) {
    for (const char* options : {"--listing --cycles", "--listing --no-cycles"}) {
        SCOPED_TRACE(options);
        assemble("serial.asm", options);
        debugger::Listing listing;
        const std::string lst = readFile(dir / "serial.lst");
        ASSERT_TRUE(debugger::listingParse(lst.data(), lst.size(), listing));
        // The text "--no-cycles" does not contain "--cycles", so the search is true for the first
        // set of options alone.
        EXPECT_EQ(listing.cycleColumn, std::string(options).find("--cycles") != std::string::npos);
        auto board = std::make_unique<sim::Board>();
        sim::boardInit(*board, sim::defaultBoard());
        ASSERT_TRUE(sim::loadImageFile(*board, (dir / "serial.s19").c_str()).ok);
        int code = 0, timed = 0, numbered = 0;
        for (size_t k = 0; k < listing.count; k++) {
            const debugger::ListedLine& l = listing.lines[k];
            // The count goes up for lines without bytes too, so a source line left out or read
            // twice shows here.
            EXPECT_EQ(l.number, ++numbered) << l.source;
            if (l.byteCount == 0) continue;
            code++;
            for (int i = 0; i < l.byteCount; i++)
                EXPECT_EQ(l.bytes[i], sim::boardPeek(*board, uint16_t(l.address + i))) << l.source;
            // A negative count means that the line shows no cycles. Without the cycle column this
            // skips each line, and timed stays 0 for the check below.
            if (l.cycles < 0) continue;
            timed++;
            // A prefix byte gives a page above 0 and the opcode is then the second byte: $18 $A6
            // is looked up as entry $A6 of the $18 page. Without a prefix the first byte is itself
            // the opcode, on page 0.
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
        EXPECT_EQ(listing.lines[size_t(text)].byteCount, 16);
        EXPECT_NE(std::string(listing.lines[size_t(text)].source).find("TEXT     FCB"), std::string::npos);
        EXPECT_EQ(debugger::listingLineAt(listing, 0xE017), -1) << "a macro call's code is not listed";
        debugger::listingFree(listing);
    }
}

// A listed line as text, for comparing listings read in different pools.
std::string describe(const debugger::ListedLine& l) {
    std::string bytes;
    for (int i = 0; i < l.byteCount; i++) bytes += std::to_string(l.bytes[i]) + " ";
    return std::to_string(l.number) + (l.hasAddress ? " @" + std::to_string(l.address) : "") + " [" + bytes + "] " +
           std::to_string(l.cycles) + " " + l.source;
}

TEST_F(Assembled, ShortHeapReadsListingAndMapWholeOrNot) {
    assemble("serial.asm", "--map --listing --cycles");
    const std::string lst = readFile(dir / "serial.lst"), mapBytes = readFile(dir / "serial.map");
    std::vector<std::string> wholeListing;
    {
        // The reference is read before the loop sets up its small pools, and is kept as
        // std::string so that it outlives them.
        debugger::Listing listing;
        ASSERT_TRUE(debugger::listingParse(lst.data(), lst.size(), listing));
        for (size_t i = 0; i < listing.count; i++) wholeListing.push_back(describe(listing.lines[i]));
        debugger::listingFree(listing);
    }
    bool refused = false, read = false;
    // Tries 256 pool sizes, from 32 to 8192 bytes in steps of 32, so that the room runs out at
    // different points of the reading.
    for (size_t pool = 32; pool <= 8192; pool += 32) {
        SCOPED_TRACE("pool " + std::to_string(pool));
        heapInit(pool);
        debugger::Listing listing;
        if (debugger::listingParse(lst.data(), lst.size(), listing)) {
            read = true;
            std::vector<std::string> lines;
            for (size_t i = 0; i < listing.count; i++) lines.push_back(describe(listing.lines[i]));
            EXPECT_EQ(lines, wholeListing);
        } else {
            refused = true;
            // A refused listing must be empty, not cut off: a caller could otherwise show half a
            // listing as if it were whole.
            EXPECT_EQ(listing.count, 0u);
            EXPECT_EQ(listing.lines, nullptr);
        }
        // Freed whether the parse worked or not. It also gives the map the whole pool instead of
        // what the listing left.
        debugger::listingFree(listing);
        debugger::DebugMap map;
        if (debugger::debugMapParse(mapBytes.data(), mapBytes.size(), map)) {
            EXPECT_EQ(map.count, 18u);
            EXPECT_EQ(debugger::debugMapEncode(map.labels, map.count), mapBytes);
        } else {
            // The bytes are known to be good, so a short pool is the one reason accepted for a
            // refusal.
            EXPECT_TRUE(map.noRoom) << map.error;
            EXPECT_NE(map.error.find("no room for its 18 labels"), std::string::npos) << map.error;
            EXPECT_EQ(map.count, 0u);
        }
        debugger::debugMapFree(map);
        EXPECT_EQ(heapBlocksInUse(), 0u);
    }
    heapInit(0);
    // The sizes tried have to include some that fail and some that suffice; otherwise one of the
    // branches above was not tested.
    EXPECT_TRUE(refused);
    EXPECT_TRUE(read);
}

TEST_F(Assembled, Zeph11SaysWhenTheHeapPoolIsTooSmall) {
    assemble("serial.asm", "--map --listing");
    struct Case {
        const char* heap;
        const char* said;  // nothing: the debugger runs (and ends when its keys do)
    };
    const Case cases[] = {
        {"1", "the heap pool has no room for the debug map serial.map (see QUOR11_HEAP)"},
        {"2K", "the heap pool has no room for the listing serial.lst (see QUOR11_HEAP)"},
        {"64K", ""},
    };
    for (const Case& c : cases) {
        // The variables are set in the command itself, so they reach this one zeph11 and not the
        // test program. Input from /dev/null ends at once, which lets the run with enough room
        // come to its end.
        int rc = shell(std::string("QUOR11_HEAP=") + c.heap + " QUOR11_HEADLESS=1 '" + zeph11 +
                       "' '*' serial.s19 > out.txt 2> err.txt < /dev/null");
        std::string err = readFile(dir / "err.txt");
        // An empty text marks the case that has to start and end without a message.
        if (*c.said) {
            EXPECT_EQ(rc, 1) << c.heap;
            EXPECT_EQ(err, std::string("zeph11: ") + c.said + "\n") << c.heap;
            EXPECT_EQ(readFile(dir / "out.txt"), "") << c.heap << ": the screen was opened";
        } else {
            EXPECT_EQ(rc, 0) << c.heap << ": " << err;
            EXPECT_EQ(err, "") << c.heap;
        }
    }
}

TEST_F(Assembled, Zeph11RefusesABadMapAndAFileWithoutCode) {
    assemble("serial.asm", "--map --listing");
    std::string map = readFile(dir / "serial.map");
    // Label 1 fills bytes 17 to 36 of the file, so byte 30 is inside its name and the check has to
    // fail there.
    map[30] = char(map[30] ^ 0x80);
    std::ofstream(dir / "serial.map", std::ios::binary) << map;
    EXPECT_EQ(shell("'" + zeph11 + "' '*' serial.s19 > out.txt 2> err.txt < /dev/null"), 1);
    std::string err = readFile(dir / "err.txt");
    EXPECT_NE(err.find("serial.map: the debug map is refused: its check fails at label 1"), std::string::npos) << err;

    // A header record and an end record with correct checksums (03 and zeros leave FC): the file
    // is well formed but has no data record.
    std::ofstream(dir / "empty.s19") << "S0030000FC\nS9030000FC\n";
    EXPECT_EQ(shell("'" + zeph11 + "' '*' empty.s19 > out.txt 2> err.txt < /dev/null"), 1);
    err = readFile(dir / "err.txt");
    EXPECT_NE(err.find("empty.s19 holds no code"), std::string::npos) << err;

    EXPECT_EQ(shell("'" + zeph11 + "' '*' missing.s19 > out.txt 2> err.txt < /dev/null"), 1);
    EXPECT_NE(readFile(dir / "err.txt").find("missing.s19"), std::string::npos);
}

}  // namespace
