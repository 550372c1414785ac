// The presenter on a real pseudo-terminal: a forked child runs it as its
// controlling terminal while the test plays the user's terminal on the master.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"
#include "platform/host/terminal.h"
#include "platform/pc/video.h"

namespace {

// Reads the monotonic clock, so the deadlines built on it hold even when the wall clock is set
// during a run.
uint64_t nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// Formats into a local buffer and hands it to write() at once. The child ends through _exit or a
// signal, neither of which flushes stdio, so text held in a FILE would be lost. The longest
// message is the one of "paste": 7 + 600 + 1 = 608 bytes, within the 1024 of buf.
void report(int fd, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void report(int fd, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) {
        ssize_t w = write(fd, buf, size_t(n));
        (void)w;
    }
}

// Compares field by field instead of the whole struct, so padding bytes and the line speeds do not
// count as a difference.
bool termiosEqual(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// How long a wait for the other side may take before it counts as failed: long,
// since a busy machine can hold back either process, and only a failure waits
// it out.
const int patienceMs = 15000;

// Waits (keeping the PC alive) until the Alt bit is as wanted; false after ms.
bool waitAlt(bool on, int ms = patienceMs) {
    uint64_t until = nowMs() + uint64_t(ms);
    while (nowMs() < until) {
        if (((biosShiftFlags() & shiftAlt) != 0) == on) return true;
        pcWaitInput(10);
    }
    return false;
}

void childMain(const std::string& scenario, int out) {
    unsetenv("QUOR11_HEADLESS");
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    pcRun = PcRunState{};
    clockInit();
    biosDataInit();
    videoInit();
    keyboardInit();
    screenUnitInit();
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    if (!terminalStart()) {
        report(out, "no start\n");
        _exit(3);
    }
    putCell(1, 1, 'Q', 0x1E);
    pcService();
    report(out, "ready\n");
    if (scenario == "quick") {
        terminalStop();  // before the terminal has answered the start-up query
        termios shell = before;  // a shell's line editor reads byte by byte
        cfmakeraw(&shell);
        tcsetattr(STDIN_FILENO, TCSANOW, &shell);
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int left = 0;
        char buf[64];
        while (poll(&p, 1, 300) > 0) {
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) break;
            left += int(n);
        }
        report(out, "left for the shell %d\n", left);
        _exit(0);
    }
    if (scenario == "keys") {
        for (int k = 0; k < 6; ++k) report(out, "%04X ", biosReadKey());
        report(out, "\n");
    } else if (scenario == "idle") {
        biosReadKey();
    } else if (scenario == "stop") {
        uint16_t key = biosReadKey();  // a stop request ends the wait
        report(out, "key %04X stop %d signal %d\n", key, int(pcRun.stopRequested), pcRun.stopSignal);
    } else if (scenario == "fatal") {
        raise(SIGSEGV);
    } else if (scenario == "resize") {
        while (biosReadKey() != 0x1071) {
        }
    } else if (scenario == "gone") {
        uint16_t key = biosReadKey();
        report(out, "key %04X stop %d\n", key, int(pcRun.stopRequested));
    } else if (scenario == "child") {
        terminalSuspendForChild();
        termios t{};
        tcgetattr(STDIN_FILENO, &t);
        report(out, "child modes %s\n", termiosEqual(t, before) ? "normal" : "raw");
        // ^C while the child runs is the child's: we go on, and the child
        // program does not inherit an ignored SIGINT.
        raise(SIGINT);
        report(out, "stop after ^C %d\n", int(pcRun.stopRequested));
        unsigned long long ignored = ~0ull;
        if (FILE* f = popen("grep SigIgn /proc/self/status", "r")) {
            char line[128] = "";
            if (fgets(line, sizeof line, f)) ignored = std::strtoull(line + 7, nullptr, 16);
            pclose(f);
        }
        report(out, "child ignores SIGINT %d\n", int((ignored >> (SIGINT - 1)) & 1));
        terminalResumeAfterChild();
        tcgetattr(STDIN_FILENO, &t);
        report(out, "back %s\n", (t.c_lflag & (ICANON | ISIG | ECHO)) ? "cooked" : "raw");
        terminalReturnFromChild();
        biosReadKey();
    } else if (scenario == "banner") {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) putCell(c, r, ' ', 0x07);
        biosSetCursorPosition(0, 0);
        consoleWrite("\r\n *** Type exit ***\r\n\r\n");
        terminalSuspendForChild();
        report(out, "child\n");
        terminalResumeAfterChild();
        // What the program writes after the child stays on the normal screen
        // below the child's output until it asks for its own screen back.
        systemWrite("after the child\r\n");
        report(out, "after\n");
        terminalReturnFromChild();
        biosReadKey();
    } else if (scenario == "tstp") {
        raise(SIGTSTP);  // an orphaned process group is not stopped, but the handler runs
        putCell(2, 1, 'R', 0x1E);
        for (int i = 0; i < 10; ++i) pcWaitInput(10);
        biosReadKey();
    } else if (scenario == "paste") {
        std::string got;
        while (got.size() < 600) got += char(biosReadKey() & 0xFF);
        report(out, "pasted %s\n", got.c_str());
    } else if (scenario == "burst") {
        char text[16];
        for (int i = 0; i < 2000; ++i) {
            std::snprintf(text, sizeof text, "N=%d", i);
            writeAt(1, 3, text, 0x07);
            pcService();
        }
        writeAt(1, 4, "LAST", 0x07);  // the last change of the burst
        pcService();
        biosReadKey();
    } else if (scenario == "kitty") {
        report(out, "alt %s\n", waitAlt(true) ? "on" : "late");
        report(out, "alt %s\n", waitAlt(false) ? "off" : "late");
        report(out, "key %04X\n", biosReadKey());
    } else if (scenario == "busy") {
        // A long loop (assembling, searching, saving) that only asks whether a
        // key is waiting, never waits: the key typed meanwhile must reach it.
        uint64_t until = nowMs() + patienceMs;
        bool seen = false;
        while (!seen && nowMs() < until) seen = biosKeyWaiting();
        report(out, "busy %s %04X\n", seen ? "saw" : "missed", seen ? biosReadKey() : 0);
    } else if (scenario == "altlate") {
        // Busy, never asking for input, until well after the Alt state ends.
        uint16_t key = biosReadKey();
        bool on = (biosShiftFlags() & shiftAlt) != 0;
        usleep(1500 * 1000);
        bool off = waitAlt(false, patienceMs / 3);  // within the test's patience
        report(out, "key %04X alt %d off %d\n", key, int(on), int(off));
    } else if (scenario == "altfallback") {
        uint16_t key = biosReadKey();
        bool on = (biosShiftFlags() & shiftAlt) != 0;
        uint64_t t0 = nowMs();
        bool off = waitAlt(false);
        report(out, "key %04X alt %d off %d after %d\n", key, int(on), int(off), int(nowMs() - t0));
    }
    terminalStop();
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    report(out, "modes %s\n", termiosEqual(before, after) ? "same" : "changed");
    _exit(0);
}

class PtyTest : public ::testing::Test {
protected:
    // Starts the child on a new pty of the given size. Reports travel through a separate pipe, so
    // they never mix with the screen output. A failed ASSERT here leaves only this method, not the
    // test that called it.
    void start(const std::string& scenario, int rows = 25, int columns = 80) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        winsize ws{};
        ws.ws_row = uint16_t(rows);
        ws.ws_col = uint16_t(columns);
        // In the child the pty becomes stdin, stdout, stderr and the controlling terminal, which
        // is why childMain works on STDIN_FILENO.
        pid = forkpty(&master, nullptr, nullptr, &ws);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(p[0]);
            childMain(scenario, p[1]);
        }
        // The parent must drop its copy of the write end; otherwise the pipe would not reach EOF
        // when the child dies and drainToTheEnd would run into its time limit.
        close(p[1]);
        reportFd = p[0];
    }

    void TearDown() override {
        // True only if finish has not reaped the child, for example after a failed ASSERT. The
        // test for > 0 matters: kill with -1 would signal every process within reach.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (reportFd >= 0) close(reportFd);
    }

    // Collects what the child writes to the terminal and to the report pipe
    // until the wanted text shows in one of them (on the terminal at or after
    // screenFrom); answers the device queries.
    bool waitFor(const std::string& screenText, const std::string& reportText, int ms = patienceMs,
                 size_t screenFrom = 0) {
        // An empty text means that side is not searched. Both strings hold everything since the
        // start, so text that came before the call matches at once; a test that needs a later
        // occurrence passes screenFrom.
        uint64_t until = nowMs() + uint64_t(ms);
        for (;;) {
            // Searched before the deadline is checked, so data from the last read still counts.
            if (!screenText.empty() && screen.find(screenText, screenFrom) != std::string::npos) return true;
            if (!reportText.empty() && reports.find(reportText) != std::string::npos) return true;
            uint64_t now = nowMs();
            if (now >= until) return false;
            // poll skips negative descriptors, so a test may close master, set it to -1 and still
            // collect reports.
            pollfd fds[2] = {{master, POLLIN, 0}, {reportFd, POLLIN, 0}};
            if (poll(fds, 2, int(until - now)) <= 0) continue;
            char buf[4096];
            if (master >= 0 && (fds[0].revents & (POLLIN | POLLHUP))) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) {
                    screen.append(buf, size_t(n));
                    // Looks in the whole collected text, so a query cut in two by read is still
                    // found; the flag keeps it to one answer.
                    if (!answered && screen.find("\x1b[?u") != std::string::npos) {
                        answered = true;
                        usleep(useconds_t(answerDelayMs) * 1000);
                        // With kittyAnswer empty only the device attributes reply goes out, as
                        // from a terminal that does not know the kitty keyboard protocol.
                        send(kittyAnswer + "\x1b[?62;22c");
                    }
                } else if (fds[0].revents & POLLHUP) {
                    // A hung-up terminal makes poll return at once each time; the short sleep
                    // keeps the loop from spinning.
                    usleep(1000);
                }
            }
            if (fds[1].revents & POLLIN) {
                ssize_t n = read(reportFd, buf, sizeof buf);
                if (n > 0) reports.append(buf, size_t(n));
            }
        }
    }

    // A void method, because ASSERT returns without a value. A short write counts as a failure,
    // since the child would wait for keys that never come.
    void send(const std::string& s) {
        ssize_t w = write(master, s.data(), s.size());
        ASSERT_EQ(w, ssize_t(s.size()));
    }

    // Waits for the child to end and returns its wait status, or -1 if it does not end in time. -1
    // reads neither as exited nor as signalled, so the callers' first ASSERT fails. pid is then
    // left as it is, for TearDown to kill the child.
    int finish() {
        int status = -1;
        uint64_t until = nowMs() + patienceMs;
        while (nowMs() < until) {
            // No scenario reports the byte 1, so this runs its full 20 ms. Reading here is needed:
            // a child blocked on a full terminal buffer would never exit. It also answers the
            // query for tests that go straight to finish.
            waitFor("", "\x01", 20);  // keep draining both sides
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                // The process is reaped and its number may be used again, so TearDown must not
                // signal it.
                pid = -1;
                drainToTheEnd();
                return status;
            }
        }
        return -1;
    }

    // Once the child is gone nothing more comes: reads both sides to their end
    // (EIO on the terminal, EOF on the pipe), however late this process runs.
    void drainToTheEnd() {
        // Each side closes on its own, at its first read that returns nothing or fails; the loop
        // ends when both have closed or the time is up.
        bool screenOpen = master >= 0, reportOpen = reportFd >= 0;
        uint64_t until = nowMs() + patienceMs;
        char buf[4096];
        while ((screenOpen || reportOpen) && nowMs() < until) {
            // A closed side is passed as -1, or its lasting hang-up would wake poll on each pass.
            pollfd fds[2] = {{screenOpen ? master : -1, POLLIN, 0}, {reportOpen ? reportFd : -1, POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0) continue;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0)
                    screen.append(buf, size_t(n));
                else
                    screenOpen = false;
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = read(reportFd, buf, sizeof buf);
                if (n > 0)
                    reports.append(buf, size_t(n));
                else
                    reportOpen = false;
            }
        }
    }

    pid_t pid = -1;
    int master = -1, reportFd = -1;
    // screen and reports are only appended to, so an offset found once stays valid later in the
    // test.
    std::string screen, reports, kittyAnswer;
    bool answered = false;
    // Like kittyAnswer, it is used when waitFor sees the query, so a test sets both before start.
    int answerDelayMs = 0;
};

const char* const enterAlternate = "\x1b[?1049h";
const char* const leaveAlternate = "\x1b[?1049l";

TEST_F(PtyTest, RawKeysAndTheTerminalGivenBack) {
    start("keys");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    ASSERT_TRUE(waitFor("\x1b[0;93;44mQ", "")) << screen;
    EXPECT_NE(screen.find(enterAlternate), std::string::npos);
    // ^C, ^Z, ^S and ^M reach the program as keys: no signal, no flow control,
    // no translation.
    send("\x03\x1a\x13\r");
    // The up arrow comes as an escape sequence and must arrive as one key, 4800, not as Esc and
    // two letters.
    send("\x1b[A");
    // Keeps the lone Esc that follows apart from the bytes of the arrow key.
    usleep(100 * 1000);
    send("\x1b");  // a lone Esc, told by the timeout
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(reports.find("2E03 2C1A 1F13 1C0D 4800 011B"), std::string::npos) << reports;
    EXPECT_NE(reports.find("modes same"), std::string::npos) << reports;
    EXPECT_NE(screen.rfind(leaveAlternate), std::string::npos);
    // The last switch must be the one back, so that the user ends up on the normal screen.
    EXPECT_GT(screen.rfind(leaveAlternate), screen.rfind(enterAlternate));
}

// The first stray byte of a terminal stream: anything that is neither text
// (printable, UTF-8, CR, LF, BEL) nor part of a complete escape sequence (CSI
// with parameters and a final byte, or ESC and one byte). npos when clean.
size_t strayByte(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1b) {
            if (i + 1 >= s.size()) return i;
            if (s[i + 1] != '[') {
                i += 2;
                continue;
            }
            size_t j = i + 2;
            while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x3f) ++j;  // parameters, intermediates
            if (j >= s.size() || s[j] < 0x40 || s[j] > 0x7e) return i;
            i = j + 1;
            continue;
        }
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\a') || c == 0x7f) return i;
        ++i;
    }
    return std::string::npos;
}

TEST_F(PtyTest, StartUpSendsOnlyItsSequences) {
    start("idle");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    ASSERT_TRUE(waitFor("\x1b[0;93;44mQ", "")) << screen;
    send("x");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    size_t query = screen.find("\x1b[?u\x1b[c");
    ASSERT_NE(query, std::string::npos);
    EXPECT_EQ(screen.find('\0'), std::string::npos);
    size_t stray = strayByte(screen);
    EXPECT_EQ(stray, std::string::npos)
        << "byte " << int(static_cast<unsigned char>(screen[stray == std::string::npos ? 0 : stray]))
        << " at " << stray << " of " << screen.size();
}

TEST_F(PtyTest, LateQueryAnswerDoesNotReachTheShell) {
    // Longer than the child needs to stop, shorter than the 300 ms it then listens. The answer
    // therefore falls into the gap in which terminalStop has to catch it.
    answerDelayMs = 80;
    start("quick");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(reports.find("left for the shell 0"), std::string::npos) << reports;
}

TEST_F(PtyTest, StopSignalIsOnlyRecordedAndTheLoopEnds) {
    start("stop");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    kill(pid, SIGTERM);
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Signal 15 is SIGTERM; the pending key wait returns as if Esc, 011B, had been pressed.
    EXPECT_NE(reports.find("key 011B stop 1 signal 15"), std::string::npos) << reports;
    EXPECT_NE(reports.find("modes same"), std::string::npos) << reports;
    EXPECT_NE(screen.find(leaveAlternate), std::string::npos);
}

TEST_F(PtyTest, FatalSignalGivesTheTerminalBackAndDies) {
    start("fatal");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    termios t{};
    int status = finish();
#if defined(__SANITIZE_ADDRESS__)
    // The signal goes on to the handler found before: the sanitizer's, which
    // reports it and ends the program itself.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    EXPECT_NE(screen.find("AddressSanitizer"), std::string::npos);
#else
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
#endif
    EXPECT_NE(screen.find(leaveAlternate), std::string::npos);
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ISIG);
}

TEST_F(PtyTest, SmallTerminalShowsANoticeUntilResized) {
    // One row short of the 25 that the screen needs.
    start("resize", 24, 80);
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    ASSERT_TRUE(waitFor("80 x 24", "")) << screen;
    EXPECT_NE(screen.find("needs 80 x 25"), std::string::npos);
    // While the window is too small the notice stands in place of the screen, so the marker must
    // not have been painted.
    EXPECT_EQ(screen.find("\x1b[0;93;44mQ"), std::string::npos);
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 100;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);  // the kernel sends SIGWINCH
    EXPECT_TRUE(waitFor("\x1b[0;93;44mQ", "")) << screen;
    send("q");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PtyTest, TerminalGoneEndsThePresenterNotTheProgram) {
    start("gone");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    // Closing the master hangs up the child's terminal. Setting it to -1 makes waitFor,
    // drainToTheEnd and TearDown pass over it.
    close(master);
    master = -1;
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(reports.find("key 011B stop 1"), std::string::npos) << reports;
    EXPECT_NE(reports.find("modes"), std::string::npos) << reports;  // ended through its own path
}

TEST_F(PtyTest, ChildProgramGetsTheNormalTerminal) {
    start("child");
    ASSERT_TRUE(waitFor("", "back")) << reports;
    EXPECT_NE(reports.find("child modes normal"), std::string::npos) << reports;
    EXPECT_NE(reports.find("back raw"), std::string::npos) << reports;
    EXPECT_NE(reports.find("stop after ^C 0"), std::string::npos) << reports;
    EXPECT_NE(reports.find("child ignores SIGINT 0"), std::string::npos) << reports;
    // The report pipe can overtake the terminal output, so "back" alone does not prove that the
    // leave sequence has been read.
    ASSERT_TRUE(waitFor(leaveAlternate, "")) << screen;
    size_t leave = screen.find(leaveAlternate);
    ASSERT_NE(leave, std::string::npos);
    // The first paint is already there: wait for the one after leaving.
    EXPECT_TRUE(waitFor("\x1b[0;93;44mQ", "", patienceMs, leave));
    EXPECT_GT(screen.rfind("\x1b[0;93;44mQ"), leave);  // repainted afterwards
    send("x");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(reports.find("modes same"), std::string::npos) << reports;
}

TEST_F(PtyTest, ConsoleTextBeforeAChildStaysOnTheNormalScreen) {
    start("banner");
    ASSERT_TRUE(waitFor("", "child")) << reports;
    // The report and the terminal output travel on different descriptors.
    ASSERT_TRUE(waitFor(" *** Type exit ***", "")) << screen;
    size_t leave = screen.find(leaveAlternate);
    ASSERT_NE(leave, std::string::npos);
    // Cleared, then the text at its row (the line discipline may add CRs).
    size_t cleared = screen.find("\x1b[H\x1b[2J", leave);
    ASSERT_NE(cleared, std::string::npos);
    size_t text = screen.find(" *** Type exit ***", cleared);
    ASSERT_NE(text, std::string::npos);
    std::string before = screen.substr(cleared + 7, text - cleared - 7);
    EXPECT_NE(before.find('\n'), std::string::npos);  // on the second row
    EXPECT_EQ(screen.find("\x1b[", cleared + 7) > text, true);
    ASSERT_TRUE(waitFor("after the child", "", patienceMs, text)) << screen;
    size_t after = screen.find("after the child", text);
    EXPECT_EQ(screen.find(enterAlternate, leave) > after, true) << "written on the program's screen";
    // Coming back flushes what was typed for the child: the key goes once the
    // program is back on its own screen.
    ASSERT_TRUE(waitFor(enterAlternate, "", patienceMs, leave)) << screen;
    send("x");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
}

TEST_F(PtyTest, SuspendGivesBackAndContinueRepaints) {
    start("tstp");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    ASSERT_TRUE(waitFor("R", "")) << screen;
    size_t leave = screen.find(leaveAlternate);
    ASSERT_NE(leave, std::string::npos);
    // Searched from the leave sequence on, as the first enter sequence belongs to the start of the
    // program.
    size_t again = screen.find(enterAlternate, leave);
    ASSERT_NE(again, std::string::npos);
    EXPECT_TRUE(waitFor("\x1b[0;93;44mQ", "", patienceMs, again));
    EXPECT_GT(screen.rfind("Q"), again);  // the whole screen again, not only the new cell
    send("x");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(reports.find("modes same"), std::string::npos) << reports;
}

TEST_F(PtyTest, KeysFasterThanTheBiosBufferAreKept) {
    start("paste");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    std::string text;
    // The letters run a to z and start again at i = 26, so a lost, doubled or swapped key changes
    // the text.
    for (int i = 0; i < 600; ++i) text += char('a' + i % 26);
    send(text);
    ASSERT_TRUE(waitFor("", "pasted " + text + "\n")) << reports.substr(0, 200);
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
}

TEST_F(PtyTest, QuickChangesAreMergedAndTheLastIsShown) {
    start("burst");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    EXPECT_TRUE(waitFor("LAST", "", 10000));
    int frames = 0;
    // Each frame opens with the start of a synchronized update, so counting those counts frames.
    // For 2000 changes fewer than 1000 are allowed.
    for (size_t p = screen.find("\x1b[?2026h"); p != std::string::npos; p = screen.find("\x1b[?2026h", p + 1))
        ++frames;
    EXPECT_LT(frames, 1000);
    send("x");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
}

TEST_F(PtyTest, KittyProtocolMakesAltFollowTheKey) {
    kittyAnswer = "\x1b[?0u";
    start("kitty");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    ASSERT_TRUE(waitFor("\x1b[>31u", "")) << screen;  // flags pushed once it answered
    // Key 57443 is the left Alt in the kitty protocol, 3 means Alt held (1 + 2) and :1 a press;
    // the :3 further down is the release.
    send("\x1b[57443;3:1u");
    // The release waits for this report; sent together, both events could be taken in one go and
    // the child would never see Alt as held.
    ASSERT_TRUE(waitFor("", "alt on")) << reports;
    send("\x1b[57443;1:3u");
    ASSERT_TRUE(waitFor("", "alt off")) << reports;
    // 120 is x, with Alt held. The result is 2D00: the scan code of X with no character.
    send("\x1b[120;3u");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(reports.find("key 2D00"), std::string::npos) << reports;
    size_t pop = screen.rfind("\x1b[<u");
    ASSERT_NE(pop, std::string::npos);
    EXPECT_LT(pop, screen.rfind(leaveAlternate));  // popped before leaving
}

TEST_F(PtyTest, WithoutKittyAltShowsForAboutASecond) {
    start("altfallback");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    // waitFor answers the query in the pass that finds it, so the reply is on its way before the
    // Alt key is sent.
    ASSERT_TRUE(waitFor("\x1b[?u", ""));
    // Without the protocol Alt-x comes as Esc and x together, with nothing to tell when Alt is
    // released.
    send("\x1bx");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    int after = 0;
    const char* p = std::strstr(reports.c_str(), "key 2D00 alt 1 off 1 after ");
    ASSERT_NE(p, nullptr) << reports;
    after = std::atoi(p + std::strlen("key 2D00 alt 1 off 1 after "));
    // The bounds are wide around one second because both processes may be held up.
    EXPECT_GE(after, 700);
    EXPECT_LE(after, 1500);
    EXPECT_EQ(screen.find("\x1b[>31u"), std::string::npos);  // never pushed
}

// The end of the shown Alt comes while the program is busy: the first wait
// after it ends the Alt state, not a key typed later.
TEST_F(PtyTest, WithoutKittyAltEndsWhenNoticedLate) {
    start("altlate");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    ASSERT_TRUE(waitFor("\x1b[?u", ""));
    send("\x1bx");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(reports.find("key 2D00 alt 1 off 1\n"), std::string::npos) << reports;
}

TEST_F(PtyTest, KeyTypedDuringALoopThatNeverWaitsIsSeen) {
    start("busy");
    ASSERT_TRUE(waitFor("", "ready")) << reports;
    send("\x1b");  // the Esc key, told from a sequence by its timeout
    ASSERT_TRUE(waitFor("", "busy ")) << reports;
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(reports.find("busy saw 011B"), std::string::npos) << reports;
}

// Runs in the test process itself, without a pty. The variable stays set afterwards, which is why
// childMain removes it.
TEST(TerminalHeadless, StartRefusedWhenHeadless) {
    setenv("QUOR11_HEADLESS", "1", 1);
    pcRun = PcRunState{};
    EXPECT_FALSE(terminalStart());
    EXPECT_FALSE(terminalActive());
    // A refused start must leave the hooks unset, or the program would go on to call into a
    // presenter that never started.
    EXPECT_EQ(pcRun.pollInput, nullptr);
    EXPECT_EQ(pcRun.present, nullptr);
    // Stopping without a start, and stopping twice, has to return normally.
    terminalStop();
    terminalStop();
}

}  // namespace
