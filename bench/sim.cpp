// Simulated E-clock cycles per second of the board (sim/board.h) on three
// programs: a CPU-bound loop over a table (about 100 million cycles); the same
// loop with output compare 2 interrupting every 400 cycles, its handler sending
// a byte on the SCI at 125000 baud whenever TDRE is set, and timer overflow
// interrupts; and the loop with the SCI sending from its own TDRE interrupt
// beside the timer interrupts (GNU's simulator does not finish this one: it
// stays busy without reaching the end, so its run is cut after 20 s).
// All end on the bytes $CD $03, which stop GNU's 68HC11 simulator and are an
// illegal opcode without a handler here. When that simulator is built (make oracle; or the
// program named by QUOR11_ORACLE) the same bytes run on it too, linked by
// m68hc11-ld, with its own cycle count and the wall-clock time of its run.
// Best of three runs each.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/board.h"
#include "sim/loader.h"

namespace {

// Assembled by quor11 from:
//          ORG  $8000
// START    LDS  #$01FF
//          LDY  #!11574
// OUTER    LDX  #$4000
// INNER    LDAA 0,X
//          ADDA 1,X
//          STAA 2,X
//          LDD  4,X
//          ADDD #$1234
//          STD  6,X
//          INX
//          CPX  #$40F0
//          BNE  INNER
//          DEY
//          BNE  OUTER
//          FCB  $CD,$03
const char* cpuLoop =
    "S11380008E01FF18CE2D36CE4000A600AB01A7028C\n"
    "S1138010EC04C31234ED06088C40F026ED18092652\n"
    "S1068020E6CD03A3\n"
    "S90380007C\n";

// The same loop (!11000 times) after:
//          LDS #$01FF / LDX #REGS / CLR BAUD,X / LDAA #$08 / STAA SCCR2,X (TE)
//          LDAA #$40 / STAA TMSK1,X (OC2I) / LDAA #$80 / STAA TMSK2,X (TOI) / CLI
// then SEI and $CD $03; handlers:
// OC2ISR   LDX #REGS / LDD TOC2,X / ADDD #!400 / STD TOC2,X / LDAA #$40 / STAA TFLG1,X
//          BRCLR SCSR,X,$80,SKIP / LDAA #$55 / STAA SCDR,X / SKIP RTI
// TOFISR   LDX #REGS / LDAA #$80 / STAA TFLG2,X / RTI
const char* timerLoop =
    "S11380008E01FFCE10006F2B8608A72D8640A72275\n"
    "S11380108680A7240E18CE2AF8CE4000A600AB0115\n"
    "S1138020A702EC04C31234ED06088C40F026ED18C8\n"
    "S11380300926E60FCD03CE1000EC18C30190ED180D\n"
    "S11380408640A7231F2E80048655A72F3BCE100001\n"
    "S10880508680A7253B1A\n"
    "S105FFDE804D50\n"
    "S105FFE680365F\n"
    "S105FFFE80007D\n"
    "S90380007C\n";

// The same loop (!11000 times) after:
//          LDS #$01FF / LDX #REGS / CLR BAUD,X / LDAA #$88 / STAA SCCR2,X (TIE TE)
//          LDAA #$40 / STAA TMSK1,X (OC2I) / LDAA #$80 / STAA TMSK2,X (TOI) / CLI
// then SEI and $CD $03; handlers:
// OC2ISR   LDX #REGS / LDD TOC2,X / ADDD #!400 / STD TOC2,X / LDAA #$40 / STAA TFLG1,X / RTI
// TOFISR   LDX #REGS / LDAA #$80 / STAA TFLG2,X / RTI
// SCIISR   LDX #REGS / LDAA SCSR,X / LDAA #$55 / STAA SCDR,X / RTI
const char* busyLoop =
    "S11380008E01FFCE10006F2B8688A72D8640A722F5\n"
    "S11380108680A7240E18CE2AF8CE4000A600AB0115\n"
    "S1138020A702EC04C31234ED06088C40F026ED18C8\n"
    "S11380300926E60FCD03CE1000EC18C30190ED180D\n"
    "S11380408640A7233BCE10008680A7253BCE100098\n"
    "S10A8050A62E8655A72F3B65\n"
    "S105FFD6804D58\n"
    "S105FFDE804558\n"
    "S105FFE680365F\n"
    "S105FFFE80007D\n"
    "S90380007C\n";

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Figure {
    uint64_t cycles = 0;
    double seconds = 0;
    bool ok = false;
};

Figure runOurs(const char* s19) {
    Figure best;
    for (int i = 0; i < 3; i++) {
        auto b = std::make_unique<sim::Board>();
        sim::boardInit(*b, sim::defaultBoard());
        sim::LoadResult r = sim::loadImage(*b, s19, std::strlen(s19));
        if (!r.ok) {
            std::fprintf(stderr, "bench_sim: %s\n", r.error);
            return best;
        }
        sim::boardReset(*b);
        b->cpu.pc = r.entry;
        auto t0 = std::chrono::steady_clock::now();
        sim::boardRun(*b, 1000000000);
        double s = seconds(t0);
        if (b->cpu.halt != sim::Halt::illegalOpcode) {
            std::fprintf(stderr, "bench_sim: the program did not end on $CD $03 (PC=%04X)\n", b->cpu.pc);
            return best;
        }
        if (!best.ok || s < best.seconds) best = {b->cpu.cycles, s, true};
    }
    return best;
}

// The data records as sections for m68hc11-as, one per contiguous run.
bool writeGnuSource(const char* s19, const std::string& path, std::string& sections) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "        .globl _start\n");
    int section = 0;
    long next = -1;
    const char* p = s19;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        std::string rec(p, end ? size_t(end - p) : std::strlen(p));
        p = end ? end + 1 : p + rec.size();
        if (rec.size() < 10 || rec[1] != '1') continue;
        unsigned count = unsigned(std::stoul(rec.substr(2, 2), nullptr, 16));
        long address = std::stol(rec.substr(4, 4), nullptr, 16);
        if (address != next) {
            char name[32];
            std::snprintf(name, sizeof name, ".s%d", section++);
            std::fprintf(f, "        .section %s,\"ax\"\n", name);
            if (section == 1) std::fprintf(f, "_start:\n");
            char opt[64];
            std::snprintf(opt, sizeof opt, " --section-start %s=0x%04lx", name, address);
            sections += opt;
        }
        for (unsigned i = 0; i + 3 < count; i++) {
            std::fprintf(f, "        .byte 0x%s\n", rec.substr(8 + 2 * i, 2).c_str());
        }
        next = address + long(count) - 3;
    }
    std::fclose(f);
    return true;
}

Figure runGnu(const char* s19, const std::string& oracle) {
    Figure best;
    std::string dir = "/tmp/bench_sim_" + std::to_string(getpid());
    std::string sections;
    if (std::system(("mkdir -p " + dir).c_str()) != 0) return best;
    if (!writeGnuSource(s19, dir + "/p.s", sections)) return best;
    std::string build = "m68hc11-as -o " + dir + "/p.o " + dir + "/p.s && m68hc11-ld -e _start" + sections +
                        " -o " + dir + "/p.elf " + dir + "/p.o";
    if (std::system(build.c_str()) != 0) return best;
    for (int i = 0; i < 3; i++) {
        std::string cmd = "timeout 20 '" + oracle + "' -v " + dir + "/p.elf < /dev/null > " + dir + "/out.txt 2>&1";
        auto t0 = std::chrono::steady_clock::now();
        int rc = std::system(cmd.c_str());
        double s = seconds(t0);
        (void)rc;
        std::FILE* f = std::fopen((dir + "/out.txt").c_str(), "r");
        if (!f) break;
        char line[512];
        uint64_t cycles = 0;
        while (std::fgets(line, sizeof line, f)) {
            const char* at = std::strstr(line, "Absolute cycle:");
            if (at) cycles = std::strtoull(at + 15, nullptr, 10);
        }
        std::fclose(f);
        if (!cycles || s >= 19) break;
        if (!best.ok || s < best.seconds) best = {cycles, s, true};
    }
    if (std::system(("rm -rf " + dir).c_str()) != 0) return best;
    return best;
}

void report(const char* name, const char* s19, const std::string& oracle) {
    Figure ours = runOurs(s19);
    if (!ours.ok) return;
    double oursRate = double(ours.cycles) / ours.seconds;
    std::printf("%-38s %11llu cycles %7.3f s %8.1f M cycles/s\n", name, (unsigned long long)ours.cycles,
                ours.seconds, oursRate / 1e6);
    if (oracle.empty()) return;
    Figure gnu = runGnu(s19, oracle);
    if (!gnu.ok) {
        std::printf("%-38s (did not finish within 20 s)\n", "  GNU's simulator");
        return;
    }
    double gnuRate = double(gnu.cycles) / gnu.seconds;
    std::printf("%-38s %11llu cycles %7.3f s %8.1f M cycles/s  (ours %.1f times)\n", "  GNU's simulator",
                (unsigned long long)gnu.cycles, gnu.seconds, gnuRate / 1e6, oursRate / gnuRate);
}

}  // namespace

int main() {
    std::string oracle;
    const char* env = std::getenv("QUOR11_ORACLE");
    std::string built = QUOR11_SOURCE_DIR "/build-oracle/obj/sim/m68hc11/run";
    if (env && *env) oracle = env;
    else if (access(built.c_str(), X_OK) == 0) oracle = built;
    std::printf("simulated E cycles per second, best of 3%s\n",
                oracle.empty() ? " (GNU's simulator not built: make oracle)" : "");
    report("CPU-bound loop", cpuLoop, oracle);
    report("loop, OC2 (sending on the SCI), TOF", timerLoop, oracle);
    report("loop, SCI TDRE, OC2 and TOF", busyLoop, oracle);
    return 0;
}
