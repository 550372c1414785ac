/*
 * Puts a single handler, onSignal, on the signals the program cares about and acts according to
 * signalKind. The handler does little for the main loop itself: it sets flags in sigs or pcRun and
 * writes a byte to a pipe, which the loop sees through signalsWakeFd. The loop should drain the
 * pipe before it calls signalsTake; the other way round, a signal arriving in between would lose
 * its wake-up. Installation happens once, on the first call that needs it.
 */
#include "platform/host/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/pc/pcrun.h"

namespace {

// Signal numbers index the arrays below directly, so this is one more than Linux's highest, 64.
constexpr int maxSignal = 65;
constexpr int undoSlots = 8;

struct SignalState {
    bool installed = false;
    struct sigaction previous[maxSignal];
    bool ignoredAtStart[maxSignal];
    // Atomic because the handler may read a slot while ordinary code is adding or removing a
    // routine.
    std::atomic<SignalUndo> fatalUndo[undoSlots];
    std::atomic<SignalUndo> suspendUndo[undoSlots];
    volatile sig_atomic_t listening = 0;
    volatile sig_atomic_t childRunning = 0;
    volatile sig_atomic_t pending[maxSignal];
    // Read end, then write end; -1 means there is no pipe, and wakeLoop then does nothing.
    int wake[2] = {-1, -1};
};

SignalState sigs;

const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGTRAP};
const int stopSignals[] = {SIGHUP,  SIGTERM, SIGINT,  SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                           SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
// Found ignored, these stay ignored: the user started us so on purpose.
const int keptIgnored[] = {SIGHUP, SIGINT, SIGQUIT};

template <size_t N>
bool among(int sig, const int (&list)[N]) {
    for (int s : list)
        if (s == sig) return true;
    return false;
}

bool isRealTime(int sig) { return sig >= SIGRTMIN && sig <= SIGRTMAX; }

void wakeLoop() {
    if (sigs.wake[1] >= 0) {
        char c = 1;
        // The pipe is non-blocking, so a full one makes this fail rather than hang the handler.
        // That loses nothing: the unread bytes already wake the loop.
        ssize_t r = write(sigs.wake[1], &c, 1);
        (void)r;
    }
}

// Goes from the highest slot down because addTo fills the first empty one from the bottom.
void runUndos(std::atomic<SignalUndo> (&table)[undoSlots]) {
    for (int i = undoSlots - 1; i >= 0; --i)
        if (SignalUndo u = table[i].load()) u();
}

void onSignal(int sig, siginfo_t* info, void* context);

bool isOurs(const struct sigaction& sa) {
    return (sa.sa_flags & SA_SIGINFO) && sa.sa_sigaction == onSignal;
}

// Passes sig on to the handler found before us, else ends with the default action.
void passOn(int sig, siginfo_t* info, void* context) {
    const struct sigaction& prev = sigs.previous[sig];
    // Calling our own handler from here would recurse without end, so that case falls through to
    // the default action.
    if (!isOurs(prev)) {
        if (prev.sa_flags & SA_SIGINFO) {
            if (prev.sa_sigaction) {
                prev.sa_sigaction(sig, info, context);
                return;
            }
        } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
            prev.sa_handler(sig);
            return;
        }
    }
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    // A signal is blocked while its handler runs; without this, raise() would leave it pending
    // until the handler returned.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void install(int sig);

// SIGTSTP must have its default action for the process to stop, so our handler is taken off first
// and installed again after the process resumes.
void suspendHere() {
    runUndos(sigs.suspendUndo);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT (an orphaned group is not stopped)
    install(SIGTSTP);
    // Set by hand so that the loop learns of the pause even when no stop took place and no SIGCONT
    // came.
    sigs.pending[SIGCONT] = 1;
    wakeLoop();
}

void onSignal(int sig, siginfo_t* info, void* context) {
    // The interrupted code may be about to read errno, and the calls made here can change it.
    int savedErrno = errno;
    switch (signalKind(sig)) {
    case SignalKind::fatal:
        if (sig == SIGQUIT && sigs.childRunning) break;
        runUndos(sigs.fatalUndo);
        passOn(sig, info, context);
        break;
    case SignalKind::stopRequest:
        // The kernel's own SIGXFSZ comes as from ourselves: the write fails with EFBIG.
        if (sig == SIGXFSZ && info && info->si_pid == getpid()) break;
        if (sig == SIGINT && sigs.childRunning) break;
        if (sigs.listening) {
            pcRun.stopRequested = true;
            pcRun.stopSignal = sig;
            wakeLoop();
            break;
        }
        runUndos(sigs.fatalUndo);
        passOn(sig, info, context);
        break;
    case SignalKind::noted:
        sigs.pending[sig] = 1;
        wakeLoop();
        break;
    case SignalKind::suspend:
        suspendHere();
        break;
    default:
        break;
    }
    errno = savedErrno;
}

// SA_RESTART lets many interrupted system calls resume by themselves. The empty mask means a
// different signal can still interrupt the handler.
void install(int sig) {
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Looks before it installs: the old disposition is saved for passOn, unless it is our own handler.
// A signal to be left ignored returns early and gets no handler.
void takeOver(int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    if (!isOurs(old)) sigs.previous[sig] = old;
    bool ignored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
    sigs.ignoredAtStart[sig] = ignored && among(sig, keptIgnored);
    if (sigs.ignoredAtStart[sig]) return;
    install(sig);
}

void ensureInstalled() {
    if (sigs.installed) return;
    sigs.installed = true;
    // The pipe is made before the handlers go in, so the first signal can already use it.
    if (sigs.wake[0] < 0 && pipe2(sigs.wake, O_NONBLOCK | O_CLOEXEC) != 0) sigs.wake[0] = sigs.wake[1] = -1;
    for (int s : fatalSignals) takeOver(s);
    for (int s : stopSignals) takeOver(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX && s < maxSignal; ++s) takeOver(s);
    takeOver(SIGWINCH);
    takeOver(SIGCONT);
    takeOver(SIGTSTP);
    signal(SIGPIPE, SIG_IGN);
}

// A routine already present counts as success and takes no second slot. False means all eight
// slots are in use.
bool addTo(std::atomic<SignalUndo> (&table)[undoSlots], SignalUndo undo) {
    ensureInstalled();
    for (auto& slot : table)
        if (slot.load() == undo) return true;
    for (auto& slot : table) {
        // Reset for each slot, because a failed exchange overwrites it with the slot's content.
        SignalUndo empty = nullptr;
        if (slot.compare_exchange_strong(empty, undo)) return true;
    }
    return false;
}

void removeFrom(std::atomic<SignalUndo> (&table)[undoSlots], SignalUndo undo) {
    for (auto& slot : table) {
        SignalUndo want = undo;
        slot.compare_exchange_strong(want, nullptr);
    }
}

}  // namespace

SignalKind signalKind(int sig) {
    if (sig <= 0 || sig >= maxSignal) return SignalKind::notOwned;
    if (among(sig, fatalSignals)) return SignalKind::fatal;
    if (among(sig, stopSignals) || isRealTime(sig)) return SignalKind::stopRequest;
    if (sig == SIGPIPE) return SignalKind::ignored;
    if (sig == SIGWINCH || sig == SIGCONT) return SignalKind::noted;
    if (sig == SIGTSTP) return SignalKind::suspend;
    return SignalKind::notOwned;
}

void signalsInit() {
    ensureInstalled();
    sigs.listening = 0;
    sigs.childRunning = 0;
    // Signals noted before this call are forgotten, and the bytes they left in the pipe are
    // drained below.
    for (auto& p : sigs.pending) p = 0;
    signalsDrainWake();
}

bool signalsOnFatal(SignalUndo undo) { return addTo(sigs.fatalUndo, undo); }
void signalsForgetFatal(SignalUndo undo) { removeFrom(sigs.fatalUndo, undo); }
bool signalsOnSuspend(SignalUndo undo) { return addTo(sigs.suspendUndo, undo); }
void signalsForgetSuspend(SignalUndo undo) { removeFrom(sigs.suspendUndo, undo); }

void signalsListenForStops(bool on) {
    ensureInstalled();
    sigs.listening = on;
}
bool signalsListening() { return sigs.listening != 0; }

void signalsChildRunning(bool on) {
    ensureInstalled();
    sigs.childRunning = on;
}

// An ignored signal stays ignored across exec, so SIGPIPE has to be reset here. Those found
// ignored at start are left so, and the child inherits that.
void signalsResetForChild() {
    signal(SIGPIPE, SIG_DFL);
    for (int s : keptIgnored)
        if (!sigs.ignoredAtStart[s]) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

int signalsWakeFd() {
    ensureInstalled();
    return sigs.wake[0];
}

void signalsDrainWake() {
    if (sigs.wake[0] < 0) return;
    char buf[64];
    // Ends when the non-blocking read finds the pipe empty.
    while (read(sigs.wake[0], buf, sizeof buf) > 0) {
    }
}

// Arrivals are not counted: several before one call give true once. A number outside the table
// gives false.
bool signalsTake(int sig) {
    if (sig <= 0 || sig >= maxSignal || !sigs.pending[sig]) return false;
    sigs.pending[sig] = 0;
    return true;
}
