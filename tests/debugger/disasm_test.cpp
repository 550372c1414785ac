// The disassembler reads the assembler's table of instruction forms the other
// way: every form of the table, with operands put in, is disassembled, and the
// built quor11 assembles the texts to the same bytes again. The simulated
// board's opcode table agrees with it on every opcode of the four pages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asm/templates.h"
#include "debugger/disasm.h"
#include "sim/board.h"
#include "sim/cpu.h"
#include "sim/loader.h"

namespace {

namespace fs = std::filesystem;

// One instruction as bytes, and the table's key that names it in failure messages.
struct Form {
    std::vector<uint8_t> bytes;
    std::string key;
};

// Every instruction form of the table with operands: a direct address $12,
// an extended one $1234, immediates $12 and $1234, mask $80, branch offset $10.
std::vector<Form> everyForm() {
    std::vector<Form> forms;
    for (int i = 0; i < templateCount; i++) {
        const TemplateRow& row = TemplateTable[i];
        // Relies on the order of the kinds: from kindCycleAdderOn on, the rows are not counted as
        // instruction forms.
        if (row.kind >= kindCycleAdderOn) continue;
        bool prefix = row.bytes[0] == 0x18 || row.bytes[0] == 0x1A || row.bytes[0] == 0xCD;
        // The opcode is one byte, or two when the row begins with one of the prefixes $18, $1A and
        // $CD.
        std::vector<uint8_t> op(row.bytes, row.bytes + (prefix ? 2 : 1));
        // Takes op by reference, so a later call uses the opcode as it stands then; the auto kinds
        // below depend on that.
        auto with = [&](std::vector<uint8_t> operands) {
            Form f{op, row.key};
            f.bytes.insert(f.bytes.end(), operands.begin(), operands.end());
            forms.push_back(f);
        };
        switch (row.kind) {
        case kindInherent: with({}); break;
        case kindByte: case kindBytePrebyte: with({0x12}); break;
        case kindRelative: with({0x10}); break;
        case kindBitOp: with({0x12, 0x80}); break;
        case kindBitBranch: with({0x12, 0x80, 0x10}); break;
        case kindWord: case kindWordPrebyte: with({0x12, 0x34}); break;
        // An auto row holds two opcodes, the direct one and after it the extended one. For LDAA
        // this gives $96 $12 first; then the last opcode byte is replaced and $B6 $12 $34 is
        // added.
        case kindAuto: case kindAutoPrebyte:
            with({0x12});
            op.back() = row.bytes[prefix ? 2 : 1];
            with({0x12, 0x34});
            break;
        // A new kind in the table fails here instead of being left out unnoticed.
        default: ADD_FAILURE() << "a kind the test does not know: " << row.key;
        }
    }
    return forms;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(Disassembler, EveryTableFormAssemblesBackToItsBytes) {
    std::vector<Form> forms = everyForm();
    ASSERT_EQ(forms.size(), 356u) << "the table's 320 instruction rows, 36 of them with two encodings";
    char tmpl[] = "/tmp/zeph11-forms-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    std::string source = "         ORG  $2000\n";
    std::vector<uint8_t> expected;
    uint16_t pc = 0x2000;
    for (const Form& f : forms) {
        // The longest form has five bytes: prefix, opcode and three operands. The zeros behind a
        // shorter one give the disassembler defined bytes to look at.
        uint8_t bytes[8] = {};
        std::memcpy(bytes, f.bytes.data(), f.bytes.size());
        debugger::Instruction in = debugger::disassemble(bytes, pc);
        ASSERT_TRUE(in.known) << f.key;
        ASSERT_EQ(in.length, int(f.bytes.size())) << f.key << ": " << in.text;
        EXPECT_EQ(std::strchr(in.text, '@'), nullptr) << in.text;
        source += "         " + std::string(in.text) + "\n";
        expected.insert(expected.end(), f.bytes.begin(), f.bytes.end());
        // The address runs along with the assembler's, starting from the ORG. Branch texts name
        // their target, so offset $10 of a two-byte branch at $2000 is written as $2012 and gives
        // $10 back only when assembled at the same place.
        pc = uint16_t(pc + in.length);
    }
    // The stream is a temporary that is closed at the end of this statement, before quor11 opens
    // the file.
    std::ofstream(dir / "forms.asm") << source;
    std::string cmd = "cd '" + dir.string() + "' && '" QUOR11_BINARY_DIR "/ide/quor11' --assemble forms.asm > asm.out 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << readFile(dir / "asm.out");
    auto board = std::make_unique<sim::Board>();
    sim::boardInit(*board, sim::defaultBoard());
    sim::LoadResult loaded = sim::loadImageFile(*board, (dir / "forms.s19").c_str());
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // An equal count shows that no form assembled to more or fewer bytes; the loop below then
    // compares the values.
    ASSERT_EQ(loaded.bytes, expected.size());
    std::istringstream lines(source);
    std::string line;
    // Skips the ORG line, so that each text read below belongs to the form of the same turn.
    std::getline(lines, line);
    pc = 0x2000;
    for (const Form& f : forms) {
        std::getline(lines, line);
        for (size_t i = 0; i < f.bytes.size(); i++)
            ASSERT_EQ(sim::boardPeek(*board, uint16_t(pc + i)), f.bytes[i]) << f.key << " as" << line;
        pc = uint16_t(pc + f.bytes.size());
    }
    fs::remove_all(dir);
}

TEST(Disassembler, TheBoardsOpcodeTableAgreesOnEveryOpcode) {
    int instructions = 0;
    for (int page = 0; page < 4; page++) {
        const uint8_t prefixes[4] = {0, 0x18, 0x1A, 0xCD};
        for (int op = 0; op < 256; op++) {
            // On page 0 the prefix bytes are not instructions but lead to the other pages, which
            // have their own turns.
            if (page == 0 && sim::opPageOf(uint8_t(op)) > 0) continue;
            uint8_t bytes[6] = {};
            int at = 0;
            if (page) bytes[at++] = prefixes[page];
            bytes[at] = uint8_t(op);
            const sim::OpInfo& info = sim::opTable[page][op];
            debugger::Instruction in = debugger::disassemble(bytes, 0x2000);
            SCOPED_TRACE(std::to_string(page) + "/" + std::to_string(op) + " " + in.text);
            // TEST ($00) is in the assembler's table, but the board runs it
            // only in its test mode: here it is an illegal opcode.
            bool testMode = page == 0 && op == 0x00;
            EXPECT_EQ(in.known, info.mnemonic != nullptr || testMode);
            // Unknown opcodes have nothing more to compare, and TEST has no entry on the board's
            // side.
            if (!in.known || !info.mnemonic) continue;
            instructions++;
            EXPECT_EQ(in.length, info.bytes);
            EXPECT_EQ(in.cycles, info.cycles);
            // The text goes on with padding and operands, so it is compared over the mnemonic's
            // length.
            EXPECT_EQ(std::string(in.text).substr(0, std::strlen(info.mnemonic)), info.mnemonic);
        }
    }
    // Guards against two tables that agree because both are nearly empty.
    EXPECT_GT(instructions, 300);
}

struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t pc;
    const char* text;
};

TEST(Disassembler, OperandsAreWrittenInAssemblerSyntax) {
    // Branch offsets count from the end of the instruction. BRA at $E021 ends at $E023, and $FE is
    // -2, giving $E021. BRCLR at $E017 has four bytes, so $E01B with $FC (-4) gives $E017.
    const Case cases[] = {
        {"an immediate byte", {0x86, 0x12}, 0x2000, "LDAA  #$12"},
        {"a direct address from the auto form", {0x96, 0x12}, 0x2000, "LDAA  $12"},
        {"an extended address", {0xB6, 0x12, 0x34}, 0x2000, "LDAA  $1234"},
        {"indexed with Y", {0x18, 0xA6, 0x05}, 0x2000, "LDAA  $05,Y"},
        {"a branch backwards", {0x20, 0xFE}, 0xE021, "BRA   $E021"},
        {"a bit branch with its mask and target", {0x1F, 0x2E, 0x80, 0xFC}, 0xE017, "BRCLR $2E,X,$80,$E017"},
        {"a bit operation on a direct byte", {0x14, 0x12, 0x81}, 0x2000, "BSET  $12,$81"},
        {"a word immediate after a prefix", {0x1A, 0x83, 0x12, 0x34}, 0x2000, "CPD   #$1234"},
        {"no instruction", {0x41}, 0x2000, "FCB   $41"},
    };
    for (const Case& c : cases) {
        uint8_t bytes[8] = {};
        std::memcpy(bytes, c.bytes.data(), c.bytes.size());
        debugger::Instruction in = debugger::disassemble(bytes, c.pc);
        EXPECT_STREQ(in.text, c.text) << c.what;
        EXPECT_EQ(in.length, int(c.bytes.size())) << c.what;
    }
}

}  // namespace
