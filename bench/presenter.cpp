// What the presenter sends to the terminal: bytes and time per frame for a
// change of the whole screen, of one cell, of one editor line, of rows that
// scrolled, and for no change. Then the running programs themselves: quor11 and,
// where it is installed, vim, each on the same file in an 80 x 25
// pseudo-terminal, and the bytes each sends for a one-line scroll, a page down
// and a typed character.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/pc/video.h"

namespace {

void fill(std::vector<uint8_t>& mem, uint8_t ch, uint8_t attr) {
    for (int i = 0; i < videoBytes; i += 2) mem[i] = ch, mem[i + 1] = attr;
}

void measure(const char* name, const std::vector<uint8_t>* prev, const std::vector<uint8_t>& next) {
    const int rounds = 2000;
    size_t bytes = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        bytes = renderFrame(prev ? prev->data() : nullptr, next.data(), 5, 10, true, false).size();
    auto t1 = std::chrono::steady_clock::now();
    double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / rounds;
    std::printf("%-44s %7zu bytes  %8.2f us/frame\n", name, bytes, us);
}

// An editor screen whose text starts at line first (rows 2..24 of text).
std::vector<uint8_t> editorText(const std::vector<uint8_t>& base, int first) {
    std::vector<uint8_t> mem = base;
    for (int r = 1; r < 24; ++r) {
        char line[81];
        std::snprintf(line, sizeof line, "LOOP%-4d LDAA  #$%02X     ; line %d of the text", first + r, (first + r) % 256,
                      first + r);
        for (int c = 0; c < screenColumns; ++c)
            mem[(r * screenColumns + c) * 2] = c < int(std::strlen(line)) ? uint8_t(line[c]) : ' ';
    }
    return mem;
}

// ---- The programs in a pseudo-terminal ----

struct Program {
    int master = -1;
    pid_t pid = -1;
    size_t received = 0;
};

bool start(Program& p, const std::vector<std::string>& args, const char* dir) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    pid_t pid = forkpty(&p.master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(dir) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("QUOR11_HEADLESS");
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    p.pid = pid;
    return true;
}

// Reads what the program sends until it has been quiet for quietMs; the bytes read.
size_t drain(Program& p, int quietMs = 400, int limitMs = 10000) {
    size_t got = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        pollfd pf{p.master, POLLIN, 0};
        int r = poll(&pf, 1, quietMs);
        if (r <= 0 || std::chrono::steady_clock::now() > until) break;
        char buf[4096];
        ssize_t n = read(p.master, buf, sizeof buf);
        if (n <= 0) break;
        got += size_t(n);
    }
    p.received += got;
    return got;
}

size_t send(Program& p, const std::string& keys) {
    ssize_t w = write(p.master, keys.data(), keys.size());
    (void)w;
    return drain(p);
}

void stop(Program& p) {
    if (p.pid > 0) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
    }
    if (p.master >= 0) close(p.master);
}

struct Figures {
    bool ran = false;
    size_t scroll = 0, page = 0, typed = 0;
};

// quor11: ^Z scrolls one line, PgDn a page, x is typed in insert mode.
Figures measureQuor11(const char* program, const char* dir) {
    Figures f;
    Program p;
    if (!start(p, {program, "text.asm"}, dir)) return f;
    drain(p, 800);
    send(p, "x");  // the start-up box goes on any key
    send(p, "\x1a");  // the first screen of the text is drawn whole: not counted
    f.scroll = send(p, "\x1a");
    f.page = send(p, "\x1b[6~");
    f.typed = send(p, "x");
    f.ran = p.received > 0;
    stop(p);
    return f;
}

// vim: ^E scrolls one line, PgDn a page, x typed in insert mode.
Figures measureVim(const char* dir) {
    Figures f;
    Program p;
    if (!start(p, {"vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "text.asm"}, dir)) return f;
    drain(p, 800);
    send(p, "\x05");  // as for quor11: the second scroll is counted
    f.scroll = send(p, "\x05");
    f.page = send(p, "\x1b[6~");
    send(p, "i");
    f.typed = send(p, "x");
    f.ran = p.received > 0;
    stop(p);
    return f;
}

bool haveVim() { return std::system("command -v vim >/dev/null 2>&1") == 0; }

void livePrograms(const char* quor11) {
    char dir[] = "/tmp/q11benchXXXXXX";
    if (!mkdtemp(dir)) return;
    std::string file = std::string(dir) + "/text.asm";
    if (FILE* out = std::fopen(file.c_str(), "w")) {
        for (int i = 1; i <= 400; ++i)
            std::fprintf(out, "LOOP%-4d LDAA  #$%02X     ; line %d of the text\n", i, i % 256, i);
        std::fclose(out);
    }
    Figures q = measureQuor11(quor11, dir);
    Figures v;
    bool vim = haveVim();
    if (vim) v = measureVim(dir);
    std::printf("\nBytes sent to the terminal by the running program (80 x 25, 400-line file):\n");
    std::printf("%-24s %10s %10s\n", "", "quor11", vim && v.ran ? "vim" : "vim (none)");
    auto row = [&](const char* what, size_t a, size_t b) {
        if (vim && v.ran)
            std::printf("%-24s %10zu %10zu   %.2f x vim\n", what, a, b, b ? double(a) / double(b) : 0.0);
        else
            std::printf("%-24s %10zu %10s\n", what, a, "-");
    };
    if (!q.ran) std::printf("(quor11 did not run: %s)\n", quor11);
    row("one-line scroll", q.scroll, v.scroll);
    row("page down", q.page, v.page);
    row("typed character", q.typed, v.typed);
    if (!vim) std::printf("vim is not installed (scripts/setup.sh --bench installs it)\n");
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint8_t> blank(videoBytes), text(videoBytes), boxes(videoBytes), noisy(videoBytes);
    fill(blank, ' ', 0x1E);
    // An editor screen: text rows in one colour, a status line, the key bar.
    text = blank;
    const char* line = "        LDAA  #$40      ; load the mask and store it in the port";
    for (int r = 1; r < 24; ++r)
        for (int c = 0; line[c] && c < screenColumns; ++c) text[(r * screenColumns + c) * 2] = uint8_t(line[c]);
    for (int c = 0; c < screenColumns; ++c) text[(24 * screenColumns + c) * 2 + 1] = (c % 10 < 2) ? 0x38 : 0x17;
    // Box drawing everywhere: three-byte UTF-8 glyphs.
    fill(boxes, 0xC4, 0x1E);
    std::mt19937 rng(3);
    for (int i = 0; i < videoBytes; ++i) noisy[i] = uint8_t(rng());

    std::vector<uint8_t> oneCell = text;
    oneCell[(12 * screenColumns + 30) * 2] = 'X';
    std::vector<uint8_t> oneLine = text;
    for (int c = 0; c < 40; ++c) oneLine[(12 * screenColumns + c) * 2] = uint8_t('a' + c % 26);

    measure("full screen, editor text (first frame)", nullptr, text);
    measure("full screen change, blank to editor text", &blank, text);
    measure("full screen, box drawing characters", nullptr, boxes);
    measure("full screen, every cell a new colour", nullptr, noisy);
    measure("one cell changed", &text, oneCell);
    measure("one line of 40 characters changed", &text, oneLine);
    measure("nothing changed (cursor only)", &text, text);
    std::vector<uint8_t> scrolledFrom = editorText(text, 10), scrolledOne = editorText(text, 11),
                         scrolledPage = editorText(text, 32);
    measure("text scrolled by one line", &scrolledFrom, scrolledOne);
    measure("text scrolled by a page", &scrolledFrom, scrolledPage);

    const char* quor11 = argc > 1 ? argv[1] : QUOR11_PROGRAM;
    livePrograms(quor11);
    return 0;
}
