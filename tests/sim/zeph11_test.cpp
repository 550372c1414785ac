// zeph11 --run as a whole program: small programs assembled by the built
// quor11, run by the built zeph11, with SCI output on stdout, input from stdin,
// the registers on stderr and the exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The build passes QUOR11_BINARY_DIR as a string literal, so the two paths are joined to it at
// compile time. Both programs must be built before these tests run.
const std::string quor11 = QUOR11_BINARY_DIR "/ide/quor11";
const std::string zeph11 = QUOR11_BINARY_DIR "/debugger/zeph11";

// The exit code is what shell() returns, so -1 here means that the command did not exit normally.
struct Outcome {
    int exitCode;
    std::string out, err;
};

// GoogleTest makes a new fixture for each test, so each one works in its own temporary directory.
// Fixed names such as out.txt and stdin.txt therefore don't collide when tests run in parallel.
struct Zeph11Test : ::testing::Test {
    fs::path dir;

    void SetUp() override {
        char tmpl[] = "/tmp/zeph11-test-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array, and dir is taken from it only after the call.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A file that can't be opened reads as an empty string. Binary mode leaves CR and LF as the
    // program wrote them.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before a command reads it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    int shell(const std::string& cmd) {
        // system() returns a wait status, not an exit code, so it has to be unpacked before it can
        // be compared with 0 or 1.
        int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // Assembles NAME.asm with the built quor11; the object file's name.
    std::string assemble(const std::string& name, const std::string& source,
                         const std::string& options = "") {
        write(name + ".asm", source);
        int rc = shell("cd '" + dir.string() + "' && '" + quor11 + "' --assemble " + name + ".asm " + options +
                       " 2> asm.err");
        // An ASSERT can't be used in a function that returns a value. A failed assembly is
        // therefore only recorded, and the caller still gets a file name.
        EXPECT_EQ(rc, 0) << read(dir / "asm.err");
        return options.find("--format=h") != std::string::npos ? name + ".hex" : name + ".s19";
    }
    // Runs zeph11 inside the test's directory, so args can name files without a path. A second run
    // overwrites out.txt and err.txt, which is why both are read into the result here.
    Outcome run(const std::string& args, const std::string& input = "") {
        // Without input the file is empty, and the program meets end of file at its first read
        // instead of waiting on the terminal.
        write("stdin.txt", input);
        std::string d = "'" + dir.string() + "'";
        int rc = shell("cd " + d + " && '" + zeph11 + "' " + args + " < stdin.txt > out.txt 2> err.txt");
        return Outcome{rc, read(dir / "out.txt"), read(dir / "err.txt")};
    }
};

// Sends a text on the SCI at 9600 baud, waits for TC, then SWI.
const char* hello = R"(REGS     EQU  $1000
         ORG  $2000
START    LDS  #$01FF
         LDX  #REGS
         LDAA #$30
         STAA $2B,X
         LDAA #$08
         STAA $2D,X
         LDY  #TEXT
NEXT     LDAA 0,Y
         BEQ  DONE
WAIT     BRCLR $2E,X,$80,WAIT
         STAA $2F,X
         INY
         BRA  NEXT
DONE     BRCLR $2E,X,$40,DONE
         LDAB #$42
         SWI
TEXT     FCB  "HI there",!13,!10,0
         ORG  $FFFE
         FDB  START
)";

// Echoes what comes in, in capitals, until a '.'.
const char* echo = R"(REGS     EQU  $1000
         ORG  $2000
START    LDX  #REGS
         LDAA #$30
         STAA $2B,X
         LDAA #$0C
         STAA $2D,X
LOOP     BRCLR $2E,X,$20,LOOP
         LDAA $2F,X
         CMPA #$2E
         BEQ  DONE
         CMPA #$61
         BLO  SEND
         SUBA #$20
SEND     BRCLR $2E,X,$80,SEND
         STAA $2F,X
         BRA  LOOP
DONE     BRCLR $2E,X,$40,DONE
         SWI
         ORG  $FFFE
         FDB  START
)";

TEST_F(Zeph11Test, SciOutputGoesToStdoutAndRegistersToStderr) {
    std::string obj = assemble("hello", hello);
    Outcome r = run("--run " + obj + " --until-swi");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "HI there\r\n");
    EXPECT_NE(r.err.find("stopped: SWI at $20"), std::string::npos) << r.err;
    // LDAB #$42 stands just before the SWI, so B=42 shows that the program got through its last
    // wait loop and didn't stop early.
    EXPECT_NE(r.err.find("B=42"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cycles="), std::string::npos) << r.err;
}

TEST_F(Zeph11Test, StdinReachesTheSciReceiver) {
    std::string obj = assemble("echo", echo);
    Outcome r = run("--run " + obj + " --until-swi", "abc xyz.");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // 'a' is $61 and becomes $41. The space, $20, is below $61 and skips the subtraction, and the
    // '.' ends the loop before it is sent.
    EXPECT_EQ(r.out, "ABC XYZ");
}

TEST_F(Zeph11Test, IntelHexRunsAsWell) {
    std::string obj = assemble("hello", hello, "--format=h");
    ASSERT_EQ(obj, "hello.hex");
    Outcome r = run("--run " + obj + " --until-swi");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "HI there\r\n");
}

TEST_F(Zeph11Test, CyclesEndTheRunAtTheLimit) {
    // BRA to itself never ends, so only the cycle limit can stop this program.
    std::string obj = assemble("spin", "         ORG  $2000\nSTART    BRA  START\n         ORG  $FFFE\n         FDB  START\n");
    Outcome r = run("--run " + obj + " --cycles 1000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("stopped: cycle limit"), std::string::npos) << r.err;
    // BRA takes three cycles and is not cut short, so the count may pass the limit by up to two.
    // The newline keeps a longer number such as 10000 from matching.
    EXPECT_TRUE(r.err.find("cycles=1000\n") != std::string::npos ||
                r.err.find("cycles=1001\n") != std::string::npos ||
                r.err.find("cycles=1002\n") != std::string::npos)
        << r.err;
}

TEST_F(Zeph11Test, TraceListsEachInstruction) {
    std::string obj = assemble("hello", hello);
    Outcome r = run("--run " + obj + " --until-swi --trace");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("2000 8E01FF     LDS   #$01FF"), std::string::npos) << r.err.substr(0, 400);
    // The operand is the address of WAIT: the instructions before it take 3+3+2+2+2+2+4+3+2 = 23
    // bytes, which is $17 past $2000.
    EXPECT_NE(r.err.find("BRCLR $2E,X,$80,$2017"), std::string::npos) << r.err.substr(0, 1200);
}

TEST_F(Zeph11Test, TraceShowsTheInterruptsTaken) {
    // Setting $80 in $1024 enables the timer overflow interrupt and CLI unmasks it. The loop then
    // spins until the counter overflows. The code before TOFISR takes 2+3+1+2 = 8 bytes, hence
    // $2008.
    std::string obj = assemble("tof", R"(         ORG  $2000
START    LDAA #$80
         STAA $1024
         CLI
SPIN     BRA  SPIN
TOFISR   SWI
         ORG  $FFDE
         FDB  TOFISR
         ORG  $FFFE
         FDB  START
)");
    Outcome r = run("--run " + obj + " --until-swi --trace");
    EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 400);
    EXPECT_NE(r.err.find("interrupt through $FFDE to $2008"), std::string::npos) << r.err.substr(r.err.size() - 600);
    EXPECT_NE(r.err.find("stopped: SWI at $2008"), std::string::npos);
}

TEST_F(Zeph11Test, AnIllegalOpcodeWithoutAHandlerFails) {
    // The NOP puts the illegal byte at $2001, so the reported address must be that of the opcode
    // and not the start address. No stop option is given, so the run has to end by itself.
    std::string obj = assemble("bad", "         ORG  $2000\nSTART    NOP\n         FCB  $41\n         ORG  $FFFE\n         FDB  START\n");
    Outcome r = run("--run " + obj);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("illegal opcode $41 at $2001"), std::string::npos) << r.err;
}

TEST_F(Zeph11Test, ABadFileFailsWithItsLine) {
    // The bytes 05+20+00+01+1C add up to $42, whose complement is $BD. The record ends in BE, so
    // its checksum is off by one.
    write("bad.s19", "S1052000011CBE\nS9030000FC\n");
    Outcome r = run("--run bad.s19");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("bad.s19: line 1: checksum error"), std::string::npos) << r.err;
    Outcome missing = run("--run nothing.s19");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

TEST_F(Zeph11Test, TheStartAddressRecordIsUsed) {
    // NOP; SWI at $2000, no reset vector, S9 with $2000
    write("entry.s19", "S1052000013F9A\nS9032000DC\n");
    Outcome r = run("--run entry.s19 --until-swi");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("stopped: SWI at $2001"), std::string::npos) << r.err;
    // The same code with address 0 in the S9 record: zero counts as no start address, and without
    // a reset vector there is nowhere to begin.
    write("noentry.s19", "S1052000013F9A\nS9030000FC\n");
    Outcome none = run("--run noentry.s19");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no start address"), std::string::npos) << none.err;
}

TEST_F(Zeph11Test, ABadCommandLineFails) {
    EXPECT_EQ(run("").exitCode, 1);
    EXPECT_EQ(run("--run x.s19 --cycles many").exitCode, 1);
}

}  // namespace
