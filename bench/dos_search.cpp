// Directory search figures: find first/next over a directory of many files,
// once while it was just written and once when it has been quiet.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"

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
    // Leaves the directory before deleting it, so the process does not stand in a removed one.
    fs::current_path(old);
    fs::remove_all(dir);
    return 0;
}
