// Plays the evaluation board on the slave side of quor11's pseudo-terminal.
//
//   boardsim --link PATH [--log FILE] [--raw FILE] [--prompt TEXT] [--wait S]
//            [--flood BYTES_PER_SECOND --line N --seconds S]
//   boardsim --device PATH [same options]
//
// With --device it makes the pseudo-terminal itself and leaves the symbolic link
// PATH to its slave, which quor11 then opens as a host serial device
// (QUOR11_COM2=PATH); the slave keeps the modes the kernel gives a new one
// until quor11 changes them, and stays open here so that the modes can be read
// after quor11 has gone. The link is removed at the end.
//
// Waits (at most --wait seconds, default 20) for PATH to appear, opens it raw
// and then, until the far side hangs up or SIGTERM arrives:
//  - echoes every byte it receives; after a carriage return it also sends a
//    line feed and the prompt (default "> "), as a board monitor would;
//  - appends every received byte to --raw, and a line "MICROS HEX" per byte
//    (arrival time on the monotonic clock, from the open) to --log;
//  - with --flood, once it receives "G" it stops echoing and sends CR LF, then
//    numbered lines of N bytes ("NNNNNN:" payload ":CC" CR LF, CC a checksum)
//    paced at the given rate for --seconds, then writes "flood LINES BYTES
//    MICROS" to the log and goes back to echoing.
// The log ends with "hangup MICROS" when the line went away, "term MICROS" on
// SIGTERM. Exit code 0 unless the link never appeared or could not be opened.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t terminated = 0;
void onTerm(int) { terminated = 1; }

using Clock = std::chrono::steady_clock;
Clock::time_point origin;

long long micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count();
}

struct Options {
    std::string link, device, logPath, rawPath, prompt = "> ";
    double waitSeconds = 20;
    long floodRate = 0;
    int lineLength = 40;
    double floodSeconds = 10;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return false;
        std::string v = argv[++i];
        if (a == "--link") o.link = v;
        else if (a == "--device") o.device = v;
        else if (a == "--log") o.logPath = v;
        else if (a == "--raw") o.rawPath = v;
        else if (a == "--prompt") o.prompt = v;
        else if (a == "--wait") o.waitSeconds = std::atof(v.c_str());
        else if (a == "--flood") o.floodRate = std::atol(v.c_str());
        else if (a == "--line") o.lineLength = std::atoi(v.c_str());
        else if (a == "--seconds") o.floodSeconds = std::atof(v.c_str());
        else return false;
    }
    return o.link.empty() != o.device.empty() && o.lineLength >= 12 && o.lineLength <= 200;
}

// Writes all of n bytes, waiting for room in the pty; false when the line is gone.
bool sendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k > 0) {
            p += k;
            n -= size_t(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pf{fd, POLLOUT, 0};
            if (poll(&pf, 1, 100) < 0 && errno != EINTR) return false;
            if (pf.revents & (POLLHUP | POLLERR)) return false;
            if (terminated) return false;
            continue;
        }
        return false;
    }
    return true;
}

// One numbered line of exactly len bytes, CR LF included.
std::string floodLine(unsigned number, int len) {
    char head[16];
    std::snprintf(head, sizeof head, "%06u:", number % 1000000u);
    std::string s = head;
    int payload = len - int(s.size()) - 5;  // ":CC" CR LF
    for (int i = 0; i < payload; ++i) s += char('A' + (number + unsigned(i)) % 26);
    unsigned sum = 0;
    for (char c : s) sum += uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, ":%02X\r\n", sum & 0xFF);
    return s + tail;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: boardsim --link PATH | --device PATH [--log FILE] [--raw FILE] [--prompt TEXT] [--wait S]\n"
                     "                [--flood BYTES_PER_SECOND --line N --seconds S]\n");
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = onTerm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A board answers at once, whatever else the machine runs: ahead of the
    // other processes where allowed (root), as before where not.
    (void)setpriority(PRIO_PROCESS, 0, -10);

    FILE* log = o.logPath.empty() ? nullptr : std::fopen(o.logPath.c_str(), "w");
    FILE* raw = o.rawPath.empty() ? nullptr : std::fopen(o.rawPath.c_str(), "wb");
    if ((!o.logPath.empty() && !log) || (!o.rawPath.empty() && !raw)) {
        std::fprintf(stderr, "boardsim: cannot write the log files\n");
        return 1;
    }

    auto deadline = Clock::now() + std::chrono::milliseconds(long(o.waitSeconds * 1000));
    int fd = -1;
    int keptSlave = -1;
    if (!o.device.empty()) {
        fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        char name[128];
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0 ||
            (keptSlave = open(name, O_RDWR | O_NOCTTY)) < 0 || symlink(name, o.device.c_str()) != 0) {
            std::fprintf(stderr, "boardsim: no pseudo-terminal for %s: %s\n", o.device.c_str(), std::strerror(errno));
            return 1;
        }
    }
    while (!terminated && fd < 0) {
        fd = open(o.link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || Clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd < 0) {
        std::fprintf(stderr, "boardsim: %s did not appear\n", o.link.c_str());
        return 1;
    }
    termios t;
    if (o.device.empty() && tcgetattr(fd, &t) == 0) {
        speed_t in = cfgetispeed(&t), out = cfgetospeed(&t);
        cfmakeraw(&t);
        cfsetispeed(&t, in);
        cfsetospeed(&t, out);
        tcsetattr(fd, TCSANOW, &t);
    }
    origin = Clock::now();
    if (log) {
        std::fprintf(log, "open 0\n");
        std::fflush(log);
    }

    bool flooding = false;
    const char* end = "term";
    while (!terminated) {
        pollfd pf{fd, POLLIN, 0};
        int r = poll(&pf, 1, 50);
        if (r < 0) {
            if (errno == EINTR) continue;
            end = "hangup";
            break;
        }
        if (r == 0) continue;
        if (pf.revents & POLLIN) {
            char buf[512];
            ssize_t n = read(fd, buf, sizeof buf);
            long long now = micros();
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                end = "hangup";
                break;
            }
            bool startFlood = false;
            std::string answer;
            for (ssize_t i = 0; i < n; ++i) {
                answer += buf[i];
                if (buf[i] == '\r') answer += "\n" + o.prompt;
                if (o.floodRate > 0 && buf[i] == 'G') startFlood = true;
            }
            // The echo goes first, as a board's would: quor11 throws away
            // what comes back within a character's pause, and the writes of
            // the logs below may be slow on a busy machine.
            bool sent = sendAll(fd, answer.data(), answer.size());
            if (raw) {
                std::fwrite(buf, 1, size_t(n), raw);
                std::fflush(raw);
            }
            if (log) {
                for (ssize_t i = 0; i < n; ++i) std::fprintf(log, "%lld %02X\n", now, unsigned(uint8_t(buf[i])));
                std::fflush(log);
            }
            if (!sent) {
                end = "hangup";
                break;
            }
            if (startFlood && !flooding) {
                flooding = true;
                // Paced by the clock: line k leaves no earlier than its share of the rate.
                long long start = micros();
                long long limit = start + (long long)(o.floodSeconds * 1e6);
                unsigned lines = 0;
                long long bytes = 0;
                bool ok = sendAll(fd, "\r\n", 2);
                while (ok && !terminated && micros() < limit) {
                    std::string l = floodLine(lines, o.lineLength);
                    long long due = start + bytes * 1000000LL / o.floodRate;
                    long long wait = due - micros();
                    if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
                    ok = sendAll(fd, l.data(), l.size());
                    if (ok) {
                        bytes += long(l.size());
                        ++lines;
                    }
                }
                if (log) {
                    std::fprintf(log, "flood %u %lld %lld\n", lines, bytes, micros() - start);
                    std::fflush(log);
                }
                flooding = false;
                if (!ok && !terminated) {
                    end = "hangup";
                    break;
                }
            }
            continue;
        }
        if (pf.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            end = "hangup";
            break;
        }
    }
    if (log) {
        std::fprintf(log, "%s %lld\n", end, micros());
        std::fclose(log);
    }
    if (raw) std::fclose(raw);
    close(fd);
    if (keptSlave >= 0) {
        close(keptSlave);
        unlink(o.device.c_str());
    }
    return 0;
}
