/*
 * Drives the help windows and the commands that start the debugger or a command processor, with
 * small shell scripts in place of the real programs. A case chooses PATH or COMSPEC, scripts its
 * keys with type() and calls the command; script.pictures then holds the screen as it stood at the
 * waits for a key, and script.next tells how many scripted keys were used. What a started program
 * was given comes back through args.txt, which the scripts write and recorded() reads. The current
 * directory, the environment variables and the editor's hooks belong to the whole process, so
 * TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/textbuf.h"
#include "editorwindow.h"
#include "ide/helpdos.h"
#include "ide/ide.h"
#include "ide/options.h"
#include "ide/wiring.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/ui/help.h"
#include "platform/ui/strutil.h"
#include "uitest.h"

namespace fs = std::filesystem;

namespace {

using namespace uitest;

// Runs each case in a fresh temporary directory as the current directory, with
// COMSPEC and PATH under the test's control.
class HelpDos : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dosInit();
        heapInit(0);
        loadSettingsFromInstallationArea();
        initIdeState();
        deriveIdeColors(0x1E, 0x17, 0x38);
        initOptions();
        initHelpDos();
        screenUnit.stdoutToScreen = true;  // as in the running program
        oldDir = fs::current_path();
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/q11helpdosXXXXXX";
        dir = mkdtemp(tmpl);
        fs::current_path(dir);
        saveEnv("COMSPEC", oldComspec, hadComspec);
        saveEnv("PATH", oldPath, hadPath);
        // With an empty PATH no debugger or help file installed on the machine can turn up in a
        // search; cases that need a PATH set their own.
        setenv("PATH", "", 1);
        // The editor needs the PC and the heap, so it starts only after both are set up.
        startEditor("NONAME.ASM");
        wireIdeToEditor();  // the close tells the environment about the exit
    }
    void TearDown() override {
        unwireEditor();
        // Leave the directory before deleting it: in a removed directory fs::current_path() fails,
        // and the next SetUp calls it.
        fs::current_path(oldDir);
        fs::remove_all(dir);
        restoreEnv("COMSPEC", oldComspec, hadComspec);
        restoreEnv("PATH", oldPath, hadPath);
        heapInit(0);
        screenUnit.stdoutToScreen = false;
        UiTest::TearDown();
    }
    // The value is copied, since a later setenv may invalidate the pointer from getenv. The flag
    // keeps a variable that was unset apart from one that was empty.
    static void saveEnv(const char* name, std::string& value, bool& had) {
        const char* v = getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void restoreEnv(const char* name, const std::string& value, bool had) {
        if (had) setenv(name, value.c_str(), 1);
        else unsetenv(name);
    }
    // A command processor that writes its arguments into args.txt.
    std::string recordingShell() {
        std::string path = (dir / "record.sh").string();
        // Each argument goes on a line of its own, so the recorded text shows where one ends and
        // the next begins. Without arguments the file is created empty. The temporary stream
        // closes at the end of the statement, before the script can be run.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << (dir / "args.txt").string() << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // A missing file also reads as an empty string, so a case that must prove nothing ran checks
    // for the file itself.
    std::string recorded() {
        std::ifstream in(dir / "args.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string hostDir(const std::string& d) { return hostDirToDos(d); }
    // Rows count from 1, which leaves 0 free to mean that the text is nowhere on the screen.
    static int rowOf(const Picture& p, const std::string& text) {
        for (int r = 1; r <= screenRows; ++r)
            if (p.row(r).find(text) != std::string::npos) return r;
        return 0;
    }

    fs::path oldDir, dir;
    std::string oldComspec, oldPath;
    bool hadComspec = false, hadPath = false;
};

// The debugger program gets exactly "*" and the object file's host path, with
// no shell between: a '*' that a shell would glob, blanks and backslashes in
// the name all arrive as they are.
TEST_F(HelpDos, DebuggerGetsStarAndObjectFile) {
    fs::create_directory(dir / "bin");
    // The mixed case is deliberate: the search for zeph11 has to find this name too, after passing
    // over the PATH entry that doesn't exist.
    std::string debugger = (dir / "bin" / "ZePh11").string();
    std::ofstream(debugger) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                            << (dir / "args.txt").string() << "\n";
    fs::permissions(debugger, fs::perms::owner_all);
    setenv("PATH", ("/nonexistent:" + (dir / "bin").string()).c_str(), 1);
    setenv("COMSPEC", "/no/such/processor", 1);  // never asked
    std::ofstream(dir / "decoy.asm") << "a file a shell's * would name\n";
    struct Case {
        const char* file;
        std::string object;
    } cases[] = {{"PROG", (dir / "PROG.s19").string()},
                 {"timer_interrupt.asm", (dir / "timer_interrupt.s19").string()},
                 {"D:\\WORK\\TEST.ASM", "D:\\WORK\\TEST.s19"}};
    for (const Case& c : cases) {
        // The command closes the window on each pass, so it is opened again here before it gets
        // the next name.
        openEditorWindow(c.file);
        // Set beforehand so that the check below proves the command clears it.
        ide.exitRequested = true;
        // Without this, the arguments recorded for the case before could pass for this one's.
        fs::remove(dir / "args.txt");
        DebuggerCommand();
        EXPECT_TRUE(editorWindowClosed()) << c.file;
        EXPECT_FALSE(ide.exitRequested);
        EXPECT_EQ(helpDos.lastRunResult, 0) << c.file;
        // The object name is the source name with .s19 in place of its extension, or added when
        // there is none: PROG gives PROG.s19. A name without a drive gets the current directory's
        // host path, while the D: name keeps its DOS form.
        EXPECT_EQ(recorded(), "*\n" + c.object + "\n") << c.file;
        EXPECT_EQ(keyboardCount(), 0);  // port closed: no F7
    }
}

// The two names differ only in case, so this needs a file system that keeps them apart.
TEST_F(HelpDos, DebuggerExactNameBeforeOtherCase) {
    fs::create_directory(dir / "bin");
    for (const char* name : {"ZEPH11", "zeph11"}) {
        std::ofstream(dir / "bin" / name) << "#!/bin/sh\necho " << name << " > " << (dir / "args.txt").string() << "\n";
        fs::permissions(dir / "bin" / name, fs::perms::owner_all);
    }
    // Not executable: passed over.
    fs::create_directory(dir / "early");
    // This directory comes first in PATH and holds the exact name, so a search that ignored the
    // execute permission would stop here.
    std::ofstream(dir / "early" / "zeph11") << "not a program\n";
    setenv("PATH", ((dir / "early").string() + ":" + (dir / "bin").string()).c_str(), 1);
    std::string found;
    ASSERT_TRUE(dosFindProgram("zeph11", found));
    EXPECT_EQ(found, (dir / "bin" / "zeph11").string());
    // With the exact name gone, the same directory still answers with the name in the other case.
    fs::remove(dir / "bin" / "zeph11");
    ASSERT_TRUE(dosFindProgram("zeph11", found));
    EXPECT_EQ(found, (dir / "bin" / "ZEPH11").string());
    setenv("PATH", (dir / "early").string().c_str(), 1);
    EXPECT_FALSE(dosFindProgram("zeph11", found));
}

TEST_F(HelpDos, MissingDebuggerOnPromptLineKeepsText) {
    // The directory doesn't exist, so the search fails, and it must fail before the window is
    // closed or the text would be lost.
    setenv("PATH", (dir / "nothing").string().c_str(), 1);
    openEditorWindow("PROG.ASM");
    type({key('x'), kEsc});
    DebuggerCommand();
    EXPECT_FALSE(editorWindowClosed());
    EXPECT_EQ(helpDos.lastRunResult, dosFileNotFound);
    ASSERT_EQ(script.pictures.size(), 2u);
    const std::string line = script.pictures[0].row(1);
    EXPECT_NE(line.find("zeph11"), std::string::npos) << line;
    EXPECT_NE(line.find(" - hit <ESC> "), std::string::npos) << line;
    EXPECT_EQ(script.next, 2u);  // 'x' did not end the wait
}

TEST_F(HelpDos, DebuggerWithPortOpenPutsF7BackFullScreen) {
    fs::create_directory(dir / "bin");
    std::ofstream(dir / "bin" / "zeph11") << "#!/bin/sh\nexit 0\n";
    fs::permissions(dir / "bin" / "zeph11", fs::perms::owner_all);
    setenv("PATH", (dir / "bin").string().c_str(), 1);
    openEditorWindow("PROG.ASM");
    ide.commPortOpen = true;
    // A small window, so that the rows 1 and 25 checked below can only come from the command's
    // return to the full screen.
    setTextWindow(2, 20, 79, 24);
    DebuggerCommand();
    EXPECT_EQ(keyboardCount(), 1);
    // The high byte is the scan code 0x41 of F7 and the low byte is 0, as for other keys without a
    // character.
    EXPECT_EQ(biosPeekKey(), 0x4100);
    EXPECT_EQ(screenUnit.windowTop, 1);
    EXPECT_EQ(screenUnit.windowBottom, 25);
}

TEST_F(HelpDos, FailingDebuggerOutputStaysUntilKey) {
    fs::create_directory(dir / "bin");
    std::ofstream(dir / "bin" / "zeph11") << "#!/bin/sh\nexit 3\n";
    fs::permissions(dir / "bin" / "zeph11", fs::perms::owner_all);
    setenv("PATH", (dir / "bin").string().c_str(), 1);
    openEditorWindow("PROG.ASM");
    // Any key will do here, unlike the Esc prompt of a debugger that isn't found.
    type({key('q')});
    DebuggerCommand();
    ASSERT_EQ(script.pictures.size(), 1u);
    EXPECT_GT(rowOf(script.pictures[0], "Hit any key to return to QUOR ..."), 0);
    EXPECT_EQ(script.next, 1u);
}

TEST_F(HelpDos, ShellThatCannotStartShowsEscThenReturnLine) {
    setenv("COMSPEC", (dir / "no-such-shell").string().c_str(), 1);
    // One key for each step: x is ignored by the Esc prompt, Esc ends it, and y answers the return
    // line.
    type({key('x'), kEsc, key('y')});
    DosShellCommand();
    EXPECT_EQ(helpDos.lastRunResult, dosFileNotFound);
    ASSERT_EQ(script.pictures.size(), 3u);
    const Picture& esc = script.pictures[0];
    EXPECT_EQ(esc.row(1), padded(""));
    EXPECT_EQ(esc.row(2), padded(" *** Type exit to return to QUOR ***"));
    EXPECT_EQ(esc.row(3), padded(""));
    // The text for the result code stands before the prompt; a program not found has none, so the
    // line starts with the blank and the dash.
    EXPECT_EQ(esc.row(4), padded(" - hit <ESC> "));
    // 'x' did not end the wait for Esc; after Esc the return line follows.
    EXPECT_EQ(script.pictures[1].row(4), padded(" - hit <ESC> "));
    EXPECT_EQ(rowOf(script.pictures[1], "Hit any key"), 0);
    EXPECT_EQ(script.pictures[2].row(5), padded("Hit any key to return to QUOR ..."));
    EXPECT_EQ(script.next, 3u);  // 'y' was the key that returned
    EXPECT_EQ(rowText(2), std::string(80, ' '));  // cleared on return
    EXPECT_EQ(keyboardCount(), 0);
}

TEST_F(HelpDos, TooLittleMemoryGivesMinusFourAndItsText) {
    heapInit(16000);  // the free top of the heap is below 20000 bytes
    // The shell itself would work, so the missing args.txt below shows that the memory check comes
    // before the start.
    setenv("COMSPEC", recordingShell().c_str(), 1);
    type({kEsc});
    DosShellCommand();
    EXPECT_EQ(helpDos.lastRunResult, runNoMemory);
    EXPECT_FALSE(fs::exists(dir / "args.txt"));  // nothing was run
    // Two pictures from one scripted key: the second shows the wait for the return line, reached
    // when the script is already used up.
    ASSERT_EQ(script.pictures.size(), 2u);
    EXPECT_EQ(script.pictures[0].row(4), padded("Insufficient memory to run DOS command - hit <ESC> "));
    EXPECT_EQ(script.pictures[1].row(5), padded("Hit any key to return to QUOR ..."));
}

TEST_F(HelpDos, RunnerResultCodes) {
    heapInit(0);
    setenv("COMSPEC", recordingShell().c_str(), 1);
    // The whole command has to arrive as one argument after -c, blank included; two words would be
    // recorded on separate lines.
    EXPECT_EQ(RunDosCommand(PStr<255>("echo hi"), true), 0);
    EXPECT_EQ(recorded(), "-c\necho hi\n");
    EXPECT_EQ(RunDosCommand(PStr<255>(), true), 0);
    // The file held two lines from the run before, so an empty text means the shell ran again and
    // emptied it.
    EXPECT_EQ(recorded(), "");  // the interactive shell: no parameters
    setenv("COMSPEC", "/no/such/processor", 1);
    // 2 is the DOS error for a file not found, given as a positive number; the runner's own memory
    // failures are negative.
    EXPECT_EQ(RunDosCommand(PStr<255>("x"), true), 2);
    heapInit(16000);
    EXPECT_EQ(RunDosCommand(PStr<255>("x"), true), -4);
}

// Needs no fixture, as the texts depend on the code alone. The codes -5 and -1 lie just outside
// the range that has texts.
TEST(RunnerTexts, MemoryResultsHaveTextsOthersNone) {
    EXPECT_EQ(RunResultText(-2), "DOS setblock error before EXEC call");
    EXPECT_EQ(RunResultText(-3), "DOS setblock error after EXEC call");
    EXPECT_EQ(RunResultText(-4), "Insufficient memory to run DOS command");
    for (int16_t r : {int16_t(-5), int16_t(-1), int16_t(0), int16_t(2), int16_t(8), int16_t(32767)})
        EXPECT_EQ(RunResultText(r), "") << r;
}

TEST_F(HelpDos, DosCommandRunsTheSettingWithoutTheBanner) {
    setenv("COMSPEC", recordingShell().c_str(), 1);
    // The command comes from the settings, so the text recorded below must match it after -c.
    ideSettings.dosCommand.assign("make all");
    type({kEsc});
    DosCommandCommand();
    EXPECT_EQ(recorded(), "-c\nmake all\n");
    ASSERT_EQ(script.pictures.size(), 1u);
    EXPECT_EQ(rowOf(script.pictures[0], "Type exit"), 0);
    // The return line stands in row 2 here, but in row 5 after the banner and an error line.
    EXPECT_EQ(script.pictures[0].row(2), padded("Hit any key to return to QUOR ..."));
    // The shipped empty command is a shell without the banner.
    ideSettings.dosCommand.clear();
    DosCommandCommand();
    EXPECT_EQ(recorded(), "");
}

// The F7 left in the buffer must be put there after the return line has read its key, or that wait
// would take it.
TEST_F(HelpDos, ShellWithThePortOpenPutsF7Back) {
    setenv("COMSPEC", recordingShell().c_str(), 1);
    ide.commPortOpen = true;
    DosShellCommand();
    ASSERT_EQ(keyboardCount(), 1);
    EXPECT_EQ(biosPeekKey(), 0x4100);
}

// The order matters, since the first usable file wins: current directory, the program's directory,
// the share folder beside it, then the PATH entries in turn.
TEST_F(HelpDos, HelpFileSearchOrder) {
    setenv("PATH", "/opt/q11/bin:/usr/local/bin", 1);
    auto names = helpFileCandidates();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "quor11.hlp");
    // Beside the program, then the data folder of its installation.
    fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
    // The program meant here is the running test, so the expected directory is read from the
    // process itself.
    EXPECT_EQ(names[1], hostDir(exe.string()) + "\\quor11.hlp");
    EXPECT_EQ(names[2], hostDir(exe.parent_path().string()) + "\\share\\quor11\\quor11.hlp");
    EXPECT_EQ(names[3], "C:\\opt\\q11\\bin\\quor11.hlp");
    EXPECT_EQ(names[4], "C:\\usr\\local\\bin\\quor11.hlp");
    // A PATH in DOS form is split at semicolons, as its colons belong to drives. The empty entry
    // after the last semicolon adds no candidate, and a closing backslash isn't doubled.
    setenv("PATH", "C:\\BIN;C:\\TOOLS\\;", 1);
    names = helpFileCandidates();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], "C:\\BIN\\quor11.hlp");
    EXPECT_EQ(names[4], "C:\\TOOLS\\quor11.hlp");
}

TEST_F(HelpDos, MissingOrDamagedHelpFileGivesTheProblemLine) {
    // In turn: no file, an empty file, a wrong first line, a topic without its @end, and control
    // bytes within a topic.
    const char* damaged[] = {nullptr, "", "not a help file\n", "QUOR11 HELP FILE 1\n@topic 1 A\ntext\n",
                             "QUOR11 HELP FILE 1\n@topic 1 A\n\x01\x02\n@end\n"};
    for (const char* content : damaged) {
        fs::remove(dir / "quor11.hlp");
        if (content) std::ofstream(dir / "quor11.hlp", std::ios::binary) << content;
        // With the screen filled, the comparison of the whole row also shows that nothing old is
        // left beside the message.
        fillPattern();
        type({key('z')});
        ShowHelpIndex();
        // The count is one on each pass, which holds only if type() starts a new script and drops
        // the earlier pictures.
        ASSERT_EQ(script.pictures.size(), 1u);
        EXPECT_EQ(script.pictures[0].row(1), padded("problem with help file - hit any key ..."));
        EXPECT_EQ(script.next, 1u);  // one key read, then back
        EXPECT_EQ(keyboardCount(), 0);
    }
}

TEST_F(HelpDos, HelpFileFoundInAPathDirectory) {
    fs::create_directory(dir / "share");
    // Stored in capitals although the search uses small letters; lastHelpFile then reports the
    // name as searched, not as it stands on the disk.
    fs::copy_file(fs::path(QUOR11_SOURCE_DIR) / "docs/help/quor11.hlp", dir / "share" / "QUOR11.HLP");
    setenv("PATH", (dir / "nothing").string().append(":").append((dir / "share").string()).c_str(), 1);
    type({kEsc});
    ShowHelpIndex();
    EXPECT_EQ(helpDos.lastHelpFile, hostDir((dir / "share").string()) + "\\quor11.hlp");
    ASSERT_EQ(script.pictures.size(), 1u);
    EXPECT_EQ(script.pictures[0].text(21, 4, 11), " Using help");
}

TEST_F(HelpDos, HelpIndexAndTopicWindows) {
    fs::copy_file(fs::path(QUOR11_SOURCE_DIR) / "docs/help/quor11.hlp", dir / "quor11.hlp");
    fillPattern();
    const auto before = screenCopy();
    // The pictures precede the keys: 0 is the index, 1 the index after the move right, 2 the
    // opened topic, 3 the index again after the first Esc. The second Esc leaves it.
    type({kRight, kEnter, kEsc, kEsc});
    ShowHelpIndex();
    ASSERT_EQ(script.pictures.size(), 4u);
    const Picture& index = script.pictures[0];
    // 0xDA, 0xC0 and 0xBF are the top left, bottom left and top right corners of a single-line
    // frame in the PC character set. The index thus covers rows 3 to 23 and the topic rows 2 to
    // 22.
    EXPECT_EQ(index.ch(20, 3), 0xDA);
    EXPECT_EQ(index.ch(20, 23), 0xC0);
    EXPECT_NE(index.row(3).find(" Help index "), std::string::npos);
    EXPECT_EQ(index.text(21, 4, 11), " Using help");
    EXPECT_EQ(index.at(21, 4), ide.helpColors[helpColorSelected]);
    // Two columns: the second topic stands beside the first.
    EXPECT_NE(index.row(4).find(" The screen"), std::string::npos);
    EXPECT_NE(index.row(5).find(" Function keys"), std::string::npos);
    const Picture& topic = script.pictures[2];
    EXPECT_EQ(topic.ch(15, 2), 0xDA);
    EXPECT_EQ(topic.ch(15, 22), 0xC0);
    EXPECT_EQ(topic.ch(74, 2), 0xBF);
    EXPECT_NE(topic.row(2).find(" The screen "), std::string::npos);
    EXPECT_EQ(topic.text(16, 3, 12), " The screen ");
    EXPECT_EQ(topic.at(17, 3), ide.helpColors[helpColorTitle]);  // heading line
    EXPECT_EQ(topic.at(17, 4), ide.helpColors[helpColorText]);
    // Back in the index the same entry is highlighted.
    EXPECT_EQ(script.pictures[3].at(index.row(4).find(" The screen") + 1, 4), ide.helpColors[helpColorSelected]);
    // Both windows must give back every cell they covered, and the pattern makes a cell that was
    // left blank show up.
    EXPECT_EQ(screenCopy(), before);
}

}  // namespace
