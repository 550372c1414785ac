// The signal owner, each case in a forked child so that real signals can be
// raised and the way the child ended read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/pc/pcrun.h"
#include "platform/host/signals.h"

namespace {

// What the child reports: one letter per undo run, then its own words.
int reportFd = -1;
// Uses bare write because the undos and earlierHandler call it from inside signal handlers, where
// buffered stdio must not be used.
void say(const char* s) {
    ssize_t w = write(reportFd, s, __builtin_strlen(s));
    (void)w;
}
void undoA() { say("A"); }
void undoB() { say("B"); }
void earlierHandler(int) { say("earlier;"); }

// status is the raw wait status, to be read with the W macros. said holds undo letters and the
// child's own words in the order they were written, so one string comparison checks both content
// and order.
struct Outcome {
    int status = -1;
    std::string said;
};

// Runs body in a forked child and collects what it wrote and how it ended. If the pipe cannot be
// made, status stays -1, which counts neither as a normal exit nor as death by a signal, so the
// tests' status checks fail.
Outcome inChild(const std::function<void()>& body) {
    int p[2];
    if (pipe(p) != 0) return {};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        reportFd = p[1];
        // Several cases die of signals that would dump core; a limit of zero keeps core files from
        // being left behind.
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        // The child inherits a copy of the parent's state, so it is reset before body looks at the
        // stop fields.
        pcRun = PcRunState{};
        body();
        // Leaves without the exit handlers and stdio flushing that belong to the test program in
        // the parent.
        _exit(0);
    }
    // The parent's own write end has to go first, or the read loop would never see the end of the
    // pipe. Reading to the end before waitpid also keeps a child from blocking on a full pipe.
    close(p[1]);
    Outcome o;
    char buf[256];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) o.said.append(buf, size_t(n));
    close(p[0]);
    waitpid(pid, &o.status, 0);
    return o;
}

struct NamedSignal {
    int sig;
    const char* name;
};

// Every signal whose default ends the process, SIGQUIT and the faults apart.
const NamedSignal stopRequests[] = {
    {SIGHUP, "SIGHUP"},       {SIGTERM, "SIGTERM"},   {SIGINT, "SIGINT"},   {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"},   {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},   {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},
    {SIGSTKFLT, "SIGSTKFLT"}, {0, "SIGRTMIN"},        {-1, "SIGRTMAX"},
};

// SIGRTMIN and SIGRTMAX are found at run time, so the table carries 0 and -1 in their place; any
// other number passes through unchanged.
int resolve(int sig) { return sig == 0 ? SIGRTMIN : sig == -1 ? SIGRTMAX : sig; }

TEST(SignalOwner, EndingSignalsAreStopRequestsWhileListened) {
    for (const NamedSignal& s : stopRequests) {
        int sig = resolve(s.sig);
        EXPECT_EQ(signalKind(sig), SignalKind::stopRequest) << s.name;
        Outcome o = inChild([sig] {
            signalsInit();
            signalsOnFatal(undoA);
            signalsListenForStops(true);
            // Sent from outside, as kill would.
            pid_t sender = fork();
            if (sender == 0) {
                kill(getppid(), sig);
                _exit(0);
            }
            // Once the sender has been reaped, its kill has been made, so the poll below looks for
            // a wake-up already due.
            waitpid(sender, nullptr, 0);
            pollfd p{signalsWakeFd(), POLLIN, 0};
            bool woken = poll(&p, 1, 20000) == 1;
            // All three must hold: the request is flagged, the signal number is the one sent, and
            // the wake descriptor became readable within 20 seconds.
            say(pcRun.stopRequested && pcRun.stopSignal == sig && woken ? "recorded" : "missed");
        });
        EXPECT_TRUE(WIFEXITED(o.status)) << s.name << " status " << o.status;
        EXPECT_EQ(o.said, "recorded") << s.name;  // and no undo ran
    }
}

// The indexes pick SIGHUP, SIGUSR1, SIGALRM and SIGXFSZ. signalsListenForStops is not called here,
// so the same signals that were recorded above now run the undo and end the process with their own
// number.
TEST(SignalOwner, UnheardStopRequestUndoesAndEnds) {
    for (const NamedSignal& s : {stopRequests[0], stopRequests[3], stopRequests[5], stopRequests[9]}) {
        int sig = resolve(s.sig);
        Outcome o = inChild([sig] {
            signalsInit();
            signalsOnFatal(undoA);
            pid_t sender = fork();
            if (sender == 0) {
                kill(getppid(), sig);
                _exit(0);
            }
            waitpid(sender, nullptr, 0);
            // The child never returns from body, so a normal exit cannot stand in for death by the
            // signal.
            for (;;) pause();
        });
        ASSERT_TRUE(WIFSIGNALED(o.status)) << s.name << " status " << o.status;
        EXPECT_EQ(WTERMSIG(o.status), sig) << s.name;
        EXPECT_EQ(o.said, "A") << s.name;
    }
}

// Listening for stops makes no difference to these signals. Registering A, B, B gives "BA": newest
// first, with the repeated B run once. Had raise returned, "survived" would follow.
TEST(SignalOwner, FatalSignalUndoesNewestFirstAndDies) {
    for (int sig : {SIGABRT, SIGQUIT, SIGSYS}) {
        Outcome o = inChild([sig] {
            signalsInit();
            signalsOnFatal(undoA);
            signalsOnFatal(undoB);
            signalsOnFatal(undoB);  // once is enough
            signalsListenForStops(true);
            raise(sig);
            say("survived");
        });
        ASSERT_TRUE(WIFSIGNALED(o.status)) << sig << " status " << o.status;
        EXPECT_EQ(WTERMSIG(o.status), sig);
        EXPECT_EQ(o.said, "BA");
    }
}

TEST(SignalOwner, ForgottenUndoNoLongerRuns) {
    Outcome o = inChild([] {
        signalsInit();
        signalsOnFatal(undoA);
        signalsOnFatal(undoB);
        signalsForgetFatal(undoA);
        raise(SIGABRT);
    });
    ASSERT_TRUE(WIFSIGNALED(o.status));
    EXPECT_EQ(o.said, "B");
}

// The expected text shows the order: undoA writes "A", the handler found by the first signalsInit
// writes "earlier;", and since that handler returns, the child goes on to write "went on".
TEST(SignalOwner, EarlierHandlerRunsAfterTheUndos) {
    Outcome o = inChild([] {
        signal(SIGUSR1, earlierHandler);
        signalsInit();
        signalsInit();  // taking over twice keeps the first handler found
        signalsOnFatal(undoA);
        raise(SIGUSR1);  // nobody listens: undo, then the earlier handler
        say("went on");
    });
    ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
    EXPECT_EQ(o.said, "Aearlier;went on");
}

// The ignore setting has to be in place before signalsInit, which is where it is found. An undo
// run would put an "A" in front of "ignored".
TEST(SignalOwner, HangUpIgnoredAtStartStaysIgnored) {
    Outcome o = inChild([] {
        signal(SIGHUP, SIG_IGN);  // as nohup leaves it
        signalsInit();
        signalsOnFatal(undoA);
        raise(SIGHUP);
        say(pcRun.stopRequested ? "stop" : "ignored");
    });
    ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
    EXPECT_EQ(o.said, "ignored");
}

// The first write of 8192 bytes stops at the 4096 limit; the second starts at the limit, so it
// fails and the kernel raises SIGXFSZ. Unlike the SIGXFSZ sent with kill in the cases above, this
// one must not count as a stop, even while stops are listened for.
TEST(SignalOwner, FileSizeLimitIsEfbigNotAStop) {
    char dir[] = "/tmp/q11sig.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/big";
    Outcome o = inChild([&path] {
        signalsInit();
        signalsListenForStops(true);
        rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char block[8192] = {};
        ssize_t first = write(fd, block, sizeof block);   // cut at the limit
        ssize_t second = write(fd, block, sizeof block);  // the kernel's SIGXFSZ
        // Saved at once, because close may change errno.
        int e = errno;
        close(fd);
        say(first == 4096 && second < 0 && e == EFBIG ? "EFBIG" : "other");
        say(pcRun.stopRequested ? " stop" : " no stop");
    });
    unlink(path.c_str());
    rmdir(dir);
    ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
    EXPECT_EQ(o.said, "EFBIG no stop");
}

TEST(SignalOwner, ClosedPipeIsAnErrorFromWrite) {
    Outcome o = inChild([] {
        signalsInit();
        int p[2];
        if (pipe(p) != 0) return;
        // With the only read end closed, the write would by default kill the child with SIGPIPE;
        // the normal exit checked below shows that it does not.
        close(p[0]);
        ssize_t w = write(p[1], "x", 1);
        say(w < 0 && errno == EPIPE ? "EPIPE" : "other");
    });
    ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
    EXPECT_EQ(o.said, "EPIPE");
}

// While a child is marked as running, SIGINT is not recorded and SIGQUIT neither kills nor runs
// undoA. Clearing the mark makes the next SIGINT a stop request again.
TEST(SignalOwner, InterruptAndQuitBelongToAChild) {
    Outcome o = inChild([] {
        signalsInit();
        signalsOnFatal(undoA);
        signalsListenForStops(true);
        signalsChildRunning(true);
        raise(SIGINT);
        raise(SIGQUIT);
        say(pcRun.stopRequested ? "stop" : "passed by");
        signalsChildRunning(false);
        raise(SIGINT);
        say(pcRun.stopRequested ? " then stop" : " then nothing");
    });
    ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
    EXPECT_EQ(o.said, "passed by then stop");
}

// signalsTake clears the note as it reports it, so a second call for the same SIGWINCH gives
// false.
TEST(SignalOwner, WinchAndContAreNotedOnce) {
    Outcome o = inChild([] {
        signalsInit();
        raise(SIGWINCH);
        say(signalsTake(SIGWINCH) ? "winch" : "none");
        say(signalsTake(SIGWINCH) ? " again" : " once");
        raise(SIGCONT);
        say(signalsTake(SIGCONT) ? " cont" : " none");
    });
    ASSERT_TRUE(WIFEXITED(o.status)) << o.status;
    EXPECT_EQ(o.said, "winch once cont");
}

}  // namespace
