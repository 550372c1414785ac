// The host backends: a pseudo-terminal played by a peer thread, and a host
// serial device (the slave side of a pty stands in for the adapter).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/pcrun.h"
#include "platform/pc/ports.h"
#include "platform/host/serialhost.h"
#include "platform/pc/uart16550.h"
#include "serial/portops.h"

namespace {

// Drives the serial library against real terminal devices and checks both ends of the line. A test
// either opens a backend itself and moves it into uartAttach before ComOpen, or names a device in
// an environment variable and lets ComOpen open it. Either way the open port is then found in the
// shared portFront.commHandle, and failures show in serialLib.serialResult. Bytes and settings are
// checked from the far end, through a peer thread, a pty master or a second descriptor on the
// slave. Every HostLine test starts from fresh models and its own temporary directory; the rate
// and signal tests do without the fixture.
struct HostLine : ::testing::Test {
    std::string dir;
    void SetUp() override {
        clockInit();
        // Real time is needed here: the other end is a thread or the kernel, which a fake clock
        // would not move.
        useFakeClock(false);
        biosDataInit();
        portsInit();
        uartModelsInit();
        serialLibraryInit();
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/q11serialXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Ports and models go first, since a pty line keeps its link inside dir; the directory is
        // removed once nothing uses it.
        ClosePortsAtExit();
        uartModelsInit();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    // Runs the PC until done() or at least twenty seconds have passed: long,
    // for a busy machine; only a failure waits it out.
    template <class F>
    bool runUntil(F done) {
        for (int i = 0; i < 20000; ++i) {
            if (done()) return true;
            delayMs(1);
        }
        // One last look, because the condition may have come true during the final delay.
        return done();
    }
};

// Waits up to waitMs for the first bytes, then collects until the line has been quiet for 50 ms,
// so a message arriving in pieces comes back whole. A timeout, a hang-up or a read error ends it
// with whatever was gathered, possibly nothing.
std::string readAvailable(int fd, int waitMs) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
        waitMs = 50;
    }
    return got;
}

// A full conversation: the peer sends a prompt, the program answers with a command, the peer
// replies. Each side waits for the other's text before going on, so the order is fixed however the
// threads are scheduled.
TEST_F(HostLine, PtyWithAPeerPlayingTheBoard) {
    std::string link = dir + "/board";
    std::string error;
    auto backend = openPtyLine(link.c_str(), error);
    ASSERT_TRUE(backend) << error;
    struct stat st;
    // lstat looks at the link itself; stat would follow it to the terminal and S_ISLNK could not
    // hold.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_NE(uartAttach(0x2F8, 3, std::move(backend)), nullptr);
    ComOpen(2, 9600, 'N', 8, 1);
    SerialPort* port = portFront.commHandle;
    ASSERT_NE(port, nullptr);

    std::atomic<bool> peerDone{false};
    // A plain string shared without a lock: only the peer touches it while running, and the test
    // reads it after join.
    std::string peerGot;
    std::thread peer([&] {
        int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            peerDone = true;
            return;
        }
        // The closing > is what the program side waits for before it sends its command. sizeof
        // counts the terminating zero, which must stay off the line, hence the - 1 in both writes.
        const char hello[] = "MONITOR 1.2\r\n>";
        if (write(fd, hello, sizeof hello - 1) < 0) peerGot = "write failed";
        // Wait for the command, then answer it. The program may be slow to
        // get going on a busy machine: as long as the test's own wait.
        for (int i = 0; i < 400 && peerGot.find('\r') == std::string::npos; ++i) peerGot += readAvailable(fd, 50);
        const char reply[] = "OK\r\n";
        if (write(fd, reply, sizeof reply - 1) < 0) peerGot += "!";
        close(fd);
        peerDone = true;
    });

    std::string got;
    // Appends to got across both waits, so the comparison at the end covers everything received,
    // in order, and would show a lost or repeated byte.
    auto drain = [&] {
        uint8_t ch;
        while (ComHasInput(port)) {
            ComGetChar(port, ch);
            got += char(ch);
        }
    };
    EXPECT_TRUE(runUntil([&] {
        drain();
        return got.find('>') != std::string::npos;
    }));
    for (const char* c = "MD 1000\r"; *c; ++c) ComPutChar(port, uint8_t(*c));
    EXPECT_TRUE(runUntil([&] {
        drain();
        return got.find("OK\r\n") != std::string::npos;
    }));
    peer.join();
    EXPECT_EQ(got, "MONITOR 1.2\r\n>OK\r\n");
    EXPECT_EQ(peerGot, "MD 1000\r");
    ComClose(port);
    uartDetach(0x2F8);
    EXPECT_NE(lstat(link.c_str(), &st), 0);  // the link goes with the line
}

TEST_F(HostLine, PtyLinkNeedsAPathOfItsOwn) {
    std::string error;
    EXPECT_FALSE(openPtyLine("", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(openPtyLine((dir + "/no/such/dir/x").c_str(), error));
    // Whatever is there already is someone else's: left as it is, no line.
    std::string link = dir + "/taken";
    // The target cannot exist, as /dev/null is no directory. A check that followed links would
    // take this path for free, so the dangling link proves that the name itself is looked at.
    ASSERT_EQ(symlink("/dev/null/nothing", link.c_str()), 0);
    std::string file = dir + "/file";
    { std::ofstream(file) << "keep"; }
    for (const std::string& path : {link, file}) {
        // Otherwise the message left by the previous path could satisfy the check below.
        error.clear();
        EXPECT_FALSE(openPtyLine(path.c_str(), error)) << path;
        EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    }
    // readlink adds no terminating zero; the cleared buffer and the size less one supply it.
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null/nothing");
    std::ifstream in(file);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST_F(HostLine, PtyLinkReplacedByTheUserStaysAtClose) {
    std::string error;
    std::string link = dir + "/board";
    auto b = openPtyLine(link.c_str(), error);
    ASSERT_TRUE(b) << error;
    // The user puts a link of their own there.
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink("/dev/ttyUSB7", link.c_str()), 0);
    // Closing must notice that the link no longer leads to its own terminal. The name alone is
    // unchanged, so removing by name would delete the user's link.
    b.reset();
    struct stat st {};
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    unlink(link.c_str());
}

// Owns the master descriptor and closes it at the end of the test; the slave is kept only as a
// name for others to open. A test that closes master itself must set it to -1, or the destructor
// would close that number a second time.
struct PtyPair {
    int master = -1;
    std::string slave;
    bool open() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // The slave cannot be opened until it has been granted and unlocked, so both steps come
        // before its name is handed out.
        if (master < 0 || grantpt(master) || unlockpt(master)) return false;
        // ptsname returns a buffer that its next call may overwrite; the string keeps a copy.
        slave = ptsname(master);
        return true;
    }
    ~PtyPair() {
        if (master >= 0) close(master);
    }
};

// The descriptor s stays open throughout as an outside observer: settings belong to the terminal,
// not to a descriptor, so it sees what the backend sets and later restores.
TEST_F(HostLine, HostDeviceGetsTheFrameAndIsGivenBackAsFound) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    // As found: 1200 baud, cooked, echoing.
    int s = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(s, 0);
    termios found;
    ASSERT_EQ(tcgetattr(s, &found), 0);
    cfsetispeed(&found, B1200);
    cfsetospeed(&found, B1200);
    found.c_lflag |= ECHO | ICANON;
    ASSERT_EQ(tcsetattr(s, TCSANOW, &found), 0);
    // Read back because tcsetattr reports success even if only some changes took; found must hold
    // what the device really has.
    tcgetattr(s, &found);

    std::string error;
    auto backend = openHostSerial(pty.slave.c_str(), error);
    ASSERT_TRUE(backend) << error;
    std::string error2;
    EXPECT_FALSE(openHostSerial(pty.slave.c_str(), error2));  // locked while open
    EXPECT_EQ(error2, "in use by another program");
    Uart16550* u = uartAttach(0x2F8, 3, std::move(backend));
    ASSERT_NE(u, nullptr);
    // The divisor is 115200 / baud, so 1200 baud gives 96.
    EXPECT_EQ(u->dll, 96);  // the registers show the speed found

    ComOpen(2, 2400, 'E', 7, 1);
    SerialPort* port = portFront.commHandle;
    ASSERT_NE(port, nullptr);
    // A new frame reaches the device at the next service step, not when the registers are written,
    // so the settings are read only after one.
    pcService();
    termios now;
    ASSERT_EQ(tcgetattr(s, &now), 0);
    EXPECT_EQ(cfgetospeed(&now), speed_t(B2400));
    // A pty keeps CS8 and clears PARENB whatever it is asked; the rest sticks.
    EXPECT_FALSE(now.c_cflag & PARODD);
    EXPECT_FALSE(now.c_cflag & CSTOPB);
    EXPECT_FALSE(now.c_lflag & (ECHO | ICANON));  // raw
    // What the device did not take is told once, in the user's terms.
    EXPECT_EQ(ComTakeNotice(port), pty.slave + " is set to 2400 baud 8N1, not 2400 baud 7E1");
    EXPECT_EQ(ComTakeNotice(port), "");

    UartSetLine(port, 0, parityMark, 8, 2);
    ComPutChar(port, 'm');
    // Sending the byte also applies the pending frame, so once it is out the new settings can be
    // read without a separate service call.
    ASSERT_TRUE(runUntil([&] { return port->outCount == 0 && port->txIdle; }));
    tcgetattr(s, &now);
    // Mark parity is expressed as CMSPAR together with PARODD; CMSPAR without PARODD would be
    // space parity.
    EXPECT_TRUE(now.c_cflag & CMSPAR);
    EXPECT_TRUE(now.c_cflag & PARODD);
    EXPECT_TRUE(now.c_cflag & CSTOPB);
    EXPECT_EQ(ComTakeNotice(port), "");  // refused again, but told only once

    const char in[] = "ack";
    ASSERT_EQ(write(pty.master, in, 3), 3);
    std::string got;
    EXPECT_TRUE(runUntil([&] {
        uint8_t ch;
        while (ComHasInput(port)) {
            ComGetChar(port, ch);
            got += char(ch);
        }
        return got.size() >= 3;
    }));
    EXPECT_EQ(got, "ack");
    // Getting just "m" also proves that echo is off: an echoing terminal would have sent "ack"
    // back to the master as well.
    std::string out = readAvailable(pty.master, 5000);
    EXPECT_EQ(out, "m");

    ComClose(port);
    uartDetach(0x2F8);
    ASSERT_EQ(tcgetattr(s, &now), 0);
    EXPECT_EQ(cfgetospeed(&now), speed_t(B1200));
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON), found.c_lflag & (ECHO | ICANON));
    EXPECT_EQ(now.c_cflag, found.c_cflag);
    auto again = openHostSerial(pty.slave.c_str(), error);  // the lock is gone
    EXPECT_TRUE(again) << error;
    close(s);
}

TEST_F(HostLine, DeviceThatDisappearsIsALineGoneQuiet) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    std::string error;
    auto backend = openHostSerial(pty.slave.c_str(), error);
    ASSERT_TRUE(backend) << error;
    // Taken before the move, because the unique_ptr is empty afterwards; the pointer stays usable
    // while the UART holds the backend.
    UartBackend* raw = backend.get();
    ASSERT_NE(uartAttach(0x2F8, 3, std::move(backend)), nullptr);
    ComOpen(2, 9600, 'N', 8, 1);
    SerialPort* port = portFront.commHandle;
    ASSERT_NE(port, nullptr);
    close(pty.master);  // the adapter is pulled out
    // Keeps the destructor from closing a descriptor number that may by then belong to something
    // else.
    pty.master = -1;
    EXPECT_TRUE(runUntil([&] { return hostLineGone(raw); }));
    // Output to a vanished device has to drain away; if it stayed queued, outCount would not reach
    // zero and the wait below would fail.
    for (int i = 0; i < 50; ++i) ComPutChar(port, 'x');
    EXPECT_TRUE(runUntil([&] { return port->outCount == 0; }));
    uint8_t ch;
    ComGetChar(port, ch);
    // Reading from the dead line gives the ordinary no-input result, the same as a silent one.
    EXPECT_EQ(serialLib.serialResult, serialNoInput);
    ComClose(port);
    EXPECT_EQ(serialLib.serialResult, 0);
}

TEST_F(HostLine, MissingDeviceIsReported) {
    std::string error;
    EXPECT_FALSE(openHostSerial((dir + "/ttyNone").c_str(), error));
    EXPECT_FALSE(error.empty());
    // Unlike the missing path, this one opens without trouble and is refused for not being a
    // terminal.
    EXPECT_FALSE(openHostSerial("/dev/null", error));
    EXPECT_EQ(error, "not a serial device");
}

// The device named for a port is opened by ComOpen and given back by ComClose;
// before, between and after, nothing holds it.
TEST_F(HostLine, DeviceIsTakenOnlyWhileThePortIsOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.open());
    int s = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(s, 0);
    termios found;
    ASSERT_EQ(tcgetattr(s, &found), 0);
    // Cooked mode at the start is a precondition: the raw check inside the loop shows nothing
    // unless ICANON was set before.
    ASSERT_TRUE(found.c_lflag & ICANON);
    setenv("QUOR11_COM2", pty.slave.c_str(), 1);
    std::string error;
    // The second round shows that the first close left neither a lock nor a UART behind that would
    // stop a new open.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(uartAt(0x2F8), nullptr) << round;
        {
            // The inner block ends the probe's life before ComOpen, which would otherwise find the
            // device locked by this very test.
            auto probe = openHostSerial(pty.slave.c_str(), error);  // free: another program could take it
            EXPECT_TRUE(probe) << error;
        }
        ComOpen(2, 9600, 'N', 8, 1);
        SerialPort* port = portFront.commHandle;
        ASSERT_NE(port, nullptr) << portFront.hostLine.reason;
        EXPECT_EQ(portFront.hostLine.reason, "");
        EXPECT_EQ(portFront.hostLine.device, pty.slave);
        EXPECT_FALSE(openHostSerial(pty.slave.c_str(), error));  // held now
        termios now;
        tcgetattr(s, &now);
        EXPECT_FALSE(now.c_lflag & ICANON);
        ComClose(port);
        // Cleared by hand so that the next round's check sees a handle set by its own ComOpen and
        // not this closed one.
        portFront.commHandle = nullptr;
        EXPECT_EQ(uartAt(0x2F8), nullptr);
        ASSERT_EQ(tcgetattr(s, &now), 0);
        EXPECT_EQ(now.c_lflag, found.c_lflag);
        EXPECT_EQ(now.c_cflag, found.c_cflag);
        EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found));
    }
    unsetenv("QUOR11_COM2");
    close(s);
}

// A pseudo-terminal line exists (its link) only while the port is open.
TEST_F(HostLine, PtyLinkComesWithOpenAndGoesWithClose) {
    std::string link = dir + "/com2";
    // The pty: prefix asks for a new pseudo-terminal linked at the path that follows, instead of
    // an existing device.
    setenv("QUOR11_COM2", ("pty:" + link).c_str(), 1);
    struct stat st;
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    ComOpen(2, 9600, 'N', 8, 1);
    ASSERT_NE(portFront.commHandle, nullptr);
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    ComClose(portFront.commHandle);
    portFront.commHandle = nullptr;
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(inb(0x2F8 + 5), 0xFF);  // no UART answers any more
    unsetenv("QUOR11_COM2");
}

// Each failure leaves no handle and no UART at 0x3F8, and fills in hostLine for the message to the
// user. Unset and empty variables count as the same case, with an empty device name.
TEST_F(HostLine, FailedOpenNamesTheDeviceAndTheReason) {
    struct Case {
        const char* value;  // nullptr: unset
        std::string device, reason;
    } cases[] = {
        {nullptr, "", "QUOR11_COM1 names no host device"},
        {"", "", "QUOR11_COM1 names no host device"},
        {"/nonexistent/ttyUSB7", "/nonexistent/ttyUSB7", "no such file or directory"},
        {"/dev/null", "/dev/null", "not a serial device"},
    };
    for (const Case& c : cases) {
        if (c.value) setenv("QUOR11_COM1", c.value, 1);
        else unsetenv("QUOR11_COM1");
        ComOpen(1, 9600, 'N', 8, 1);
        EXPECT_EQ(portFront.commHandle, nullptr);
        EXPECT_EQ(serialLib.serialResult, serialNoUart);
        EXPECT_EQ(portFront.hostLine.variable, "QUOR11_COM1");
        EXPECT_EQ(portFront.hostLine.device, c.device);
        EXPECT_EQ(portFront.hostLine.reason, c.reason);
        EXPECT_EQ(uartAt(0x3F8), nullptr);
    }
    unsetenv("QUOR11_COM1");
}

// Closest is by plain difference: 1047 is 153 from 1200 but 447 from 600. 14400 is 4800 away from
// both 9600 and 19200, and the tie goes to the lower. Values below the table end at its lowest
// rate, so 1 gives 50.
TEST(NearestRate, PicksTheClosestStandardRate) {
    struct Case {
        unsigned in, out;
    } cases[] = {{110, 110}, {9600, 9600}, {1047, 1200}, {14400, 9600}, {16457, 19200}, {115200, 115200}, {1, 50}};
    for (const auto& c : cases) EXPECT_EQ(nearestStandardRate(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// The device is given back even when the program dies of a signal.
TEST(HostSignal, TermiosRestoredWhenKilled) {
    for (int sig : {SIGTERM, SIGABRT}) {
        PtyPair pty;
        ASSERT_TRUE(pty.open());
        int s = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(s, 0);
        termios found;
        ASSERT_EQ(tcgetattr(s, &found), 0);
        ASSERT_TRUE(found.c_lflag & ICANON);
        // The backend is opened only in the child, so its death cannot end the test run; the
        // parent keeps s and examines the same terminal afterwards.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string error;
            auto b = openHostSerial(pty.slave.c_str(), error);
            // _exit skips the exit handlers and stream buffers copied from the parent. The
            // distinct codes 3, 4 and 5 tell in the failure message how far the child got.
            if (!b) _exit(3);
            termios raw;
            tcgetattr(s, &raw);
            if (raw.c_lflag & ICANON) _exit(4);  // not raw: nothing to test
            // Death by signal runs no destructors, so b cannot restore the settings; that has to
            // happen while the signal is being handled.
            raise(sig);
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must still die of the same signal after restoring, so that whoever waits for
        // it sees the true cause.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        termios now;
        ASSERT_EQ(tcgetattr(s, &now), 0);
        EXPECT_EQ(now.c_lflag, found.c_lflag) << sig;
        EXPECT_EQ(now.c_iflag, found.c_iflag) << sig;
        close(s);
    }
}

}  // namespace
