// Console side of the lab run-time: keys, standard output in code page 866,
// pauses and the speaker. See labrt.h.
#include "platform/labrt/cp866.h"
#include "platform/labrt/labrt.h"
#include "platform/labrt/pcmodel.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int escFollowMs = 30;   // bytes of one key sequence arrive together
constexpr unsigned keyQueueSize = 32;  // the BIOS buffer holds 15; a few more do no harm

// The state shared by everything below. Input moves from inBuf, with pushedBack as a one-byte step
// back, into the keys ring, from which getch and bioskey take it. saved holds the terminal
// settings found at start, and rawOn and toneOn record what restoreTerminal still has to undo.
struct Console {
    int keyFd = 0;
    bool ownKeyFd = false;
    bool keyTty = false;
    bool rawOn = false;
    termios saved{};
    bool utf8 = false;          // the locale says UTF-8
    bool convertOut = false;    // stdout goes through the CP866 conversion
    bool toneOn = false;
    bool inputEnded = false;
    int traceFd = -1;
    int64_t startNs = 0;
    uint8_t inBuf[64] = {};
    unsigned inPos = 0, inLen = 0;
    int pushedBack = -1;
    uint16_t keys[keyQueueSize] = {};
    unsigned keyHead = 0, keyCount = 0;
    int pendingScan = -1;       // second half of an extended key for getch
};
constinit Console con;  // ready before the start-up constructor runs

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void trace(const char* what, long value) {
    if (con.traceFd < 0)
        return;
    long ms = static_cast<long>((monotonicNs() - con.startNs) / 1000000);
    dprintf(con.traceFd, "%ld %s %ld\n", ms, what, value);
}

// The first of the three that is set and not empty decides alone, so LC_ALL=C wins over a UTF-8
// LANG.
bool localeIsUtf8() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* v = getenv(name);
        if (v == nullptr || *v == '\0')
            continue;
        return strcasestr(v, "utf-8") != nullptr || strcasestr(v, "utf8") != nullptr;
    }
    return false;
}

void writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

ssize_t writeConverted(void*, const char* buf, size_t size) {
    // A CP866 byte takes at most three bytes in UTF-8, hence 256 input bytes per round for this
    // buffer. The full size is reported even if writeAll gave up, so stdio sees no error.
    char out[3 * 256];
    for (size_t done = 0; done < size;) {
        size_t chunk = size - done < 256 ? size - done : 256;
        writeAll(STDOUT_FILENO, out, cp866BufferToUtf8(buf + done, chunk, out));
        done += chunk;
    }
    return static_cast<ssize_t>(size);
}

// --- terminal state --------------------------------------------------------

void stopTone() {
    if (con.toneOn) {
        ioctl(con.keyFd, KIOCSOUND, 0);
        con.toneOn = false;
    }
}

// Starts from the saved settings each time, so it can be repeated after a stop. ISIG is left
// alone, which keeps Ctrl+C and Ctrl+Z as signals for the handlers below; with ICRNL off, Enter
// arrives as 13 instead of 10.
void setRaw() {
    if (!con.keyTty)
        return;
    termios raw = con.saved;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    con.rawOn = tcsetattr(con.keyFd, TCSANOW, &raw) == 0;
}

// Safe in a signal handler: tcsetattr and ioctl only.
void restoreTerminal() {
    stopTone();
    if (con.rawOn) {
        tcsetattr(con.keyFd, TCSANOW, &con.saved);
        con.rawOn = false;
    }
}

void onExit() {
    fflush(stdout);
    restoreTerminal();
}

// Raising the signal again with its default action lets the parent process see which signal ended
// the program, instead of an ordinary exit.
void onFatalSignal(int sig) {
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void onContinue(int);

void onStop(int) {
    restoreTerminal();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // delivered when this handler returns
}

// Undoes onStop when the process is resumed: the default action had been put back to let the
// process really stop, and the shell may have left other terminal settings.
void onContinue(int) {
    signal(SIGTSTP, onStop);
    setRaw();
}

void catchSignals() {
    const int fatal[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int sig : fatal) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue;  // ignored by whoever started us (nohup, background jobs): stays so
        struct sigaction sa {};
        sa.sa_handler = onFatalSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    signal(SIGTSTP, onStop);
    struct sigaction sa {};
    sa.sa_handler = onContinue;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &sa, nullptr);
}

__attribute__((constructor)) void labStart() {
    con.startNs = monotonicNs();
    if (const char* path = getenv("QUOR11_LABRT_TRACE"); path != nullptr && *path != '\0')
        con.traceFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    con.utf8 = localeIsUtf8();

    // With a terminal as input the keys come from /dev/tty, or from standard input if that cannot
    // be opened; redirected input leaves keyFd at 0.
    if (isatty(STDIN_FILENO)) {
        int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
        con.keyFd = fd >= 0 ? fd : STDIN_FILENO;
        con.ownKeyFd = fd >= 0;
    }
    con.keyTty = isatty(con.keyFd) != 0;
    if (con.keyTty && tcgetattr(con.keyFd, &con.saved) == 0) {
        catchSignals();
        setRaw();
    }
    atexit(onExit);

    if (con.utf8 && isatty(STDOUT_FILENO)) {
        cookie_io_functions_t io{};
        io.write = writeConverted;
        if (FILE* f = fopencookie(nullptr, "w", io); f != nullptr) {
            // Text already buffered goes out through the old stream before the swap. Line
            // buffering keeps the usual behaviour of a terminal.
            fflush(stdout);
            setvbuf(f, nullptr, _IOLBF, BUFSIZ);
            stdout = f;
            con.convertOut = true;
        }
    }
    pcModelStart();
}

// --- keys --------------------------------------------------------------------

// Waits up to timeoutMs (-1: for ever) for a byte; -1 on time-out, -2 at the end.
int readByte(int timeoutMs) {
    // A byte given back comes first, then the rest of the last read, so bytes keep their order;
    // only then is the descriptor asked.
    if (con.pushedBack >= 0) {
        int b = con.pushedBack;
        con.pushedBack = -1;
        return b;
    }
    if (con.inPos < con.inLen)
        return con.inBuf[con.inPos++];
    if (con.inputEnded)
        return -2;
    // A fixed deadline keeps interruptions, such as the timer signal, from stretching the wait.
    // The rest is rounded up to whole milliseconds: 0.4 ms left polls for 1 rather than ending
    // early.
    int64_t deadline = monotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            int64_t left = deadline - monotonicNs();
            wait = left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
        }
        pollfd p{con.keyFd, POLLIN, 0};
        int r = poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return -1;
        ssize_t n = read(con.keyFd, con.inBuf, sizeof con.inBuf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            con.inputEnded = true;
            return -2;
        }
        con.inPos = 1;
        con.inLen = static_cast<unsigned>(n);
        return con.inBuf[0];
    }
}

// US-layout scan codes of the character keys (0: none known).
uint8_t scanOf(uint8_t c) {
    static const char rows[3][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint8_t rowStart[3] = {0x10, 0x1E, 0x2C};
    if (c >= 'A' && c <= 'Z')
        c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c >= 1 && c <= 26)
        c = static_cast<uint8_t>(c - 1 + 'a');  // Ctrl+letter
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i] != '\0'; ++i)
            if (rows[r][i] == c)
                return static_cast<uint8_t>(rowStart[r] + i);
    if (c >= '1' && c <= '9')
        return static_cast<uint8_t>(c - '1' + 0x02);
    switch (c) {
    case '0': return 0x0B;
    case ' ': return 0x39;
    case 13: return 0x1C;
    case 27: return 0x01;
    case 8: return 0x0E;
    case 9: return 0x0F;
    case 0: return 0x03;  // Ctrl+@ must still read as a key
    default: return 0;
    }
}

// The character is in the low byte and the scan code in the high one: 'a' gives 1E61h. An extended
// key has a low byte of 0, which getch takes as the sign to deliver the scan code next.
uint16_t asciiKey(uint8_t c) { return static_cast<uint16_t>(scanOf(c) << 8 | c); }
uint16_t extendedKey(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

// The rest of ESC [ ... or ESC O ...; gives the DOS key, or Esc for one not known.
uint16_t decodeSequence(int intro) {
    char params[16];
    unsigned n = 0;
    int fin = -1;
    for (;;) {
        int b = readByte(escFollowMs);
        if (b < 0)
            break;
        if (b >= 0x40 && b <= 0x7E) {
            fin = b;
            break;
        }
        // Parameter bytes beyond 15 are dropped but still read, so the tail of a long sequence
        // does not turn up as typed keys.
        if (n + 1 < sizeof params)
            params[n++] = static_cast<char>(b);
    }
    params[n] = '\0';
    // atoi stops at the first non-digit, so "1;5" gives 1 and modifiers are ignored. ESC [ 5 ~
    // gives 5 and so 4900h, PgUp.
    int num = atoi(params);
    if (intro == 'O' && fin >= 'P' && fin <= 'S')
        return extendedKey(static_cast<uint8_t>(0x3B + (fin - 'P')));  // F1-F4
    switch (fin) {
    case 'A': return extendedKey(0x48);
    case 'B': return extendedKey(0x50);
    case 'C': return extendedKey(0x4D);
    case 'D': return extendedKey(0x4B);
    case 'H': return extendedKey(0x47);
    case 'F': return extendedKey(0x4F);
    case '~':
        switch (num) {
        case 1: case 7: return extendedKey(0x47);
        case 2: return extendedKey(0x52);
        case 3: return extendedKey(0x53);
        case 4: case 8: return extendedKey(0x4F);
        case 5: return extendedKey(0x49);
        case 6: return extendedKey(0x51);
        case 11: case 12: case 13: case 14: case 15:
            return extendedKey(static_cast<uint8_t>(0x3B + num - 11));  // F1-F5
        // The terminal numbering has no 16, so F6 starts a second range: 15 gives 3Fh and 17 gives
        // 40h.
        case 17: case 18: case 19: case 20: case 21:
            return extendedKey(static_cast<uint8_t>(0x40 + num - 17));  // F6-F10
        case 23: return extendedKey(0x85);
        case 24: return extendedKey(0x86);
        default: break;
        }
        break;
    default: break;
    }
    return asciiKey(27);
}

// A UTF-8 character typed on the terminal, as the CP866 byte a Russian DOS
// keyboard driver would give ('?' for one the code page lacks).
uint16_t decodeUtf8(int lead) {
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload of 5, 4 or 3 bits. D0h 90h gives 10h, then 10h << 6 |
    // 10h = 410h, the Cyrillic capital A, which is 80h in CP866.
    uint32_t cp = static_cast<uint32_t>(lead) & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        int b = readByte(escFollowMs);
        if (b < 0 || (b & 0xC0) != 0x80) {
            // The byte that broke the character may start the next key, so it is given back. The
            // slot is free, since readByte empties it first.
            if (b >= 0)
                con.pushedBack = b;
            return asciiKey('?');
        }
        cp = cp << 6 | static_cast<uint32_t>(b & 0x3F);
    }
    uint8_t c = unicodeToCp866(cp);
    return asciiKey(c != 0 ? c : '?');
}

// Reads one key from the input into the queue; false on time-out or at the end.
bool readKey(int timeoutMs) {
    int b = readByte(timeoutMs);
    if (b < 0)
        return false;
    uint16_t key;
    if (b == 27) {
        // A lone Esc and the start of a sequence differ only in what follows, so Esc is known
        // about 30 ms late. Alt+letter, sent as Esc and the letter, becomes two keys.
        int next = readByte(escFollowMs);
        if (next == '[' || next == 'O') {
            key = decodeSequence(next);
        } else {
            if (next >= 0)
                con.pushedBack = next;
            key = asciiKey(27);
        }
    } else if (b == 0x7F) {
        key = asciiKey(8);  // the terminal's Backspace
    } else if (b >= 0xC0 && con.utf8) {
        key = decodeUtf8(b);
    } else {
        key = asciiKey(static_cast<uint8_t>(b));
    }
    // A full queue drops the new key, and the result is still true because input was consumed.
    if (con.keyCount < keyQueueSize) {
        con.keys[(con.keyHead + con.keyCount) % keyQueueSize] = key;
        ++con.keyCount;
    }
    return true;
}

uint16_t takeKey() {
    uint16_t key = con.keys[con.keyHead];
    con.keyHead = (con.keyHead + 1) % keyQueueSize;
    --con.keyCount;
    return key;
}

// Blocks for the next key; ends the program when the input has ended.
uint16_t waitKey() {
    fflush(stdout);
    while (con.keyCount == 0) {
        if (!readKey(-1) && con.inputEnded) {
            fflush(stdout);
            restoreTerminal();
            fputs("\nno more keys to read\n", stderr);
            exit(1);
        }
    }
    return takeKey();
}

}  // namespace

int getch() {
    int c;
    // Up arrives as 4800h: one call returns 0 and the next one 48h, before any newer key is looked
    // at.
    if (con.pendingScan >= 0) {
        c = con.pendingScan;
        con.pendingScan = -1;
    } else {
        uint16_t key = waitKey();
        c = key & 0xFF;
        if (c == 0)
            con.pendingScan = key >> 8;
    }
    trace("getch", c);
    return c;
}

int bioskey(int cmd) {
    fflush(stdout);
    switch (cmd) {
    case 0:
        return waitKey();
    case 1:
        // Takes in what has arrived, then shows the oldest key without removing it. FFFFh is given
        // only once the queue is empty.
        while (readKey(0)) {
        }
        if (con.keyCount > 0)
            return con.keys[con.keyHead];
        return con.inputEnded ? 0xFFFF : 0;
    default:
        return 0;
    }
}

void delay(unsigned ms) {
    fflush(stdout);
    trace("delay", static_cast<long>(ms));
    // Sleeping until a fixed time means that restarts after a signal add nothing to the pause.
    // clock_nanosleep returns the error number itself and does not set errno.
    int64_t end = monotonicNs() + static_cast<int64_t>(ms) * 1000000;
    timespec ts{static_cast<time_t>(end / 1000000000), static_cast<long>(end % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void sound(unsigned hz) {
    fflush(stdout);
    trace("sound", static_cast<long>(hz));
    if (hz == 0) {
        stopTone();
        return;
    }
    // KIOCSOUND wants the period in 1.193182 MHz clock ticks, so 400 Hz gives 2982. The call fails
    // on terminal windows, and then the bell is written directly, past the stdout conversion.
    if (con.keyTty && ioctl(con.keyFd, KIOCSOUND, static_cast<unsigned long>(1193182 / hz)) == 0) {
        con.toneOn = true;
        return;
    }
    int bellFd = con.keyTty ? con.keyFd : isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
    if (bellFd >= 0)
        writeAll(bellFd, "\a", 1);
}

void nosound() {
    trace("nosound", 0);
    stopTone();
}
