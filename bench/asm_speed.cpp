// Assembly speed: generated sources of 100,000 and 200,000 lines (every
// instruction kind, 10,000 labels defined in ascending order, macro calls and
// an include), assembled by batch assembly and, in its own syntax, by
// m68hc11-as, and the same source in the Motorola-style dialect. Prints lines
// per second for all three. A third source defines 2,000
// macros and calls them 60,000 times: the cost of finding macros by name.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asm/batch.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace {

// The two sources are built in step, so that both assemblers get the same program. The count rises
// with each call of line(); text appended straight to theirs, such as its .text directive, is left
// out, so lines is exactly the number of lines in ours.
struct Pair {
    std::string ours, theirs;
    int lines = 0;
};

// Ours gets CR LF line ends and theirs a bare LF. motorolaSource searches for the CR LF, so the
// two must agree.
void line(Pair& p, const std::string& a, const std::string& b) {
    p.ours += a + "\r\n";
    p.theirs += b + "\n";
    p.lines++;
}

// One instruction of each kind, numbered so the operands vary.
void instruction(Pair& p, int k, const std::string& target) {
    char a[96], b[96];
    // The kind is the low hex digit of k, so within one kind only the upper digits of the operand
    // vary: k = 0x1234 is kind 4 with v = 0x34 and w = 0x1234, and kind 4 only ever sees offsets
    // 04, 14 to F4. w stays within 1000 to 1FFF, too large for a one-byte address.
    int v = k & 0xFF, w = 0x1000 + (k & 0x0FFF);
    switch (k % 16) {
    case 0: std::snprintf(a, sizeof a, " LDAA #$%02X", v); std::snprintf(b, sizeof b, "\tldaa #0x%02x", v); break;
    case 1: std::snprintf(a, sizeof a, " LDD #$%04X", w); std::snprintf(b, sizeof b, "\tldd #0x%04x", w); break;
    // The star asks m68hc11-as for direct addressing, the counterpart of the two-digit address in
    // ours.
    case 2: std::snprintf(a, sizeof a, " STAA $%02X", v); std::snprintf(b, sizeof b, "\tstaa *0x%02x", v); break;
    case 3: std::snprintf(a, sizeof a, " LDX $%04X", w); std::snprintf(b, sizeof b, "\tldx 0x%04x", w); break;
    case 4: std::snprintf(a, sizeof a, " LDAB $%02X,X", v); std::snprintf(b, sizeof b, "\tldab %d,x", v); break;
    case 5: std::snprintf(a, sizeof a, " ADDA $%02X,Y", v); std::snprintf(b, sizeof b, "\tadda %d,y", v); break;
    case 6: std::snprintf(a, sizeof a, " INX"); std::snprintf(b, sizeof b, "\tinx"); break;
    // The target is the label defined last, so the branch goes back a short way only; a relative
    // branch holds a signed byte and could not reach a distant label.
    case 7: std::snprintf(a, sizeof a, " BNE %s", target.c_str()); std::snprintf(b, sizeof b, "\tbne %s", target.c_str()); break;
    case 8: std::snprintf(a, sizeof a, " LDY #$%04X", w); std::snprintf(b, sizeof b, "\tldy #0x%04x", w); break;
    case 9: std::snprintf(a, sizeof a, " CPD $%04X", w); std::snprintf(b, sizeof b, "\tcpd 0x%04x", w); break;
    case 10: std::snprintf(a, sizeof a, " BSET $%02X,X,$%02X", v, v); std::snprintf(b, sizeof b, "\tbset %d,x #0x%02x", v, v); break;
    case 11: std::snprintf(a, sizeof a, " BRCLR $%02X,$01,%s", v, target.c_str()); std::snprintf(b, sizeof b, "\tbrclr *0x%02x #0x01 %s", v, target.c_str()); break;
    case 12: std::snprintf(a, sizeof a, " FCB $%02X,$%02X,$%02X", v, v, v); std::snprintf(b, sizeof b, "\t.byte %d,%d,%d", v, v, v); break;
    case 13: std::snprintf(a, sizeof a, " FDB $%04X", w); std::snprintf(b, sizeof b, "\t.word 0x%04x", w); break;
    case 14: std::snprintf(a, sizeof a, " JSR $%04X", w); std::snprintf(b, sizeof b, "\tjsr 0x%04x", w); break;
    default: std::snprintf(a, sizeof a, " STY $%02X,X", v); std::snprintf(b, sizeof b, "\tsty %d,x", v); break;
    }
    line(p, a, b);
}

Pair generate(int total) {
    Pair p;
    line(p, "* generated benchmark source", "; generated benchmark source");
    p.theirs += "\t.text\n";
    line(p, " INCLUDE 'bench.inc'", "\t.include \"bench.inc\"");
    // motorolaSource looks for these four lines byte for byte, as they stand in ours. A change to
    // the macro here has to be made there too, or its replacement no longer happens.
    line(p, " MACRO PUTB", "\t.macro PUTB val");
    line(p, " LDAA #%1", "\tldaa #\\val");
    line(p, " STAA 0,X", "\tstaa 0,x");
    line(p, "#MACROEND", "\t.endm");
    const int labels = 10000;
    // The number of turns the loop below will make: the lines still to come, less the one for
    // L00000. For 100,000 lines that is 100,000 - 6 - 1 = 99,993.
    const long span = total - p.lines - 1;
    int label = 0, k = 0;
    std::string target = "L00000";
    line(p, "L00000 NOP", "L00000:\tnop");
    while (p.lines < total) {
        // Spreads the labels evenly over the turns by comparing k / span with label / labels,
        // multiplied out to avoid division. With a span of 99,993 a label falls due about every
        // tenth turn: L00001 at k = 0, L00002 at k = 10. The products come near 2,000,000,000,
        // close to the limit of a 32-bit int, hence long.
        if (label < labels && long(k) * labels >= long(label) * span) {
            char n[16];
            std::snprintf(n, sizeof n, "L%05d", ++label);
            target = n;
            line(p, target + " NOP", target + ":\tnop");
        } else if (k % 25 == 24) {
            char a[32], b[32];
            std::snprintf(a, sizeof a, " PUTB $%02X", k & 0xFF);
            std::snprintf(b, sizeof b, "\tPUTB 0x%02x", k & 0xFF);
            line(p, a, b);
        } else {
            instruction(p, k, target);
        }
        // Counts turns, not instructions: labels and macro calls use up a number as well.
        ++k;
    }
    return p;
}

// 2,000 macros of two lines each, then 60,000 calls spread over all of them.
Pair generateMacros() {
    Pair p;
    p.theirs += "\t.text\n";
    const int macros = 2000, calls = 60000;
    for (int m = 0; m < macros; ++m) {
        char name[16];
        std::snprintf(name, sizeof name, "MAC%04d", m);
        line(p, std::string(" MACRO ") + name, std::string("\t.macro ") + name + " val");
        line(p, " LDAA #%1", "\tldaa #\\val");
        line(p, " STAA 0,X", "\tstaa 0,x");
        line(p, "#MACROEND", "\t.endm");
    }
    for (int c = 0; c < calls; ++c) {
        char a[32], b[32];
        // Scatters the calls so that neighbouring ones name macros far apart, the same way in
        // every run. The unsigned product wraps at 32 bits, which also keeps the index from being
        // negative: c = 1 gives macro 1761, c = 2 gives macro 226.
        int m = int((uint32_t(c) * 2654435761u) % macros);
        std::snprintf(a, sizeof a, " MAC%04d $%02X", m, c & 0xFF);
        std::snprintf(b, sizeof b, "\tMAC%04d 0x%02x", m, c & 0xFF);
        line(p, a, b);
    }
    return p;
}

// The same source in the Motorola-style dialect: a first line naming it and
// the macro written NAME MACRO ... ENDM with \1; every other line reads alike.
std::string motorolaSource(const std::string& native) {
    std::string m = " DIALECT MOTOROLA\r\n" + native;
    const std::string from = " MACRO PUTB\r\n LDAA #%1\r\n STAA 0,X\r\n#MACROEND\r\n";
    const std::string to = "PUTB MACRO\r\n LDAA #\\1\r\n STAA 0,X\r\n ENDM\r\n";
    // Only the first match is replaced, which is enough because generate writes the macro once,
    // near the top.
    size_t at = m.find(from);
    if (at != std::string::npos) m.replace(at, from.size(), to);
    return m;
}

void writeFile(const std::string& name, const std::string& text) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

double seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// One run of batch assembly, in seconds (negative when it failed).
double runOurs(const char* file, bool listing) {
    std::vector<std::string> args = {"quor11", "--assemble", file, "--object", "--no-map",
                                     listing ? "--listing" : "--no-listing"};
    // These pointers lead into the strings of args, which therefore must stay unchanged until the
    // call returns.
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    auto t = std::chrono::steady_clock::now();
    // Runs inside this process, so no program start is in the time; runTheirs includes the shell
    // and the start of m68hc11-as.
    int rc = BatchAssembleMain(int(argv.size()), argv.data());
    double s = seconds(t);
    if (rc != 0) std::fprintf(stderr, "batch assembly failed (%d)\n", rc);
    return rc == 0 ? s : -1;
}

// One run of m68hc11-as (started through a shell), in seconds.
double runTheirs(const char* file) {
    std::string cmd = std::string("m68hc11-as -o bench.o ") + file;
    auto t = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    double s = seconds(t);
    if (rc != 0) std::fprintf(stderr, "m68hc11-as failed\n");
    return rc == 0 ? s : -1;
}

// The best of several runs: the machine may be busy. The two assemblers take
// turns, so a busy spell costs both alike.
struct Best {
    // Higher than any real run, so the first good time replaces it. One failed run sets failed for
    // good, even when others succeeded.
    double value = 1e9;
    bool failed = false;
    void add(double s) {
        if (s < 0) failed = true;
        else if (s < value) value = s;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // "quor11": only this assembler, without the listing (for profiling)
    bool oursOnly = argc > 1 && std::strcmp(argv[1], "quor11") == 0;
    heapInit(0);
    videoInit();
    keyboardInit();
    loadSettingsFromInstallationArea();
    // mkdtemp writes the final name into this array, and dir points to it.
    char tmpl[] = "/tmp/quor11benchXXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir || chdir(dir) != 0) return 1;
    dosInit();
    writeFile("bench.inc", "PORTB EQU $04\r\nDDRC EQU $07\r\n NOP\r\n");
    writeFile("bench.inc.s", "");
    std::printf("outputs: ours = S19 object (listing l/s: object and listing), no map; m68hc11-as = ELF object\n");
    std::printf("%-10s %12s %14s %14s %14s %8s\n", "lines", "ours s", "ours lines/s", "listing l/s", "m68hc11-as l/s",
                "ratio");
    double first = 0;
    const int rounds = 15;
    // The smaller size has to come first: its time is kept in first for the comparison printed
    // after the larger.
    for (int total : {100000, 200000}) {
        Pair p = generate(total);
        writeFile("bench.asm", p.ours);
        writeFile("motorola.asm", motorolaSource(p.ours));
        writeFile("bench.s", p.theirs);
        // each side reads its own include file
        const std::string oursInc = "PORTB EQU $04\r\nDDRC EQU $07\r\n NOP\r\n";
        const std::string theirsInc = "PORTB = 0x04\nDDRC = 0x07\n\tnop\n";
        Best ours, listed, theirs, motorola;
        for (int round = 0; round < rounds; ++round) {
            // Both sources include a file of this same name, so it is rewritten before each side's
            // turn, outside the timed part.
            writeFile("bench.inc", oursInc);
            ours.add(runOurs("bench.asm", false));
            motorola.add(runOurs("motorola.asm", false));
            if (oursOnly) continue;
            listed.add(runOurs("bench.asm", true));
            writeFile("bench.inc", theirsInc);
            theirs.add(runTheirs("bench.s"));
        }
        if (oursOnly) {
            std::printf("%-10d %12.4f %14.0f\n", p.lines, ours.value, p.lines / ours.value);
            continue;
        }
        if (total == 100000) first = ours.value;
        // Without a good time for m68hc11-as its columns show 0. Otherwise the ratio is their time
        // over ours: 0.5 s against 0.02 s prints 25.0.
        bool haveTheirs = !theirs.failed;
        std::printf("%-10d %12.4f %14.0f %14.0f %14.0f %8.1f\n", p.lines, ours.value, p.lines / ours.value,
                    p.lines / listed.value, haveTheirs ? p.lines / theirs.value : 0.0,
                    haveTheirs ? theirs.value / ours.value : 0.0);
        if (total == 200000) std::printf("200,000 lines cost %.2f times 100,000\n", ours.value / first);
        // Here the ratio is the other way round: above 1 means the Motorola dialect takes longer.
        std::printf("%-10d Motorola dialect %.4f s, %.0f lines/s, %.2f times the native dialect\n", p.lines,
                    motorola.value, p.lines / motorola.value, motorola.value / ours.value);
    }
    {
        Pair p = generateMacros();
        writeFile("macros.asm", p.ours);
        writeFile("macros.s", p.theirs);
        Best ours, theirs;
        for (int round = 0; round < rounds; ++round) {
            ours.add(runOurs("macros.asm", false));
            if (!oursOnly) theirs.add(runTheirs("macros.s"));
        }
        bool haveTheirs = !oursOnly && !theirs.failed;
        std::printf("macros: 2,000 definitions, 60,000 calls (%d lines): ours %.4f s", p.lines, ours.value);
        if (haveTheirs) std::printf(", m68hc11-as %.4f s, ratio %.1f", theirs.value, theirs.value / ours.value);
        std::printf("\n");
    }
    // Being set is enough, whatever the value; the folder is then not removed.
    if (std::getenv("QUOR11_BENCH_KEEP")) {   // leaves the last sources for profiling
        std::printf("sources kept in %s\n", dir);
        return 0;
    }
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
