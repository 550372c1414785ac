// The presenter's terminal half: /dev/tty in raw mode on the alternate screen,
// signals, the window size, the Alt key state, and the terminal given back as
// it was found on every way out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/pc/video.h"

#ifdef __linux__
#include <linux/tiocl.h>
#endif

namespace {

// Kitty keyboard flags: disambiguate, press/release events, alternate keys,
// every key as an escape code, the text it types.
constexpr const char* kittyPush = "\x1b[>31u";
constexpr const char* kittyPop = "\x1b[<u";
// The mouse is reported (presses, releases, moves with a button held, in SGR
// form) only while the program's screen is up; Shift with the mouse stays the
// terminal's own (selecting text).
#define MOUSE_ON "\x1b[?1000h\x1b[?1002h\x1b[?1006h"
#define MOUSE_OFF "\x1b[?1006l\x1b[?1002l\x1b[?1000l"
// Bracketed paste on: a terminal that has it marks pasted text, so that it goes
// in as typed but without auto-indent and aligning tabs.
constexpr const char* enterBytes = "\x1b[?1049h\x1b[?7l\x1b[?2004h\x1b[0m\x1b[H\x1b[2J" MOUSE_ON;
// Asked once at start: the kitty keyboard flags, then the primary device
// attributes, which every terminal answers.
constexpr const char* startQueries = "\x1b[?u\x1b[c";
// Given back: synchronized output off, colours, autowrap, cursor shown in the
// terminal's own shape, main screen.
constexpr const char* leaveBytes = MOUSE_OFF "\x1b[?2026l\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?25h\x1b[0 q\x1b[?1049l";
// The Linux console has no alternate screen and its own cursor shapes: it is
// cleared instead and gets its default cursor back.
constexpr const char* leaveConsoleBytes = MOUSE_OFF "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?0c\x1b[H\x1b[2J";
constexpr int altFallbackMs = 1000;
// The Linux console tells the Alt key only when asked: asked this often while
// idle, so the windows bar follows within a fifth of a second and an idle
// program still wakes only a few times a second.
constexpr int consolePollMs = 200;

struct TerminalState {
    int fd = -1;
    bool active = false;
    bool raw = false;            // raw mode and alternate screen in force
    bool gone = false;           // the terminal went away (EIO, hang-up)
    bool childRunning = false;
    bool normalHeld = false;     // after a child: keys read raw, its output still shown
    termios saved{};
    termios rawMode{};
    KeyDecoder* decoder = nullptr;
    uint64_t escDeadline = 0;    // ms; 0 when no Esc is pending
    // What the terminal shows.
    uint8_t shown[videoBytes];
    bool shownValid = false;
    uint32_t shownGeneration = 0;
    int shownCursorRow = -1, shownCursorColumn = -1;
    bool shownCursorVisible = false, shownCursorBlock = false;
    uint64_t lastFrameMs = 0;
    int columns = 80, rows = 25;
    // Keys typed (or pasted) faster than the program takes them: the BIOS
    // buffer holds 15, the rest waits here instead of being lost.
    uint16_t queue[2048];
    size_t queueHead = 0, queueCount = 0;
    bool tooSmall = false;
    bool noticeShown = false;
    // Alt key.
    bool kittyActive = false;
    bool kittyDecided = false;
    bool queryPending = false;   // the device attributes answer has not come yet
    bool linuxConsole = false;
    uint64_t altUntil = 0;
    uint64_t lastConsolePoll = 0;
    // Restore bytes, built at start for the signal handlers.
    char restore[96];
    size_t restoreLength = 0;
    char restoreKitty[96];
    size_t restoreKittyLength = 0;
};

TerminalState term;

// Continued, and the screen not yet back (waits while in the background).
bool contPending = false;
// Read by the undo routines inside the signal handlers.
volatile sig_atomic_t handlersFd = -1;       // the terminal, for the fatal handlers
volatile sig_atomic_t handlersKitty = 0;
volatile sig_atomic_t handlersRaw = 0;

uint64_t nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// Async-signal-safe: only write and tcsetattr.
void writeRestoreFromHandler() {
    int fd = handlersFd;
    if (fd < 0 || !handlersRaw) return;
    const char* bytes = handlersKitty ? term.restoreKitty : term.restore;
    size_t n = handlersKitty ? term.restoreKittyLength : term.restoreLength;
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        bytes += w;
        n -= size_t(w);
    }
    tcsetattr(fd, TCSANOW, &term.saved);
}

// Before a stop for job control: the shell gets its terminal back; SIGCONT
// (noted by the signal owner) brings the screen back.
void suspendFromHandler() {
    writeRestoreFromHandler();
    handlersRaw = 0;
}

const char* leaveSequence() { return term.linuxConsole ? leaveConsoleBytes : leaveBytes; }

void buildRestoreBytes() {
    const char* leave = leaveSequence();
    size_t a = std::strlen(leave), k = std::strlen(kittyPop);
    std::memcpy(term.restore, leave, a);
    term.restoreLength = a;
    std::memcpy(term.restoreKitty, kittyPop, k);
    std::memcpy(term.restoreKitty + k, leave, a);
    term.restoreKittyLength = k + a;
}

void lostTerminal() {
    // Nobody can type or see any more: behave as after a hang-up, so the
    // program ends through its own loop, and stay quiet from now on.
    term.gone = true;
    handlersRaw = 0;
    pcRun.pollInput = nullptr;
    pcRun.present = nullptr;
    screenUnit.bell = nullptr;
    if (!pcRun.stopRequested) {
        pcRun.stopRequested = true;
        pcRun.stopSignal = SIGHUP;
    }
}

// The whole string in as few writes as the terminal takes; false when it is gone.
bool writeAll(const char* s, size_t n) {
    if (term.gone || term.fd < 0) return false;
    while (n > 0) {
        ssize_t w = write(term.fd, s, n);
        if (w > 0) {
            s += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd p{term.fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        lostTerminal();
        return false;
    }
    return true;
}
bool writeAll(const std::string& s) { return writeAll(s.data(), s.size()); }

void readSize() {
    winsize ws{};
    if (ioctl(term.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        term.columns = ws.ws_col;
        term.rows = ws.ws_row;
    }
    bool small = term.columns < screenColumns || term.rows < screenRows;
    if (small != term.tooSmall || small) term.noticeShown = false;
    if (small && !term.tooSmall) term.queueCount = 0;  // not yet taken: typed for a screen gone
    term.tooSmall = small;
    term.shownValid = false;
}

void enterScreen() {
    tcsetattr(term.fd, TCSAFLUSH, &term.rawMode);
    term.raw = true;
    handlersRaw = 1;
    std::string s = enterBytes;
    if (term.kittyActive) s += kittyPush;
    writeAll(s);
    term.shownValid = false;
    term.noticeShown = false;
}

void leaveScreen() {
    if (term.normalHeld) {
        term.normalHeld = false;
        handlersRaw = 0;
        tcsetattr(term.fd, TCSADRAIN, &term.saved);
        return;
    }
    if (!term.raw) return;
    handlersRaw = 0;
    term.raw = false;
    std::string s;
    if (term.kittyActive) s += kittyPop;
    s += leaveSequence();
    writeAll(s);
    tcsetattr(term.fd, TCSADRAIN, &term.saved);
}

bool inForeground() { return tcgetpgrp(term.fd) == getpgrp(); }

void terminalBell() { writeAll("\a", 1); }

void handleSignalsNoted() {
    if (signalsTake(SIGCONT)) contPending = true;
    if (contPending && !term.childRunning) {
        if (!inForeground()) return;  // continued in the background: wait for fg
        contPending = false;
        // The stop may have happened outside our handler (SIGSTOP): give back
        // first so the saved modes are what the shell left.
        if (term.normalHeld) {
            tcsetattr(term.fd, TCSADRAIN, &term.rawMode);
            handlersRaw = 1;
        } else {
            enterScreen();
        }
        readSize();
    }
    if (signalsTake(SIGWINCH)) {
        readSize();
    }
}

// The Linux console's modifier keys now (KG_ALT 3, KG_CTRL 2, KG_ALTGR 1); 0 elsewhere.
int consoleShiftState() {
#ifdef TIOCLINUX
    char arg = TIOCL_GETSHIFTSTATE;
    if (ioctl(term.fd, TIOCLINUX, &arg) == 0) return uint8_t(arg);
#endif
    return 0;
}

void updateAlt(const KeyDecoderNews& news) {
    uint64_t now = nowMs();
    if (news.kittyAnswered && !term.kittyDecided) {
        term.kittyDecided = true;
        term.kittyActive = true;
        handlersKitty = 1;
        if (term.raw) writeAll(kittyPush, std::strlen(kittyPush));
    }
    if (news.deviceAnswered) {
        term.kittyDecided = true;
        term.queryPending = false;
    }
    if (term.kittyActive) {
        if (news.altHeld >= 0) setShiftFlagBits(shiftAlt, news.altHeld == 1);
        return;
    }
    if (term.linuxConsole) {
        if (now - term.lastConsolePoll >= uint64_t(consolePollMs) || news.altKeyArrived) {
            term.lastConsolePoll = now;
            setShiftFlagBits(shiftAlt, (consoleShiftState() & ((1 << 3) | (1 << 1))) != 0);
        }
        return;
    }
    if (news.altKeyArrived) term.altUntil = now + altFallbackMs;
    bool shown = now < term.altUntil;
    // Ended, however late this is noticed: nothing is left to time.
    if (!shown) term.altUntil = 0;
    setShiftFlagBits(shiftAlt, shown);
}

constexpr size_t queueSize = sizeof(TerminalState::queue) / sizeof(uint16_t);
constexpr size_t readMax = 512;  // one read gives about one key per byte at most

void queueKey(uint16_t key) {
    if (term.queueCount == queueSize) return;
    term.queue[(term.queueHead + term.queueCount) % queueSize] = key;
    ++term.queueCount;
}

// Moves waiting keys into the BIOS buffer while it has room; true when any moved.
bool moveQueuedKeys() {
    bool moved = false;
    while (term.queueCount > 0 && keyboardPut(term.queue[term.queueHead])) {
        term.queueHead = (term.queueHead + 1) % queueSize;
        --term.queueCount;
        moved = true;
    }
    return moved;
}

bool queueHasRoomForARead() { return term.queueCount + readMax + 16 <= queueSize; }

bool readTerminal() {
    uint8_t buf[readMax];
    ssize_t n = read(term.fd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        lostTerminal();
        return false;
    }
    if (n < 0) return false;
    uint16_t keys[readMax + 16];  // a sequence held from the read before may add a few
    int got = keyDecoderFeed(term.decoder, buf, size_t(n), keys, int(readMax + 16));
    int consoleShift = term.linuxConsole ? consoleShiftState() : 0;
    // Typed blind while the size notice hides the screen: dropped, never acted on.
    if (term.tooSmall && !term.normalHeld) got = 0;
    for (int k = 0; k < got; ++k) queueKey(keyWithConsoleShiftState(keys[k], uint8_t(consoleShift)));
    moveQueuedKeys();
    MouseEvent events[16];
    int clicks = keyDecoderTakeMouse(term.decoder, events, 16);
    if (term.tooSmall && !term.normalHeld) clicks = 0;  // nothing to click on
    for (int k = 0; k < clicks; ++k)
        if (events[k].column <= screenColumns && events[k].row <= screenRows) mousePut(events[k]);
    got += clicks;
    term.escDeadline = keyDecoderPending(term.decoder) ? nowMs() + keyEscapeTimeoutMs : 0;
    updateAlt(keyDecoderTakeNews(term.decoder));
    return got > 0;
}

bool flushPendingEscape() {
    uint16_t keys[16];
    int got = keyDecoderTimeout(term.decoder, keys, 16);
    if (term.tooSmall && !term.normalHeld) got = 0;
    for (int k = 0; k < got; ++k) queueKey(keys[k]);
    moveQueuedKeys();
    term.escDeadline = 0;
    updateAlt(keyDecoderTakeNews(term.decoder));
    return got > 0;
}

void presentFrame(bool force);

bool pollInputHook(int waitMs) {
    if (!term.active || term.gone) return false;
    uint64_t until = nowMs() + uint64_t(waitMs > 0 ? waitMs : 0);
    bool got = false;
    bool looked = false;  // a poll that must not wait still looks at the terminal once
    for (;;) {
        handleSignalsNoted();
        if (pcRun.stopRequested) return true;  // every wait ends at a stop request
        if (term.gone) return got;
        uint64_t now = nowMs();
        got = moveQueuedKeys() || got;
        if (term.escDeadline && now >= term.escDeadline) got = flushPendingEscape() || got;
        if (got) return true;
        // A pending Esc that is not yet due is flushed by a later poll: a poll
        // that must not wait never waits for it.
        if (now >= until && looked) return false;
        looked = true;
        // Sleep until input, a signal, the Esc deadline, an Alt poll or the end of the wait.
        uint64_t wakeAt = until;
        if (term.escDeadline && term.escDeadline < wakeAt) wakeAt = term.escDeadline;
        // A time already past still ends the Alt state: the program may have
        // been busy elsewhere, or kept from running, when it came.
        bool altTimer = !term.kittyActive && (term.linuxConsole || term.altUntil != 0);
        if (altTimer) {
            uint64_t t = term.linuxConsole ? now + consolePollMs : term.altUntil;
            if (t < wakeAt) wakeAt = t;
        }
        int timeout = wakeAt > now ? int(wakeAt - now) : 0;
        if (timeout > 0) presentFrame(true);  // nothing left unshown while we sleep
        // Stopped and continued in the background: reading would stop us again.
        // A full queue leaves the rest in the terminal's own buffer for now.
        bool readTty = !contPending && queueHasRoomForARead();
        pollfd fds[2 + sizeof pcRun.watchedFds / sizeof(int)] = {{signalsWakeFd(), POLLIN, 0}, {term.fd, POLLIN, 0}};
        nfds_t count = 2;
        for (int w : pcRun.watchedFds)
            if (w >= 0) fds[count++] = pollfd{w, POLLIN, 0};
        if (!readTty) fds[1].fd = -1;  // poll skips it
        const uint8_t shiftBefore = biosShiftFlags();
        int r = poll(fds, count, timeout);
        if (r > 0 && (fds[0].revents & POLLIN)) signalsDrainWake();
        if (r > 0 && readTty && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            got = readTerminal() || got;
        } else if (altTimer) {
            updateAlt(KeyDecoderNews{false, false, -1, false});
        }
        // Traffic on a watched line, or the Alt state changed (the windows
        // bar follows it): the caller has something to do now.
        for (nfds_t i = 2; r > 0 && i < count; ++i)
            if (fds[i].revents) return got;
        if (biosShiftFlags() != shiftBefore) return true;
    }
}

// Frames closer together than this are merged: a loop that updates a counter
// on every line would otherwise send thousands of frames a second.
constexpr uint64_t frameIntervalMs = 10;

void presentFrame(bool force);
void presentHook() { presentFrame(false); }

void presentFrame(bool force) {
    if (!term.active || term.gone || !term.raw || term.childRunning) return;
    handleSignalsNoted();
    if (contPending) return;  // stopped and not yet back in the foreground
    if (term.tooSmall) {
        if (!term.noticeShown) {
            term.noticeShown = writeAll(renderSizeNotice(term.columns, term.rows));
            term.shownValid = false;
        }
        return;
    }
    bool visible = !cursorShapeHidden(video.cursorStart) && video.cursorRow < screenRows &&
                   video.cursorColumn < screenColumns;
    bool block = cursorShapeIsBlock(video.cursorStart, video.cursorEnd);
    if (term.shownValid && term.shownGeneration == video.generation &&
        term.shownCursorRow == video.cursorRow && term.shownCursorColumn == video.cursorColumn &&
        term.shownCursorVisible == visible && term.shownCursorBlock == block)
        return;
    uint64_t now = nowMs();
    if (!force && term.shownValid && now - term.lastFrameMs < frameIntervalMs) return;
    term.lastFrameMs = now;
    std::string frame;
    if (!term.shownValid) frame = "\x1b[0m\x1b[H\x1b[2J";
    frame += renderFrameFor(term.shownValid ? term.shown : nullptr, video.memory, video.cursorRow,
                            video.cursorColumn, visible, block, term.linuxConsole);
    if (!writeAll(frame)) return;
    std::memcpy(term.shown, video.memory, videoBytes);
    term.shownValid = true;
    term.shownGeneration = video.generation;
    term.shownCursorRow = video.cursorRow;
    term.shownCursorColumn = video.cursorColumn;
    term.shownCursorVisible = visible;
    term.shownCursorBlock = block;
}

}  // namespace

bool terminalStart() {
    if (term.active) return true;
    if (std::getenv("QUOR11_HEADLESS")) return false;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        close(fd);
        return false;
    }
    KeyDecoder* decoder = keyDecoderNew();
    if (!decoder) {
        close(fd);
        return false;
    }
    term = TerminalState{};
    term.fd = fd;
    term.saved = t;
    term.decoder = decoder;
    // Raw: no signals from ^C ^Z ^\, no flow control (^S ^Q), no CR/LF
    // translation (^M and ^J are keys), no echo, bytes as they come.
    termios r = t;
    r.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                           IXANY);
    r.c_oflag &= ~tcflag_t(OPOST);
    r.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    r.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    r.c_cflag |= CS8;
    r.c_cc[VMIN] = 1;
    r.c_cc[VTIME] = 0;
    term.rawMode = r;
#ifdef TIOCLINUX
    {
        char arg = TIOCL_GETSHIFTSTATE;
        term.linuxConsole = ioctl(fd, TIOCLINUX, &arg) == 0;
    }
#endif
    buildRestoreBytes();
    handlersFd = fd;
    handlersKitty = 0;
    signalsOnFatal(writeRestoreFromHandler);
    signalsOnSuspend(suspendFromHandler);
    signalsListenForStops(true);
    enterScreen();
    if (term.gone) {
        terminalStop();
        return false;
    }
    // Does the terminal speak the kitty keyboard protocol? The answer (or only
    // the device attributes) comes back through the decoder.
    if (!term.linuxConsole) term.queryPending = writeAll(startQueries, std::strlen(startQueries));
    readSize();
    term.active = true;
    static bool atExitSet = false;
    if (!atExitSet) {
        atExitSet = true;
        std::atexit(terminalStop);
    }
    pcRun.pollInput = pollInputHook;
    pcRun.present = presentHook;
    pcRun.serviceEveryMicros = 1000;
    screenUnit.bell = terminalBell;
    screenUnit.stdoutToScreen = true;
    return true;
}

void terminalStop() {
    if (term.fd < 0) return;
    // An answer to the start-up query still on its way would land at the
    // shell prompt: wait a moment for it (keys that come with it are dropped).
    uint64_t until = nowMs() + 200;
    while (term.queryPending && !term.gone && nowMs() < until) {
        pollfd p{term.fd, POLLIN, 0};
        if (poll(&p, 1, int(until - nowMs())) <= 0) break;
        uint8_t buf[256];
        ssize_t n = read(term.fd, buf, sizeof buf);
        if (n <= 0) break;
        uint16_t keys[256 + 16];
        keyDecoderFeed(term.decoder, buf, size_t(n), keys, 256 + 16);
        if (keyDecoderTakeNews(term.decoder).deviceAnswered) term.queryPending = false;
    }
    leaveScreen();
    signalsListenForStops(false);
    signalsForgetFatal(writeRestoreFromHandler);
    signalsForgetSuspend(suspendFromHandler);
    handlersFd = -1;
    handlersKitty = 0;
    if (pcRun.pollInput == pollInputHook) pcRun.pollInput = nullptr;
    if (pcRun.present == presentHook) pcRun.present = nullptr;
    pcRun.serviceEveryMicros = 0;
    if (screenUnit.bell == terminalBell) screenUnit.bell = nullptr;
    screenUnit.stdoutToScreen = false;
    keyDecoderFree(term.decoder);
    term.decoder = nullptr;
    close(term.fd);
    term.fd = -1;
    term.active = false;
}

bool terminalActive() { return term.active && !term.gone; }

// What the program wrote on the screen before a child starts (the shell's
// banner) is carried over onto the normal screen, as DOS would have left it
// there: the rows above the cursor and the cursor row up to the cursor.
void carryConsoleTextOver() {
    std::string out = "\x1b[H\x1b[2J";  // the program cleared the screen first
    const int lastRow = video.cursorRow < screenRows ? video.cursorRow : screenRows - 1;
    for (int r = 0; r <= lastRow; ++r) {
        int end = r < lastRow ? screenColumns : (video.cursorColumn < screenColumns ? video.cursorColumn : screenColumns);
        int used = end;
        while (used > 0 && video.memory[(r * screenColumns + used - 1) * 2] == ' ') --used;
        for (int c = 0; c < used; ++c) {
            uint8_t ch = video.memory[(r * screenColumns + c) * 2];
            out += ch ? cp437ToUtf8(ch) : " ";
        }
        if (r < lastRow) out += "\r\n";
    }
    writeAll(out);
}

void terminalSuspendForChild() {
    if (!term.active || term.childRunning) return;
    presentFrame(true);
    leaveScreen();
    carryConsoleTextOver();
    term.childRunning = true;
    // ^C and ^\ in the child belong to the child.
    signalsChildRunning(true);
    screenUnit.stdoutToScreen = false;
}

void terminalResumeAfterChild() {
    if (!term.active || !term.childRunning) return;
    term.childRunning = false;
    signalsChildRunning(false);
    signalsTake(SIGCONT);  // a stop of the child's is no reason to repaint twice
    contPending = false;
    if (term.gone) return;
    // Keys are read again, but the normal screen stays with what the child
    // wrote: the texts that follow it go there too, until the program's
    // screen is asked back. The child may have changed the modes; what we give
    // back at the end is still what we found at start.
    tcsetattr(term.fd, TCSADRAIN, &term.rawMode);
    handlersRaw = 1;
    term.normalHeld = true;
}

void terminalReturnFromChild() {
    if (!term.active || !term.normalHeld) return;
    term.normalHeld = false;
    if (term.gone) return;
    enterScreen();
    readSize();
    screenUnit.stdoutToScreen = true;
    presentFrame(true);
}
