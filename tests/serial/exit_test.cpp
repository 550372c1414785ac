// The end routine runs when the program really ends.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/ports.h"
#include "platform/pc/uart16550.h"
#include "serial/portops.h"

namespace {

// Tells the parent through a pipe what the line saw.
struct ReportingLine : ScriptedLine {
    int fd;
    explicit ReportingLine(int f) : fd(f) {}
    void setModemLines(bool d, bool r) override {
        ScriptedLine::setModemLines(d, r);
        char c = d && r ? 'U' : (!d && !r ? 'D' : '?');
        if (write(fd, &c, 1) != 1) std::abort();
    }
};

TEST(ProgramEnd, PortLeftOpenIsClosedByTheEndRoutine) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(p[0]);
        clockInit();
        biosDataInit();
        portsInit();
        uartModelsInit();
        uartAttach(0x2F8, 3, std::make_unique<ReportingLine>(p[1]));
        serialLibraryInit();
        ComOpen(2, 9600, 'N', 8, 1);
        std::exit(portFront.commHandle ? 0 : 3);  // left open on purpose
    }
    close(p[1]);
    std::string seen;
    char buf[16];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) seen.append(buf, size_t(n));
    close(p[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Raised at open, dropped by the close at program end.
    size_t up = seen.find('U');
    ASSERT_NE(up, std::string::npos) << seen;
    EXPECT_EQ(seen.find('D', up), seen.size() - 1) << seen;
}

}  // namespace
