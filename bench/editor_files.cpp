// Editor file side on a large source: open a 5 MB file of 100,000 lines, find a
// word that stands only on the last line, replace a word on every line without
// confirmation, save. Prints the time of each step and the memory used.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "editor/files.h"
#include "editor/find.h"
#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int countLines(const EditWindow* w) {
    int n = 0;
    for (TextLine* l = firstLine(w); l; l = l->next) ++n;
    return n;
}

}  // namespace

int main() {
    constexpr int lineTotal = 100000;
    char tmpl[] = "/tmp/q11benchXXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
        std::perror("temporary directory");
        return 1;
    }
    std::string dir = tmpl;
    {
        std::ofstream f("BIG.ASM", std::ios::binary);
        char line[128];
        for (int i = 0; i < lineTotal - 1; ++i) {
            int n = std::snprintf(line, sizeof line, "L%05d  LDAA  #$%02X        ; load the value %06d\r\n", i,
                                  i & 0xFF, i);
            f.write(line, n);
        }
        f << "        SWI               ; NEEDLE at the very end\r\n\x1a";
    }
    std::ifstream probe("BIG.ASM", std::ios::binary | std::ios::ate);
    long long bytes = probe.tellg();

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
    runCommand(46);
    double openMs = msSince(t);
    EditWindow* w = editor.currentWindow;
    int lines = countLines(w);
    size_t heapUsed = heapBefore - heapMemAvail();

    t = Clock::now();
    pushKeys("NEEDLE\r\r");
    runCommand(34);
    double findMs = msSince(t);
    bool found = w->currentLine && !w->currentLine->next->next;

    t = Clock::now();
    pushKeys("LDAA\rLDAB\rGN\r");
    runCommand(35);
    double replaceMs = msSince(t);

    t = Clock::now();
    runCommand(43);
    double saveMs = msSince(t);
    std::ifstream saved("BIG.ASM", std::ios::binary | std::ios::ate);
    long long savedBytes = saved.tellg();

    std::printf("file              %lld bytes, %d lines read (%d with the rest line)\n", bytes, lineTotal, lines);
    std::printf("open              %.1f ms\n", openMs);
    std::printf("heap for the text %zu bytes (%.1f per line)\n", heapUsed, double(heapUsed) / lines);
    std::printf("find at the end   %.1f ms (%s)\n", findMs, found ? "found" : "NOT FOUND");
    std::printf("replace all (GN)  %.1f ms\n", replaceMs);
    std::printf("save              %.1f ms, %lld bytes written\n", saveMs, savedBytes);

    std::string cmd = "rm -rf '" + dir + "'";
    if (chdir("/") != 0 || std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    return 0;
}
