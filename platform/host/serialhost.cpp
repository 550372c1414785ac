/*
 * Connects the UART model to a real serial device or to the master side of a new pseudo-terminal,
 * with FdLine doing the transfer for both. Repeated poll() calls push out what the driver would
 * not take earlier and fill the input queue, which rxPeek and then rxTake empty; transmit queues a
 * byte and tries to write it at once. The first hang-up or hard I/O error sets gone, which is not
 * cleared again and turns further traffic into no-ops. A device's original termios is kept twice:
 * in its FdLine for a normal close, and in restoreTable for exit and fatal signals.
 */
#include "platform/host/serialhost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/pcrun.h"
#include "platform/host/signals.h"

namespace {

// An entry borrows the descriptor; the FdLine that registered it stays the owner and closes it.
struct RestoreEntry {
    int fd;
    bool used;
    termios saved;
};
// Fixed table so that the signal path touches no allocator.
RestoreEntry restoreTable[8];
bool atexitDone = false;

void atExitRestore() { serialHostRestoreAll(); }

// The exit and fatal-signal hooks are set up with the first device and serve the later ones too.
// When the eight slots are taken, a further device gets no entry and depends on its FdLine
// destructor to be put back.
void registerRestore(int fd, const termios& t) {
    if (!atexitDone) {
        atexitDone = true;
        std::atexit(atExitRestore);
        signalsOnFatal(serialHostRestoreAll);
    }
    for (auto& e : restoreTable)
        if (!e.used) {
            e.fd = fd;
            e.saved = t;
            e.used = true;
            return;
        }
}

// Matches on the descriptor number, so it has to run while that number still belongs to the
// device.
void unregisterRestore(int fd) {
    for (auto& e : restoreTable)
        if (e.used && e.fd == fd) e.used = false;
}

struct RateEntry {
    unsigned rate;
    speed_t code;
};
// Both directions of the rate lookup and nearestStandardRate use this table. Its ascending order
// decides ties there, and its limits, 50 and 115200, bound the divisor computed in currentFrame.
const RateEntry rates[] = {{50, B50},       {75, B75},       {110, B110},     {134, B134},   {150, B150},
                           {200, B200},     {300, B300},     {600, B600},     {1200, B1200}, {1800, B1800},
                           {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},
                           {38400, B38400}, {57600, B57600}, {115200, B115200}};

// Rounding first means the search finds its entry, since nearestStandardRate picks from this same
// table.
speed_t speedCode(unsigned baud) {
    unsigned want = nearestStandardRate(baud);
    for (const auto& r : rates)
        if (r.rate == want) return r.code;
    return B9600;
}

// A speed outside the table, such as B230400 or B0, is reported as 9600, so callers can divide by
// the result.
unsigned rateOfCode(speed_t code) {
    for (const auto& r : rates)
        if (r.code == code) return r.rate;
    return 9600;
}

// The host's reason in words inside a sentence: "input/output error".
std::string hostReason(int e) {
    // The second letter must be lower case too, so that a message opening with an acronym keeps
    // its capitals.
    std::string r = std::strerror(e);
    if (r.size() > 1 && r[0] >= 'A' && r[0] <= 'Z' && r[1] >= 'a' && r[1] <= 'z') r[0] = char(r[0] - 'A' + 'a');
    return r;
}

// The part of c_cflag that applyFrame compares after setting it; other flags may differ without a
// notice.
constexpr tcflag_t frameBits = CSIZE | PARENB | PARODD | CSTOPB | CMSPAR;

// "9600 baud 8N1", as the user sets it.
std::string frameText(const termios& t) {
    std::string s = std::to_string(rateOfCode(cfgetospeed(&t))) + " baud ";
    switch (t.c_cflag & CSIZE) {
    case CS5: s += '5'; break;
    case CS6: s += '6'; break;
    case CS7: s += '7'; break;
    default: s += '8'; break;
    }
    char parity = 'N';
    if (t.c_cflag & PARENB) {
        bool odd = t.c_cflag & PARODD;
        // CMSPAR changes the meaning of PARODD: with it, odd stands for mark and even for space.
        // PARENB with PARODD gives 'O', and adding CMSPAR gives 'M'.
        parity = (t.c_cflag & CMSPAR) ? (odd ? 'M' : 'S') : (odd ? 'O' : 'E');
    }
    s += parity;
    s += (t.c_cflag & CSTOPB) ? '2' : '1';
    return s;
}

// Common to both: a non-blocking fd read into a queue and written from one.
struct FdLine : UartBackend {
    struct Item {
        uint8_t byte;
        uint64_t since;
    };
    // Owned here and closed by the destructor; for a pseudo-terminal it is the master side.
    int fd = -1;
    bool gone = false;
    std::deque<Item> in;
    std::vector<uint8_t> out;
    bool isPty = false;
    std::string slaveName;
    std::string linkPath;
    int slaveFd = -1;
    bool restoreTermios = false;
    termios saved{};
    bool modemSaved = false;
    int savedModem = 0;
    uint64_t breakSince = 0;
    // Rate last asked for by applyFrame or found by currentFrame; setBreak works out the length of
    // a character from it.
    unsigned baud = 9600;
    std::string deviceName;
    // What the host refused, for the user; each kind is told once per open.
    std::string notice;
    bool frameNoticed = false, modemNoticed = false, breakNoticed = false;

    // The flag stays set after takeNotice has emptied the text, so a program that reprograms its
    // UART again and again does not repeat the same complaint. Different kinds waiting together
    // are joined with "; ".
    void noteOnce(bool& told, const std::string& text) {
        if (told) return;
        told = true;
        if (!notice.empty()) notice += "; ";
        notice += text;
    }
    std::string takeNotice() override {
        std::string n;
        n.swap(notice);
        return n;
    }

    // The order matters: queued output gets a last non-blocking try while the program's settings
    // are still in force, then the old settings return, and the descriptor is closed after that.
    // Bytes the driver will not accept at this point are dropped.
    ~FdLine() override {
        pcUnwatchFd(fd);
        if (fd >= 0) {
            flushOut();
            if (restoreTermios) {
                tcsetattr(fd, TCSANOW, &saved);
                // Must come before close(): the number may be given to another file afterwards,
                // and a later restore would then act on that file.
                unregisterRestore(fd);
            }
            if (modemSaved) ioctl(fd, TIOCMSET, &savedModem);
            if (!isPty) {
                // Exclusive mode belongs to the terminal rather than to this descriptor, so it is
                // lifted explicitly. A pseudo-terminal had neither this nor the lock.
                ioctl(fd, TIOCNXCL);
                flock(fd, LOCK_UN);
            }
            close(fd);
        }
        if (slaveFd >= 0) close(slaveFd);
        if (!linkPath.empty()) {
            char target[PATH_MAX];
            // Only a link that still points at our pty (the one made at open).
            ssize_t n = readlink(linkPath.c_str(), target, sizeof target - 1);
            // readlink adds no terminating zero; one byte of the buffer was held back for it.
            if (n > 0) {
                target[n] = 0;
                if (slaveName == target) unlink(linkPath.c_str());
            }
        }
    }

    // The input queue is left alone, so bytes that arrived before the hang-up can still be taken.
    void goQuiet() {
        gone = true;
        out.clear();
        pcUnwatchFd(fd);  // a hung-up descriptor would end every wait at once
    }

    // Writes until the queue is empty or the driver is full, then removes what was accepted. With
    // 10 bytes queued and 4 taken before EAGAIN, the first 4 are erased and 6 wait for the next
    // poll() or transmit().
    void flushOut() {
        size_t done = 0;
        while (!gone && done < out.size()) {
            ssize_t n = write(fd, out.data() + done, out.size() - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            goQuiet();
            // goQuiet has emptied the queue, so going on to the erase below with done above zero
            // would run past its end.
            return;
        }
        out.erase(out.begin(), out.begin() + long(done));
    }

    void poll() override {
        if (gone || fd < 0) return;
        if (!out.empty()) flushOut();
        // The model takes them at line rate; until it has room, the host
        // keeps the rest, and their arrival must not end every wait.
        if (in.size() >= 4096) {
            pcUnwatchFd(fd);
            return;
        }
        // Repeated on each pass that gets here, because an earlier pass may have stopped the watch
        // while the queue was full.
        pcWatchFd(fd);
        // A raw tty reads 0 when it has nothing (VMIN 0), so a hang-up is
        // told by poll, not by the read.
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, 0) < 0) return;
        if (pf.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            goQuiet();
            return;
        }
        if (!(pf.revents & POLLIN)) return;
        uint8_t buf[256];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n == 0) return;
            if (n > 0) {
                // Bytes from one read share one arrival time, which rxPeek hands to the model.
                uint64_t now = clockMicros();
                for (ssize_t i = 0; i < n; ++i) in.push_back({buf[i], now});
                // A short read means the driver has no more for now. The limit is tested between
                // blocks, so the queue can pass it by part of a block: 4095 waiting plus a full
                // 256 makes 4351.
                if (n < ssize_t(sizeof buf) || in.size() >= 4096) return;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // EIO: the line has gone quiet.
            goQuiet();
            return;
        }
    }

    bool paced() const override { return true; }

    bool rxPeek(uint64_t& since) override {
        if (in.empty()) return false;
        since = in.front().since;
        return true;
    }

    // Call it only after rxPeek has returned true, since front() on an empty queue is undefined.
    // The error flags are 0 because read() delivers bare bytes without a status.
    void rxTake(uint8_t& byte, uint8_t& errors) override {
        byte = in.front().byte;
        errors = 0;
        in.pop_front();
    }

    void transmit(uint8_t byte) override {
        if (gone) return;
        if (out.size() >= 65536) out.erase(out.begin());  // a stalled device keeps the newest
        out.push_back(byte);
        flushOut();
    }

    // Changes size, parity, stop bits and speed in the settings read back from the terminal, so
    // the raw mode made at open survives. For a pseudo-terminal the settings go through the slave
    // descriptor.
    void applyFrame(const UartFrame& f) override {
        if (gone) return;
        int tfd = isPty ? slaveFd : fd;
        termios t;
        if (tcgetattr(tfd, &t) != 0) return;
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
        static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
        // Five to eight data bits become index 0 to 3; the mask keeps other values inside the
        // table.
        t.c_cflag |= sizes[(f.dataBits - 5) & 3];
        if (f.stopBits == 2) t.c_cflag |= CSTOPB;
        switch (f.parity) {
        case 'O': t.c_cflag |= PARENB | PARODD; break;
        case 'E': t.c_cflag |= PARENB; break;
        case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 'S': t.c_cflag |= PARENB | CMSPAR; break;
        default: break;
        }
        speed_t sp = speedCode(f.baud);
        cfsetispeed(&t, sp);
        cfsetospeed(&t, sp);
        baud = f.baud ? f.baud : 115200;
        if (tcsetattr(tfd, TCSANOW, &t) != 0) {
            // frameText is given the settings that were asked for, so the user sees the refused
            // frame.
            noteOnce(frameNoticed, deviceName + " refused " + frameText(t) + ": " + hostReason(errno));
            return;
        }
        if (isPty) return;  // our own pseudo-terminal: the far side reads any frame
        // The driver may quietly keep what it cannot do (a rate, mark parity).
        termios back;
        if (tcgetattr(tfd, &back) != 0) {
            noteOnce(frameNoticed, deviceName + ": the frame cannot be read back: " + hostReason(errno));
            return;
        }
        // If a driver drops CMSPAR from a mark parity request, for instance, the notice reads "is
        // set to 9600 baud 8O1, not 9600 baud 8M1".
        if (cfgetospeed(&back) != sp || (back.c_cflag & frameBits) != (t.c_cflag & frameBits))
            noteOnce(frameNoticed, deviceName + " is set to " + frameText(back) + ", not " + frameText(t));
    }

    // A device without modem lines (a pseudo-terminal) answers ENOTTY or
    // EINVAL: nothing to set, nothing to tell.
    static bool noModemLines(int e) { return e == ENOTTY || e == EINVAL; }

    // TIOCMSET writes the whole set of lines at once, so the present state is read first and just
    // the DTR and RTS bits are changed.
    void setModemLines(bool dtr, bool rts) override {
        if (gone || isPty) return;
        int m = 0;
        if (ioctl(fd, TIOCMGET, &m) != 0) {
            if (!noModemLines(errno))
                noteOnce(modemNoticed, deviceName + ": DTR and RTS cannot be read: " + hostReason(errno));
            return;
        }
        m = dtr ? (m | TIOCM_DTR) : (m & ~TIOCM_DTR);
        m = rts ? (m | TIOCM_RTS) : (m & ~TIOCM_RTS);
        if (ioctl(fd, TIOCMSET, &m) != 0 && !noModemLines(errno))
            noteOnce(modemNoticed, deviceName + ": DTR and RTS cannot be set: " + hostReason(errno));
    }

    void setBreak(bool on) override {
        if (gone) return;
        if (on) {
            breakSince = clockMicros();
            if (ioctl(fd, TIOCSBRK) != 0)
                noteOnce(breakNoticed, deviceName + ": a break cannot be sent: " + hostReason(errno));
            return;
        }
        // Hold the break at least one character time of the real line.
        uint64_t need = 11ull * 1000000ull / (baud ? baud : 9600);
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        // At 9600 baud, 11 bit times are 11000000 / 9600 = 1145 microseconds, or 1145000 ns. The
        // caller is blocked for this time.
        timespec ts{0, long(need * 1000)};
        // tv_nsec has to stay below one second, so long waits are split: at 2 baud, 5500000
        // microseconds become 5 s and 500000000 ns.
        if (need >= 1000000) ts = {time_t(need / 1000000), long((need % 1000000) * 1000)};
        nanosleep(&ts, nullptr);
        if (ioctl(fd, TIOCCBRK) != 0)
            noteOnce(breakNoticed, deviceName + ": the break cannot be ended: " + hostReason(errno));
    }

    // Where the host cannot report the lines, CTS, DSR and DCD read as on, so a program waiting
    // for them can proceed. Once the device is gone they read as off.
    uint8_t modemInputs() override {
        if (gone) return 0;
        int m = 0;
        if (isPty || ioctl(fd, TIOCMGET, &m) != 0) return msrCts | msrDsr | msrDcd;
        uint8_t v = 0;
        if (m & TIOCM_CTS) v |= msrCts;
        if (m & TIOCM_DSR) v |= msrDsr;
        if (m & TIOCM_RNG) v |= msrRi;
        if (m & TIOCM_CAR) v |= msrDcd;
        return v;
    }

    bool currentFrame(UartFrame& f) override {
        termios t;
        if (tcgetattr(isPty ? slaveFd : fd, &t) != 0) return false;
        unsigned r = rateOfCode(cfgetospeed(&t));
        // The table's rates keep this between 115200 / 115200 = 1 and 115200 / 50 = 2304, which
        // fits 16 bits and is not zero. The rate is then derived from the divisor, as a UART
        // would: 110 gives 1047, and 115200 / 1047 gives 110 again.
        f.divisor = uint16_t(115200 / r);
        f.baud = 115200u / f.divisor;
        switch (t.c_cflag & CSIZE) {
        case CS5: f.dataBits = 5; break;
        case CS6: f.dataBits = 6; break;
        case CS7: f.dataBits = 7; break;
        default: f.dataBits = 8; break;
        }
        f.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
        f.parity = 'N';
        if (t.c_cflag & PARENB) {
            bool odd = t.c_cflag & PARODD;
            if (t.c_cflag & CMSPAR) f.parity = odd ? 'M' : 'S';
            else f.parity = odd ? 'O' : 'E';
        }
        baud = f.baud;
        return true;
    }
};

// CLOCAL makes the driver disregard carrier, and CREAD enables its receiver. Hardware flow control
// goes off so that RTS is left to setModemLines, and software flow control so that the bytes 0x11
// and 0x13 pass as data.
void makeRaw(termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

}  // namespace

// The comparison is strict, so the lower rate wins a tie: 14400 is 4800 away from both 9600 and
// 19200 and gives 9600. Values beyond the ends give 50 or 115200.
unsigned nearestStandardRate(unsigned baud) {
    unsigned best = rates[0].rate;
    unsigned bestDiff = UINT_MAX;
    for (const auto& r : rates) {
        unsigned d = r.rate > baud ? r.rate - baud : baud - r.rate;
        if (d < bestDiff) {
            bestDiff = d;
            best = r.rate;
        }
    }
    return best;
}

// On failure it returns null with error set, and each early return closes the descriptor itself.
// Once the FdLine holds it, the destructor does.
std::unique_ptr<UartBackend> openHostSerial(const char* path, std::string& error) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A terminal another program holds exclusively (TIOCEXCL, as we do
        // below) refuses any open but root's with EBUSY: the same case as
        // the lock taken below.
        error = errno == EBUSY ? "in use by another program" : std::strerror(errno);
        return nullptr;
    }
    termios t;
    // Serves as the test for a terminal and also takes the settings that will be put back at
    // close.
    if (tcgetattr(fd, &t) != 0) {
        error = "not a serial device";
        close(fd);
        return nullptr;
    }
    // flock stops only programs that take the same lock; the exclusive mode set next also turns
    // away those that simply open the device.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = "in use by another program";
        close(fd);
        return nullptr;
    }
    // ENOTTY and EINVAL mean the terminal has no exclusive mode; the lock alone has to do then.
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        error = std::strerror(errno);
        flock(fd, LOCK_UN);
        close(fd);
        return nullptr;
    }
    auto line = std::make_unique<FdLine>();
    line->fd = fd;
    line->deviceName = path;
    pcWatchFd(fd);
    line->saved = t;
    line->restoreTermios = true;
    // Registered before the switch to raw mode below, so the device is not changed without an undo
    // in place.
    registerRestore(fd, t);
    int m = 0;
    if (ioctl(fd, TIOCMGET, &m) == 0) {
        // Noted only when the read worked; otherwise the destructor would write back a state that
        // was not found there.
        line->modemSaved = true;
        line->savedModem = m;
    }
    termios raw = t;
    makeRaw(raw);
    // Speed and frame stay as found until the program programs the UART.
    cfsetispeed(&raw, cfgetospeed(&t));
    tcsetattr(fd, TCSANOW, &raw);
    return line;
}

// The line reads and writes through the master and holds the slave for settings. On failure it
// returns null, with the descriptors opened so far closed.
std::unique_ptr<UartBackend> openPtyLine(const char* linkPath, std::string& error) {
    if (!linkPath || !*linkPath) {
        error = "pty: needs a path for the link";
        return nullptr;
    }
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) {
        // The text is made before close(), which may change errno.
        error = std::strerror(errno);
        if (m >= 0) close(m);
        return nullptr;
    }
    char name[128];
    if (ptsname_r(m, name, sizeof name) != 0) {
        error = std::strerror(errno);
        close(m);
        return nullptr;
    }
    // Our own slave descriptor keeps the pty alive between peers and lets us
    // set it raw: no echo, no line editing, no translations.
    int s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s < 0) {
        error = std::strerror(errno);
        close(m);
        return nullptr;
    }
    termios t;
    if (tcgetattr(s, &t) == 0) {
        makeRaw(t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(s, TCSANOW, &t);
    }
    // Whatever is at linkPath belongs to someone else (an older link too: it
    // may be another running program's): never replaced. symlink() makes the
    // link only where nothing is, in one step.
    if (symlink(name, linkPath) != 0) {
        error = errno == EEXIST ? std::string(linkPath) + " already exists and is not this program's"
                                : std::string("cannot create link ") + linkPath + ": " + std::strerror(errno);
        close(s);
        close(m);
        return nullptr;
    }
    // The link was the last step that can report failure, so no error path has to remove it. From
    // here the FdLine destructor closes both descriptors and deletes the link.
    auto line = std::make_unique<FdLine>();
    line->fd = m;
    line->slaveFd = s;
    line->isPty = true;
    pcWatchFd(m);
    line->deviceName = linkPath;
    line->slaveName = name;
    line->linkPath = linkPath;

    return line;
}

// The cast gives null for a null pointer or another kind of backend, and the answer is then false.
bool hostLineGone(const UartBackend* backend) {
    auto* l = dynamic_cast<const FdLine*>(backend);
    return l && l->gone;
}

std::string ptySlaveName(const UartBackend* backend) {
    auto* l = dynamic_cast<const FdLine*>(backend);
    return l && l->isPty ? l->slaveName : std::string();
}

// Entries stay marked as used, so a second call, or the destructor afterwards, just writes the
// same settings again.
void serialHostRestoreAll() {
    for (auto& e : restoreTable)
        if (e.used) {
            tcsetattr(e.fd, TCSANOW, &e.saved);
            ioctl(e.fd, TIOCNXCL);
        }
}
