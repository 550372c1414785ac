// The board's monitor (examples/monitor/monitor.asm, assembled into the build
// beside quor11) driven through the built zeph11: what is typed goes to the
// SCI, what the monitor answers comes back on stdout.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs typed input through the monitor image in a separate simulator process and looks for the
// expected answers in its output. monitorAnswers hands the input over as a file on stdin and
// returns what came out on stdout; the table holds what is typed, the fragments to find in order
// and one that must not appear. Each case starts its own process, so memory and breakpoints do not
// carry over to the next.
const std::string monitorImage = QUOR11_BINARY_DIR "/ide/monitor.s19";
const std::string zeph11Program = QUOR11_BINARY_DIR "/debugger/zeph11";

// Everything the monitor sends for the typed input.
std::string monitorAnswers(const std::string& input) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/monitor-test-XXXXXX";
    if (!mkdtemp(tmpl)) return "no temporary folder";
    fs::path dir = tmpl;
    // Binary mode keeps each \r as typed, and the temporary stream is closed at the end of this
    // statement, before the shell opens the file.
    std::ofstream(dir / "in.txt", std::ios::binary) << input;
    std::string cmd = "'" + zeph11Program + "' --run '" + monitorImage + "' --cycles 40000000 < '" +
                      (dir / "in.txt").string() + "' > '" + (dir / "out.txt").string() + "' 2>/dev/null";
    int rc = std::system(cmd.c_str());
    std::ifstream in(dir / "out.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove_all(dir);
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return "zeph11 failed: " + ss.str();
    return ss.str();
}

struct MonitorCase {
    const char* name;
    const char* typed;
    std::vector<const char*> shown;  // in this order
    const char* absent;              // nullptr: nothing
};

// LDAA #$2A, SWI at $2000.
#define PROGRAM_SWI "S1062000862A3FEA\n"
// LDAA #1, LDAA #2, SWI at $2000.
#define PROGRAM_TWO "S1082000860186023F89\n"

// Counts are hex: MD 2000 11 asks for 17 bytes, hence a second line with one. In the breakpoint
// case the stop at 2002 comes after the first LDAA, so A=01; MD then shows the program's own 86
// there, and the second G goes on to the SWI at 2004, leaving PC=2005.
const MonitorCase monitorCases[] = {
    {"help lists the commands", "HELP\r", {"LOAD  MD addr [count]  MM addr  RM [reg value]  G [addr]"}, nullptr},
    {"reset shows banner and prompt", "", {"68HC11 monitor", "> "}, nullptr},
    {"md shows the ROM", "md e000 4\r", {"E000 7E E0 ", "\r\n> "}, nullptr},
    {"md shows 16 bytes a line", "MD 2000 11\r", {"2000 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\r\n2010 00\r\n"},
     nullptr},
    {"load stores and says loaded", "LOAD\rS10620001234563D\r\nS9030000FC\r\nMD 2000 3\r",
     {"waiting for S-records", "loaded", "2000 12 34 56"}, "checksum error"},
    {"load says checksum error", "LOAD\rS10620001234563E\r\nS9030000FC\r\n", {"checksum error"}, "loaded"},
    {"mm changes bytes until no number", "MM 2100\r5A\r\r.\rMD 2100 2\r",
     {"2100 00 ", "2101 00 ", "2102 00 ", "2100 5A 00"}, nullptr},
    {"rm changes a register", "RM X 1234\r", {"X=1234"}, nullptr},
    {"rm refuses an unknown register", "RM Q 1\r", {"bad argument"}, nullptr},
    {"g runs until swi", "LOAD\r" PROGRAM_SWI "S9030000FC\nG 2000\r",
     {"loaded", "SWI", "PC=2003 A=2A"}, nullptr},
    {"breakpoint stops, is taken out",
     "LOAD\r" PROGRAM_TWO "S9030000FC\nBR 2002\rG 2000\rMD 2002 1\rG\r",
     {"breakpoints: 2002", "breakpoint", "PC=2002 A=01", "2002 86", "SWI", "PC=2005 A=02"}, nullptr},
    {"br minus clears breakpoints", "BR 2002\rBR 2004\rBR -\r", {"breakpoints: 2002 2004", "breakpoints:\r"},
     nullptr},
    {"unknown command gets a hint", "FROB\r", {"what? HELP lists the commands"}, nullptr},
    {"bad address is refused", "MD XYZ\r", {"bad argument"}, nullptr},
};

class Monitor : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(Monitor, Says) {
    const MonitorCase& c = GetParam();
    std::string out = monitorAnswers(c.typed);
    size_t from = 0;
    for (const char* s : c.shown) {
        size_t at = out.find(s, from);
        ASSERT_NE(at, std::string::npos) << "no \"" << s << "\" in:\n" << out;
        // One past the start of this match, so the same text cannot answer twice: "breakpoint"
        // would otherwise be found inside the "breakpoints: 2002" just matched.
        from = at + 1;
    }
    if (c.absent) {
        EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
    }
}

// GoogleTest takes only letters, digits and underscores in these names and needs each to be
// unique, so two cases that differ just in punctuation would collide. "md shows the ROM" becomes
// md_shows_the_ROM.
std::string caseName(const ::testing::TestParamInfo<MonitorCase>& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(, Monitor, ::testing::ValuesIn(monitorCases), caseName);

}  // namespace
