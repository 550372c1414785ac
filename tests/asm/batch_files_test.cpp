// What the assembler opens and writes on the host: include chains that never
// end, include names that are no regular files, outputs that would replace the
// source, runs that cannot write, and the messages that say why.
#include <sys/resource.h>
#include <sys/stat.h>

#include <dirent.h>

#include "batch_run.h"

namespace {

// The names in the folder that are neither the given ones nor "." and "..".
std::vector<std::string> otherFiles(const std::string& dir, const std::vector<std::string>& known) {
    // An unreadable folder gives an empty list, as does one with nothing extra. The tests compare
    // the result with an empty list to show that a run left no stray or half-written files behind.
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == ".." || std::find(known.begin(), known.end(), n) != known.end()) continue;
        out.push_back(n);
    }
    closedir(d);
    return out;
}

}  // namespace

TEST_F(AsmTest, IncludesOnLastLinesCountAgainstTheDepth) {
    // each file's last line includes the next one
    for (int i = 1; i <= 10; ++i)
        writeFile("last" + std::to_string(i) + ".inc",
                  " FCB " + std::to_string(i) + "\r\n INCLUDE 'last" + std::to_string(i + 1) + ".inc'\r\n");
    // Replaces the file from the loop with one that ends the chain, so nine files are nested and
    // that must still work.
    writeFile("last9.inc", " FCB 9\r\n");
    AsmResult ok = assemble({" INCLUDE 'last1.inc'", " FCB $AA"});
    ASSERT_EQ(ok.status, 0) << ok.message;
    // The AA comes last: after the ninth file ends, assembly goes on with the line after the first
    // INCLUDE.
    EXPECT_EQ(hexOf(ok.bytes), "010203040506070809AA");
    writeFile("last9.inc", " FCB 9\r\n INCLUDE 'last10.inc'\r\n");
    AsmResult deep = assemble({" INCLUDE 'last1.inc'"});
    EXPECT_EQ(deep.message, "error 4 Include directives nested too deep.");
    EXPECT_EQ(deep.errorFile, "last9.inc");
    EXPECT_EQ(deep.errorLine, 2u);
}

TEST_F(AsmTest, IncludeLoopsThroughLastLinesEnd) {
    std::string bin = quor11Binary();
    if (bin.empty()) GTEST_SKIP() << "quor11 is not built";
    writeFile("self.asm", " NOP\r\n INCLUDE 'self.asm'\r\n");
    writeFile("a.inc", " NOP\r\n INCLUDE 'b.inc'\r\n");
    writeFile("b.inc", " NOP\r\n INCLUDE 'a.inc'\r\n");
    writeFile("ab.asm", " INCLUDE 'a.inc'\r\n");
    // a loop would run until the time-out kills it
    auto run = [&](const std::string& file) {
        // timeout ends with 124 when it has to kill the program, so an endless loop fails the
        // comparison with 1 instead of hanging the test.
        return shell("cd '" + dir + "' && timeout 20 '" + bin + "' --assemble " + file + " 2> err.txt");
    };
    EXPECT_EQ(run("self.asm"), 1);
    EXPECT_EQ(readFile(dir + "/err.txt"), "self.asm:2: error 4 Include directives nested too deep. (self.asm)\n");
    EXPECT_EQ(run("ab.asm"), 1);
    EXPECT_EQ(readFile(dir + "/err.txt"), "a.inc:2: error 4 Include directives nested too deep. (b.inc)\n");
}

TEST_F(AsmTest, OnlyRegularFilesAreIncluded) {
    std::string bin = quor11Binary();
    if (bin.empty()) GTEST_SKIP() << "quor11 is not built";
    ASSERT_EQ(mkfifo((dir + "/pipe.inc").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/folder.inc").c_str(), 0755), 0);
    // Three ways to be no regular file: a device whose data never ends, a pipe whose opening waits
    // for a writer, and a folder.
    for (const char* name : {"/dev/zero", "pipe.inc", "folder.inc"}) {
        writeFile("inc.asm", std::string(" NOP\r\n INCLUDE '") + name + "'\r\n");
        // a read that waits for a writer or never ends would meet the time-out
        int rc = shell("cd '" + dir + "' && timeout 20 '" + bin + "' --assemble inc.asm 2> err.txt");
        EXPECT_EQ(rc, 1) << name;
        EXPECT_EQ(readFile(dir + "/err.txt"),
                  std::string("inc.asm:2: error 10 INCLUDE file not found. (") + name + ")\n") << name;
    }
    // the source itself too
    for (const char* name : {"pipe.inc", "/dev/zero"}) {
        int rc = shell("cd '" + dir + "' && timeout 20 '" + bin + "' --assemble " + name + " 2> err.txt");
        EXPECT_EQ(rc, 1) << name;
        // As the source, such a name gets a message of its own without a line number, because no
        // line of any source asked for it.
        EXPECT_EQ(readFile(dir + "/err.txt"), std::string(name) + ": Cannot read from a device\n");
    }
}

TEST_F(AsmTest, AnOutputNamedAsTheSourceIsRefused) {
    const std::string text = " NOP\r\n";
    // Each name is in turn what the run would call its own listing, object or map file, so the
    // source would be overwritten.
    for (const char* name : {"prog.lst", "prog.s19", "prog.map"}) {
        writeFile(name, text);
        BatchRun r = runBatch({name});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.err, std::string(name) + ": error 19 Output file " + name + " is the source file: nothing written.\n");
        EXPECT_EQ(readFile(dir + "/" + name), text) << name;
        // The two outputs that do not clash with the source must not appear either.
        EXPECT_EQ(otherFiles(dir, {name}), std::vector<std::string>{}) << name;
        // Removed so that the next round finds only its own file in the folder.
        unlink((dir + "/" + name).c_str());
    }
    // whatever the case of the name, and through a link
    writeFile("real.lst", text);
    BatchRun c = runBatch({"REAL.LST"});
    EXPECT_EQ(c.exitCode, 1);
    EXPECT_EQ(readFile(dir + "/real.lst"), text);
    // alias.asm and alias.lst both lead to real.lst. The two names differ, so only a comparison of
    // the files behind the links can notice the clash.
    ASSERT_EQ(symlink("real.lst", (dir + "/alias.asm").c_str()), 0);
    writeFile("alias.lst", "old listing");
    unlink((dir + "/alias.lst").c_str());
    ASSERT_EQ(symlink("real.lst", (dir + "/alias.lst").c_str()), 0);
    BatchRun l = runBatch({"alias.asm"});
    EXPECT_EQ(l.exitCode, 1);
    EXPECT_EQ(readFile(dir + "/real.lst"), text);
}

TEST_F(AsmTest, AnOutputThatIsAnIncludeFileIsRefused) {
    writeFile("prog.s19", " NOP\r\n");
    writeFile("prog.asm", " NOP\r\n INCLUDE 'prog.s19'\r\n");
    BatchRun r = runBatch({"prog.asm"});
    EXPECT_EQ(r.exitCode, 1);
    // This clash shows only when the INCLUDE is met, so the message carries that line, unlike the
    // one for a source that is its own output.
    EXPECT_EQ(r.err, "prog.asm:2: error 19 Output file prog.s19 is an include file of the run.\n");
    EXPECT_EQ(readFile(dir + "/prog.s19"), " NOP\r\n");   // the old file stays
}

TEST_F(AsmTest, ARunThatCannotWriteLeavesTheOldOutputs) {
    writeFile("prog.s19", "old object\r\n");
    writeFile("prog.lst", "old listing\r\n");
    std::string src;
    // 12 bytes a line make 24000 data bytes, or 48000 hex digits in the object file, far over the
    // limit set below.
    for (int i = 0; i < 2000; ++i) src += " FCB 1,2,3,4,5,6,7,8,9,$0A,$0B,$0C\r\n";
    writeFile("prog.asm", src);
    // files may not grow past 8 KB: the object file fails half way
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered; a process without privileges may raise it again up to the
    // hard limit. A write past it fails with "File too large" if SIGXFSZ is ignored, otherwise the
    // signal ends the process.
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    BatchRun r = runBatch({"prog.asm", "--no-map"});
    // Restored before any check can end the test, and because the second run below has to write
    // the same files in full.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("error 1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir + "/prog.s19"), "old object\r\n");
    EXPECT_EQ(readFile(dir + "/prog.lst"), "old listing\r\n");
    // No partly written file under another name may stay behind after the failure.
    EXPECT_EQ(otherFiles(dir, {"prog.asm", "prog.s19", "prog.lst"}), std::vector<std::string>{});
    // a run that can write replaces them whole
    BatchRun ok = runBatch({"prog.asm", "--no-map"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    // The end record has 12 characters with its CR LF, so finding it at size minus 12 shows that
    // the file is complete to its last byte.
    EXPECT_EQ(readFile(dir + "/prog.s19").rfind("S9030000FC\r\n"), readFile(dir + "/prog.s19").size() - 12);
    EXPECT_EQ(otherFiles(dir, {"prog.asm", "prog.s19", "prog.lst"}), std::vector<std::string>{});
}

TEST_F(AsmTest, OutputsAreWrittenThroughLinks) {
    writeFile("prog.asm", " NOP\r\n");
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
    writeFile("out/object.s19", "old\r\n");
    // A relative link target counts from the folder of the link, here the scratch directory.
    ASSERT_EQ(symlink("out/object.s19", (dir + "/prog.s19").c_str()), 0);
    BatchRun r = runBatch({"prog.asm", "--no-listing", "--no-map"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and report the object file.
    ASSERT_EQ(lstat((dir + "/prog.s19").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));   // the link stays a link
    EXPECT_EQ(readFile(dir + "/out/object.s19"), "S1040000" "01FA\r\nS9030000FC\r\n");
    // The folder the link points into is checked too, since a helper file could have been left
    // there.
    EXPECT_EQ(otherFiles(dir + "/out", {"object.s19"}), std::vector<std::string>{});
}

TEST_F(AsmTest, OutputErrorsNameTheFileAndTheReason) {
    writeFile("prog.asm", " NOP\r\n");
    // A folder takes the name of the listing, so opening that file for writing has to fail.
    ASSERT_EQ(mkdir((dir + "/prog.lst").c_str(), 0755), 0);
    BatchRun l = runBatch({"prog.asm"});
    EXPECT_EQ(l.exitCode, 1);
    EXPECT_EQ(l.err, "prog.asm: error 14 writing .LST or .MAP file prog.lst - Is a directory.\n");
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    writeFile("sub/prog.asm", " NOP\r\n");
    if (geteuid() != 0) {   // the superuser writes into any folder
        ASSERT_EQ(chmod((dir + "/sub").c_str(), 0555), 0);
        BatchRun ro = runBatch({"sub/prog.asm", "--no-listing", "--no-map"});
        // Write permission comes back at once: without it TearDown, run by an ordinary user, could
        // not delete the file inside.
        chmod((dir + "/sub").c_str(), 0755);
        EXPECT_EQ(ro.exitCode, 1);
        EXPECT_EQ(ro.err, "sub/prog.asm: error 15 writing object file prog.s19 - Permission denied.\n");
    }
    BatchRun missing = runBatch({"nofolder/prog.asm"});
    // A missing folder is told apart from a missing file in a folder that exists, which gives
    // "File not found".
    EXPECT_EQ(missing.err, "nofolder/prog.asm: Path not found\n");
    BatchRun folder = runBatch({"sub"});
    EXPECT_EQ(folder.err, "sub: Is a directory\n");
}

TEST_F(AsmTest, PathsOverTwoHundredFiftyFiveCharacters) {
    std::string deep = dir;
    for (const char c : {'a', 'b', 'c'}) {
        // Three names of 90 characters and their slashes add 273 to the path, while each name
        // alone stays within the usual limit of 255 for one name.
        deep += "/" + std::string(90, c);
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_GT(deep.size(), 255u);
    // The stream is a temporary, so the file is closed and written out at the end of this
    // statement, before the run reads it.
    std::ofstream(deep + "/prog.asm") << " NOP\r\n";
    // named from its own folder the source is assembled there
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    BatchRun r = runBatch({"prog.asm"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(deep + "/prog.s19"), "S1040000" "01FA\r\nS9030000FC\r\n");
    // a whole name that long is refused with its reason
    std::string full = deep + "/prog.asm";
    BatchRun f = runBatch({full});
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_EQ(f.err, full + ": File name too long (over 255 characters)\n");
    // Back to the scratch directory. If an assertion above ends the test early, TearDown still
    // changes to the old directory by itself.
    ASSERT_EQ(chdir(cwd), 0);
}
