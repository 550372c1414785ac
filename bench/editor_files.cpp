// Editor file side on a large source, side by side with vim on the same file.
//
// The file: 5 MB, 100,000 lines, a word (NEEDLE) only on the last line. The
// tasks: open and quit; find NEEDLE from the top; replace LDAA by LDAB on every
// line without confirmation; save.
//
// What is measured (medians of several runs, the file written anew before each):
//  - in-process: each editor step timed inside a fresh process of this program
//    (init, open, [find], [replace], [save]), driven by pushed keys as a user
//    would type them; the screen is drawn in memory only, no start-up box.
//  - editor process: the same child process timed from the outside, start-up
//    and exit included, as vim is.
//  - vim: `vim -u NONE -N -es` with -c commands, timed from the outside. A task
//    alone is the difference to the run that stops one step earlier (find =
//    open+find+quit minus open+quit). vim keeps its defaults, so its save
//    writes a backup and calls fsync; a second save row switches fsync off.
//  - start-up: `quor11 --version` against vim without a file.
//  - the real quor11 in a pseudo-terminal of 80 x 25, its keys typed ahead at
//    once (a key for the start-up box, the task's keys, Alt-X, N to the save
//    question) and its screen output read and thrown away; the device
//    attributes query is answered as a terminal would. Every such run
//    includes the start-up box, which stays 1.5 s by design, so a task is the
//    difference of two runs: open = the big file minus a one-line file, find
//    = open, find, quit minus open, quit, and so on. Save is timed on the text
//    as read (it is written all the same), so that neither of its two runs
//    ends with the save question. Headless (QUOR11_HEADLESS) the program has
//    no source of keys, so this is the way to drive it whole.
//
// Run without arguments. `--steps LETTERS` (o open, f find, r replace, s save,
// q free the text as quitting does) is the child mode, run in a directory that holds BIG.ASM.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/files.h"
#include "editor/find.h"
#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int lineTotal = 100000;
constexpr int runs = 11;          // per measured command
constexpr int typedRuns = 7;      // each of those waits out the 1.5 s start-up box

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int countLines(const EditWindow* w) {
    int n = 0;
    for (TextLine* l = firstLine(w); l; l = l->next) ++n;
    return n;
}

std::string makeSource() {
    std::string s;
    s.reserve(5200000);
    char line[128];
    for (int i = 0; i < lineTotal - 1; ++i) {
        int n = std::snprintf(line, sizeof line, "L%05d  LDAA  #$%02X        ; load the value %06d\r\n", i,
                              i & 0xFF, i);
        s.append(line, size_t(n));
    }
    s += "        SWI               ; NEEDLE at the very end\r\n\x1a";
    return s;
}

bool writeFile(const char* name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

std::string readFile(const char* name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Child: the editor steps in this process, figures as key=value on stdout.
int runSteps(const char* letters) {
    bool doFind = std::strchr(letters, 'f'), doReplace = std::strchr(letters, 'r');
    bool doSave = std::strchr(letters, 's');
    dosInit();
    videoInit();
    keyboardInit();
    heapInit(0);
    initEditorState();
    initScreen();
    createFirstWindow();
    size_t heapBefore = heapMemAvail();

    auto t = Clock::now();
    pushKeys("BIG.ASM\r");
    runCommand(commandOpenWindow);
    double openMs = msSince(t);
    EditWindow* w = editor.currentWindow;
    int lines = countLines(w);
    size_t heapUsed = heapBefore - heapMemAvail();
    std::printf("open=%.3f lines=%d heap=%zu\n", openMs, lines, heapUsed);

    if (doFind) {
        t = Clock::now();
        pushKeys("NEEDLE\r\r");
        runCommand(commandFind);
        double findMs = msSince(t);
        bool found = w->currentLine && w->currentLine->next && !w->currentLine->next->next;
        std::printf("find=%.3f found=%d\n", findMs, found ? 1 : 0);
    }
    if (doReplace) {
        t = Clock::now();
        pushKeys("LDAA\rLDAB\rGN\r");
        runCommand(commandReplace);
        std::printf("replace=%.3f\n", msSince(t));
    }
    if (doSave) {
        t = Clock::now();
        runCommand(commandSave);
        std::printf("save=%.3f\n", msSince(t));
    }
    if (std::strchr(letters, 'q')) {
        // What the real program adds when it quits: every line given back.
        t = Clock::now();
        releaseText(w);
        std::printf("close=%.3f\n", msSince(t));
    }
    return 0;
}

struct Run {
    double wallMs = -1;        // -1: could not start or did not end well
    std::string out;
    std::string problem;       // why, when it did not end well
};

std::string statusText(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Runs argv (PATH searched) with stdin from /dev/null, stdout captured,
// stderr dropped; the wall time from fork to the end of the child.
Run runTimed(const std::vector<std::string>& argv) {
    Run r;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return r;
    auto t = Clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFd[0]);
        close(pipeFd[1]);
        return r;
    }
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(pipeFd[1], 1);
        dup2(null, 2);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = msSince(t);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) r.wallMs = ms;
    else r.problem = statusText(status);
    return r;
}

// Runs argv in a new pseudo-terminal of 80 x 25 and types `typed` once the
// program has put the terminal in raw mode (its device attributes query is
// the sign). The screen output is read and dropped; -1 when the program did
// not end by itself within 20 s (it is then killed).
Run runInTerminal(const std::vector<std::string>& argv, const std::string& typed) {
    Run r;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    auto t = Clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return r;
    if (pid == 0) {
        unsetenv("QUOR11_HEADLESS");
        setenv("TERM", "xterm", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    std::string tail;  // the last bytes seen, for a query split over two reads
    bool typedIn = false;
    bool timedOut = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        int left = 20000 - int(msSince(t));
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (poll(&p, 1, left) <= 0) continue;
        char buf[65536];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // the program has ended and closed its side
        if (typedIn) continue;
        tail.append(buf, size_t(n));
        if (tail.find("\x1b[c") != std::string::npos) {
            std::string answer = "\x1b[?62;22c" + typed;
            typedIn = write(master, answer.data(), answer.size()) == ssize_t(answer.size());
        }
        if (tail.size() > 8) tail.erase(0, tail.size() - 8);
    }
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = msSince(t);
    close(master);
    if (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0) r.wallMs = ms;
    else if (timedOut) r.problem = typedIn ? "did not end within 20 s" : "never asked for the device attributes";
    else r.problem = statusText(status);
    return r;
}

// Figures that are missing (a run that failed, a step not run) are NaN.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

double median(std::vector<double> v) {
    if (v.empty()) return none;
    for (double x : v)
        if (std::isnan(x)) return none;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double valueOf(const std::string& out, const char* key) {
    std::string k = std::string(key) + "=";
    size_t at = 0;
    while ((at = out.find(k, at)) != std::string::npos) {
        if (at == 0 || out[at - 1] == ' ' || out[at - 1] == '\n') return std::atof(out.c_str() + at + k.size());
        at += k.size();
    }
    return none;
}

struct Measured {
    double wall = none;                                      // median process time
    double open = none, find = none, replace = none, save = none, close = none;  // in-process steps
    std::string lastOut;
};

struct Job {
    explicit Job(std::vector<std::string> a, std::string k = "", int c = runs)
        : argv(std::move(a)), typed(std::move(k)), count(c) {}
    std::vector<std::string> argv;
    std::string typed;  // not empty: run in a terminal with these keys typed
    int count;
    std::vector<double> wall, open, find, replace, save, close;
    std::string lastOut;
};

// Runs the jobs in turns (one run of each per round, so a load spike on the
// machine hits all of them alike), the source written anew and the backups
// removed before each run.
void runJobs(std::vector<Job*> jobs, const std::string& source) {
    int rounds = 0;
    for (Job* j : jobs) rounds = std::max(rounds, j->count);
    for (int i = 0; i < rounds; ++i)
        for (Job* j : jobs) {
            if (i >= j->count) continue;
            writeFile("BIG.ASM", source);
            std::remove("BIG.BAK");
            std::remove("BIG.ASM~");
            Run r = j->typed.empty() ? runTimed(j->argv) : runInTerminal(j->argv, j->typed);
            if (r.wallMs < 0) {
                std::string what;
                for (const std::string& a : j->argv) what += a + " ";
                std::fprintf(stderr, "run of %sfailed: %s\n", what.c_str(), r.problem.c_str());
            }
            j->wall.push_back(r.wallMs < 0 ? none : r.wallMs);
            j->open.push_back(valueOf(r.out, "open"));
            j->find.push_back(valueOf(r.out, "find"));
            j->replace.push_back(valueOf(r.out, "replace"));
            j->save.push_back(valueOf(r.out, "save"));
            j->close.push_back(valueOf(r.out, "close"));
            j->lastOut = r.out;
        }
}

Measured result(const Job& j) {
    Measured m;
    m.wall = median(j.wall);
    m.open = median(j.open);
    m.find = median(j.find);
    m.replace = median(j.replace);
    m.save = median(j.save);
    m.close = median(j.close);
    m.lastOut = j.lastOut;
    return m;
}

std::string selfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, size_t(n));
}

// The built program beside this one: BUILD/bench/bench_editor_files -> BUILD/ide/quor11.
std::string quor11Path(const std::string& self) {
    size_t slash = self.rfind('/');
    if (slash == std::string::npos) return "";
    std::string dir = self.substr(0, slash);
    size_t up = dir.rfind('/');
    std::string path = (up == std::string::npos ? std::string(".") : dir.substr(0, up)) + "/ide/quor11";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

bool haveVim() {
    Run r = runTimed({"vim", "--version"});
    return r.wallMs >= 0;
}

void row(const char* task, double q, double v) {
    char qs[32] = "-", vs[32] = "-", rs[32] = "-";
    if (!std::isnan(q)) std::snprintf(qs, sizeof qs, "%.1f", q);
    if (!std::isnan(v)) std::snprintf(vs, sizeof vs, "%.1f", v);
    if (q > 0 && v > 0) std::snprintf(rs, sizeof rs, "%.2f", q / v);
    std::printf("%-44s %10s %10s %7s\n", task, qs, vs, rs);
}

// A difference of two medians; below zero when the step is lost in the noise.
double diff(double a, double b) { return a - b; }

// Where two saved texts first differ, the end-of-file mark aside; -1 when equal.
long firstDifference(std::string a, std::string b) {
    if (!a.empty() && a.back() == 26) a.pop_back();
    if (!b.empty() && b.back() == 26) b.pop_back();
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--steps") == 0) return runSteps(argv[2]);

    std::string self = selfPath();
    std::string quor11 = quor11Path(self);
    char tmpl[] = "/tmp/q11benchXXXXXX";
    if (self.empty() || !mkdtemp(tmpl) || chdir(tmpl) != 0) {
        std::perror("temporary directory");
        return 1;
    }
    std::string dir = tmpl;
    const std::string source = makeSource();
    const std::string small = "        SWI\r\n\x1a";

    const std::vector<std::string> vimBase = {"vim", "-u", "NONE", "-N", "-es"};
    auto vimWith = [&](std::vector<std::string> cmds, bool file = true) {
        std::vector<std::string> a = vimBase;
        for (const std::string& c : cmds) {
            a.push_back("-c");
            a.push_back(c);
        }
        if (file) a.push_back("BIG.ASM");
        return a;
    };
    const bool vim = haveVim();

    Job jAll{{self, "--steps", "ofrsq"}}, jOpen{{self, "--steps", "o"}}, jFind{{self, "--steps", "of"}};
    Job jReplace{{self, "--steps", "or"}}, jSave{{self, "--steps", "ors"}}, jVersion{{quor11, "--version"}};
    // Typed into the real program: a key for the start-up box first, Alt-X and
    // N to the save question last.
    const std::string box = "x", quit = "\x1bx", findKeys = "\x11\x06NEEDLE\r\r";
    const std::string replaceKeys = "\x11\x01LDAA\rLDAB\rGN\r", saveKeys = "\x0b\x13";
    Job tSmall{{quor11, "SMALL.ASM"}, box + quit, typedRuns}, tOpen{{quor11, "BIG.ASM"}, box + quit, typedRuns};
    Job tFind{{quor11, "BIG.ASM"}, box + findKeys + quit, typedRuns};
    Job tReplace{{quor11, "BIG.ASM"}, box + replaceKeys + quit + "n", typedRuns};
    Job tSave{{quor11, "BIG.ASM"}, box + saveKeys + quit, typedRuns};
    Job vStart{vimWith({"q"}, false)}, vOpen{vimWith({"q"})}, vFind{vimWith({"1", "/NEEDLE", "q"})};
    Job vReplace{vimWith({"%s/LDAA/LDAB/g", "q!"})}, vSave{vimWith({"%s/LDAA/LDAB/g", "wq"})};
    Job vSaveNoSync{vimWith({"set nofsync", "%s/LDAA/LDAB/g", "wq"})};
    std::vector<Job*> jobs = {&jAll, &jOpen, &jFind, &jReplace, &jSave};
    if (!quor11.empty()) jobs.push_back(&jVersion);
    if (vim) jobs.insert(jobs.end(), {&vStart, &vOpen, &vFind, &vReplace, &vSave, &vSaveNoSync});
    runJobs(jobs, source);
    if (!quor11.empty()) {
        writeFile("SMALL.ASM", small);
        runJobs({&tSmall, &tOpen, &tFind, &tReplace, &tSave}, source);
    }

    // What each side saved, and whether vim found the word.
    std::string savedByEditor, savedByVim;
    bool vimFound = false;
    writeFile("BIG.ASM", source);
    std::remove("BIG.BAK");
    runTimed({self, "--steps", "ors"});
    savedByEditor = readFile("BIG.ASM");
    if (vim) {
        writeFile("BIG.ASM", source);
        runTimed(vimWith({"%s/LDAA/LDAB/g", "wq"}));
        savedByVim = readFile("BIG.ASM");
        writeFile("BIG.ASM", source);
        Run check = runTimed(vimWith({"1", "/NEEDLE", "p", "q"}));
        vimFound = check.out.find("NEEDLE at the very end") != std::string::npos;
    }

    // All four steps in one process: the editor's own figures.
    Measured all = result(jAll);
    double linesRead = valueOf(all.lastOut, "lines");
    int lines = std::isnan(linesRead) ? 0 : int(linesRead);
    double heapUsed = valueOf(all.lastOut, "heap");
    bool found = valueOf(all.lastOut, "found") == 1;
    std::printf("file              %zu bytes, %d lines read (%d with the rest line)\n", source.size(), lineTotal,
                lines);
    std::printf("open              %.1f ms\n", all.open);
    std::printf("heap for the text %.0f bytes (%.1f per line)\n", heapUsed, lines > 0 ? heapUsed / lines : 0.0);
    std::printf("find at the end   %.1f ms (%s)\n", all.find, found ? "found" : "NOT FOUND");
    std::printf("replace all (GN)  %.1f ms\n", all.replace);
    std::printf("save              %.1f ms, %zu bytes written\n", all.save, savedByEditor.size());
    std::printf("free the text     %.1f ms (as the program does when it quits)\n", all.close);
    std::printf("(medians of %d runs, each in a fresh process)\n\n", runs);

    Measured qOpen = result(jOpen), qFind = result(jFind), qReplace = result(jReplace), qSave = result(jSave);
    Measured qVersion = result(jVersion), rSmall = result(tSmall), rOpen = result(tOpen), rFind = result(tFind);
    Measured rReplace = result(tReplace), rSave = result(tSave);
    Measured mStart = result(vStart), mOpen = result(vOpen), mFind = result(vFind), mReplace = result(vReplace);
    Measured mSave = result(vSave), mSaveNoSync = result(vSaveNoSync);

    std::printf("%-44s %10s %10s %7s\n", "task (medians; ratio = quor11 / vim)", "quor11 ms", "vim ms", "ratio");
    std::printf("task alone (quor11 in-process, vim by difference)\n");
    row("  open", qOpen.open, diff(mOpen.wall, mStart.wall));
    row("  find NEEDLE at the end", qFind.find, diff(mFind.wall, mOpen.wall));
    row("  replace LDAA by LDAB on every line", qReplace.replace, diff(mReplace.wall, mOpen.wall));
    row("  save", qSave.save, diff(mSave.wall, mReplace.wall));
    row("  save (vim without fsync)", qSave.save, diff(mSaveNoSync.wall, mReplace.wall));
    std::printf("whole process (both timed from outside)\n");
    row("  start-up: --version / vim without a file", qVersion.wall, mStart.wall);
    row("  open, quit", qOpen.wall, mOpen.wall);
    row("  open, find, quit", qFind.wall, mFind.wall);
    row("  open, replace, quit", qReplace.wall, mReplace.wall);
    row("  open, replace, save, quit", qSave.wall, mSave.wall);
    row("  open, replace, save, quit (vim nofsync)", qSave.wall, mSaveNoSync.wall);
    std::printf("real quor11 in a terminal, keys typed ahead (task = difference of two runs)\n");
    row("  one-line file, quit (start-up box included)", rSmall.wall, none);
    row("  open", diff(rOpen.wall, rSmall.wall), diff(mOpen.wall, mStart.wall));
    row("  find NEEDLE at the end", diff(rFind.wall, rOpen.wall), diff(mFind.wall, mOpen.wall));
    row("  replace LDAA by LDAB on every line", diff(rReplace.wall, rOpen.wall), diff(mReplace.wall, mOpen.wall));
    row("  save", diff(rSave.wall, rOpen.wall), diff(mSave.wall, mReplace.wall));

    if (!vim) {
        std::printf("vim is not installed: bash scripts/setup.sh --bench installs it\n");
    } else {
        std::printf("vim found NEEDLE: %s; ", vimFound ? "yes" : "NO");
        long d = firstDifference(savedByEditor, savedByVim);
        if (d < 0) std::printf("saved files equal (end-of-file mark aside)\n");
        else std::printf("saved files differ from byte %ld\n", d);
    }
    if (quor11.empty()) std::printf("quor11 not found beside this program (expected ../ide/quor11)\n");

    std::error_code gone;
    if (chdir("/") != 0 || std::filesystem::remove_all(dir, gone) == 0 || gone)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    return 0;
}
