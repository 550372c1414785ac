/*
 * Runs programs through the shell and turns what they print into values that tests can compare. A
 * gdb check goes through three steps: gdbShow makes labelled print commands, runGdb puts them in a
 * temporary script and collects the output, and gdbValue and gdbElements pick the values out
 * again. Failures mostly come back as marker texts or empty results, not exceptions, so callers
 * must check what they get.
 */
#include "tests/labs/labtest.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <sys/wait.h>

CommandResult runCommand(const std::string& command) {
    CommandResult r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int st = pclose(p);
    // A command ended by a signal has no exit code and gives -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        // A single quote can't be escaped inside single quotes, so the string is closed, \' added
        // and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// A file that can't be opened reads as empty, which lets callers poll for one that doesn't exist
// yet.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                       "/q11labs.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy. On failure path
    // stays empty and the destructor removes nothing.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr)
        path = buf.data();
}

TempDir::~TempDir() {
    if (!path.empty())
        runCommand("rm -rf " + shellQuote(path));
}

std::string runGdb(const std::string& program, const std::vector<std::string>& commands) {
    TempDir dir;
    std::string script = dir.file("commands.gdb");
    // Unlimited repeats and elements make gdb write arrays out in full, as gdbElements needs.
    std::string text =
        "set pagination off\nset confirm off\nset print repeats unlimited\n"
        "set print elements unlimited\nset backtrace past-main on\n"
        "handle SIGALRM nostop noprint pass\n";
    for (const std::string& c : commands)
        text += c + "\n";
    writeFile(script, text);
    // Merging stderr shows gdb's errors in the result. An error also ends the script, so later
    // labels come out as "<missing>".
    return runCommand("timeout 60 gdb -nx -batch -x " + shellQuote(script) + " " +
                      shellQuote(program) + " </dev/null 2>&1")
        .output;
}

std::vector<std::string> gdbShow(const std::string& name, const std::string& expr,
                                 const std::string& fmt) {
    return {"echo @" + name + "=", "output" + fmt + " " + expr, "echo \\n"};
}

std::string gdbValue(const std::string& output, const std::string& name) {
    std::string marker = "@" + name + "=";
    size_t at = output.find(marker);
    if (at == std::string::npos)
        return "<missing>";
    at += marker.size();
    return output.substr(at, output.find('\n', at) - at);
}

// Handles flat arrays only; text without outer braces gives no elements.
std::vector<std::string> gdbElements(const std::string& value) {
    std::vector<std::string> out;
    if (value.size() < 2 || value.front() != '{' || value.back() != '}')
        return out;
    std::string item;
    for (char c : value.substr(1, value.size() - 2)) {
        if (c == ',') {
            out.push_back(item);
            item.clear();
        } else if (c != ' ') {
            item += c;
        }
    }
    out.push_back(item);
    return out;
}

long ticksSinceMidnightNow() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
    // The rate is about 18.2 ticks a second, so 01:00 gives 65543.
    return static_cast<long>(seconds * 1193182.0 / 65536.0);
}

std::string iconvConvert(const char* from, const char* to, const std::string& bytes) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no iconv>";
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return "<iconv failed>";
    out.resize(out.size() - outLeft);
    return out;
}
