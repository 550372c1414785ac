// The built quor11 started without a terminal (output piped, as in a script):
// it says so in short lines of their own and ends with status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

struct Piped {
    std::string output;
    int status = -1;
};

Piped runPiped(const std::string& command) {
    Piped r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    r.status = pclose(p);
    return r;
}

TEST(NoTerminal, MessageIsShortLinesOfItsOwn) {
    const std::string program = std::string(QUOR11_BINARY_DIR) + "/ide/quor11";
    Piped r = runPiped("env -u QUOR11_HEADLESS " + program + " PROG.ASM </dev/null 2>&1");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_NE(r.output.find("quor11: the environment needs a terminal."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("quor11 --assemble FILE"), std::string::npos) << r.output;
    ASSERT_FALSE(r.output.empty());
    EXPECT_EQ(r.output.back(), '\n');
    // Each line fits a narrow terminal, so nothing is wrapped, and carries
    // words: no line holds only punctuation left over from a longer one.
    std::istringstream in(r.output);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_LE(line.size(), 60u) << line;
        int letters = 0;
        for (char c : line) letters += std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0;
        EXPECT_GE(letters, 3) << "'" << line << "'";
    }
    EXPECT_GE(lines, 2);
}

}  // namespace
