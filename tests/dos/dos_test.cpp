/*
 * Runs the DOS-style file calls on real host files and compares result codes, returned values and
 * what is left on disk. The fixture gives each test its own current directory and resets the DOS
 * layer with dosInit before and after, because handles, the break flag and the critical-error
 * handler are shared by the whole process. Failures of drives and devices are seen through a
 * handler that writes to a global log. A derived fixture adds a command processor that records its
 * arguments and counts the hooks called around a child. Tests that change environment variables
 * put them back, since later tests run in the same process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"

namespace fs = std::filesystem;

namespace {

// Counts the calls and keeps the arguments of the latest one. The starting values -1 and '?' are
// none that the tests expect, so a handler that was not called cannot pass for one that was.
struct CriticalLog {
    int calls = 0;
    int code = -1;
    char drive = '?';
} criticalLog;

void recordCritical(int code, char drive) {
    ++criticalLog.calls;
    criticalLog.code = code;
    criticalLog.drive = drive;
}

// Every case runs in a fresh temporary directory that is also the current one.
class DosTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path oldCwd;

    // The order matters: the new directory becomes the current one before dosInit, and the log is
    // cleared before the handler that fills it is set.
    void SetUp() override {
        oldCwd = fs::current_path();
        char tmpl[] = "/tmp/q11dosXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Resolves links in the path. The current directory is reported in resolved form, so where
        // /tmp is a link the comparisons of paths would fail without this.
        dir = fs::canonical(tmpl);
        fs::current_path(dir);
        dosInit();
        criticalLog = CriticalLog{};
        dosSetCriticalHandler(recordCritical);
    }
    // dosInit closes the handles a failed test left open, and the old directory becomes current
    // again before the temporary one is deleted.
    void TearDown() override {
        dosInit();
        fs::current_path(oldCwd);
        // read-only files and directories must not stop the clean-up
        std::error_code ec;
        // The error code variants do not throw, so a clean-up that partly fails does not hide the
        // test's own result.
        for (auto& e : fs::recursive_directory_iterator(dir, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
        // Done here and not in the printer tests, so that an assertion that ends such a test early
        // cannot leave the variable set for the next one.
        unsetenv("QUOR11_LPT1");
    }

    // Goes around the DOS layer to the host, as another program would, and makes the folders on
    // the way.
    void put(const std::string& rel, const std::string& content) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << content;
    }
    // A missing file reads as an empty string; tests that need to tell the two apart also ask
    // whether the name exists.
    std::string get(const std::string& rel) {
        std::ifstream in(dir / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The temporary directory as a DOS path.
    std::string dosDir() {
        // The upper-case letters make the lookup match each component without regard to case:
        // /tmp/q11dosAb becomes C:\TMP\Q11DOSAB.
        std::string p = "C:";
        for (char c : dir.string()) p += c == '/' ? '\\' : char(std::toupper(uint8_t(c)));
        return p;
    }
    // Gives the names with their spelling on disk. Being a set, it does not depend on the order in
    // which the host lists them.
    std::set<std::string> hostNames() {
        std::set<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(DosTest, NamesMatchIgnoringCaseComponentByComponent) {
    put("prog.asm", "x");
    put("Sub/inner.txt", "y");
    struct Case { std::string dosName; std::string host; };
    const std::vector<Case> cases = {
        {"PROG.ASM", (dir / "prog.asm").string()},
        {"prog.asm", (dir / "prog.asm").string()},
        {"Prog.Asm", (dir / "prog.asm").string()},
        {dosDir() + "\\SUB\\INNER.TXT", (dir / "Sub/inner.txt").string()},
        {"sub\\INNER.txt", (dir / "Sub/inner.txt").string()},
        {"SUB/inner.TXT", (dir / "Sub/inner.txt").string()},
        {".\\SUB\\..\\PROG.ASM", (dir / "prog.asm").string()},
        {"C:PROG.ASM", (dir / "prog.asm").string()},
        {"c:prog.asm", (dir / "prog.asm").string()},
        // new names keep the spelling given; existing directories are matched
        {"SUB\\NewFile.Asm", (dir / "Sub/NewFile.Asm").string()},
        // trailing dots are no part of a DOS name
        {"NOEXT.", (dir / "NOEXT").string()},
        {"SUB.\\INNER.TXT", (dir / "Sub/inner.txt").string()},
        {"\\", "/"},
        {"C:\\", "/"},
        {"C:\\TMP", "/tmp"},
    };
    for (const Case& c : cases) {
        std::string host;
        // Starts as a value that is not dosOk, so the call itself has to store its result.
        int rc = -1;
        EXPECT_TRUE(dosHostPath(c.dosName, host, rc)) << c.dosName;
        EXPECT_EQ(rc, dosOk) << c.dosName;
        EXPECT_EQ(host, c.host) << c.dosName;
    }
    std::string host;
    int rc = 0;
    // The last component may be missing, as it is for a new file, but the folders before it have
    // to exist.
    EXPECT_FALSE(dosHostPath("NOSUCH\\X.ASM", host, rc));
    EXPECT_EQ(rc, dosPathNotFound);
    EXPECT_FALSE(dosHostPath("PROG.ASM\\X.ASM", host, rc));  // a file is no directory
    EXPECT_EQ(rc, dosPathNotFound);
}

TEST_F(DosTest, ExactSpellingWinsOverAnotherCase) {
    put("ab.asm", "lower");
    put("AB.ASM", "upper");
    std::string host;
    int rc;
    ASSERT_TRUE(dosHostPath("AB.ASM", host, rc));
    EXPECT_EQ(host, (dir / "AB.ASM").string());
    // No exact one and two that match ignoring case: neither is meant, the name is new.
    ASSERT_TRUE(dosHostPath("Ab.asm", host, rc));
    // The lookup itself succeeds and gives the name as typed, which is where a create would put a
    // third file. Reading calls then find nothing there.
    EXPECT_EQ(host, (dir / "Ab.asm").string());
    uint8_t attr = 0;
    EXPECT_EQ(dosGetAttributes("Ab.asm", attr), dosFileNotFound);
    put("only.asm", "one");
    ASSERT_TRUE(dosHostPath("ONLY.ASM", host, rc));  // exactly one: that one
    EXPECT_EQ(host, (dir / "only.asm").string());
}

TEST_F(DosTest, HomeRootAndLongComponents) {
    const std::string longName = "timer_interrupt_handler_for_the_output_compare.asm";
    put(longName, "t");
    fs::create_directory(dir / "home");
    put("home/mine.asm", "m");
    const char* oldHome = std::getenv("HOME");
    // The value is copied, because setenv may make the pointer from getenv invalid.
    std::string keep = oldHome ? oldHome : "";
    setenv("HOME", (dir / "home").c_str(), 1);
    struct Case {
        std::string given, host;
    } cases[] = {
        {longName, (dir / longName).string()},
        {"~/mine.asm", (dir / "home/mine.asm").string()},
        {"~/MINE.ASM", (dir / "home/mine.asm").string()},
        {"~", (dir / "home").string()},
        {"./home//mine.asm", (dir / "home/mine.asm").string()},
        {dir.string() + "/home/../" + longName, (dir / longName).string()},
        {"C:" + dir.string() + "\\home\\mine.asm", (dir / "home/mine.asm").string()},
    };
    for (const Case& c : cases) {
        std::string host;
        int rc = -1;
        EXPECT_TRUE(dosHostPath(c.given, host, rc)) << c.given;
        EXPECT_EQ(host, c.host) << c.given;
    }
    // Unsetting is a case of its own: a HOME set to the empty string is not the same as none.
    if (oldHome) setenv("HOME", keep.c_str(), 1);
    else unsetenv("HOME");
}

TEST_F(DosTest, PathOver255IsNotFoundNeverCut) {
    std::string deep = dir.string();
    while (deep.size() < 240) deep += "/" + std::string(20, 'd');
    fs::create_directories(deep);
    // Fills the path up to exactly 255 characters, the slash included. A directory path of 17
    // characters grows by 21 a turn to 248, which leaves 255 - 248 - 1 = 6 for the name.
    std::string name = deep + "/" + std::string(255 - deep.size() - 1, 'f');
    ASSERT_EQ(name.size(), 255u);
    DosHandle h;
    ASSERT_EQ(dosCreate(name, h), dosOk);
    dosClose(h);
    // With one character more each call has to refuse. A path cut to fit would name the file just
    // created, and dosCreate would empty it.
    EXPECT_EQ(dosCreate(name + "x", h), dosPathNotFound);
    EXPECT_EQ(dosOpen(name + "x", dosReadOnly, h), dosPathNotFound);
    std::string host;
    int rc = 0;
    EXPECT_FALSE(dosHostPath(name + "x", host, rc));
    EXPECT_EQ(rc, dosPathNotFound);
    EXPECT_FALSE(fs::exists(name.substr(0, 254)));
}

TEST_F(DosTest, ShownNameRelativeInsideElseAbsolute) {
    struct Case {
        std::string name, shown;
    } cases[] = {
        {(dir / "prog.asm").string(), "prog.asm"},
        {(dir / "sub/x.inc").string(), "sub/x.inc"},
        {"/etc/hosts", "/etc/hosts"},
        {dir.string() + "x/y.asm", dir.string() + "x/y.asm"},  // a sibling folder with a longer name
        {"C:\\TMP\\A.ASM", "/TMP/A.ASM"},
        {"NUL", "NUL"},
    };
    // The directory counts as a prefix only up to a slash, so the sibling folder whose name is one
    // letter longer stays absolute. A DOS path loses its drive and gets forward slashes, but its
    // letters keep their case.
    for (const Case& c : cases) EXPECT_EQ(dosShownName(c.name), c.shown) << c.name;
}

TEST_F(DosTest, CaseLookupsReadAFolderOnce) {
    for (int i = 0; i < 200; ++i) put("file" + std::to_string(i) + ".inc", "x");
    // The folder last changed a while ago (a folder read in the tick of its last
    // change may be read again once).
    timespec past[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 5, 0}};
    // The first entry leaves the access time alone; the second sets the modification time five
    // seconds back, out of the tick in which the files were made.
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), past, 0), 0);
    dosInit();
    // The counter runs on over the life of the process, so the test looks at the difference from
    // here.
    uint64_t before = dosFolderReads();
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 200; ++i) {
            DosHandle h;
            ASSERT_EQ(dosOpen("FILE" + std::to_string(i) + ".INC", dosReadOnly, h), dosOk);
            dosClose(h);
            uint8_t attr;
            // A name that is not there must be answered from the kept listing too. If each miss
            // read the folder again, these three rounds would add 600 reads.
            EXPECT_EQ(dosGetAttributes("MISSING" + std::to_string(i) + ".INC", attr), dosFileNotFound);
        }
    // Saving: a backup renamed, the name created again, the old backup deleted.
    ASSERT_EQ(dosRename("FILE1.INC", "FILE1.BAK"), dosOk);
    DosHandle h;
    ASSERT_EQ(dosCreate("FILE1.INC", h), dosOk);
    dosClose(h);
    ASSERT_EQ(dosDelete("FILE1.BAK"), dosOk);
    ASSERT_EQ(dosOpen("FILE2.INC", dosReadOnly, h), dosOk);
    dosClose(h);
    // Covers 1200 lookups and the four changes and opens after them.
    EXPECT_LE(dosFolderReads() - before, 2u);  // a second read only for a folder changed in that very tick
    EXPECT_EQ(hostNames().count("FILE1.BAK"), 0u);
    EXPECT_EQ(hostNames().count("file1.inc"), 0u);
    // The old file1.inc was renamed away, so the create found no match and made a new file with
    // the spelling it was given.
    EXPECT_EQ(hostNames().count("FILE1.INC"), 1u);
    // A change made by someone else is seen.
    put("Other.Inc", "o");
    // The file was put there past the DOS layer, so its listing is out of date and has to be read
    // again for this name to be found.
    ASSERT_EQ(dosOpen("OTHER.INC", dosReadOnly, h), dosOk);
    dosClose(h);
}

TEST_F(DosTest, CreateWriteSeekReadRoundTrip) {
    DosHandle h;
    ASSERT_EQ(dosCreate("Data.Bin", h), dosOk);
    EXPECT_EQ(hostNames(), std::set<std::string>{"Data.Bin"});
    uint32_t done = 0;
    ASSERT_EQ(dosWrite(h, "hello, world", 12, done), dosOk);
    EXPECT_EQ(done, 12u);
    uint32_t pos = 99;
    // Origin 0 counts from the start: in "hello, world" offset 7 is the w.
    ASSERT_EQ(dosSeek(h, 7, 0, pos), dosOk);
    EXPECT_EQ(pos, 7u);
    char buf[32] = {};
    uint32_t got = 0;
    ASSERT_EQ(dosRead(h, buf, sizeof buf, got), dosOk);
    // 32 bytes are asked for and 5 are left. The end of the file shows as a smaller count with
    // dosOk, not as an error.
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buf, got), "world");
    // Origin 2 counts from the end, 12 - 5 = 7, and origin 1 below from the current position, 7 +
    // 2 = 9. The position is reported from the start in both cases.
    ASSERT_EQ(dosSeek(h, -5, 2, pos), dosOk);
    EXPECT_EQ(pos, 7u);
    ASSERT_EQ(dosSeek(h, 2, 1, pos), dosOk);
    EXPECT_EQ(pos, 9u);
    // A write of nothing cuts the file here.
    ASSERT_EQ(dosWrite(h, "", 0, done), dosOk);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(dosClose(h), dosOk);
    EXPECT_EQ(get("Data.Bin"), "hello, wo");

    // Opened through another spelling; create truncates the existing file.
    ASSERT_EQ(dosOpen("DATA.BIN", dosReadOnly, h), dosOk);
    ASSERT_EQ(dosRead(h, buf, 5, got), dosOk);
    EXPECT_EQ(std::string(buf, got), "hello");
    EXPECT_EQ(dosClose(h), dosOk);
    ASSERT_EQ(dosCreate("DATA.BIN", h), dosOk);
    EXPECT_EQ(dosClose(h), dosOk);
    // Another spelling opened the same file; a second DATA.BIN beside it would show here.
    EXPECT_EQ(hostNames(), std::set<std::string>{"Data.Bin"});
    EXPECT_EQ(get("Data.Bin"), "");
}

// The calls run while the table is being built, one after the other on the same files. Each has to
// fail without changing anything, because later rows need FILE.ASM and RO.ASM as they were.
TEST_F(DosTest, ResultCodesOfFailingCalls) {
    put("file.asm", "abc");
    put("ro.asm", "read only");
    fs::create_directory(dir / "Dir");
    chmod((dir / "ro.asm").c_str(), 0444);
    DosHandle h;
    struct Case { const char* what; int rc; int expect; };
    std::vector<Case> cases;
    cases.push_back({"open missing", dosOpen("MISSING.ASM", dosReadOnly, h), dosFileNotFound});
    cases.push_back({"open in missing dir", dosOpen("NODIR\\A.ASM", dosReadOnly, h), dosPathNotFound});
    cases.push_back({"create in missing dir", dosCreate("NODIR\\A.ASM", h), dosPathNotFound});
    cases.push_back({"open a directory", dosOpen("DIR", dosReadOnly, h), dosAccessDenied});
    cases.push_back({"create over a directory", dosCreate("dir", h), dosAccessDenied});
    // A drive without a path stands for its current directory, so this is refused as a directory
    // and not as a bad name.
    cases.push_back({"create the current dir", dosCreate("C:", h), dosAccessDenied});
    cases.push_back({"open read-only for writing", dosOpen("RO.ASM", dosWriteOnly, h), dosAccessDenied});
    cases.push_back({"open read-only read/write", dosOpen("RO.ASM", dosReadWrite, h), dosAccessDenied});
    cases.push_back({"create over read-only", dosCreate("RO.ASM", h), dosAccessDenied});
    cases.push_back({"delete missing", dosDelete("MISSING.ASM"), dosFileNotFound});
    cases.push_back({"delete in missing dir", dosDelete("NODIR\\A.ASM"), dosPathNotFound});
    cases.push_back({"delete read-only", dosDelete("RO.ASM"), dosAccessDenied});
    cases.push_back({"delete a directory", dosDelete("DIR"), dosAccessDenied});
    cases.push_back({"rename missing", dosRename("MISSING.ASM", "X.ASM"), dosFileNotFound});
    // The host's own rename would replace the target without asking; DOS refuses, and ro.asm must
    // survive.
    cases.push_back({"rename onto existing", dosRename("FILE.ASM", "RO.ASM"), dosAccessDenied});
    cases.push_back({"rename into missing dir", dosRename("FILE.ASM", "NODIR\\X.ASM"), dosPathNotFound});
    // Mode 3 is none of the three access modes.
    cases.push_back({"open bad mode", dosOpen("FILE.ASM", 3, h), dosInvalidAccess});
    cases.push_back({"close bad handle", dosClose(77), dosInvalidHandle});
    cases.push_back({"close negative", dosClose(-1), dosInvalidHandle});
    uint32_t n;
    char buf[4];
    cases.push_back({"read bad handle", dosRead(30, buf, 4, n), dosInvalidHandle});
    cases.push_back({"write bad handle", dosWrite(30, buf, 4, n), dosInvalidHandle});
    cases.push_back({"attributes missing", [] { uint8_t a; return dosGetAttributes("MISSING.ASM", a); }(),
                     dosFileNotFound});
    for (const Case& c : cases) EXPECT_EQ(c.rc, c.expect) << c.what;
    EXPECT_TRUE(fs::exists(dir / "ro.asm"));
    EXPECT_EQ(get("file.asm"), "abc");

    // Handles opened one way refuse the other.
    ASSERT_EQ(dosOpen("FILE.ASM", dosReadOnly, h), dosOk);
    EXPECT_EQ(dosWrite(h, "x", 1, n), dosAccessDenied);
    EXPECT_EQ(dosClose(h), dosOk);
    // The number is free after the first close, so closing it again is an error and cannot hit
    // another file.
    EXPECT_EQ(dosClose(h), dosInvalidHandle);
    ASSERT_EQ(dosOpen("FILE.ASM", dosWriteOnly, h), dosOk);
    EXPECT_EQ(dosRead(h, buf, 1, n), dosAccessDenied);
    EXPECT_EQ(dosSeek(h, 0, 7, n), dosInvalidFunction);
    // A position before the start of the file is refused; the seek to 2 after it shows that the
    // handle is still usable.
    EXPECT_EQ(dosSeek(h, -10, 0, n), dosInvalidFunction);
    EXPECT_EQ(dosSeek(h, 2, 0, n), dosOk);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(dosClose(h), dosOk);
    EXPECT_EQ(get("file.asm"), "abc");
}

TEST_F(DosTest, NamesTheHostCannotRepresentGiveTheDosError) {
    put("a.asm", "a");
    // Where a name contains a zero byte the length is given as well, since the literal alone would
    // end at that byte.
    const std::vector<std::string> names = {
        "", "A?.ASM", "*.ASM", "SUB*\\A.ASM", std::string("A\0B.ASM", 7), "A\x01.ASM",
        "TAB\t.ASM", "AB:C:D", "X:Y.ASM" + std::string(1, '\0'), "A.ASM:EXTRA",
        std::string(5000, 'N'), std::string(300, 'L') + ".ASM",
        "C:" + std::string(3000, '\\'),
    };
    for (const std::string& n : names) {
        // Starts as a number that could be a real handle, so that the check below proves that a
        // failed create overwrites it with dosNoHandle.
        DosHandle h = 5;
        int rc = dosCreate(n, h);
        EXPECT_NE(rc, dosOk) << n.size();
        EXPECT_EQ(h, dosNoHandle);
        EXPECT_NE(dosOpen(n, dosReadOnly, h), dosOk);
        EXPECT_NE(dosDelete(n), dosOk);
        EXPECT_NE(dosRename("A.ASM", n), dosOk);
        // What the next two calls return is left open; they just have to come back from such
        // names.
        uint8_t attr;
        (void)dosGetAttributes(n, attr);
        (void)dosChangeDir(n);
    }
    // The plain cases give "path not found".
    DosHandle h;
    EXPECT_EQ(dosCreate("A?.ASM", h), dosPathNotFound);
    EXPECT_EQ(dosCreate("*.*", h), dosPathNotFound);
    EXPECT_EQ(dosCreate(std::string("A\0B", 3), h), dosPathNotFound);
    EXPECT_EQ(dosCreate("", h), dosPathNotFound);
    EXPECT_EQ(dosCreate(std::string(300, 'L'), h), dosPathNotFound);
    EXPECT_EQ(dosCreate("...", h), dosPathNotFound);
    // None of the names may have left a file behind, not even a shortened one, and the renames
    // must not have moved a.asm.
    EXPECT_EQ(hostNames(), std::set<std::string>{"a.asm"});
    EXPECT_EQ(get("a.asm"), "a");
    EXPECT_EQ(criticalLog.calls, 0);  // a bad name is refused before its drive is looked at
}

TEST_F(DosTest, OtherDrivesRaiseTheCriticalErrorOnce) {
    put("f.asm", "f");
    // The lambdas capture nothing and so convert to plain function pointers. The calls run in the
    // loop, each with a cleared log.
    struct Case { const char* what; int (*call)(); char drive; };
    const Case cases[] = {
        {"open", [] { DosHandle h; return dosOpen("A:\\TEST.ASM", dosReadOnly, h); }, 'A'},
        {"open relative", [] { DosHandle h; return dosOpen("a:test.asm", dosReadOnly, h); }, 'A'},
        {"create", [] { DosHandle h; return dosCreate("D:\\WORK\\NEW.ASM", h); }, 'D'},
        {"delete", [] { return dosDelete("B:OLD.BAK"); }, 'B'},
        {"rename", [] { return dosRename("E:\\X.ASM", "E:\\Y.ASM"); }, 'E'},
        {"rename to", [] { return dosRename("F.ASM", "Z:\\Y.ASM"); }, 'Z'},
        {"attributes", [] { uint8_t a; return dosGetAttributes("A:\\X", a); }, 'A'},
        {"set attributes", [] { return dosSetAttributes("A:\\X", 0); }, 'A'},
        {"find", [] { DosFindData f; return dosFindFirst("A:\\*.*", attrAnyFile, f); }, 'A'},
        {"chdir", [] { return dosChangeDir("D:"); }, 'D'},
        {"chdir path", [] { return dosChangeDir("d:\\work"); }, 'D'},
    };
    for (const Case& c : cases) {
        criticalLog = CriticalLog{};
        EXPECT_EQ(c.call(), dosDriveNotReady) << c.what;
        // Once per call, also for a rename, where two names carry a drive and the loop would
        // otherwise see two errors.
        EXPECT_EQ(criticalLog.calls, 1) << c.what;
        EXPECT_EQ(criticalLog.code, 2) << c.what;
        EXPECT_EQ(criticalLog.drive, c.drive) << c.what;
    }
    EXPECT_EQ(get("f.asm"), "f");
    // Without a handler the call fails the same way.
    dosSetCriticalHandler(nullptr);
    DosHandle h;
    EXPECT_EQ(dosOpen("A:\\TEST.ASM", dosReadOnly, h), dosDriveNotReady);
    // The handle variable is set to dosNoHandle on this failure as well.
    EXPECT_EQ(h, dosNoHandle);
    // Drive C: is the host and never critical.
    dosSetCriticalHandler(recordCritical);
    criticalLog = CriticalLog{};
    EXPECT_EQ(dosOpen("C:F.ASM", dosReadOnly, h), dosOk);
    dosClose(h);
    EXPECT_EQ(criticalLog.calls, 0);
}

// Collects the names of a whole search in the order they come. A search that fails at once gives
// an empty list, and firstRc tells that apart from a search without matches.
std::vector<std::string> findAll(const std::string& mask, uint8_t attr, int* firstRc = nullptr) {
    std::vector<std::string> names;
    DosFindData f;
    int rc = dosFindFirst(mask, attr, f);
    if (firstRc) *firstRc = rc;
    if (rc != dosOk && rc != dosNoMoreFiles) return names;
    int guard = 0;
    // The limit ends a search that would go on forever; rc is then still dosOk and the check after
    // the loop fails.
    while (rc == dosOk && ++guard < 1000) {
        names.push_back(f.name);
        rc = dosFindNext(f);
    }
    EXPECT_EQ(rc, dosNoMoreFiles) << mask;
    // Asking again after the end has to give the end again, not start over.
    EXPECT_EQ(dosFindNext(f), dosNoMoreFiles) << mask;
    return names;
}

TEST_F(DosTest, FindFirstAndNextWithWildcardMasks) {
    put("TEST1.ASM", "12345");
    put("test2.asm", "");
    put("TEST10.ASM", "");
    put("other.s19", "");
    put("NOEXT", "");
    put(".hidden.asm", "");
    put("Sub/deep.asm", "");
    using V = std::vector<std::string>;
    struct Case { const char* mask; uint8_t attr; V expect; };
    const Case cases[] = {
        {"*.ASM", 0, {"TEST1.ASM", "TEST10.ASM", "test2.asm"}},
        {"*.asm", attrArchive | attrReadOnly, {"TEST1.ASM", "TEST10.ASM", "test2.asm"}},
        {"TEST?.*", 0, {"TEST1.ASM", "test2.asm"}},
        {"TEST??.ASM", 0, {"TEST1.ASM", "TEST10.ASM", "test2.asm"}},
        {"T*.A?M", 0, {"TEST1.ASM", "TEST10.ASM", "test2.asm"}},
        {"*.*", 0, {"NOEXT", "other.s19", "TEST1.ASM", "TEST10.ASM", "test2.asm"}},
        {"*", 0, {"NOEXT"}},
        {"*.", 0, {"NOEXT"}},
        {"*", attrDirectory, {".", "..", "NOEXT", "Sub"}},
        {"*.*", attrDirectory, {".", "..", "NOEXT", "other.s19", "Sub", "TEST1.ASM", "TEST10.ASM", "test2.asm"}},
        {"*.ASM", attrHidden, {".hidden.asm", "TEST1.ASM", "TEST10.ASM", "test2.asm"}},
        {"OTHER.S19", 0, {"other.s19"}},
        {"SUB\\*.ASM", 0, {"deep.asm"}},
        {"sub/d*.*", 0, {"deep.asm"}},
        {"*.XYZ", 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(findAll(c.mask, c.attr), c.expect) << c.mask;

    int rc;
    findAll("*.XYZ", 0, &rc);
    // No match in an existing folder and a missing folder have different codes.
    EXPECT_EQ(rc, dosNoMoreFiles);
    findAll("NODIR\\*.*", 0, &rc);
    EXPECT_EQ(rc, dosPathNotFound);
    findAll("*.*", attrVolumeLabel, &rc);
    EXPECT_EQ(rc, dosNoMoreFiles);

    DosFindData f;
    ASSERT_EQ(dosFindFirst("test1.asm", 0, f), dosOk);
    EXPECT_EQ(f.name, "TEST1.ASM");
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(f.attr & attrDirectory, 0);
    // The date is the upper half of the packed time; 0 there would mean that it was not filled in.
    EXPECT_NE(f.packedTime >> 16, 0u);
    ASSERT_EQ(dosFindFirst("S*", attrDirectory, f), dosOk);
    EXPECT_EQ(f.name, "Sub");
    EXPECT_EQ(f.attr & attrDirectory, attrDirectory);
}

TEST_F(DosTest, SearchGoesOnWhenEntriesComeAndGo) {
    put("A.ASM", "");
    put("C.ASM", "");
    DosFindData f;
    ASSERT_EQ(dosFindFirst("*.ASM", 0, f), dosOk);
    EXPECT_EQ(f.name, "A.ASM");
    // B sorts after A, the last name given, so the search still has to reach it. The entry it
    // stands on is then deleted, so the place must be kept by name and not by a position in the
    // listing.
    put("B.ASM", "");
    fs::remove(dir / "A.ASM");
    ASSERT_EQ(dosFindNext(f), dosOk);
    EXPECT_EQ(f.name, "B.ASM");
    ASSERT_EQ(dosFindNext(f), dosOk);
    EXPECT_EQ(f.name, "C.ASM");
    EXPECT_EQ(dosFindNext(f), dosNoMoreFiles);
}

// The same with a directory that has been quiet for a while, whose listing the
// search keeps between calls.
TEST_F(DosTest, SearchInAQuietDirectorySeesLaterChanges) {
    put("A.ASM", "");
    put("C.ASM", "");
    put("D.ASM", "");
    usleep(300000);
    DosFindData f;
    ASSERT_EQ(dosFindFirst("*.ASM", 0, f), dosOk);
    EXPECT_EQ(f.name, "A.ASM");
    ASSERT_EQ(dosFindNext(f), dosOk);
    EXPECT_EQ(f.name, "C.ASM");
    // CC falls between C, the last name given, and D, which is removed. Going on with the listing
    // read earlier would miss the first and still give the second.
    put("CC.ASM", "");
    fs::remove(dir / "D.ASM");
    ASSERT_EQ(dosFindNext(f), dosOk);
    EXPECT_EQ(f.name, "CC.ASM");
    EXPECT_EQ(dosFindNext(f), dosNoMoreFiles);
}

TEST_F(DosTest, AttributesFollowTheHostModeAndName) {
    put("plain.asm", "p");
    put(".dot", "d");
    fs::create_directory(dir / "Dir");
    // All bits are set at the start, so the zeros checked below have to come from the call.
    uint8_t a = 0xFF;
    ASSERT_EQ(dosGetAttributes("PLAIN.ASM", a), dosOk);
    EXPECT_EQ(a & (attrReadOnly | attrHidden | attrDirectory), 0);
    ASSERT_EQ(dosGetAttributes(".DOT", a), dosOk);
    // The host has no hidden attribute; a leading dot in the name stands for it.
    EXPECT_EQ(a & attrHidden, attrHidden);
    ASSERT_EQ(dosGetAttributes("DIR", a), dosOk);
    EXPECT_EQ(a & attrDirectory, attrDirectory);
    ASSERT_EQ(dosGetAttributes("C:\\", a), dosOk);
    EXPECT_EQ(a & attrDirectory, attrDirectory);

    ASSERT_EQ(dosSetAttributes("plain.ASM", attrReadOnly | attrArchive), dosOk);
    struct stat st;
    ASSERT_EQ(stat((dir / "plain.asm").c_str(), &st), 0);
    // The read-only attribute takes the write permission from owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(dosGetAttributes("PLAIN.ASM", a), dosOk);
    EXPECT_EQ(a & attrReadOnly, attrReadOnly);
    DosHandle h;
    EXPECT_EQ(dosOpen("PLAIN.ASM", dosReadWrite, h), dosAccessDenied);
    // Setting attributes without the read-only bit makes the file writable again, which the open
    // below confirms.
    ASSERT_EQ(dosSetAttributes("PLAIN.ASM", attrArchive), dosOk);
    ASSERT_EQ(dosGetAttributes("PLAIN.ASM", a), dosOk);
    EXPECT_EQ(a & attrReadOnly, 0);
    ASSERT_EQ(dosOpen("PLAIN.ASM", dosReadWrite, h), dosOk);
    dosClose(h);

    // Directory and volume label describe what an entry is and cannot be given to a file.
    EXPECT_EQ(dosSetAttributes("PLAIN.ASM", attrDirectory), dosAccessDenied);
    EXPECT_EQ(dosSetAttributes("PLAIN.ASM", attrVolumeLabel), dosAccessDenied);
    EXPECT_EQ(dosSetAttributes("MISSING", 0), dosFileNotFound);
    EXPECT_EQ(dosSetAttributes("NUL", 0), dosAccessDenied);
}

TEST_F(DosTest, ChangeAndGetTheCurrentDirectory) {
    fs::create_directory(dir / "Work");
    put("file.txt", "");
    std::string cur;
    ASSERT_EQ(dosGetCurrentDir(cur), dosOk);
    EXPECT_EQ(cur, dir.string());  // the host's own form
    ASSERT_EQ(dosChangeDir("WORK"), dosOk);
    // The call changes the process's real current directory, spelled as on disk, so host calls and
    // DOS calls agree on it.
    EXPECT_EQ(fs::current_path(), dir / "Work");
    ASSERT_EQ(dosGetCurrentDir(cur), dosOk);
    EXPECT_EQ(cur, (dir / "Work").string());
    ASSERT_EQ(dosChangeDir(".."), dosOk);
    EXPECT_EQ(fs::current_path(), dir);
    ASSERT_EQ(dosChangeDir(dosDir() + "\\work"), dosOk);
    EXPECT_EQ(fs::current_path(), dir / "Work");
    ASSERT_EQ(dosChangeDir("C:"), dosOk);  // the drive alone changes nothing
    EXPECT_EQ(fs::current_path(), dir / "Work");
    ASSERT_EQ(dosChangeDir("\\"), dosOk);
    ASSERT_EQ(dosGetCurrentDir(cur), dosOk);
    EXPECT_EQ(cur, "/");
    // The current directory is the root by now, so the way back needs the full path.
    ASSERT_EQ(dosChangeDir(dosDir()), dosOk);
    EXPECT_EQ(dosChangeDir("NOPE"), dosPathNotFound);
    EXPECT_EQ(dosChangeDir("FILE.TXT"), dosPathNotFound);
    EXPECT_EQ(dosChangeDir(""), dosPathNotFound);
    EXPECT_EQ(dosChangeDir("NUL"), dosPathNotFound);
    // None of the four refused changes may have moved the process.
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(DosTest, DeviceNamesAreDevices) {
    put("file.asm", "f");
    for (const char* name : {"NUL", "nul", "NUL:"}) {
        DosHandle h;
        ASSERT_EQ(dosCreate(name, h), dosOk) << name;
        uint16_t info = 0;
        ASSERT_EQ(dosIoctlGetInfo(h, info), dosOk);
        EXPECT_TRUE(info & ioctlIsDevice) << name;
        EXPECT_FALSE(info & ioctlRawMode) << name;
        uint32_t done = 0;
        EXPECT_EQ(dosWrite(h, "discarded", 9, done), dosOk);
        EXPECT_EQ(done, 9u);
        char buf[8];
        // Starts above zero so that the call has to store the 0: reading NUL is at its end at
        // once, without an error.
        uint32_t got = 5;
        EXPECT_EQ(dosRead(h, buf, 8, got), dosOk);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(dosSetAttributes(name, 0), dosAccessDenied);
        EXPECT_EQ(dosDelete(name), dosAccessDenied);
        EXPECT_EQ(dosClose(h), dosOk);
    }
    // The creates above must not have made a host file with the device's name.
    EXPECT_EQ(hostNames(), std::set<std::string>{"file.asm"});
    // Only a bare device name is a device: with an extension or a folder it is a host file.
    fs::create_directory(dir / "sub");
    for (const char* name : {"nul.asm", "CON.ASM", "prn.asm", "aux.asm", "sub/NUL", "com1.s19"}) {
        DosHandle h;
        ASSERT_EQ(dosCreate(name, h), dosOk) << name;
        uint16_t info = 0;
        ASSERT_EQ(dosIoctlGetInfo(h, info), dosOk);
        EXPECT_FALSE(info & ioctlIsDevice) << name;
        EXPECT_EQ(dosClose(h), dosOk);
    }
    EXPECT_EQ(hostNames(), (std::set<std::string>{"file.asm", "nul.asm", "CON.ASM", "prn.asm", "aux.asm",
                                                   "sub", "com1.s19"}));
    // sub/NUL stands before sub in the list, because fs::remove deletes a directory only when it
    // is empty.
    for (const char* name : {"nul.asm", "CON.ASM", "prn.asm", "aux.asm", "sub/NUL", "sub", "com1.s19"})
        fs::remove(dir / name);

    for (const char* name : {"CON", "PRN", "LPT1", "AUX", "COM1", "COM2", "COM3", "COM4", "lpt1:"}) {
        DosHandle h;
        ASSERT_EQ(dosOpen(name, dosWriteOnly, h), dosOk) << name;
        uint16_t info = 0;
        ASSERT_EQ(dosIoctlGetInfo(h, info), dosOk);
        EXPECT_TRUE(info & ioctlIsDevice) << name;
        // Raw mode is added to the bits just read, so the device bit is passed back unchanged.
        ASSERT_EQ(dosIoctlSetInfo(h, uint16_t(info | ioctlRawMode)), dosOk);
        ASSERT_EQ(dosIoctlGetInfo(h, info), dosOk);
        EXPECT_TRUE(info & ioctlRawMode) << name;
        dosClose(h);
        std::string host;
        int rc;
        ASSERT_TRUE(dosHostPath(name, host, rc));
        // A device resolves to something other than an absolute path, so it cannot be confused
        // with a file in the directory.
        EXPECT_NE(host[0], '/') << name;
    }
    EXPECT_EQ(hostNames(), std::set<std::string>{"file.asm"});

    DosHandle h;
    ASSERT_EQ(dosOpen("FILE.ASM", dosReadOnly, h), dosOk);
    uint16_t info = 0xFFFF;
    ASSERT_EQ(dosIoctlGetInfo(h, info), dosOk);
    EXPECT_FALSE(info & ioctlIsDevice);
    // Raw mode belongs to devices; for a host file the call is refused.
    EXPECT_EQ(dosIoctlSetInfo(h, ioctlRawMode), dosInvalidFunction);
    dosClose(h);
    EXPECT_EQ(dosIoctlGetInfo(99, info), dosInvalidHandle);
    // The standard handles are the console.
    ASSERT_EQ(dosIoctlGetInfo(1, info), dosOk);
    EXPECT_TRUE(info & ioctlIsDevice);
}

TEST_F(DosTest, PrinterOutputGoesToTheFileNamedForIt) {
    std::string out = (dir / "printer.out").string();
    setenv("QUOR11_LPT1", out.c_str(), 1);
    DosHandle h;
    ASSERT_EQ(dosOpen("LPT1", dosWriteOnly, h), dosOk);
    // In raw mode the bytes go out untouched. The text has a tab and a $1A, the DOS end-of-file
    // character, in its middle to show that neither is expanded or ends the output.
    ASSERT_EQ(dosIoctlSetInfo(h, ioctlIsDevice | ioctlRawMode), dosOk);
    const char text[] = "LINE 1\r\n\tTAB\x1A\r\n";
    uint32_t done = 0;
    // sizeof counts the zero that ends the literal, which is not to be printed.
    ASSERT_EQ(dosWrite(h, text, sizeof text - 1, done), dosOk);
    EXPECT_EQ(done, sizeof text - 1);
    ASSERT_EQ(dosCommit(h), dosOk);
    // Read while the handle is still open: the commit alone has to bring the text to the file.
    EXPECT_EQ(get("printer.out"), std::string(text, sizeof text - 1));
    ASSERT_EQ(dosWrite(h, "MORE\r\n", 6, done), dosOk);
    EXPECT_EQ(dosClose(h), dosOk);
    // PRN is the same printer.
    ASSERT_EQ(dosOpen("PRN", dosWriteOnly, h), dosOk);
    ASSERT_EQ(dosWrite(h, "P", 1, done), dosOk);
    EXPECT_EQ(dosClose(h), dosOk);
    // The second open adds to the file; truncating it would leave just the P.
    EXPECT_EQ(get("printer.out"), std::string(text, sizeof text - 1) + "MORE\r\nP");
    EXPECT_EQ(criticalLog.calls, 0);
}

TEST_F(DosTest, UnattachedPrinterAndSerialAreNotReady) {
    unsetenv("QUOR11_LPT1");
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.c_str(), 1);  // no spooler to be found
    for (const char* name : {"LPT1", "PRN", "COM1", "AUX"}) {
        criticalLog = CriticalLog{};
        DosHandle h;
        // Opening succeeds with nothing attached. The missing device comes out at the first write,
        // which is where the critical error is raised.
        ASSERT_EQ(dosOpen(name, dosReadWrite, h), dosOk) << name;
        uint32_t done = 7;
        EXPECT_EQ(dosWrite(h, "x", 1, done), dosDriveNotReady) << name;
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(criticalLog.calls, 1) << name;
        EXPECT_EQ(criticalLog.code, 2);
        // A device has no drive letter, and the handler gets 0 instead.
        EXPECT_EQ(criticalLog.drive, 0);
        EXPECT_EQ(dosClose(h), dosOk);
    }
    setenv("PATH", oldPath.c_str(), 1);
}

// The write that meets the file-size limit is short and reports the write error.
TEST_F(DosTest, FullDiskGivesAShortCountWithoutAnError) {
    // A process that lowers its hard limit cannot in general raise it again, so the limit is set
    // in a child and the test program keeps its own.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit lim{1000, 1000};
        // Each step has its own exit code, which tells the parent where the child stopped. _exit
        // ends the child without running the fixture's clean-up, which would delete the directory
        // the parent still needs.
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(10);
        dosInit();
        DosHandle h;
        if (dosCreate("BIG.DAT", h) != dosOk) _exit(11);
        std::string block(4000, 'x');
        uint32_t done = 0;
        int rc = dosWrite(h, block.data(), 4000, done);
        // Of 4000 bytes the first 1000 fit. The call gives dosOk with a count of 1000, and the
        // next write dosOk with 0, so a full disk has to be recognised by the count.
        if (rc != dosOk || done != 1000) _exit(12);
        rc = dosWrite(h, block.data(), 10, done);
        if (rc != dosOk || done != 0) _exit(13);
        if (dosClose(h) != dosOk) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The host sends SIGXFSZ to a process that writes past its limit. Left at its default, that
    // signal would end the child here instead of letting the write return.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by a signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fs::file_size(dir / "BIG.DAT"), 1000u);
}

TEST_F(DosTest, RunningOutOfHandlesGivesTooManyOpenFiles) {
    put("f", "");
    std::vector<DosHandle> open;
    DosHandle h;
    int rc;
    while ((rc = dosOpen("F", dosReadOnly, h)) == dosOk) {
        open.push_back(h);
        // Stops the loop should the table of handles have no limit.
        ASSERT_LT(open.size(), 1000u);
    }
    EXPECT_EQ(rc, dosTooManyOpenFiles);
    EXPECT_GE(open.size(), 15u);
    EXPECT_EQ(dosClose(open.back()), dosOk);
    ASSERT_EQ(dosOpen("F", dosReadOnly, h), dosOk);
    // The number just closed is the one free place, so the next open has to get it.
    EXPECT_EQ(h, open.back());
    // init closes everything that is still open
    dosInit();
    ASSERT_EQ(dosOpen("F", dosReadOnly, h), dosOk);
    // After dosInit the first file gets handle 5 again; 0 to 4 are the standard handles of DOS.
    EXPECT_EQ(h, 5);
}

TEST_F(DosTest, RenameMovesWithinTheDriveAndChangesCase) {
    put("prog.asm", "p");
    fs::create_directory(dir / "Sub");
    ASSERT_EQ(dosRename("PROG.ASM", "prog.bak"), dosOk);
    // The file is found in any case; the new name is as given.
    EXPECT_EQ(hostNames(), (std::set<std::string>{"prog.bak", "Sub"}));
    ASSERT_EQ(dosRename("prog.bak", "prog.asm"), dosOk);
    // The same file in another case takes the new spelling.
    ASSERT_EQ(dosRename("prog.asm", "Prog.Asm"), dosOk);
    EXPECT_EQ(hostNames(), (std::set<std::string>{"Prog.Asm", "Sub"}));
    ASSERT_EQ(dosRename("PROG.ASM", "SUB\\MOVED.ASM"), dosOk);
    EXPECT_EQ(get("Sub/MOVED.ASM"), "p");
    // A target that is a directory is refused; the file is not moved into it.
    EXPECT_EQ(dosRename("SUB\\MOVED.ASM", "SUB"), dosAccessDenied);
    ASSERT_EQ(dosDelete("sub\\moved.asm"), dosOk);
    EXPECT_FALSE(fs::exists(dir / "Sub/MOVED.ASM"));
}

TEST_F(DosTest, BreakCheckAndEnvironment) {
    EXPECT_FALSE(dosGetBreakCheck());
    dosSetBreakCheck(true);
    EXPECT_TRUE(dosGetBreakCheck());
    dosInit();
    EXPECT_FALSE(dosGetBreakCheck());
    setenv("Q11TESTVAR", "value one", 1);
    EXPECT_EQ(dosGetEnv("Q11TESTVAR"), "value one");
    // DOS names of variables have no case, so the lower-case name finds the host's upper-case
    // variable.
    EXPECT_EQ(dosGetEnv("q11testvar"), "value one");
    unsetenv("Q11TESTVAR");
    // A variable that is not set and one that is empty look the same to the caller.
    EXPECT_EQ(dosGetEnv("Q11TESTVAR"), "");
    EXPECT_EQ(dosGetEnv(""), "");
}

// The command-line probe: attribute query, create, close, delete.
TEST_F(DosTest, CreateProbeOfANewNameLeavesNothingBehind) {
    uint8_t attr;
    EXPECT_EQ(dosGetAttributes("NEWFILE.ASM", attr), dosFileNotFound);
    DosHandle h;
    ASSERT_EQ(dosCreate("NEWFILE.ASM", h), dosOk);
    EXPECT_EQ(dosClose(h), dosOk);
    EXPECT_EQ(dosDelete("NEWFILE.ASM"), dosOk);
    EXPECT_TRUE(hostNames().empty());
}

TEST_F(DosTest, ConsoleWritesShowAndReadsTakeTypedKeys) {
    videoInit();
    keyboardInit();
    screenUnitInit();
    // With this flag set, standard output is drawn on the emulated screen, where rowText can read
    // it. The flag is global and is cleared at the end of the test.
    screenUnit.stdoutToScreen = true;
    DosHandle h;
    ASSERT_EQ(dosOpen("CON", dosReadWrite, h), dosOk);
    uint32_t done = 0;
    ASSERT_EQ(dosWrite(h, "HELLO\r\n", 7, done), dosOk);
    EXPECT_EQ(done, 7u);
    ASSERT_EQ(dosWrite(1, "WORLD", 5, done), dosOk);  // standard output
    EXPECT_EQ(rowText(1, 1, 5), "HELLO");
    EXPECT_EQ(rowText(2, 1, 5), "WORLD");
    // Cooked: a line up to Enter, with backspace applied, ended by CR LF.
    keyboardPutText("ABX\bC\rREST");
    char buf[16];
    uint32_t got = 0;
    ASSERT_EQ(dosRead(h, buf, sizeof buf, got), dosOk);
    EXPECT_EQ(std::string(buf, got), "ABC\r\n");
    // Raw: the keys as typed, as many as are waiting; nothing waits for more.
    ASSERT_EQ(dosIoctlSetInfo(h, ioctlIsDevice | ioctlRawMode), dosOk);
    // Two of the four waiting keys are asked for. The next read asks for 16 and gets the two that
    // remain, and the one after returns 0 at once.
    ASSERT_EQ(dosRead(h, buf, 2, got), dosOk);
    EXPECT_EQ(std::string(buf, got), "RE");
    ASSERT_EQ(dosRead(h, buf, sizeof buf, got), dosOk);
    EXPECT_EQ(std::string(buf, got), "ST");
    ASSERT_EQ(dosRead(h, buf, sizeof buf, got), dosOk);
    EXPECT_EQ(got, 0u);
    dosClose(h);
    screenUnit.stdoutToScreen = false;
}

// With a spooler on the path, each printer job is handed to it at commit or close.
TEST_F(DosTest, PrinterJobsGoToTheHostSpooler) {
    unsetenv("QUOR11_LPT1");
    put("bin/lpr", "#!/bin/sh\n{ echo JOB; cat; echo; } >> " + (dir / "spooled").string() + "\n");
    chmod((dir / "bin/lpr").c_str(), 0755);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder is put in front of the old path, so this lpr is found first while the script can
    // still find cat.
    setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    DosHandle h;
    ASSERT_EQ(dosOpen("LPT1", dosWriteOnly, h), dosOk);
    EXPECT_FALSE(fs::exists(dir / "spooled"));  // nothing printed yet, no job
    uint32_t done = 0;
    ASSERT_EQ(dosWrite(h, "ONE\r\n", 5, done), dosOk);
    ASSERT_EQ(dosWrite(h, "TWO\r\n", 5, done), dosOk);
    ASSERT_EQ(dosCommit(h), dosOk);
    // Two writes before the commit make one job. The text written after it goes out as a second
    // one at close.
    EXPECT_EQ(get("spooled"), "JOB\nONE\r\nTWO\r\n\n");
    ASSERT_EQ(dosWrite(h, "THREE", 5, done), dosOk);
    ASSERT_EQ(dosClose(h), dosOk);
    EXPECT_EQ(get("spooled"), "JOB\nONE\r\nTWO\r\n\nJOB\nTHREE\n");
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(criticalLog.calls, 0);
}

// Counts the hooks that dosExec calls before and after the child has the terminal.
struct HookCount {
    int suspended = 0, resumed = 0;
} hookCount;

class DosExecTest : public DosTest {
protected:
    std::string savedComspec, savedShell;
    // Tell a variable that was not set from one set to nothing, so that TearDown can restore
    // either.
    bool hadComspec = false, hadShell = false;
    void SetUp() override {
        DosTest::SetUp();
        if (const char* c = std::getenv("COMSPEC")) hadComspec = true, savedComspec = c;
        if (const char* s = std::getenv("SHELL")) hadShell = true, savedShell = s;
        hookCount = HookCount{};
        dosSetChildHooks([] { ++hookCount.suspended; }, [] { ++hookCount.resumed; });
    }
    void TearDown() override {
        // The environment is put back before the base class deletes the directory with the scripts
        // these variables may point to.
        if (hadComspec) setenv("COMSPEC", savedComspec.c_str(), 1);
        else unsetenv("COMSPEC");
        if (hadShell) setenv("SHELL", savedShell.c_str(), 1);
        else unsetenv("SHELL");
        DosTest::TearDown();
    }
    // A command processor that records the arguments it was given.
    std::string recorder() {
        // The script writes the number of its arguments and then each one in brackets, which shows
        // where one ends and the next begins. args.txt lands in the current directory, which the
        // child takes over from the test.
        put("rec.sh", "#!/bin/sh\necho \"$#\" > args.txt\nfor a in \"$@\"; do echo \"[$a]\" >> args.txt; done\n");
        chmod((dir / "rec.sh").c_str(), 0755);
        return (dir / "rec.sh").string();
    }
};

TEST_F(DosExecTest, CommandTextIsOneArgumentAfterDashC) {
    setenv("COMSPEC", recorder().c_str(), 1);
    int exitCode = -1;
    ASSERT_EQ(dosExec("echo 'a  b' \"$HOME\" ; x", exitCode), dosOk);
    EXPECT_EQ(exitCode, 0);
    // Two arguments arrive. The second still has its double blank, its quotes and an unexpanded
    // $HOME, so nothing before the command processor took the text apart.
    EXPECT_EQ(get("args.txt"), "2\n[-c]\n[echo 'a  b' \"$HOME\" ; x]\n");
    EXPECT_EQ(hookCount.suspended, 1);
    EXPECT_EQ(hookCount.resumed, 1);
    ASSERT_EQ(dosExec("", exitCode), dosOk);  // the interactive shell: no arguments
    EXPECT_EQ(get("args.txt"), "0\n");
    EXPECT_EQ(hookCount.resumed, 2);
}

TEST_F(DosExecTest, ChildExitStatusAndShellChoice) {
    setenv("COMSPEC", "/bin/sh", 1);
    int exitCode = -1;
    ASSERT_EQ(dosExec("exit 3", exitCode), dosOk);
    EXPECT_EQ(exitCode, 3);
    // With -c and no further arguments, $0 is the name the shell was started under, so the command
    // itself reports which shell ran it.
    ASSERT_EQ(dosExec("printf '%s' \"$0\" > shell.txt", exitCode), dosOk);
    EXPECT_EQ(get("shell.txt"), "/bin/sh");
    // Without COMSPEC the login shell runs it, without either /bin/sh.
    unsetenv("COMSPEC");
    setenv("SHELL", recorder().c_str(), 1);
    ASSERT_EQ(dosExec("true", exitCode), dosOk);
    EXPECT_EQ(get("args.txt"), "2\n[-c]\n[true]\n");
    unsetenv("SHELL");
    ASSERT_EQ(dosExec("printf '%s' \"$0\" > shell.txt", exitCode), dosOk);
    EXPECT_EQ(get("shell.txt"), "/bin/sh");
}

TEST_F(DosExecTest, FailedStartGivesItsErrorNumber) {
    int exitCode = -1;
    setenv("COMSPEC", (dir / "missing-shell").c_str(), 1);
    // A command processor that cannot be started is reported as the result code of dosExec, apart
    // from the exit code of a child that did run.
    EXPECT_EQ(dosExec("true", exitCode), dosFileNotFound);
    put("notexec.sh", "#!/bin/sh\n");
    chmod((dir / "notexec.sh").c_str(), 0644);
    setenv("COMSPEC", (dir / "notexec.sh").c_str(), 1);
    EXPECT_EQ(dosExec("true", exitCode), dosAccessDenied);
    // The file is executable and begins like a program but is not one. Which error the host gives
    // for it is left open.
    put("garbage", "\x7f" "ELF garbage");
    chmod((dir / "garbage").c_str(), 0755);
    setenv("COMSPEC", (dir / "garbage").c_str(), 1);
    EXPECT_NE(dosExec("true", exitCode), dosOk);
    // A DOS-style name is mapped to the host.
    setenv("COMSPEC", "C:\\BIN\\SH", 1);
    // C:\BIN\SH loses its drive and is matched without regard to case to /bin/sh.
    ASSERT_EQ(dosExec("exit 4", exitCode), dosOk);
    EXPECT_EQ(exitCode, 4);
    // The hooks have to stay paired for failed starts too; a suspend without its resume would
    // leave the screen given away.
    EXPECT_EQ(hookCount.suspended, hookCount.resumed);
}

}  // namespace
