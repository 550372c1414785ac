// Directory search figures: find first/next over a directory of many files,
// once while it was just written and once when it has been quiet; then names
// that differ from their files only in case, looked up as INCLUDE and the
// editor's save do (each costs a read of the folder unless the folder's names
// are kept), with the number of folder reads.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/dos.h"

namespace fs = std::filesystem;

// Fills a temporary directory with 5000 empty files, makes it current and times whole searches in
// milliseconds. searchAll passes one DosFindData from dosFindFirst to each dosFindNext until the
// result is no longer dosOk, and hands the number of matches back through count. main searches
// right after writing, again after a 200 ms pause, and then with a narrower mask.
static double searchAll(const char* mask, int& count) {
    auto start = std::chrono::steady_clock::now();
    DosFindData f;
    count = 0;
    for (int r = dosFindFirst(mask, attrDirectory, f); r == dosOk; r = dosFindNext(f)) ++count;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000;
}

int main() {
    char tmpl[] = "/tmp/q11benchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    fs::path dir = tmpl;
    const int files = 5000;
    for (int i = 0; i < files; ++i) std::ofstream(dir / ("FILE" + std::to_string(i) + ".ASM"));
    fs::path old = fs::current_path();
    fs::current_path(dir);
    dosInit();
    int n = 0;
    double fresh = searchAll("*.*", n);
    std::printf("find *.* over %d entries, directory just written: %.1f ms\n", n, fresh);
    usleep(200000);
    double quiet = searchAll("*.*", n);
    std::printf("find *.* over %d entries, quiet directory:        %.1f ms\n", n, quiet);
    double some = searchAll("FILE1?.ASM", n);
    std::printf("find FILE1?.ASM (%d matches):                      %.1f ms\n", n, some);

    // 1,000 opens of names in small letters whose files are in capitals, and
    // 1,000 looks for names that are not there (a new .BAK, say).
    dosInit();
    uint64_t readsBefore = dosFolderReads();
    auto start = std::chrono::steady_clock::now();
    int opened = 0;
    for (int i = 0; i < 1000; ++i) {
        DosHandle h;
        if (dosOpen("file" + std::to_string(i * 5) + ".asm", dosReadOnly, h) == dosOk) {
            ++opened;
            dosClose(h);
        }
        uint8_t attr;
        dosGetAttributes("missing" + std::to_string(i) + ".bak", attr);
    }
    double lookups = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000;
    std::printf("1000 opens differing in case + 1000 missing names: %.1f ms, %d opened, %llu folder reads\n",
                lookups, opened, (unsigned long long)(dosFolderReads() - readsBefore));
    fs::current_path(old);
    fs::remove_all(dir);
    return 0;
}
