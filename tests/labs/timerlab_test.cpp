// timerlab run with scripted keys (standard input a file) and in a terminal of
// its own (a tmux session on a private socket).
#include "tests/labs/labtest.h"
#include "tests/labs/timerlab_texts.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string textsOfSteps(int first, int last) {
    std::string s;
    for (const TimerlabText& t : timerlabTexts)
        if (t.step >= first && t.step <= last)
            s += t.text;
    return s;
}

// The fixed texts from a step on, split at line feeds, without the parts that
// are only blanks: what a terminal shows line by line.
std::vector<std::string> screenPieces(int first, int last) {
    std::vector<std::string> pieces;
    std::string all = textsOfSteps(first, last);
    std::stringstream in(all);
    std::string line;
    while (std::getline(in, line))
        if (line.find_first_not_of(' ') != std::string::npos)
            pieces.push_back(line);
    return pieces;
}

// Finds the pieces one after another from pos; gives the position after the
// last one, or npos when one is missing.
size_t findInOrder(const std::string& text, const std::vector<std::string>& pieces, size_t pos) {
    for (const std::string& p : pieces) {
        pos = text.find(p, pos);
        if (pos == std::string::npos)
            return pos;
        pos += p.size();
    }
    return pos;
}

std::vector<long> numbersIn(const std::string& s) {
    std::vector<long> v;
    std::regex number("-?[0-9]+");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), number); it != std::sregex_iterator(); ++it)
        v.push_back(std::stol(it->str()));
    return v;
}

// Distance between two counts modulo m, either way.
long cyclicDistance(long a, long b, long m) {
    long d = ((a - b) % m + m) % m;
    return d < m - d ? d : m - d;
}

struct TraceEvent {
    long ms;
    std::string what;
    long value;
};

std::vector<TraceEvent> readTrace(const std::string& path) {
    std::vector<TraceEvent> events;
    std::istringstream in(readFile(path));
    TraceEvent e;
    while (in >> e.ms >> e.what >> e.value)
        events.push_back(e);
    return events;
}

std::vector<long> getchValues(const std::vector<TraceEvent>& events) {
    std::vector<long> v;
    for (const TraceEvent& e : events)
        if (e.what == "getch")
            v.push_back(e.value);
    return v;
}

struct PipedRun {
    CommandResult result;
    std::string stderrText;
    std::vector<TraceEvent> trace;
};

PipedRun runWithKeys(const std::string& keys, const std::string& lang) {
    TempDir dir;
    writeFile(dir.file("keys"), keys);
    PipedRun run;
    run.result = runCommand("env LC_ALL= LC_CTYPE= LANG=" + lang +
                            " QUOR11_LABRT_TRACE=" + shellQuote(dir.file("trace")) +
                            " timeout 30 " + shellQuote(TIMERLAB_PATH) + " <" +
                            shellQuote(dir.file("keys")) + " 2>" + shellQuote(dir.file("err")));
    run.stderrText = readFile(dir.file("err"));
    run.trace = readTrace(dir.file("trace"));
    return run;
}

// --- scripted keys -----------------------------------------------------------

class TimerlabPiped : public ::testing::TestWithParam<const char*> {};

// Keys that wait before the program asks run every step in order; the loops
// test for a key before each pass, so they make no pass at all. Output that is
// not a terminal gets the CP866 bytes as stored, whatever the locale.
TEST_P(TimerlabPiped, AllTextsInOrderCp866) {
    long ticksBefore = ticksSinceMidnightNow();
    PipedRun run = runWithKeys("abcdefghi", GetParam());
    long ticksAfter = ticksSinceMidnightNow();
    ASSERT_EQ(run.result.status, 0) << run.stderrText;
    std::string out = iconvCp866ToUtf8(run.result.output);

    std::string head = textsOfSteps(1, 2);
    std::string tail = textsOfSteps(4, 16);
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    ASSERT_GE(out.size(), head.size() + tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;

    std::string middle = out.substr(head.size(), out.size() - head.size() - tail.size());
    EXPECT_TRUE(std::regex_match(middle, std::regex("(  -?[0-9]+ ){100}"))) << middle;
    std::vector<long> values = numbersIn(middle);
    ASSERT_EQ(values.size(), 100u);
    for (long v : values) {
        EXPECT_GE(v, -128);
        EXPECT_LE(v, 127);
        // the low byte of the tick count at the time of the run
        long lowNow = static_cast<signed char>(ticksBefore & 0xFF);
        long span = ticksAfter - ticksBefore;
        EXPECT_LE(cyclicDistance(v, lowNow, 256), span + 3) << v << " vs " << lowNow;
    }

    // nine key waits, each taking the next key; the two beeps around the fragment
    EXPECT_EQ(getchValues(run.trace), (std::vector<long>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}));
    std::vector<std::string> calls;
    for (const TraceEvent& e : run.trace)
        if (e.what != "getch")
            calls.push_back(e.what + " " + std::to_string(e.value));
    EXPECT_EQ(calls, (std::vector<std::string>{"sound 400", "delay 200", "nosound 0", "sound 400",
                                               "delay 200", "nosound 0"}));
}

INSTANTIATE_TEST_SUITE_P(Locales, TimerlabPiped, ::testing::Values("C.UTF-8", "C"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Utf8Locale" : "CLocale");
                         });

TEST(TimerlabPipedRun, BeepsLastTheirTimeAroundTheFragment) {
    PipedRun run = runWithKeys("abcdefghi", "C");
    ASSERT_EQ(run.result.status, 0);
    std::vector<long> soundAt, offAt;
    for (const TraceEvent& e : run.trace) {
        if (e.what == "sound")
            soundAt.push_back(e.ms);
        if (e.what == "nosound")
            offAt.push_back(e.ms);
    }
    ASSERT_EQ(soundAt.size(), 2u);
    ASSERT_EQ(offAt.size(), 2u);
    for (int k = 0; k < 2; ++k)
        EXPECT_GE(offAt[k] - soundAt[k], 200) << "beep " << k;  // delay(200) really waits
    EXPECT_GE(soundAt[1], offAt[0]);
}

TEST(TimerlabPipedRun, EndOfKeysEndsTheProgram) {
    PipedRun run = runWithKeys("", "C");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(iconvCp866ToUtf8(run.result.output), textsOfSteps(1, 1));
    EXPECT_NE(run.stderrText.find("no more keys"), std::string::npos);
}

struct KeyCase {
    const char* name;
    std::string bytes;             // what the terminal sends
    std::vector<long> getchGives;  // what the first getch calls give
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class TimerlabKeys : public ::testing::TestWithParam<KeyCase> {};

// One key is one key, as on a PC: an extended key gives 0 and then its scan
// code, which the next key wait takes without reading another key.
TEST_P(TimerlabKeys, DecodesAsPcKeys) {
    const KeyCase& c = GetParam();
    PipedRun run = runWithKeys(c.bytes + "zzzzzzzzz", "C.UTF-8");
    std::vector<long> got = getchValues(run.trace);
    ASSERT_GE(got.size(), c.getchGives.size());
    got.resize(c.getchGives.size() + 1);
    std::vector<long> want = c.getchGives;
    want.push_back('z');
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TimerlabKeys,
    ::testing::Values(KeyCase{"Space", " ", {32}}, KeyCase{"Enter", "\r", {13}},
                      KeyCase{"Backspace", "\x7f", {8}}, KeyCase{"Up", "\x1b[A", {0, 0x48}},
                      KeyCase{"Delete", "\x1b[3~", {0, 0x53}}, KeyCase{"F1", "\x1bOP", {0, 0x3B}},
                      KeyCase{"F5", "\x1b[15~", {0, 0x3F}}, KeyCase{"F10", "\x1b[21~", {0, 0x44}},
                      KeyCase{"LoneEsc", "\x1b", {27}}, KeyCase{"UnknownSequence", "\x1b[99x", {27}},
                      KeyCase{"CyrillicZhe", "\xd0\xb6", {0xA6}},
                      KeyCase{"EuroHasNoCp866Byte", "\xe2\x82\xac", {'?'}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- in a terminal -------------------------------------------------------------

// A tmux server on a socket of its own, killed with everything in it at the end.
class TmuxSession {
public:
    explicit TmuxSession(const std::string& command) {
        socket_ = dir_.file("tmux");  // removed with the directory
        started_ = runCommand(tmux() + " new-session -d -s lab -x 120 -y 50 " + shellQuote(command) +
                              " 2>&1")
                       .status == 0;
    }
    ~TmuxSession() { runCommand(tmux() + " kill-server >/dev/null 2>&1"); }

    bool started() const { return started_; }
    std::string capture() const {
        return runCommand(tmux() + " capture-pane -p -J -S - -t lab 2>/dev/null").output;
    }
    // Appends everything the program writes to the pane, as bytes, to path.
    bool pipeOutput(const std::string& path) const {
        return runCommand(tmux() + " pipe-pane -o -t lab " + shellQuote("cat >>" + shellQuote(path)))
                   .status == 0;
    }
    void sendKey(const std::string& key) const {
        runCommand(tmux() + " send-keys -t lab " + shellQuote(key));
    }
    // Polls the screen until ready(screen) holds, for at most timeoutMs. When
    // sinceMs is given it receives how long ago, at most, the screen last
    // lacked what ready looks for (-1 if it held at the first look).
    bool waitFor(const std::function<bool(const std::string&)>& ready, int timeoutMs,
                 std::string* screen = nullptr, long* sinceMs = nullptr) const {
        auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        bool first = true;
        for (;;) {
            auto lookStart = Clock::now();
            std::string s = capture();
            if (screen != nullptr)
                *screen = s;
            if (ready(s)) {
                if (sinceMs != nullptr)
                    *sinceMs = first ? -1 : static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastMiss_).count());
                return true;
            }
            first = false;
            lastMiss_ = lookStart;
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

private:
    // -u: the pane holds UTF-8 whatever the locale of the test run
    std::string tmux() const {
        return "LANG=C LC_ALL= tmux -u -S " + shellQuote(socket_) + " -f /dev/null";
    }
    TempDir dir_;
    std::string socket_;
    bool started_ = false;
    mutable Clock::time_point lastMiss_;
};

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string sttyWords(const std::string& stty) {
    std::string s = " ";
    for (char c : stty)
        s += (c == '\n' || c == ';') ? ' ' : c;
    return s + " ";
}

// The values a loop printed after the text at pos, up to the next text (or the end).
std::vector<long> loopValues(const std::string& screen, size_t from, const std::string& stopAt,
                             const std::string& label = "") {
    size_t to = stopAt.empty() ? std::string::npos : screen.find(stopAt, from);
    std::string part = screen.substr(from, to == std::string::npos ? std::string::npos : to - from);
    if (!label.empty()) {
        std::string stripped;
        for (size_t p = 0; (p = part.find(label, p)) != std::string::npos; p += label.size()) {
            size_t e = part.find('\n', p);
            stripped += part.substr(p + label.size(), e == std::string::npos ? e : e - p - label.size()) + "\n";
        }
        part = stripped;
    }
    return numbersIn(part);
}

bool notAllEqual(const std::vector<long>& v) {
    for (long x : v)
        if (x != v.front())
            return true;
    return false;
}

TEST(TimerlabTerminal, RunsEveryStepWithItsWaitsAndLoops) {
    TempDir dir;
    std::string trace = dir.file("trace"), stty = dir.file("stty");
    TmuxSession tmux("env LC_ALL= LC_CTYPE= LANG=C.UTF-8 QUOR11_LABRT_TRACE=" + shellQuote(trace) +
                     " " + shellQuote(TIMERLAB_PATH) + "; echo EXIT=$?; stty -a >" + shellQuote(stty) +
                     "; sleep 60");
    ASSERT_TRUE(tmux.started());
    std::string screen;
    const std::string portLabel = " Порт40 = ";

    // 1: Cyrillic on the terminal, then a key wait that waits
    auto step1 = screenPieces(1, 1);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return findInOrder(s, step1, 0) != std::string::npos; },
                             10000, &screen)) << screen;
    pause(400);
    EXPECT_EQ(tmux.capture().find(screenPieces(2, 2).front()), std::string::npos) << "step 1 did not wait";
    tmux.sendKey("z");

    // 2, 3: one hundred numbers, then a wait
    auto upTo3 = screenPieces(1, 2);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) {
        size_t at = findInOrder(s, upTo3, 0);
        return at != std::string::npos && numbersIn(s.substr(at)).size() >= 100;
    }, 10000, &screen)) << screen;
    pause(400);
    screen = tmux.capture();
    size_t after2 = findInOrder(screen, upTo3, 0);
    std::vector<long> step3 = numbersIn(screen.substr(after2));
    EXPECT_EQ(step3.size(), 100u) << "step 3 did not wait:\n" << screen;
    EXPECT_EQ(screen.find('z'), std::string::npos) << "a key was echoed";
    tmux.sendKey("q");

    // 4, 5: the word at 0040:006C every 300 ms, rising with the clock
    auto upTo5 = screenPieces(1, 4);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) {
        size_t at = findInOrder(s, upTo5, 0);
        return at != std::string::npos && loopValues(s, at, "").size() >= 5;
    }, 10000, &screen)) << screen;
    tmux.sendKey("w");
    auto upTo7 = screenPieces(1, 6);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return findInOrder(s, upTo7, 0) != std::string::npos; },
                             10000, &screen)) << screen;
    {
        size_t at = findInOrder(screen, upTo5, 0);
        std::vector<long> words = loopValues(screen, at, screenPieces(6, 6).front());
        ASSERT_GE(words.size(), 5u) << screen;
        EXPECT_TRUE(notAllEqual(words)) << screen;
        long now = ticksSinceMidnightNow();
        for (size_t k = 0; k < words.size(); ++k) {
            EXPECT_GE(words[k], 0);
            EXPECT_LE(words[k], 65535);
            EXPECT_LE(cyclicDistance(words[k], now & 0xFFFF, 65536), 200) << words[k];
            if (k > 0) {  // 300 ms are five or six ticks
                EXPECT_GE(cyclicDistance(words[k], words[k - 1], 65536), 4) << screen;
            }
        }
    }

    // 6, 7: port 40h read and printed every 500 ms
    ASSERT_TRUE(tmux.waitFor([&](auto& s) {
        return loopValues(s, findInOrder(s, upTo7, 0), "", portLabel).size() >= 4;
    }, 10000, &screen)) << screen;
    tmux.sendKey("j");

    // 8, 9: the same port by inline assembly: read, pause, then print
    auto upTo9 = screenPieces(1, 8);
    long since = -1;
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return findInOrder(s, upTo9, 0) != std::string::npos; },
                             10000, &screen, &since)) << screen;
    // Step 8's text came at most `since` ms ago; the first value needs 500 ms.
    if (since >= 0 && since < 450) {
        EXPECT_TRUE(loopValues(screen, findInOrder(screen, upTo9, 0), "", portLabel).empty())
            << "step 9 printed before its pause:\n" << screen;
    }
    ASSERT_TRUE(tmux.waitFor([&](auto& s) {
        return loopValues(s, findInOrder(s, upTo9, 0), "", portLabel).size() >= 4;
    }, 10000, &screen)) << screen;
    tmux.sendKey("k");
    {
        std::vector<long> port7 = loopValues(screen, findInOrder(screen, upTo7, 0),
                                             screenPieces(8, 8).front(), portLabel);
        std::vector<long> port9 = loopValues(screen, findInOrder(screen, upTo9, 0), "", portLabel);
        for (const auto* values : {&port7, &port9}) {
            ASSERT_GE(values->size(), 4u) << screen;
            EXPECT_TRUE(notAllEqual(*values)) << screen;
            for (long v : *values) {
                EXPECT_GE(v, 0);
                EXPECT_LE(v, 255);
            }
        }
    }

    // 10: a plain wait
    auto upTo10 = screenPieces(1, 10);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return findInOrder(s, upTo10, 0) != std::string::npos; },
                             10000, &screen)) << screen;
    pause(400);
    EXPECT_EQ(tmux.capture().find(screenPieces(11, 11).front()), std::string::npos) << "step 10 did not wait";
    tmux.sendKey("v");

    // 11, 12: the 32-bit tick count each second
    auto upTo12 = screenPieces(1, 11);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) {
        size_t at = findInOrder(s, upTo12, 0);
        return at != std::string::npos && loopValues(s, at, "").size() >= 3;
    }, 10000, &screen)) << screen;
    tmux.sendKey("y");
    auto upTo13 = screenPieces(1, 13);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return findInOrder(s, upTo13, 0) != std::string::npos; },
                             10000, &screen)) << screen;
    {
        std::vector<long> ticks =
            loopValues(screen, findInOrder(screen, upTo12, 0), screenPieces(13, 13).front());
        ASSERT_GE(ticks.size(), 3u) << screen;
        long now = ticksSinceMidnightNow();
        for (size_t k = 0; k < ticks.size(); ++k) {
            EXPECT_LE(cyclicDistance(ticks[k], now, 0x1800B0), 200) << ticks[k];
            if (k > 0) {  // a second is 18.2 ticks; the pause never ends early
                EXPECT_GE(ticks[k] - ticks[k - 1], 18) << screen;
                EXPECT_LE(ticks[k] - ticks[k - 1], 60) << screen;
            }
        }
    }

    // 13: a wait, then 14 to 16 run through and wait for the last key
    pause(400);
    EXPECT_EQ(tmux.capture().find(screenPieces(14, 14).front()), std::string::npos) << "step 13 did not wait";
    tmux.sendKey("z");
    auto all = screenPieces(1, 16);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return findInOrder(s, all, 0) != std::string::npos; },
                             20000, &screen)) << screen;
    pause(300);
    EXPECT_EQ(tmux.capture().find("EXIT="), std::string::npos) << "step 16 did not wait";
    tmux.sendKey("Space");
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return s.find("EXIT=0") != std::string::npos; }, 10000,
                             &screen)) << screen;
    for (char typed : std::string("zqwjkvy"))
        EXPECT_EQ(screen.find(typed), std::string::npos) << "key " << typed << " was echoed";

    // the key waits took the keys in order; the beeps wrapped the fragment
    std::vector<TraceEvent> events = readTrace(trace);
    EXPECT_EQ(getchValues(events), (std::vector<long>{'z', 'q', 'w', 'j', 'k', 'v', 'y', 'z', ' '}));
    std::vector<std::string> sounds;
    for (const TraceEvent& e : events)
        if (e.what == "sound" || e.what == "nosound")
            sounds.push_back(e.what + " " + std::to_string(e.value));
    EXPECT_EQ(sounds, (std::vector<std::string>{"sound 400", "nosound 0", "sound 400", "nosound 0"}));

    // the terminal is back in its normal mode
    ASSERT_TRUE(tmux.waitFor([&](auto&) { return !readFile(stty).empty(); }, 5000));
    std::string modes = sttyWords(readFile(stty));
    EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
}

struct LocaleCase {
    const char* name;
    const char* env;  // locale variables for the program
    bool utf8;        // the texts reach the terminal as UTF-8, else as CP866 bytes
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class TimerlabUtf8 : public ::testing::TestWithParam<LocaleCase> {};

// The terminal line discipline turns each line feed into CR LF.
std::string asTerminalShows(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

TEST_P(TimerlabUtf8, IfLocaleSaysSo) {
    TempDir dir;
    std::string go = dir.file("go"), raw = dir.file("raw");
    // The program waits for the output pipe to be in place before it starts.
    TmuxSession tmux("while [ ! -e " + shellQuote(go) + " ]; do sleep 0.05; done; env LC_ALL= LC_CTYPE= LANG= " +
                     GetParam().env + " " + shellQuote(TIMERLAB_PATH) + "; sleep 60");
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.pipeOutput(raw));
    writeFile(go, "");
    std::string want = asTerminalShows(textsOfSteps(1, 1));
    if (!GetParam().utf8)
        want = iconvUtf8ToCp866(want);
    std::string got;
    auto end = Clock::now() + std::chrono::seconds(10);
    while ((got = readFile(raw)).find(want) == std::string::npos && Clock::now() < end)
        pause(25);
    EXPECT_NE(got.find(want), std::string::npos) << got;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TimerlabUtf8,
    ::testing::Values(LocaleCase{"Lang", "LANG=C.UTF-8", true},
                      LocaleCase{"LangLowerCase", "LANG=ru_RU.utf8", true},
                      LocaleCase{"LangNotUtf8", "LANG=C", false},
                      LocaleCase{"LcAllWins", "LC_ALL=C LANG=C.UTF-8", false},
                      LocaleCase{"LcCtypeBeforeLang", "LC_CTYPE=C.UTF-8 LANG=C", true},
                      LocaleCase{"NoLocale", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C ends the program, and the terminal modes come back with it.
TEST(TimerlabTerminal, InterruptRestoresTheTerminal) {
    TempDir dir;
    std::string stty = dir.file("stty");
    // the shell outlives the interrupt, to report and to read the modes
    TmuxSession tmux("trap : INT; env LANG=C.UTF-8 " + shellQuote(TIMERLAB_PATH) + "; echo EXIT=$?; stty -a >" +
                     shellQuote(stty) + "; sleep 60");
    ASSERT_TRUE(tmux.started());
    std::string screen;
    auto step1 = screenPieces(1, 1);
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return findInOrder(s, step1, 0) != std::string::npos; },
                             10000, &screen)) << screen;
    tmux.sendKey("C-c");
    ASSERT_TRUE(tmux.waitFor([&](auto& s) { return s.find("EXIT=130") != std::string::npos; }, 10000,
                             &screen)) << screen;
    ASSERT_TRUE(tmux.waitFor([&](auto&) { return !readFile(stty).empty(); }, 5000));
    std::string modes = sttyWords(readFile(stty));
    EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
}

}  // namespace
