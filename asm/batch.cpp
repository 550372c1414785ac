#include "asm/batch.h"

#include <cstdio>

int BatchAssembleMain(int, char**) {
    std::fputs("quor11: batch assembly is not available in this build\n", stderr);
    return 2;
}
