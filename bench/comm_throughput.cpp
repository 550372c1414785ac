// Bytes per second that the terminal window shows without loss at 19200 baud
// (or 9600, the shipped rate):
// the built quor11 runs in a tmux window of its own with COM2 on a
// pseudo-terminal, boardsim floods numbered, checksummed lines at the line rate,
// and the terminal area (enlarged to 12 lines) is read back with capture-pane
// as often as it can be. Every line seen is checked (number, payload,
// checksum) and consecutive rows must carry consecutive numbers.
//
//   bench_comm_throughput [SECONDS [BAUD]]      (30 s and 19200 by default)
//
// quor11 and boardsim are taken from the build directory this program lies in.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts boardsim as a child and quor11 inside a private tmux server, types the keys that open the
// terminal, then samples the screen in a loop. Each sample passes through screenRows, terminalRow
// and intactLine, and the numbers found are collected until the last flooded line appears or the
// deadline passes. These two strings and boardPid record what has been set up so far. cleanup
// reads them, so it can be called from any point of failure.
std::string socketName, workDir;
// Must stay at or below 0 until a child exists: cleanup signals only a positive pid, and kill with
// -1 would reach every process this user may signal.
pid_t boardPid = -1;

// Closes the quotes around each single quote, adds an escaped one and opens them again: a'b
// becomes 'a'\''b'.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Returns only what the command writes to standard output. The exit status is dropped, and a
// command that could not be started looks like one that printed nothing.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The -L socket name gives the benchmark a tmux server of its own, so the kill-server in cleanup
// leaves the user's sessions alone.
std::string tmux(const std::string& args) { return "tmux -L " + socketName + " " + args; }
void keys(const std::string& k) {
    run(tmux("send-keys -t q " + k));
    // Gives the program time to act on a key before the next one is typed or the screen is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
std::vector<std::string> screenRows() {
    std::vector<std::string> rows;
    std::istringstream in(run(tmux("capture-pane -p -t q")));
    std::string l;
    while (std::getline(in, l)) rows.push_back(l);
    return rows;
}
// Polls up to tenths times with 100 ms between tries, so 100 means at least 10 s; the captures add
// to that.
bool screenHas(const std::string& text, int tenths) {
    for (int i = 0; i < tenths; ++i) {
        for (const auto& r : screenRows())
            if (r.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Skips whatever was not set up yet. The tmux server and the board go first, because both work
// with files in workDir, which is removed last.
void cleanup() {
    if (!socketName.empty()) {
        run(tmux("kill-server 2>/dev/null"));
        const char* dir = std::getenv("TMUX_TMPDIR");
        run("rm -f " + shellQuote(std::string(dir ? dir : "/tmp") + "/tmux-" + std::to_string(getuid()) + "/" +
                                  socketName));
    }
    if (boardPid > 0) {
        kill(boardPid, SIGTERM);
        waitpid(boardPid, nullptr, 0);
    }
    if (!workDir.empty()) run("rm -rf " + shellQuote(workDir));
}

int failWith(const char* what) {
    std::printf("comm_throughput: %s\n", what);
    // The screen has to be read before cleanup ends the tmux server that holds it.
    for (const auto& r : screenRows()) std::printf("  |%s\n", r.c_str());
    cleanup();
    return 1;
}

// A row of the terminal area: the text between the frame's two double bars.
bool terminalRow(const std::string& row, std::string& inside) {
    const std::string bar = "\xE2\x95\x91";  // U+2551
    // The bar takes three bytes in UTF-8, so offsets go by bar.size() and not by columns. Without
    // a closing bar the rest of the row is taken.
    if (row.compare(0, bar.size(), bar) != 0) return false;
    size_t end = row.find(bar, bar.size());
    inside = row.substr(bar.size(), end == std::string::npos ? std::string::npos : end - bar.size());
    while (!inside.empty() && inside.back() == ' ') inside.pop_back();
    return true;
}

// The number of a complete, intact flood line, or -1.
long intactLine(const std::string& s, int length) {
    // With length 40 a row has 38 characters: the number at 0 to 5, a colon at 6, the payload at 7
    // to 34, a colon at 35 and the checksum at 36 and 37. The length test comes first, so that the
    // indexing stays inside the string.
    if (int(s.size()) != length - 2 || s[6] != ':' || s[s.size() - 3] != ':') return -1;
    unsigned sum = 0;
    // The sum takes in the number, the first colon and the payload, but not the second colon.
    for (size_t i = 0; i + 3 < s.size(); ++i) sum += uint8_t(s[i]);
    char cc[3];
    std::snprintf(cc, sizeof cc, "%02X", sum & 0xFF);
    if (s.compare(s.size() - 2, 2, cc) != 0) return -1;
    long number = std::strtol(s.substr(0, 6).c_str(), nullptr, 10);
    for (size_t i = 7; i + 3 < s.size(); ++i)
        if (s[i] != char('A' + (unsigned(number) + unsigned(i - 7)) % 26)) return -1;
    return number;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    if (seconds <= 0) seconds = 30;
    const long baud = argc > 2 && std::atol(argv[2]) == 9600 ? 9600 : 19200;
    const int lineLength = 40;
    const long rate = baud / 10;  // 8N1: ten bits a character

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    // readlink adds no terminator, which is why one byte of the buffer was held back.
    self[n] = 0;
    std::string build = self;
    build = build.substr(0, build.rfind('/'));  // .../bench
    build = build.substr(0, build.rfind('/'));
    std::string quor11 = build + "/ide/quor11", boardsim = build + "/tests/boardsim/boardsim";
    if (access(quor11.c_str(), X_OK) != 0 || access(boardsim.c_str(), X_OK) != 0) {
        std::printf("comm_throughput: needs %s and %s\n", quor11.c_str(), boardsim.c_str());
        return 1;
    }
    if (run("command -v tmux").empty()) {
        std::printf("comm_throughput: tmux is not installed\n");
        // A missing tmux ends the run with exit code 0, before anything exists that would need
        // cleanup.
        return 0;
    }
    char dir[] = "/tmp/q11b.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    workDir = dir;
    socketName = "q11bench-" + std::to_string(getpid());
    std::string link = workDir + "/board", log = workDir + "/board.log";

    boardPid = fork();
    if (boardPid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        std::string r = std::to_string(rate), l = std::to_string(lineLength), s = std::to_string(seconds);
        execl(boardsim.c_str(), "boardsim", "--link", link.c_str(), "--log", log.c_str(), "--flood", r.c_str(),
              "--line", l.c_str(), "--seconds", s.c_str(), "--wait", "30", (char*)nullptr);
        // _exit keeps a failed child from running the exit handlers and flushing the output
        // buffers it copied from the parent.
        _exit(127);
    }
    {
        // The enclosing block closes the file, so its text is on disk before tmux reads it.
        std::ofstream conf(workDir + "/tmux.conf");
        conf << "set -g status off\nset -g default-terminal screen\n";
    }
    // The paths are quoted for the shell in the pane, and the whole command is quoted again for
    // the shell that starts tmux. The sleep keeps the pane open after quor11 ends, so failWith can
    // still show its last screen.
    std::string pane = "cd " + shellQuote(workDir) + " && env -u QUOR11_HEADLESS QUOR11_COM2=pty:" +
                       shellQuote(link) + " " + shellQuote(quor11) + "; sleep 60";
    run(tmux("-f " + shellQuote(workDir + "/tmux.conf") + " new-session -d -s q -x 80 -y 25 " + shellQuote(pane)));
    if (!screenHas("hit any key", 100)) return failWith("no start-up box");
    keys("x");
    if (!screenHas("F1-Help", 50)) return failWith("no editor");
    if (baud == 19200) {
        // One step on from the shipped 9600.
        keys("F10");
        keys("c");
        keys("b");
        if (!screenHas(" Baud    19.2 ", 30)) return failWith("the baud rate did not become 19200");
        keys("Escape");
        keys("Escape");
    }
    keys("F7");
    if (!screenHas(" COMM WINDOW ", 30)) return failWith("the terminal did not open");
    for (int i = 0; i < 7; ++i) keys("F8");  // twelve lines of terminal

    keys("G");
    auto t0 = std::chrono::steady_clock::now();
    std::set<long> seen;
    long damaged = 0, gaps = 0, samples = 0;
    // A row stays on the screen over several samples, so its text, or "gap" with the number after
    // the gap, is the key that lets it count once.
    std::set<std::string> judged;  // damaged rows and gaps already counted
    std::vector<std::string> examples;
    std::string floodLine;
    unsigned lines = 0;
    long long bytes = 0, micros = 0;
    bool lastShown = false;
    auto lastSeenAt = t0;
    // Sampling goes on until the last line sent is on the screen (or a minute
    // after the board finished).
    auto deadline = t0 + std::chrono::milliseconds(long(seconds * 1000) + 60000);
    while (std::chrono::steady_clock::now() < deadline) {
        auto rows = screenRows();
        auto at = std::chrono::steady_clock::now();
        ++samples;
        std::vector<std::string> area;
        for (const auto& r : rows) {
            std::string inside;
            if (terminalRow(r, inside)) area.push_back(inside);
        }
        // The last non-empty row may still be being written.
        size_t last = area.size();
        while (last > 0 && area[last - 1].empty()) --last;
        long previous = -1;
        for (size_t i = 0; i < area.size(); ++i) {
            long number = intactLine(area[i], lineLength);
            // With 12 rows of which the last three are blank, last is 9: row index 8 is still
            // partial, and index 7 is judged. A partial row that is already intact counts as seen.
            bool partial = i + 1 >= last;
            if (number < 0) {
                // The echo of the G stands alone before the flood.
                if (!partial && !area[i].empty() && area[i] != "G" && judged.insert(area[i]).second) {
                    if (++damaged <= 5) examples.push_back(area[i]);
                }
                // An unreadable row breaks the chain, so damage is not counted a second time as a
                // gap.
                previous = -1;
                continue;
            }
            // Only neighbouring rows of one sample are compared. Lines that scroll past between
            // two samples are no gap; they merely lower the count of lines seen.
            if (previous >= 0 && number != previous + 1 && judged.insert("gap" + std::to_string(number)).second)
                ++gaps;
            // The time moves only when a new number appears, so later samples of the same screen
            // do not lengthen the measured time.
            if (seen.insert(number).second) lastSeenAt = at;
            previous = number;
        }
        if (floodLine.empty()) {
            std::ifstream in(log);
            std::string l;
            while (std::getline(in, l))
                if (l.rfind("flood ", 0) == 0) floodLine = l;
            // A log line "flood 1440 57600 30000000" would mean 1440 lines and 57,600 bytes in 30
            // s, or 1920 bytes/s.
            if (!floodLine.empty()) std::sscanf(floodLine.c_str(), "flood %u %lld %lld", &lines, &bytes, &micros);
        }
        // Numbering starts at 0 and has six digits, so after 1440 lines the one to wait for is
        // 1439.
        if (!floodLine.empty() && lines > 0 && seen.count(long(lines - 1) % 1000000)) {
            lastShown = true;
            break;
        }
    }
    if (floodLine.empty()) return failWith("the board did not finish its flood");

    double sentSeconds = double(micros) / 1e6;
    double shownSeconds = std::chrono::duration<double>(lastSeenAt - t0).count();
    double offered = sentSeconds > 0 ? double(bytes) / sentSeconds : 0;
    double shown = shownSeconds > 0 ? double(bytes) / shownSeconds : 0;
    bool lossless = damaged == 0 && gaps == 0 && lastShown;
    std::printf("comm_throughput: %ld baud over a pseudo-terminal, %d-byte lines\n", baud, lineLength);
    std::printf("  board sent       %u lines, %lld bytes in %.1f s (%.0f bytes/s; the line carries %ld)\n", lines,
                bytes, sentSeconds, offered, rate);
    std::printf("  screen samples   %ld, lines seen intact %zu of %u (%.1f%%), damaged rows %ld, gaps %ld\n",
                samples, seen.size(), lines, lines ? 100.0 * double(seen.size()) / lines : 0.0, damaged, gaps);
    std::printf("  last line shown  %s, %.1f s after the first was sent\n", lastShown ? "yes" : "NO", shownSeconds);
    for (const auto& e : examples) std::printf("  damaged row      |%s|\n", e.c_str());
    if (lossless)
        std::printf("  shown without loss: %.0f bytes/s\n", shown);
    else
        std::printf("  LOSS: damaged rows, gaps or a missing last line (%.0f bytes/s reached the screen)\n", shown);
    cleanup();
    // Loss is reported in the text only; the exit code says that the measurement was completed.
    return 0;
}
