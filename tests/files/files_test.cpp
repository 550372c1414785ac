/*
 * Drives the editor's file commands against real files in a temporary folder made for each test,
 * then checks the text in memory, the bytes on disk and the number of the message shown. Keys are
 * put into the keyboard before a command runs, so its prompts and Y/N questions find their answers
 * waiting. The window made during set-up is not yet counted as open: the first open fills it,
 * while tests that fill it directly set the count to 1 themselves. Tests of writes that fail or
 * are killed run the save in a forked child, and the parent then inspects the folder.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../textbuf/editor_fixture.h"
#include "editor/blocks.h"
#include "editor/emergency.h"
#include "editor/files.h"
#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/pc/video.h"

using namespace edtest;

namespace {

// Gives an empty string for a file that is missing or cannot be opened, so comparing with
// non-empty bytes also proves that the file exists. Binary mode keeps CR, LF and ^Z as they are.
std::string readHost(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces the content in place and keeps the inode and mode of an existing file. The stream
// closes when the function returns, so the editor then finds all bytes on disk.
void writeHost(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Follows links: a link whose target is missing counts as not existing. Tests that care about the
// link itself use lstat instead.
bool hostExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Gives each test its own folder as current directory and an editor with one empty window. Names
// typed without a path therefore land in that folder, and host() gives the same place as an
// absolute path for checks from outside the editor.
struct Files : ::testing::Test {
    std::string dir;
    std::string oldCwd;
    // The first window. It stays valid while other windows open and close, but a test that sets up
    // the heap again has to fetch it anew.
    EditWindow* w = nullptr;

    // A failed ASSERT here ends the set-up and GoogleTest skips the test body, so no test runs its
    // commands in the folder the program was started from.
    void SetUp() override {
        char buf[4096];
        oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
        char tmpl[] = "/tmp/q11fXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        dosInit();
        videoInit();
        keyboardInit();
        freshEditor();
        initScreen();
        // The extension is stored with its length in front: byte 0 holds 3, bytes 1 to 3 hold the
        // letters, with no terminating zero. With it "prog" typed at a prompt finds PROG.ASM.
        installationArea.defaultExtension[0] = 3;
        std::memcpy(installationArea.defaultExtension + 1, "ASM", 3);
        createFirstWindow();
        w = editor.currentWindow;
        ASSERT_NE(w, nullptr);
    }
    // Leaves the folder before removing it, because a test may have changed into a subdirectory.
    // If the way back fails, nothing is deleted.
    void TearDown() override {
        if (chdir(oldCwd.c_str()) != 0) return;
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) return;
    }
    std::string host(const std::string& leaf) { return dir + "/" + leaf; }
    // Runs a command as typed, with the keys it will read put into the keyboard first.
    void command(int number, const char* typed = "") {
        // Keys that an earlier command did not read would otherwise answer the prompts of this
        // one.
        keyboardClear();
        // The BIOS buffer holds 15 keys; longer input goes ahead as pushed keys.
        if (std::strlen(typed) > 15) pushKeys(typed);
        else keyboardPutText(typed);
        // Cleared just before the command, so a number found afterwards was set by this command
        // and 0 means that it reported nothing.
        editor.lastErrorNumber = 0;
        runCommand(number);
    }
    // The CR ends the name at the prompt. A name of up to 14 characters still fits the BIOS buffer
    // with it; a longer one takes the pushed-key way in command().
    void open(const char* name) {
        std::string keys = std::string(name) + "\r";
        command(commandOpenWindow, keys.c_str());
    }
    // What row 1 of the screen shows now: the last prompt or message drawn.
    std::string promptShown() {
        // A text cell takes two bytes, the character first and its colour attribute second, so the
        // characters of the top row are at offsets 0, 2, 4 up to 158.
        std::string out;
        for (int c = 0; c < 80; ++c) out += char(video.memory[c * 2]);
        return out;
    }
    // The names left in the working folder, sorted: no new file stays behind.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        // The -A option also lists names that begin with a dot, without "." and "..". Unfinished
        // new files of a save have such names, so a plain listing would miss them.
        std::string cmd = "ls -A '" + dir + "'";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char line[512];
            while (fgets(line, sizeof line, p)) {
                std::string n = line;
                if (!n.empty() && n.back() == '\n') n.pop_back();
                names.push_back(n);
            }
            pclose(p);
        }
        return names;
    }
    // Makes the full path but adds no extension, so callers pass the leaf with its extension. The
    // too-long flag is dropped because the leaves used here are short.
    FileName dosName(const char* leaf) {
        bool tooLong = false;
        return normaliseFileName(leaf, tooLong);
    }
};

// The line end after END opens a fourth, empty line. On writing, line ends go only between lines
// and ^Z follows the last one, so that empty line is what brings back the final CR LF; without it
// the saved file would be two bytes shorter.
TEST_F(Files, ThreeCrLfLinesLoadAsFourAndSaveIdentically) {
    const std::string bytes = "LDAA #1\r\n  STAA $10\r\nEND\r\n\x1a";
    writeHost(host("PROG.ASM"), bytes);
    open("prog");
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"LDAA #1", "  STAA $10", "END", ""}));
    EXPECT_FALSE(w->modified);
    EXPECT_EQ(shortFileName(w->fileName), "PROG.ASM");
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 1);
    // Lines read keep exactly their own size.
    EXPECT_EQ(lineAt(w, 3)->capacity, 4);
    // The text is not modified at this point, yet the save is carried out in full: the backup
    // checked below exists only because of it.
    command(commandSave);
    EXPECT_EQ(editor.lastErrorNumber, 0);
    EXPECT_EQ(readHost(host("PROG.ASM")), bytes);
    EXPECT_EQ(readHost(host("PROG.BAK")), bytes);
    EXPECT_FALSE(w->modified);
}

// A line holds at most 199 characters. Longer ones are broken without losing any: 1000 characters
// give five lines of 199 and one of 5. Tabs expand to stops of 8 columns, blanks at the end of a
// line go, a CR without LF stays in the line, and ^Z ends the text.
TEST_F(Files, LineLengthsAndEndsAsRead) {
    struct Case { std::string bytes; std::vector<std::string> lines; };
    std::string l250(250, 'x');
    // Running letters instead of one repeated character make the break visible: the second part
    // must begin with the letter of index 199, which is 'r' (199 % 26 = 17), so a character lost
    // or doubled at the break shows up.
    for (int i = 0; i < 250; ++i) l250[size_t(i)] = char('a' + i % 26);
    // One literal is split after \x1a because the C behind it would be read as one more hex digit
    // of the escape.
    Case cases[] = {
        {l250 + "\r\n", {l250.substr(0, 199), l250.substr(199), ""}},
        {"", {"", ""}},
        {"\x1a" "ignored\r\n", {"", ""}},
        {"A\r\nB\x1a" "C\r\nD", {"A", "B", ""}},
        {"no final line end", {"no final line end", ""}},
        {"\tX\r\n", {"        X", ""}},
        {"ab\tc\r\n", {"ab      c", ""}},
        {"lone\ncr\rboth\r\n", {"lone", "cr\rboth", ""}},
        {"ABC   \r\n", {"ABC", ""}},
        {std::string(1000, 'q'), {std::string(199, 'q'), std::string(199, 'q'), std::string(199, 'q'),
                                  std::string(199, 'q'), std::string(199, 'q'), std::string(5, 'q'), ""}},
        {std::string(30, '\t') + "x\r\n", {"", ""}},  // tabs would pass column 200: dropped
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string leaf = "CASE" + std::to_string(n++) + ".ASM";
        writeHost(host(leaf), c.bytes);
        // The same window takes every case, so its text, the window count and its name are put
        // back first; otherwise lines of the case before could show up in the comparison.
        setText(w, {""});
        editor.windowCount = 1;
        w->fileName.assign("NONAME.ASM");
        // With false the file is loaded as the text of the window. With true, as other tests use
        // it, it is read into the existing text as a block.
        ASSERT_TRUE(readFile(dosName(leaf.c_str()), false)) << leaf;
        EXPECT_EQ(textOf(w), c.lines) << leaf;
    }
}

// An empty file is read as two empty lines. One CR LF goes between them and ^Z after the second,
// so saving makes three bytes out of none. A new file that does not exist yet starts with a single
// line instead.
TEST_F(Files, EmptyFileSavesAsLineEndAndEndByte) {
    writeHost(host("EMPTY.ASM"), "");
    open("EMPTY.ASM");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"", ""}));
    command(commandSave);
    EXPECT_EQ(readHost(host("EMPTY.ASM")), std::string("\r\n\x1a"));
}

// Values that reading acts on, such as ^Z, which ends the text, and the tab, which is expanded,
// are left out; the others, NUL included, must come through unchanged.
TEST_F(Files, BinaryBytesSurviveTheRoundTripAsLines) {
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        if (c != 26 && c != 13 && c != 9 && c != ' ') bytes += char(c);
    writeHost(host("BIN.DAT"), bytes);
    open("BIN.DAT");
    // 251 bytes: the LF ends the first line, the 241 after it break into 199
    // and 42, and the broken line's rest is a line of its own.
    ASSERT_EQ(lineCount(w), 4);
    EXPECT_EQ(lineText(lineAt(w, 1)) + "\n" + lineText(lineAt(w, 2)) + lineText(lineAt(w, 3)), bytes);
    EXPECT_EQ(readHost(host("BIN.DAT")), bytes);  // reading never touches the file
}

// Text files made on the host end their lines with a bare LF and have no ^Z:
// they are read as lines and written back the same way, byte for byte; a DOS
// text keeps CR LF and its ^Z.
TEST_F(Files, HostAndDosLineEndsAreWrittenBackAsFound) {
    // Bare LF is written back only when every line end read was a bare LF and no ^Z was found. One
    // CR LF, as in MIXED.ASM, or a ^Z, as in LFZ.ASM, makes the whole text a DOS text with CR LF
    // and ^Z. Tabs come back as blanks, since compression is off.
    struct Case { const char* leaf; std::string bytes; std::string saved; } cases[] = {
        {"HOST.ASM", "start\tldaa #1\n\tstaa $1000\n", "start   ldaa #1\n        staa $1000\n"},
        {"NOEND.ASM", "a\nb", "a\nb\n"},  // the last line gets its line end
        {"DOS.ASM", "a\r\nb\r\n\x1a", "a\r\nb\r\n\x1a"},
        {"MIXED.ASM", "a\nb\r\n", "a\r\nb\r\n\x1a"},
        {"LFZ.ASM", "a\nb\n\x1a", "a\r\nb\r\n\x1a"},
    };
    for (const Case& c : cases) {
        writeHost(host(c.leaf), c.bytes);
        setText(w, {""});
        editor.windowCount = 1;
        w->fileName = dosName(c.leaf);
        ASSERT_TRUE(readFile(w->fileName, false)) << c.leaf;
        // HOST.ASM is the only leaf that begins with H and the only case whose first line is not
        // "a".
        EXPECT_EQ(lineText(lineAt(w, 1)), c.leaf[0] == 'H' ? "start   ldaa #1" : "a") << c.leaf;
        w->modified = true;
        command(commandSave);
        EXPECT_EQ(readHost(host(c.leaf)), c.saved) << c.leaf;
    }
}

// A tab replaces blanks that reach the next stop of 8 columns. In "AB      C" the six blanks fill
// columns 3 to 8 and become one tab; of the 15 blanks before Y the first eight do and the other
// seven stay. The single blank in "A B" reaches no stop.
TEST_F(Files, TabsCompressedOnWritingWhenSwitchedOn) {
    ideSettings.compressTabs = true;
    setText(w, {"        X", "AB      C", "A       B", "               Y", "A B"});
    uint8_t out[256];
    struct Case { int line; std::string image; } cases[] = {
        {1, "\tX"}, {2, "AB\tC"}, {3, "A\tB"}, {4, "\t       Y"}, {5, "A B"},
    };
    for (const Case& c : cases) {
        // The image is not zero-terminated: its length is the return value, and the string below
        // is built from that length.
        int n = fileLineImage(lineAt(w, c.line), out, true);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.image) << c.line;
    }
    editor.windowCount = 1;
    ASSERT_TRUE(saveText(dosName("TABS.ASM"), true));
    EXPECT_EQ(readHost(host("TABS.ASM")), std::string("\tX\r\nAB\tC\r\nA\tB\r\n\t       Y\r\nA B\x1a"));
    // The setting is global, so it is switched back here for the tests that run later in the same
    // process.
    ideSettings.compressTabs = false;
}

// Only one older generation is kept: the file just replaced becomes TEST.BAK, and the "older"
// content that had this name is gone.
TEST_F(Files, SavingOverRenamesTheOldFileToBak) {
    writeHost(host("TEST.ASM"), "old\r\n\x1a");
    writeHost(host("TEST.BAK"), "older");
    open("TEST");
    insertChar('X');
    EXPECT_TRUE(w->modified);
    command(commandSave);
    EXPECT_EQ(readHost(host("TEST.ASM")), std::string("Xold\r\n\x1a"));
    EXPECT_EQ(readHost(host("TEST.BAK")), std::string("old\r\n\x1a"));
    EXPECT_FALSE(w->modified);
}

// Opening a name that does not exist yet tries out whether the file could be made, so a bad place
// is reported now and not at the first save. The trial must leave no file, and a window opened for
// a name that fails is taken away again.
TEST_F(Files, NewFileIsProvedWritableAndNotLeftBehind) {
    open("FRESH");
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_EQ(shortFileName(w->fileName), "FRESH.ASM");
    EXPECT_FALSE(hostExists(host("FRESH.ASM")));
    EXPECT_EQ(textOf(w), (std::vector<std::string>{""}));
    // In a directory that cannot be written: message 5, the window goes again.
    ASSERT_EQ(mkdir(host("RO").c_str(), 0555), 0);
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    command(commandOpenWindow, "RO\\NEW.ASM\r");
    EXPECT_EQ(editor.lastErrorNumber, 5);
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_EQ(ringWindowCount(), 1);
}

// Mode 0200 forbids reading but allows writing. Taking every failed read for a new file would here
// create the file over the old one and empty it, so the open must end with message 5.
TEST_F(Files, AnExistingUnreadableFileIsNeverCreatedOver) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads anything";
    writeHost(host("SECRET.ASM"), "keep me");
    ASSERT_EQ(chmod(host("SECRET.ASM").c_str(), 0200), 0);
    open("SECRET.ASM");
    EXPECT_EQ(editor.lastErrorNumber, 5);
    // The owner needs read permission again, otherwise readHost would give an empty string and the
    // check below would fail for the wrong reason.
    chmod(host("SECRET.ASM").c_str(), 0600);
    EXPECT_EQ(readHost(host("SECRET.ASM")), "keep me");
}

TEST_F(Files, BadNamesGetTheirMessages) {
    struct Case { const char* typed; int message; } cases[] = {
        {"NUL", 34},               // a device cannot be read
        {"D:\\PROG.ASM", 128},     // drive not ready
        {"*.ASM", 5},              // wildcards name no file that could be made
        {"NODIR\\X.ASM", 5},       // no such directory
        {"C:\\PROC\\NEW.ASM", 5},   // a directory nobody can write in
    };
    for (const Case& c : cases) {
        std::string keys = std::string(c.typed) + "\r";
        command(commandOpenWindow, keys.c_str());
        EXPECT_EQ(editor.lastErrorNumber, c.message) << c.typed;
        // The count stays 0 because the window from set-up is not counted until a file is opened
        // in it. A name that fails must leave it like that, for the next case too.
        EXPECT_EQ(editor.windowCount, 0) << c.typed;
    }
    // A directory: it exists, so it is not made a new file either.
    ASSERT_EQ(mkdir(host("SUB.ASM").c_str(), 0755), 0);
    command(commandOpenWindow, "SUB.ASM\r");
    EXPECT_EQ(editor.lastErrorNumber, 5);
    struct stat st;
    ASSERT_EQ(stat(host("SUB.ASM").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The type has to be found out before reading: opening a FIFO without a writer blocks, and reading
// /dev/zero never ends, so a mistake here hangs the test instead of failing it. ZERO.ASM is a
// link, which shows that the type of the target is what counts.
TEST_F(Files, FifoAndDevicesAreNeverReadAsTexts) {
    ASSERT_EQ(mkfifo(host("PIPE.ASM").c_str(), 0644), 0);  // nobody writes to it: an open would wait
    ASSERT_EQ(symlink("/dev/zero", host("ZERO.ASM").c_str()), 0);  // endless
    for (const char* typed : {"PIPE.ASM\r", "ZERO.ASM\r"}) {
        command(commandOpenWindow, typed);
        EXPECT_EQ(editor.lastErrorNumber, 34) << typed;
        EXPECT_EQ(editor.windowCount, 0) << typed;
    }
    // Read into a text as a block: the same.
    writeHost(host("MAIN.ASM"), "main\r\n");
    open("MAIN");
    EXPECT_FALSE(readFile(dosName("PIPE.ASM"), true));
    EXPECT_EQ(editor.lastErrorNumber, 34);
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"main", ""}));
}

TEST_F(Files, ReadingThatChangesTheTextSaysSoOnce) {
    // The NUL case gives its length of 10, because a plain literal would end at the first NUL. The
    // long-line count is the number of breaks: 450 characters break twice and 200 once, which
    // makes 3, while exactly 199 break nowhere. 24 tabs reach column 192 and leave room for the x;
    // 25 reach 200, so what follows them is dropped.
    struct Case {
        const char* leaf;
        std::string bytes;
        const char* said;  // nullptr: nothing
    } cases[] = {
        {"PLAIN.ASM", "ok\r\n\x1a", nullptr},
        {"AFTERZ.ASM", "ok\r\n\x1a" + std::string(29002, 'b'), " Binary or non-text file: 29,002 bytes after ^Z not read - DO NOT SAVE"},
        {"NULS.ASM", std::string("a\0b\0\r\nc\0\r\n", 10), " Binary or non-text file: 3 NUL bytes - DO NOT SAVE"},
        {"LONG.ASM", std::string(450, 'x') + "\r\n" + std::string(200, 'y') + "\r\nshort\r\n",
         " Binary or non-text file: 3 long lines split - DO NOT SAVE"},
        {"EDGE.ASM", std::string(199, 'x') + "\r\n" + std::string(199, 'z'), nullptr},
        {"TABCUT.ASM", std::string(25, '\t') + "tail\r\nok\r\n", " Binary or non-text file: 1 line cut after its tabs - DO NOT SAVE"},
        {"TABFIT.ASM", std::string(24, '\t') + "x\r\n", nullptr},
    };
    for (const Case& c : cases) {
        writeHost(host(c.leaf), c.bytes);
        // Empties row 1, so a warning from the case before cannot be taken for one from this case.
        showPromptMessage("");
        std::string typed = std::string(c.leaf) + "\r";
        command(commandOpenWindow, typed.c_str());
        ASSERT_EQ(editor.lastErrorNumber, 0) << c.leaf;
        std::string shown = promptShown();
        if (c.said) EXPECT_EQ(shown.substr(0, std::strlen(c.said)), c.said) << c.leaf;
        else EXPECT_EQ(shown.find("Binary"), std::string::npos) << c.leaf;
        // Brings the count back to 0, so the next case is again the first file opened and does not
        // add a second window.
        closeCurrentWindow(false);
    }
}

// A save moves what has the name to .BAK. Done to a directory, that would carry away the whole
// folder, so it must be refused before anything is renamed.
TEST_F(Files, SavingOverADirectoryTouchesNothing) {
    ASSERT_EQ(mkdir(host("DIR.ASM").c_str(), 0755), 0);
    setText(w, {"text"});
    editor.windowCount = 1;
    EXPECT_FALSE(saveText(dosName("DIR.ASM"), true));
    EXPECT_EQ(editor.lastErrorNumber, 5);
    EXPECT_FALSE(hostExists(host("DIR.BAK")));
}

// A drive that is not ready leaves a flag besides the return code. While the flag is set checkIo
// reports 128 whatever the code is, then clears it, so the next code 2 is reported as plain 2. A
// flag left set would turn later, unrelated errors into drive errors.
TEST_F(Files, CriticalErrorIsReportedOnce) {
    DosHandle h;
    int rc = dosOpen("D:\\X.ASM", dosReadOnly, h);
    EXPECT_NE(rc, 0);
    EXPECT_TRUE(files.criticalError);
    editor.lastErrorNumber = 0;
    EXPECT_TRUE(checkIo(rc));
    EXPECT_EQ(editor.lastErrorNumber, 128);
    EXPECT_EQ(files.lastReported, 2);
    EXPECT_FALSE(files.criticalError);
    editor.lastErrorNumber = 0;
    EXPECT_FALSE(checkIo(0));
    EXPECT_EQ(editor.lastErrorNumber, 0);
    EXPECT_TRUE(checkIo(2));
    EXPECT_EQ(editor.lastErrorNumber, 2);
}

// Opening the same file twice gives two windows on one set of lines, with the same text id and top
// line. The change typed in the second is therefore in the first as well, and closing one of them
// loses nothing; only closing the last window of a text would have to ask.
TEST_F(Files, TwoWindowsOnOneModifiedTextCloseUnasked) {
    writeHost(host("TWO.ASM"), "one\r\ntwo\r\n");
    open("TWO");
    open("TWO");
    ASSERT_EQ(editor.windowCount, 2);
    EditWindow* second = editor.currentWindow;
    ASSERT_NE(second, w);
    EXPECT_EQ(second->textId, w->textId);
    EXPECT_EQ(second->topLine, w->topLine);
    insertChar('X');
    EXPECT_TRUE(second->modified);
    command(commandCloseThird);  // nothing typed: a question would get no answer
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_EQ(editor.currentWindow, w);
    EXPECT_TRUE(w->modified);
    EXPECT_EQ(lineText(lineAt(w, 1)), "Xone");
}

// Goes through the three answers to the save question. After N the other text is dropped and the
// first window becomes current, so the Y typed next goes into Q.ASM. Closing the last window also
// tells the editor to quit.
TEST_F(Files, CloseAsksAboutSaving) {
    writeHost(host("Q.ASM"), "q\r\n");
    open("Q");
    open("OTHER");
    ASSERT_EQ(editor.windowCount, 2);
    EditWindow* other = editor.currentWindow;
    insertChar('Z');
    command(commandCloseThird, "\x1b");  // Esc: stays open
    EXPECT_EQ(editor.windowCount, 2);
    EXPECT_EQ(editor.currentWindow, other);
    command(commandCloseThird, "n");     // N: closed, nothing written
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_FALSE(hostExists(host("OTHER.ASM")));
    EXPECT_EQ(editor.currentWindow, w);
    insertChar('Y');
    command(commandCloseThird, "y");     // Y: saved, then closed
    EXPECT_EQ(readHost(host("Q.ASM")), std::string("Yq\r\n\x1a"));
    EXPECT_EQ(editor.windowCount, 0);
    EXPECT_TRUE(keys.quitEditor);
}

// The text at the cursor is cut in two and the block goes between the parts. PART has no final
// line end, so its last line is joined with "def" and the block ends at column 3, just behind
// "Y2". PART2 ends with one, so "def" moves to its own line and the block ends there at column 1.
TEST_F(Files, ReadingIntoTheMiddleOfALineMarksTheBlock) {
    writeHost(host("PART.ASM"), "X1\r\nY2");
    writeHost(host("PART2.ASM"), "X1\r\nY2\r\n");
    setText(w, {"abcdef", "next"});
    editor.windowCount = 1;
    placeAt(w, 1, 4);
    command(commandReadBlock, "PART\r");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"abcX1", "Y2def", "next"}));
    EXPECT_EQ(editor.blockBegin.line, lineAt(w, 1));
    EXPECT_EQ(editor.blockBegin.column, 4);
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 2));
    EXPECT_EQ(editor.blockEnd.column, 3);
    EXPECT_FALSE(editor.blockHidden);
    EXPECT_TRUE(w->modified);
    EXPECT_EQ(w->currentLine, lineAt(w, 1));
    EXPECT_EQ(w->column, 4);
    // A file that ends with a line end: the rest of the line follows on its own line.
    setText(w, {"abcdef"});
    placeAt(w, 1, 4);
    command(commandReadBlock, "PART2\r");
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"abcX1", "Y2", "def"}));
    EXPECT_EQ(editor.blockEnd.line, lineAt(w, 3));
    EXPECT_EQ(editor.blockEnd.column, 1);
}

TEST_F(Files, WriteBlockAndItsQuestions) {
    setText(w, {"first line", "second", "third line"});
    editor.windowCount = 1;
    command(commandWriteBlock, "OUT\r");
    EXPECT_EQ(editor.lastErrorNumber, 26);
    // The begin column belongs to the block and the end column does not: from column 7 "first
    // line" gives "line", and up to column 6 "third line" gives "third". Without any block the
    // command above stops with message 26.
    placeAt(w, 1, 7);
    markBlockBegin();
    placeAt(w, 3, 6);
    markBlockEnd();
    command(commandWriteBlock, "OUT\r");
    EXPECT_EQ(readHost(host("OUT.ASM")), std::string("line\r\nsecond\r\nthird\x1a"));
    command(commandWriteBlock, "OUT\rn");  // exists: N keeps the old file
    EXPECT_EQ(readHost(host("OUT.ASM")), std::string("line\r\nsecond\r\nthird\x1a"));
    placeAt(w, 1, 1);
    markBlockBegin();
    // The Y overwrites the old file without keeping it as .BAK, unlike saving a text.
    command(commandWriteBlock, "OUT\ry");
    EXPECT_EQ(readHost(host("OUT.ASM")), std::string("first line\r\nsecond\r\nthird\x1a"));
    EXPECT_FALSE(hostExists(host("OUT.BAK")));
}

// The block is about 40,700 bytes against a limit of 10,000, so the write fails on the way. The
// old file must stay whole and no unfinished file may remain.
TEST_F(Files, BlockWriteThatFailsLeavesTheFileWhole) {
    std::string old = "old block file\r\n\x1a";
    writeHost(host("BLK.ASM"), old);
    setText(w, std::vector<std::string>(400, std::string(100, 'q')));
    editor.windowCount = 1;
    placeAt(w, 1, 1);
    markBlockBegin();
    placeAt(w, 400, 50);
    markBlockEnd();
    // Output still buffered would be copied by the fork and could then be written twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Going over the size limit raises SIGXFSZ, which would end the child. Ignored, it makes
        // the write fail with an error instead, and that is the path tested here.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{10000, 10000};
        setrlimit(RLIMIT_FSIZE, &lim);
        bool ok = writeBlock(dosName("BLK.ASM"));
        // Leaves at once. Returning from the test would run TearDown in the child and remove the
        // folder that the parent is about to check. The exit status is the only result the parent
        // gets, since failures recorded in the child do not reach it.
        _exit(!ok && editor.lastErrorNumber == 240 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readHost(host("BLK.ASM")), old);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"BLK.ASM"});
}

// The print job has CR LF after every line, the last one included, and no ^Z. The byte 01 goes out
// unchanged, and the end column still applies: "third" up to column 3 prints "th".
TEST_F(Files, PrintBlockGoesToTheRawPrinter) {
    std::string printed = host("printer.out");
    setenv("QUOR11_LPT1", printed.c_str(), 1);
    setText(w, {"  first", "second\x01", "third"});
    editor.windowCount = 1;
    command(commandPrintBlock);
    EXPECT_EQ(editor.lastErrorNumber, 26);
    placeAt(w, 1, 4);
    markBlockBegin();
    placeAt(w, 3, 3);
    markBlockEnd();
    command(commandPrintBlock);
    EXPECT_EQ(editor.lastErrorNumber, 0);
    dosClose(files.printer);  // the job ends when the device is closed
    // The handle is global and is closed now; without this it would still look open to whatever
    // prints next.
    files.printer = dosNoHandle;
    std::string out = readHost(printed);
    // The begin column is not used: whole first line.
    EXPECT_EQ(out, std::string("  first\r\nsecond\x01\r\nth\r\n"));
    unsetenv("QUOR11_LPT1");
}

TEST_F(Files, SaveUnderANewNameRenamesEveryWindowOfTheText) {
    setText(w, {"abc"});
    editor.windowCount = 1;
    // The two windows share one text, in rows 13 to 24 and down to row 12. The name is kept in
    // each window, so a save under a new name has to change both; otherwise the second would still
    // carry the old one.
    EditWindow* o = shareWindow(w, 13, 24);
    w->lastRow = 12;
    command(commandSaveAs, "NEWNAME\r");
    EXPECT_EQ(readHost(host("NEWNAME.ASM")), std::string("abc\x1a"));
    EXPECT_EQ(shortFileName(w->fileName), "NEWNAME.ASM");
    EXPECT_EQ(shortFileName(o->fileName), "NEWNAME.ASM");
    // Over an existing file: asked, N leaves it.
    writeHost(host("EXIST.ASM"), "keep");
    command(commandSaveAs, "EXIST\rn");
    EXPECT_EQ(readHost(host("EXIST.ASM")), "keep");
    EXPECT_EQ(shortFileName(w->fileName), "NEWNAME.ASM");
}

// For a text without a name the plain save asks for one and then keeps it, so the save-and-close
// below needs no keys at all.
TEST_F(Files, SaveOfAnUnnamedTextAsksForAName) {
    setText(w, {"unnamed"});
    editor.windowCount = 1;
    w->modified = true;
    command(commandSave, "GIVEN\r");
    EXPECT_EQ(readHost(host("GIVEN.ASM")), std::string("unnamed\x1a"));
    EXPECT_EQ(shortFileName(w->fileName), "GIVEN.ASM");
    EXPECT_FALSE(w->modified);
    // Save and close with a name: written, window closed.
    insertChar('!');
    command(commandSaveAndClose);
    EXPECT_EQ(readHost(host("GIVEN.ASM")), std::string("!unnamed\x1a"));
    EXPECT_EQ(editor.windowCount, 0);
}

// Parts of a path that exist are matched without regard to case and take the spelling on disk;
// parts that do not exist keep the case as typed, as in "sub/name.extension". Drive C: is the
// host's root, blanks in front are skipped, and the name ends at the next blank.
TEST_F(Files, NamesAreHostPathsOfFullLengthAndCase) {
    std::string cwd;
    dosGetCurrentDir(cwd);
    ASSERT_EQ(mkdir(host("Sub").c_str(), 0755), 0);
    writeHost(host("Sub/Existing.Inc"), "x");
    struct Case { const char* typed; std::string full; } cases[] = {
        {"prog", cwd + "/prog"},
        {"  prog.asm rest", cwd + "/prog.asm"},
        {"averyveryLongName.asmx", cwd + "/averyveryLongName.asmx"},
        {"timer_interrupt.s19", cwd + "/timer_interrupt.s19"},
        {"C:\\X\\Y.Z", "/X/Y.Z"},
        {"\\ROOT.ASM", "/ROOT.ASM"},
        {"/abs/path/prog.asm", "/abs/path/prog.asm"},
        {"C:rel.asm", cwd + "/rel.asm"},
        {"D:rel.asm", "D:rel.asm"},  // another drive stays as given; using it reports the drive
        {"sub\\existing.inc", cwd + "/Sub/Existing.Inc"},
        {"./SUB/../sub//EXISTING.INC", cwd + "/Sub/Existing.Inc"},
        {"sub/name.extension", cwd + "/Sub/name.extension"},
    };
    for (const Case& c : cases) {
        // Starts as true, so the check also proves that the function clears the flag and does not
        // just leave it alone.
        bool tooLong = true;
        FileName n = normaliseFileName(c.typed, tooLong);
        EXPECT_FALSE(tooLong);
        EXPECT_EQ(n.str(), c.full) << c.typed;
    }
    bool tooLong = false;
    EXPECT_TRUE(normaliseFileName("   ", tooLong).empty());
    // This path has 268 characters. An empty result alone can also mean that nothing was typed, as
    // above; the flag tells the two apart.
    std::string deep = "/" + std::string(200, 'D') + "/" + std::string(60, 'E') + "/X.ASM";
    EXPECT_TRUE(normaliseFileName(deep, tooLong).empty());
    EXPECT_TRUE(tooLong);
    // The extension only when the name has none, in the name's case.
    EXPECT_EQ(withDefaultExtension(FileName("/a.b/name"), "ASM").str(), "/a.b/name.asm");
    // Only a dot inside the last part counts as an extension: neither the one in the folder "/A.B"
    // nor the one that begins ".hidden". For the backup just the last extension is replaced, so
    // my.prog.asm becomes my.prog.bak.
    EXPECT_EQ(withDefaultExtension(FileName("/A.B/NAME"), "ASM").str(), "/A.B/NAME.ASM");
    EXPECT_EQ(withDefaultExtension(FileName("/x/name.s"), "ASM").str(), "/x/name.s");
    EXPECT_EQ(withDefaultExtension(FileName("/x/.hidden"), "ASM").str(), "/x/.hidden.asm");
    EXPECT_EQ(backupName(FileName("/x/prog.asm")).str(), "/x/prog.bak");
    EXPECT_EQ(backupName(FileName("/x/PROG.ASM")).str(), "/x/PROG.BAK");
    EXPECT_EQ(backupName(FileName("/x/my.prog.asm")).str(), "/x/my.prog.bak");
    EXPECT_EQ(backupName(FileName("/x.y/prog")).str(), "/x.y/prog.bak");
}

// The typed name has 253 characters and would fit alone; the temporary folder in front adds at
// least 16. Cutting the path instead would open or create some other file.
TEST_F(Files, TooLongAPathIsRefusedNotCut) {
    // Relative to the current directory the full path passes 255 characters.
    std::string typed = std::string(240, 'd') + "/eeeeeeee.asm\r";
    command(commandOpenWindow, typed.c_str());
    EXPECT_EQ(editor.lastErrorNumber, 3);
    EXPECT_EQ(editor.windowCount, 0);
}

TEST_F(Files, ALongNameTypedAtThePromptIsKeptWhole) {
    std::string name(120, 'n');
    name += ".asm";
    writeHost(host(name), "LDAA #1\r\n");
    command(commandOpenWindow, (name + "\r").c_str());
    EXPECT_EQ(editor.lastErrorNumber, 0);
    EXPECT_EQ(shortFileName(w->fileName), name);
    EXPECT_EQ(textOf(w), (std::vector<std::string>{"LDAA #1", ""}));
}

TEST_F(Files, DefaultExtensionRefusesWildcards) {
    command(commandDefaultExtension, "a*\r");  // the error display drops the keys typed ahead
    EXPECT_EQ(editor.lastErrorNumber, 49);
    EXPECT_EQ(defaultExtension(), "ASM");
    // The leading dot is dropped and the letters are stored in upper case. After the refusal above
    // the old extension is still in force.
    command(commandDefaultExtension, ".lst\r");
    EXPECT_EQ(defaultExtension(), "LST");
    setText(w, {"x"});
    editor.windowCount = 1;
    command(commandSaveAs, "OUT\r");
    EXPECT_TRUE(hostExists(host("OUT.LST")));
}

TEST_F(Files, ChangeDirectory) {
    ASSERT_EQ(mkdir(host("SUBDIR").c_str(), 0755), 0);
    std::string before;
    dosGetCurrentDir(before);
    // With \x18 in front the typed folder stands alone; the bare CR further down accepts the
    // current directory that the prompt offers and must change nothing. A folder that does not
    // exist gives message 122 and leaves the directory as it was.
    command(commandChangeDirectory, "\x18NOSUCH\r");
    EXPECT_EQ(editor.lastErrorNumber, 122);
    std::string now;
    dosGetCurrentDir(now);
    EXPECT_EQ(now, before);
    command(commandChangeDirectory, "\x18subdir/\r");  // the final separator goes
    EXPECT_EQ(editor.lastErrorNumber, 0);
    dosGetCurrentDir(now);
    EXPECT_EQ(now, before + "/SUBDIR");
    // A longer host name is not cut, so the current directory as offered works.
    ASSERT_EQ(mkdir(host("SUBDIR/LongDirName").c_str(), 0755), 0);
    command(commandChangeDirectory, "\x18LongDirName\r");
    EXPECT_EQ(editor.lastErrorNumber, 0);
    command(commandChangeDirectory, "\r");
    EXPECT_EQ(editor.lastErrorNumber, 0);
    dosGetCurrentDir(now);
    EXPECT_EQ(now, before + "/SUBDIR/LongDirName");
    command(commandChangeDirectory, "\x18..\\..\r");
    dosGetCurrentDir(now);
    EXPECT_EQ(now, before);
    // An absolute host folder.
    command(commandChangeDirectory, ("\x18" + before + "/SUBDIR\r").c_str());
    EXPECT_EQ(editor.lastErrorNumber, 0);
    dosGetCurrentDir(now);
    EXPECT_EQ(now, before + "/SUBDIR");
}

// A failed save must leave the modified mark and the lines alone, as they are then the only copy
// of the work. The second case accepts any message, since its number depends on how the create
// fails.
TEST_F(Files, SavesThatCannotBeWrittenKeepTheText) {
    setText(w, {"precious"});
    editor.windowCount = 1;
    w->modified = true;
    struct Case { const char* name; int message; } cases[] = {
        {"D:\\X.ASM", 128},
        {"C:\\PROC\\X.ASM", 0},  // the DOS error of the create
    };
    for (const Case& c : cases) {
        editor.lastErrorNumber = 0;
        EXPECT_FALSE(saveText(FileName(c.name), true)) << c.name;
        if (c.message) EXPECT_EQ(editor.lastErrorNumber, c.message) << c.name;
        else EXPECT_NE(editor.lastErrorNumber, 0) << c.name;
        EXPECT_TRUE(w->modified);
        EXPECT_EQ(textOf(w), (std::vector<std::string>{"precious"}));
    }
    EXPECT_FALSE(files.criticalError);  // reported, then forgotten
}

TEST_F(Files, ReadingStopsWhenMemoryRunsOut) {
    std::string big;
    // The file comes to about 182,000 bytes, more than the heap of 96 KB set up below can hold, so
    // reading has to stop part of the way.
    for (int i = 0; i < 3000; ++i) big += "line " + std::to_string(i) + std::string(50, '.') + "\r\n";
    writeHost(host("HUGE.ASM"), big);
    // Setting up the heap again discards the window made during set-up, so the editor state and
    // the window are made anew and w is fetched again before use.
    heapInit(96 * 1024);
    initEditorState();
    createFirstWindow();
    w = editor.currentWindow;
    open("HUGE");
    // Nothing was typed, yet the text counts as modified, because it holds only the first part of
    // the file.
    EXPECT_TRUE(w->modified);  // DO NOT SAVE
    EXPECT_FALSE(keys.commandFailed);
    int n = lineCount(w);
    EXPECT_GT(n, 100);
    EXPECT_LT(n, 3000);
    EXPECT_EQ(lineText(lineAt(w, 1)), "line 0" + std::string(50, '.'));
    EXPECT_EQ(editor.memoryReserve, 4000);
    EXPECT_FALSE(editor.exactSizing);
    // What was read is whole lines in order.
    EXPECT_EQ(lineText(lineAt(w, 100)), "line 99" + std::string(50, '.'));
}

// Every modified text gets a copy beside its file under the name with ".save" added, and the
// return value counts the copies. The second file was never saved, so its copy is the only thing
// on disk.
TEST_F(Files, EmergencyCopiesOfModifiedTexts) {
    writeHost(host("WORK.ASM"), "saved\r\n");
    open("WORK");
    open("SCRATCH");
    insertChar('n');
    editor.currentWindow = w;
    insertChar('m');
    EXPECT_EQ(writeEmergencyCopies(), 2);
    EXPECT_EQ(readHost(host("WORK.ASM.save")), std::string("msaved\r\n\x1a"));
    EXPECT_EQ(readHost(host("SCRATCH.ASM.save")), std::string("n\x1a"));
    EXPECT_EQ(readHost(host("WORK.ASM")), "saved\r\n");  // the file itself is not touched
    w->modified = false;
    editor.currentWindow->next->modified = false;
    // Clears the mark in every slot of the window pool, whichever windows are open, so the second
    // call has nothing to copy.
    for (EditWindow& x : editor.windowPool) x.modified = false;
    EXPECT_EQ(writeEmergencyCopies(), 0);
}

TEST_F(Files, EmergencyCopyKeepsTheLineEndsOfTheFile) {
    writeHost(host("HOST.ASM"), "one\ntwo\n");
    open("HOST");
    insertChar('m');
    EXPECT_EQ(writeEmergencyCopies(), 1);
    EXPECT_EQ(readHost(host("HOST.ASM.save")), "mone\ntwo\n");
}

// The first two candidate names are taken, one by a link and one by an older copy. The copy must
// go to the first free name, .save.2, as a newly created file: opening the link for writing would
// overwrite VICTIM. Mode 0600 keeps the unsaved text readable by its owner only.
TEST_F(Files, EmergencyCopyNeverOpensWhatIsThere) {
    writeHost(host("WORK.ASM"), "saved\r\n");
    writeHost(host("VICTIM"), "precious");
    ASSERT_EQ(chmod(host("VICTIM").c_str(), 0600), 0);
    ASSERT_EQ(symlink("VICTIM", host("WORK.ASM.save").c_str()), 0);  // planted
    writeHost(host("WORK.ASM.save.1"), "an older copy");
    open("WORK");
    insertChar('m');
    EXPECT_EQ(writeEmergencyCopies(), 1);
    EXPECT_EQ(readHost(host("VICTIM")), "precious");
    EXPECT_EQ(readHost(host("WORK.ASM.save.1")), "an older copy");
    EXPECT_EQ(readHost(host("WORK.ASM.save.2")), std::string("msaved\r\n\x1a"));
    struct stat st {};
    ASSERT_EQ(stat(host("WORK.ASM.save.2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(emergencyReport().find("is in " + host("WORK.ASM.save.2")), std::string::npos) << emergencyReport();
}

TEST_F(Files, EmergencyCopyFallsBackToAPrivateFolder) {
    ASSERT_EQ(mkdir(host("SUB").c_str(), 0755), 0);
    writeHost(host("SUB/GONE.ASM"), "text\r\n");
    open("SUB\\GONE");
    insertChar('x');
    ASSERT_EQ(std::system(("rm -rf '" + host("SUB") + "'").c_str()), 0);  // nothing can go beside it now
    // Points the fallback into the folder of the test, so the copy neither lands in the real home
    // folder nor outlives the test. The folder "state" does not exist yet and has to be made on
    // the way, with mode 0700 for the part that belongs to the editor.
    setenv("XDG_STATE_HOME", host("state").c_str(), 1);
    EXPECT_EQ(writeEmergencyCopies(), 1) << emergencyReport();
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(readHost(host("state/quor11/GONE.ASM.save")), std::string("xtext\r\n\x1a"));
    struct stat st {};
    ASSERT_EQ(stat(host("state/quor11").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(hostExists("/tmp/GONE.ASM.save"));
}

// The text is about 204,000 bytes against a limit of 50,000, so both the place beside the file and
// the fallback folder fail. A copy cut short could be taken for the whole text, so it is removed,
// and the report has to give the reason.
TEST_F(Files, EmergencyCopyNotWrittenWholeIsRemoved) {
    writeHost(host("HUGE.ASM"), "x\r\n");
    open("HUGE");
    setText(w, std::vector<std::string>(2000, std::string(100, 'h')));
    w->modified = true;
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{50000, 50000};
        setrlimit(RLIMIT_FSIZE, &lim);
        // Set in the child only, so the environment of the parent needs no clean-up.
        setenv("XDG_STATE_HOME", host("state").c_str(), 1);
        int n = writeEmergencyCopies();
        bool told = emergencyReport().find("no copy of the unsaved text") != std::string::npos &&
                    emergencyReport().find("File too large") != std::string::npos;
        _exit(n == 0 && told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(hostExists(host("HUGE.ASM.save")));
    EXPECT_FALSE(hostExists(host("state/quor11/HUGE.ASM.save")));
}

// A write that the disk cannot take (file size limit in a child process):
// the message says so, the previous version stays in the .BAK, and the text
// stays modified for another try.
TEST_F(Files, FullDiskKeepsThePreviousVersion) {
    std::string old = "previous version\r\n\x1a";
    writeHost(host("BIG.ASM"), old);
    open("BIG");
    std::vector<std::string> lines(400, std::string(100, 'z'));
    lines.push_back("end");
    setText(w, lines);
    w->modified = true;
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{10000, 10000};
        setrlimit(RLIMIT_FSIZE, &lim);
        editor.lastErrorNumber = 0;
        bool ok = saveText(w->fileName, true);
        int code = ok ? 1 : 0;
        // The findings travel in the exit status, one bit each: 1 reported success, 2 still
        // modified, 4 message 240, 8 message 101, 16 the text is said to be kept. A good run gives
        // 2 + 4 + 16 = 22, and the mask 12 below demands message 240 without 101.
        if (w->modified) code |= 2;
        if (editor.lastErrorNumber == 240) code |= 4;
        if (editor.lastErrorNumber == 101) code |= 8;
        if (promptShown().find("the text is still in memory") != std::string::npos) code |= 16;
        // A second attempt fails the same way and leaves the file as it was.
        saveText(w->fileName, true);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    EXPECT_EQ(code & 1, 0) << "the save reported success";
    EXPECT_EQ(code & 2, 2) << "the text lost its modified mark";
    EXPECT_EQ(code & 12, 4) << "a full disk is message 240";
    EXPECT_EQ(code & 16, 16) << "the message does not say that the text is kept";
    EXPECT_EQ(readHost(host("BIG.ASM")), old);  // never truncated
    // Neither an unfinished new file nor a BIG.BAK is there: the old file is moved aside only once
    // the new one is complete.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"BIG.ASM"});
}

TEST_F(Files, StopRequestEndsASaveAndKeepsTheFile) {
    writeHost(host("STOP.ASM"), "old\r\n\x1a");
    open("STOP");
    setText(w, std::vector<std::string>(5000, "line"));
    w->modified = true;
    // The stop is already requested when the save starts, so the save must give up before it
    // replaces the file. The flag is global and is cleared right afterwards so that it does not
    // stop later work.
    pcRun.stopRequested = true;
    EXPECT_FALSE(saveText(w->fileName, false));
    pcRun.stopRequested = false;
    EXPECT_TRUE(w->modified);  // the emergency copy takes it
    EXPECT_EQ(readHost(host("STOP.ASM")), "old\r\n\x1a");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"STOP.ASM"});
}

// The inode numbers show how the save works: the backup has the inode of the old file, so it is
// that file under another name, and the saved text is a new file that takes over mode 0640.
// Writing into the old file would keep its inode.
TEST_F(Files, SaveKeepsModeAndLinksTheOldFileAsBak) {
    writeHost(host("MODE.ASM"), "old\r\n\x1a");
    ASSERT_EQ(chmod(host("MODE.ASM").c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(host("MODE.ASM").c_str(), &before), 0);
    open("MODE");
    insertChar('X');
    command(commandSave);
    EXPECT_EQ(editor.lastErrorNumber, 0);
    struct stat now {}, bak {};
    ASSERT_EQ(stat(host("MODE.ASM").c_str(), &now), 0);
    ASSERT_EQ(stat(host("MODE.BAK").c_str(), &bak), 0);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(bak.st_ino, before.st_ino);  // the old file itself, never copied or missing
    EXPECT_NE(now.st_ino, before.st_ino);
    EXPECT_EQ(readHost(host("MODE.ASM")), std::string("Xold\r\n\x1a"));
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"MODE.ASM", "MODE.BAK"}));
}

// Writing the backup through the link would destroy VICTIM. lstat looks at the name itself, and
// after the save it must be a regular file holding the old text.
TEST_F(Files, LinkPlantedAsTheBackupIsReplacedNotFollowed) {
    writeHost(host("PLANT.ASM"), "old\r\n\x1a");
    writeHost(host("VICTIM"), "precious");
    ASSERT_EQ(symlink("VICTIM", host("PLANT.BAK").c_str()), 0);
    open("PLANT");
    insertChar('X');
    command(commandSave);
    EXPECT_EQ(editor.lastErrorNumber, 0);
    EXPECT_EQ(readHost(host("VICTIM")), "precious");
    struct stat st {};
    ASSERT_EQ(lstat(host("PLANT.BAK").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readHost(host("PLANT.BAK")), std::string("old\r\n\x1a"));
}

// Replacing the name LINK.ASM itself would turn the link into a separate file and leave the target
// old. The new file and the backup therefore go into the target's folder, though the backup takes
// its name from the link: REAL/LINK.BAK.
TEST_F(Files, SavingThroughALinkWritesItsTarget) {
    ASSERT_EQ(mkdir(host("REAL").c_str(), 0755), 0);
    writeHost(host("REAL/TARGET.ASM"), "old\r\n\x1a");
    ASSERT_EQ(symlink("REAL/TARGET.ASM", host("LINK.ASM").c_str()), 0);
    open("LINK");
    insertChar('X');
    command(commandSave);
    EXPECT_EQ(editor.lastErrorNumber, 0);
    struct stat st {};
    ASSERT_EQ(lstat(host("LINK.ASM").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readHost(host("REAL/TARGET.ASM")), std::string("Xold\r\n\x1a"));
    EXPECT_EQ(readHost(host("REAL/LINK.BAK")), std::string("old\r\n\x1a"));
    EXPECT_FALSE(hostExists(host("LINK.BAK")));
}

// Opening treats the missing target as a new file. The trial whether it can be written must remove
// neither the link nor leave an empty target behind; the target appears only with the save.
TEST_F(Files, DanglingLinkStaysUntilASaveWritesItsTarget) {
    ASSERT_EQ(mkdir(host("REAL").c_str(), 0755), 0);
    ASSERT_EQ(symlink("REAL/LATER.ASM", host("DANGLE.ASM").c_str()), 0);
    open("DANGLE");
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_EQ(editor.lastErrorNumber, 0);
    struct stat st {};
    ASSERT_EQ(lstat(host("DANGLE.ASM").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(hostExists(host("REAL/LATER.ASM")));  // nothing made by opening
    insertChar('N');
    command(commandSave);
    EXPECT_EQ(editor.lastErrorNumber, 0);
    ASSERT_EQ(lstat(host("DANGLE.ASM").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readHost(host("REAL/LATER.ASM")), std::string("N\x1a"));
}

// The mode alone need not stop a save, which puts a new file in place of the old one, so the
// editor has to ask. N leaves file and modified mark alone; Y writes and the new file is 0444
// again, which is why the next save asks the same question.
TEST_F(Files, ReadOnlyFileIsSavedOnlyWhenAllowed) {
    writeHost(host("RO.ASM"), "old\r\n\x1a");
    ASSERT_EQ(chmod(host("RO.ASM").c_str(), 0444), 0);
    open("RO");
    insertChar('X');
    command(commandSave, "n");
    EXPECT_NE(promptShown().find(" File is read-only. Save anyway? (Y/N)"), std::string::npos);
    EXPECT_EQ(readHost(host("RO.ASM")), std::string("old\r\n\x1a"));
    EXPECT_TRUE(w->modified);
    command(commandSave, "y");
    EXPECT_EQ(readHost(host("RO.ASM")), std::string("Xold\r\n\x1a"));
    struct stat st {};
    ASSERT_EQ(stat(host("RO.ASM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_FALSE(w->modified);
    // And again: no message without a text, the same question.
    insertChar('Y');
    command(commandSave, "y");
    EXPECT_EQ(editor.lastErrorNumber, 0);
    EXPECT_EQ(readHost(host("RO.ASM")), std::string("XYold\r\n\x1a"));
}

TEST_F(Files, ChangedOnDiskIsOverwrittenOnlyWhenAllowed) {
    writeHost(host("BOTH.ASM"), "old\r\n\x1a");
    open("BOTH");
    insertChar('X');
    // Another program saves the file meanwhile.
    std::string other = "theirs\r\n\x1a";
    writeHost(host("BOTH.TMP"), other);
    // The rename puts a different file under the name, as a program that saves by replacing does.
    ASSERT_EQ(rename(host("BOTH.TMP").c_str(), host("BOTH.ASM").c_str()), 0);
    command(commandSave, "n");
    EXPECT_NE(promptShown().find(" File changed on disk since it was read. Overwrite? (Y/N)"), std::string::npos);
    EXPECT_EQ(readHost(host("BOTH.ASM")), other);
    command(commandSave, "y");
    EXPECT_EQ(readHost(host("BOTH.ASM")), std::string("Xold\r\n\x1a"));
    // What this program saved is what it compares with next time: no question.
    showPromptMessage("");
    insertChar('Y');
    command(commandSave);
    EXPECT_EQ(promptShown().find("changed on disk"), std::string::npos);
    EXPECT_EQ(readHost(host("BOTH.ASM")), std::string("XYold\r\n\x1a"));
    // A new text whose name someone else has taken meanwhile asks too.
    open("NEWONE");
    insertChar('Z');
    // The name did not exist when the text was opened, so a file found there now belongs to
    // someone else, and the save has to ask before replacing it.
    writeHost(host("NEWONE.ASM"), other);
    command(commandSave, "n");
    EXPECT_EQ(readHost(host("NEWONE.ASM")), other);
}

}  // namespace

namespace {

// Kills during saves, again and again: after every kill the name holds one
// of the texts whole (the first, the old or the new one), never a part.
TEST_F(Files, KillsDuringSavesLeaveAWholeText) {
    // The texts come to about 1.86 and 2.34 million bytes, large enough for a kill to strike in
    // the middle of a write. They differ in letter and length, so a part of one or a mixture
    // equals none of the allowed contents.
    std::vector<std::string> a(30000, std::string(60, 'a')), b(45000, std::string(50, 'b'));
    // Builds the bytes a save should produce: CR LF between the lines, none after the last, then
    // ^Z.
    auto image = [](const std::vector<std::string>& lines) {
        std::string s;
        for (size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
        return s + "\x1a";
    };
    const std::string first = "first\r\n\x1a", textA = image(a), textB = image(b);
    writeHost(host("CHAOS.ASM"), first);
    open("CHAOS");
    // The fixed seed gives the same series of delays in every run, though where each kill strikes
    // still depends on the machine.
    std::mt19937 rng(20261224);
    const int kills = 200;
    int inSave = 0;
    for (int k = 0; k < kills; ++k) {
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // An earlier child may have replaced the file since the parent opened it. With this
            // mark set the save would find the change and ask, and nobody is there to answer.
            w->onDiskKnown = false;  // the one who saves here owns the file
            for (int round = 0;; ++round) {
                setText(w, round % 2 ? b : a);
                w->modified = true;
                // The loop ends only with the kill or with a failed save. A failure leaves with
                // status 3, which the parent recognises because the child then did not die from a
                // signal.
                if (!saveText(w->fileName, true)) _exit(3);
            }
        }
        usleep(useconds_t(std::uniform_int_distribution<int>(0, 40000)(rng)));
        // A new file beside the name means a save is under way.
        for (const std::string& n : leftovers()) inSave += n.rfind(".CHAOS.ASM.", 0) == 0 ? 1 : 0;
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so the file cannot change any more while it is
        // read and compared.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;
        std::string now = readHost(host("CHAOS.ASM"));
        ASSERT_TRUE(now == first || now == textA || now == textB)
            << "after kill " << k << " the file holds " << now.size() << " bytes";
        // What a kill leaves behind is only the unfinished new file.
        for (const std::string& n : leftovers())
            if (n.rfind(".CHAOS.ASM.", 0) == 0) unlink(host(n).c_str());
    }
    // The number of kills that met a save is reported but not checked, because it depends on
    // timing. It shows how much a run really tested.
    RecordProperty("kills", kills);
    RecordProperty("kills_with_a_save_under_way", inSave);
    std::printf("%d kills, %d with a new file beside the name\n", kills, inSave);
}

}  // namespace
