// The one owner of the process's signals. Every other part asks it instead of
// calling sigaction, so that no part overwrites another's handler.
//
// Kinds of signal:
//  - fatal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGSYS, SIGTRAP):
//    every registered undo runs (newest first: the terminal, the serial host
//    devices), then the signal goes on to the handler that was installed before
//    the owner took over (a sanitizer's, a test harness's), or ends the process
//    with its default action;
//  - stop requests (SIGHUP, SIGTERM, SIGINT and every other signal whose default
//    ends the process: SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
//    SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT, the real-time signals): while a loop
//    listens they are only recorded in pcRun (stopRequested, stopSignal) and
//    wake it through the wake descriptor, so that the program ends through its
//    own loop (emergency copies first, then the terminal); while nobody
//    listens they act as fatal. SIGXFSZ raised by the kernel for our own write
//    past the file-size limit is no request: that write fails with EFBIG.
//    SIGHUP, SIGINT and SIGQUIT found ignored at start stay ignored (nohup, a
//    background job);
//  - SIGPIPE is ignored: a closed pipe is an error from write;
//  - SIGTSTP: the suspend undos run, the process stops, and SIGCONT is noted;
//    SIGWINCH and SIGCONT are noted (signalsTake) and wake the loop.
//
// Undo routines run inside the handler: they must be async-signal-safe.
#pragma once

using SignalUndo = void (*)();

// Takes the signals over (once; later calls only reset the flags below).
void signalsInit();

// Registered undos (a fixed table; a routine registered twice runs once).
bool signalsOnFatal(SignalUndo undo);
void signalsForgetFatal(SignalUndo undo);
bool signalsOnSuspend(SignalUndo undo);
void signalsForgetSuspend(SignalUndo undo);

// While on, stop requests are recorded instead of ending the process.
void signalsListenForStops(bool on);
bool signalsListening();

// While a child program runs, SIGINT and SIGQUIT (typed ^C, ^\) are the
// child's: here they do nothing. A caught signal is the default again in the
// child after exec.
void signalsChildRunning(bool on);
// In a forked child before exec: dispositions the owner ignores and the mask
// back to the defaults.
void signalsResetForChild();

// Readable after every signal the owner noted; poll it beside the input.
int signalsWakeFd();
void signalsDrainWake();

// True once after sig (SIGWINCH or SIGCONT) arrived.
bool signalsTake(int sig);

// How the owner treats sig: for tests and reports.
enum class SignalKind { notOwned, fatal, stopRequest, ignored, noted, suspend };
SignalKind signalKind(int sig);
