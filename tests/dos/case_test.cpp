#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "platform/host/dos.h"

namespace {

class NewNameCase : public ::testing::Test {
protected:
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[64] = "/tmp/quor11-case-XXXXXX";
    std::string cwd;
    void SetUp() override {
        ASSERT_NE(mkdtemp(dir), nullptr);
        char buf[4096];
        cwd = getcwd(buf, sizeof buf);
        ASSERT_EQ(chdir(dir), 0);
        dosInit();
    }
    void TearDown() override {
        (void)chdir(cwd.c_str());
        (void)std::system((std::string("rm -rf ") + dir).c_str());
    }
    static void touch(const char* name) { std::ofstream(name) << "x"; }
    std::set<std::string> entries() {
        std::set<std::string> out;
        DIR* d = opendir(".");
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.insert(e->d_name);
        closedir(d);
        return out;
    }
    void create(const char* name) {
        DosHandle h = dosNoHandle;
        ASSERT_EQ(dosCreate(name, h), dosOk) << name;
        dosClose(h);
    }
};

// A new name keeps the spelling it is given, whatever files stand beside it;
// an existing file answers to its name in any case when it is the only one.
TEST_F(NewNameCase, NewNamesKeepTheSpellingGiven) {
    touch("prog.asm");
    ASSERT_EQ(dosRename("PROG.ASM", "prog.bak"), dosOk);
    create("PROG.ASM");
    create("prog.s19");
    EXPECT_EQ(entries(), (std::set<std::string>{"PROG.ASM", "prog.bak", "prog.s19"}));
}

TEST_F(NewNameCase, OnlyMatchIsFoundInAnyCase) {
    touch("Blink.asm");
    create("BLINK.ASM");  // truncates Blink.asm, makes no second file
    create("NONAME.ASM");
    create("Other.txt");
    EXPECT_EQ(entries(), (std::set<std::string>{"Blink.asm", "NONAME.ASM", "Other.txt"}));
    touch("blink.ASM");
    create("BLINK.ASM");  // two match: neither is meant
    EXPECT_EQ(entries(), (std::set<std::string>{"Blink.asm", "blink.ASM", "BLINK.ASM", "NONAME.ASM", "Other.txt"}));
}

}  // namespace
