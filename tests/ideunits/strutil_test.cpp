/*
 * Checks the small text helpers, for file names, date and time pictures and strings, as plain
 * calls with fixed input and expected output, without screen, keyboard or fixture.
 */
#include <gtest/gtest.h>

#include "ide/helpdos.h"
#include "platform/ui/strutil.h"

namespace {

// A dot counts only after the last backslash, slash or colon, so DIR.X\PROG gains an extension and
// its folder stays whole. Of A.B.C only the last part is replaced.
TEST(FileNames, ForceExtensionChangesOnlyTheLastComponent) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"D:\\WORK\\TEST.ASM", "D:\\WORK\\TEST.S19"},
        {"PROG", "PROG.S19"},
        {"PROG.", "PROG.S19"},
        {"A.B.C", "A.B.S19"},
        {"DIR.X\\PROG", "DIR.X\\PROG.S19"},
        {"dir.d/prog", "dir.d/prog.S19"},
        {"C:PROG", "C:PROG.S19"},
        {"", ".S19"},
    };
    for (const Case& c : cases) EXPECT_EQ(forceExtension(c.name, "S19"), c.expected) << c.name;
}

// Drive C: is dropped and backslashes become slashes; the extension is lower case while the name
// keeps its own.
TEST(FileNames, DebuggerObjectFileIsTheHostPathOfTheS19) {
    EXPECT_EQ(DebuggerObjectFile("C:\\tmp\\q11-no-such-test.ASM"), "/tmp/q11-no-such-test.s19");
    EXPECT_EQ(DebuggerObjectFile("C:\\tmp\\Q11NOSUCH"), "/tmp/Q11NOSUCH.s19");
    // Host names: a dot in a folder is no extension, blanks stay.
    EXPECT_EQ(DebuggerObjectFile("/tmp/q11 no.such.dir/timer_interrupt.asm"), "/tmp/q11 no.such.dir/timer_interrupt.s19");
    EXPECT_EQ(DebuggerObjectFile("/tmp/q11.no.such/prog"), "/tmp/q11.no.such/prog.s19");
    // Not a host name (another drive): passed on as it is.
    EXPECT_EQ(DebuggerObjectFile("D:\\WORK\\TEST.ASM"), "D:\\WORK\\TEST.s19");
}

TEST(FileNames, DirectoryAndNameParts) {
    // The directory part keeps its final separator, so both parts joined give the input again.
    EXPECT_EQ(directoryPart("C:\\WORK\\*.ASM"), "C:\\WORK\\");
    EXPECT_EQ(fileNamePart("C:\\WORK\\*.ASM"), "*.ASM");
    EXPECT_EQ(directoryPart("*.ASM"), "");
    EXPECT_EQ(directoryPart("A:X.ASM"), "A:");
    EXPECT_EQ(hostDirToDos("/usr/bin"), "C:\\usr\\bin");
    EXPECT_EQ(hostDirToDos("/"), "C:\\");
    EXPECT_TRUE(hasWildcards("*.ASM"));
    EXPECT_FALSE(hasWildcards("A.ASM"));
}

TEST(Pictures, DateAndTimeAreZeroFilled) {
    EXPECT_EQ(datePicture("mm/dd/yyyy", 2026, 3, 7), "03/07/2026");
    EXPECT_EQ(datePicture("dd.mm.yy", 2026, 12, 22), "22.12.26");
    EXPECT_EQ(timePicture("hh:mm", 9, 5, 0), "09:05");
    // In a time, nn gives minutes just as mm does.
    EXPECT_EQ(timePicture("hh:nn:ss", 23, 59, 1), "23:59:01");
}

TEST(Strings, TrimAndPad) {
    EXPECT_EQ(trimBlanks("  a b  "), "a b");
    EXPECT_EQ(padRight("ab", 4), "ab  ");
    // Padding does not shorten a text that is already too long.
    EXPECT_EQ(padRight("abcdef", 4), "abcdef");
    EXPECT_EQ(upperCase("a.Asm"), "A.ASM");
}

}  // namespace
