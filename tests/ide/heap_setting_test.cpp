// The built quor11 with a QUOR11_HEAP it cannot use: one clear line on the
// error output and status 2, before anything else happens.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProgramRun {
    std::string output;
    // This is the raw wait status. The start value -1 does not count as a normal exit, so a
    // program that could not be started fails the WIFEXITED check.
    int status = -1;
};

ProgramRun runWithHeap(const std::string& value, const std::string& arguments) {
    const std::string program = std::string(QUOR11_BINARY_DIR) + "/ide/quor11";
    // The single quotes carry blanks and the empty value through the shell unchanged, so a value
    // must not contain a single quote itself. Error output is joined to standard output because
    // popen reads only the latter.
    std::string command = "env -u QUOR11_HEADLESS QUOR11_HEAP='" + value + "' " + program + " " + arguments +
                          " </dev/null 2>&1";
    ProgramRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    r.status = pclose(p);
    return r;
}

TEST(HeapSetting, UnusableSizesEndTheProgramWithStatus2) {
    const char* bad[] = {"0", "-1", "lots", "12Q", " 64K", "64K ", "0x100", "99999999999999999999", "2000G", ""};
    for (const char* value : bad) {
        for (const char* args : {"PROG.ASM", "--assemble PROG.ASM"}) {
            ProgramRun r = runWithHeap(value, args);
            ASSERT_TRUE(WIFEXITED(r.status)) << value;
            EXPECT_EQ(WEXITSTATUS(r.status), 2) << "'" << value << "' " << args << ": " << r.output;
            // Searching backwards from position 0 can match only there, so the message must be the
            // first thing printed.
            EXPECT_EQ(r.output.rfind(std::string("quor11: QUOR11_HEAP=") + value + ": ", 0), 0u) << r.output;
            // An escape character would mean that the program had already started to draw on the
            // terminal.
            EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
        }
    }
}

TEST(HeapSetting, ReadableSizesAreTaken) {
    for (const char* value : {"1", "4096", "64K", "3m", "1G"}) {
        ProgramRun r = runWithHeap(value, "PROG.ASM");  // then it asks for a terminal
        ASSERT_TRUE(WIFEXITED(r.status)) << value;
        // Status 1 comes from the later lack of a terminal, so it shows that the heap size was
        // accepted.
        EXPECT_EQ(WEXITSTATUS(r.status), 1) << value << ": " << r.output;
        EXPECT_EQ(r.output.find("QUOR11_HEAP"), std::string::npos) << r.output;
    }
}

}  // namespace
