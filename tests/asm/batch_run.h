// Runs batch assembly in this process, or the built quor11, for the tests
// of what batch assembly prints and writes.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>

#include "asm/batch.h"
#include "asm_fixture.h"

struct BatchRun {
    int exitCode;
    std::string err;
    std::string out;
};

// Runs batch assembly in this process with standard error and output captured.
inline BatchRun runBatch(std::vector<std::string> args) {
    args.insert(args.begin(), "--assemble");
    args.insert(args.begin(), "quor11");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stderr);
    std::fflush(stdout);
    int savedErr = dup(2), savedOut = dup(1);
    int e = open("batch.err", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    int o = open("batch.out", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    dup2(e, 2);
    dup2(o, 1);
    int rc = BatchAssembleMain(int(argv.size() - 1), argv.data());
    std::fflush(stderr);
    std::fflush(stdout);
    dup2(savedErr, 2);
    dup2(savedOut, 1);
    close(savedErr);
    close(savedOut);
    close(e);
    close(o);
    BatchRun r{rc, AsmTest::readFile("batch.err"), AsmTest::readFile("batch.out")};
    unlink("batch.err");
    unlink("batch.out");
    return r;
}

inline std::string quor11Binary() {
    std::string p = std::string(QUOR11_BINARY_DIR) + "/ide/quor11";
    return access(p.c_str(), X_OK) == 0 ? p : "";
}

inline int shell(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

