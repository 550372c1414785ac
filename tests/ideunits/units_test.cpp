/*
 * Tests the parts the IDE's screens are built from, lowest first: the help file parser and viewer,
 * the line editor, the pick list with its directory variant, the Directory item of the options
 * menu, and the menu unit alone. The parser is called with strings; the others run with scripted
 * keys and are judged by the pictures taken at each wait. The fixtures build on each other: UiTest
 * gives a clean PC, PickLists adds a temporary current directory, and DirectoryItem adds an editor
 * and the menu to that. Expected positions are absolute screen cells counted from 1, so they
 * follow from the box coordinates in each call.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/textbuf.h"
#include "editorwindow.h"
#include "ide/ide.h"
#include "ide/options.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/ui/help.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/menu.h"
#include "platform/ui/picklist.h"
#include "platform/ui/strutil.h"
#include "uitest.h"

namespace fs = std::filesystem;

namespace {

using namespace uitest;

// --- help files -----------------------------------------------------------

TEST(HelpFormat, DamagedOrForeignContentsAreRefused) {
    // The exact first line of a valid file. It is case-sensitive, and the version number in it
    // counts as well; a line end of CR LF is accepted.
    const std::string h = "QUOR11 HELP FILE 1\n";
    // The rows come in pairs around the limits: topic number 65535 passes while 0 and 65536 do
    // not, and a line of 200 characters passes while 201 do not. Comments and blank lines may
    // stand before the first topic, and blank lines may follow the end mark, but other text may
    // not. The last row needs the explicit length 20, or the string would end at its NUL: 18
    // characters, the NUL and the newline.
    struct Case {
        std::string content;
        int result;
    } cases[] = {
        {h + "@topic 1 One\ntext\n@end\n", helpOk},
        {"QUOR11 HELP FILE 1\r\n@topic 1 One\r\ntext\r\n@end\r\n", helpOk},
        {h + "# comment\n\n@topic 7 One\n@topic 65535 Two\n@end\n\n\n", helpOk},
        {"", helpNotHelpFile},
        {"QUOR11 HELP FILE 2\n@topic 1 One\n@end\n", helpNotHelpFile},
        {"quor11 help file 1\n@topic 1 One\n@end\n", helpNotHelpFile},
        {h, helpNotHelpFile},                                        // no topic, no end
        {h + "@end\n", helpNotHelpFile},                             // no topic
        {h + "@topic 1 One\ntext\n", helpNotHelpFile},               // truncated
        {h + "@topic 1 One\n@end\nmore\n", helpNotHelpFile},         // after the end
        {h + "stray text\n@topic 1 One\n@end\n", helpNotHelpFile},   // before the first topic
        {h + "@topic 1 One\n@topic 1 Two\n@end\n", helpNotHelpFile}, // duplicate number
        {h + "@topic 0 One\n@end\n", helpNotHelpFile},
        {h + "@topic 65536 One\n@end\n", helpNotHelpFile},
        {h + "@topic x One\n@end\n", helpNotHelpFile},
        {h + "@topic 1\n@end\n", helpNotHelpFile},
        {h + "@topic 1  Blank first\n@end\n", helpNotHelpFile},
        {h + "@topic 1 " + std::string(41, 'T') + "\n@end\n", helpNotHelpFile},
        {h + "@topic 1 One\n@link 2\n@end\n", helpNotHelpFile},       // unknown mark
        {h + "@topic 1 One\nbin\x01ary\n@end\n", helpNotHelpFile},
        {h + "@topic 1 One\n" + std::string(201, 'x') + "\n@end\n", helpNotHelpFile},
        {h + "@topic 1 One\n" + std::string(200, 'x') + "\n@end\n", helpOk},
        {std::string("QUOR11 HELP FILE 1\0\n", 20) + "@topic 1 One\n@end\n", helpNotHelpFile},
    };
    for (const Case& c : cases) {
        // A new HelpFile for each row, so nothing parsed from one content can influence the next.
        HelpFile f;
        EXPECT_EQ(helpParse(c.content, f), c.result) << c.content.substr(0, 60);
    }
}

// Covers what the parser turns the text into, where the test above only looks at accept or refuse.
TEST(HelpFormat, TopicsLinesTabsAndEscapes) {
    HelpFile f;
    ASSERT_EQ(helpParse("QUOR11 HELP FILE 1\n@topic 3 Keys\n!Head\na\tb\n@@at\n\n\n@topic 9 Last\n@end\n", f),
              helpOk);
    ASSERT_EQ(f.topics.size(), 2u);
    EXPECT_EQ(f.topics[0].number, 3);
    EXPECT_EQ(f.topics[0].title, "Keys");
    ASSERT_EQ(f.topics[0].lines.size(), 3u);  // trailing blank lines dropped
    // Tabs run to the next multiple of eight: after the one character a, seven blanks follow and b
    // is the ninth.
    EXPECT_EQ(f.topics[0].lines[1], "a       b");
    // A doubled @ at the start stands for a single one, so that a text line can begin with the
    // character that otherwise introduces a mark.
    EXPECT_EQ(f.topics[0].lines[2], "@at");
    EXPECT_TRUE(f.topics[1].lines.empty());
}

TEST(HelpFormat, TheShippedFileParsesAndFitsTheViewer) {
    // Read in binary, so the parser sees the file's own line ends.
    std::ifstream in(fs::path(QUOR11_SOURCE_DIR) / "docs/help/quor11.hlp", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    HelpFile f;
    ASSERT_EQ(helpParse(content, f), helpOk);
    EXPECT_GE(f.topics.size(), 25u);
    // The limits here belong to the viewer, not to the parser, which accepts more. A help file
    // that breaks them would still load but be cut on the screen.
    EXPECT_LE(f.topics.size(), 38u);  // one screen of the two-column index
    for (const HelpTopic& t : f.topics) {
        EXPECT_LE(t.title.size(), 26u) << t.title;
        EXPECT_FALSE(t.lines.empty()) << t.title;
        // 57 is the width the viewer can show: the test of the wide topic below gets exactly that
        // many characters of a longer line.
        for (const std::string& l : t.lines) EXPECT_LE(l.size(), 57u) << t.title << ": " << l;
    }
    // The topics a user needs are there.
    std::string titles;
    // The bar between the titles keeps a search from matching across the end of one title and the
    // start of the next.
    for (const HelpTopic& t : f.topics) titles += t.title + "|";
    for (const char* needed : {"Function keys", "Cursor movement", "Blocks", "Find and replace", "Numbers",
                               "Expressions", "Macros", "Include files", "Conditional assembly",
                               "Communications window", "Download", "Settings", "DOS shell", "Board debugger"})
        EXPECT_NE(titles.find(needed), std::string::npos) << needed;
}

TEST(HelpFormat, TheHelpFileLiesBesideTheBuiltProgram) {
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const fs::path built = fs::path(QUOR11_BINARY_DIR) / "ide" / "quor11.hlp";
    ASSERT_TRUE(fs::exists(built));
    // Compares byte for byte, so a copy in the build directory that is older than an edited source
    // file fails here.
    EXPECT_EQ(read(built), read(fs::path(QUOR11_SOURCE_DIR) / "docs/help/quor11.hlp"));
}

class HelpViewer : public UiTest {};

TEST_F(HelpViewer, UnknownTopicIsRefusedScrollingStaysInside) {
    char tmpl[] = "/tmp/q11helpXXXXXX";
    fs::path dir = mkdtemp(tmpl);
    std::string content = "QUOR11 HELP FILE 1\n@topic 5 Long\n";
    for (int i = 1; i <= 50; ++i) content += "line " + std::to_string(i) + "\n";
    content += "@topic 6 Wide\n" + std::string(150, 'w') + "\n@end\n";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // helpOpen() reads it.
    std::ofstream(dir / "t.hlp") << content;
    dosInit();
    const uint8_t colors[8] = {0x1E, 0x17, 0x1E, 0x38, 0x17, 0x0E, 0x70, 0x0F};
    HelpHandle h = nullptr;
    // helpOpen() is given a DOS name, hence the conversion of the host path to its C: form.
    ASSERT_EQ(helpOpen(hostDirToDos((dir / "t.hlp").string()), 15, 2, 22, 2, colors, h), helpOk);
    // A topic number that is not in the file returns false before the pattern is drawn, so the
    // restore check below covers the two successful calls only through topic 5.
    EXPECT_FALSE(helpShowTopic(h, 7));
    fillPattern();
    const auto before = screenCopy();
    type({kPgDn, kPgDn, kPgDn, kDown, kHome, kEsc});
    EXPECT_TRUE(helpShowTopic(h, 5));
    ASSERT_EQ(script.pictures.size(), 6u);
    EXPECT_EQ(script.pictures[0].text(16, 3, 7), " line 1");
    EXPECT_EQ(script.pictures[1].text(16, 3, 8), " line 20");
    EXPECT_EQ(script.pictures[2].text(16, 3, 8), " line 32");  // the last page: lines 32..50
    EXPECT_EQ(script.pictures[2].text(16, 21, 8), " line 50");
    EXPECT_EQ(script.pictures[3].text(16, 3, 8), " line 32");
    EXPECT_EQ(script.pictures[4].text(16, 21, 8), " line 50");
    EXPECT_EQ(script.pictures[5].text(16, 3, 7), " line 1");
    EXPECT_EQ(screenCopy(), before);
    type({kEsc});
    EXPECT_TRUE(helpShowTopic(h, 6));
    // The line of 150 is cut at the box: one blank and 57 characters fill columns 16 to 73, and
    // the frame follows at 74.
    EXPECT_EQ(script.pictures[0].text(16, 3, 58), " " + std::string(57, 'w'));
    EXPECT_EQ(script.pictures[0].ch(74, 3), 0xB3);  // the frame is not overwritten
    helpClose(h);
    // Closing takes the handle by reference and sets it to null, so it cannot be used again by
    // accident.
    EXPECT_EQ(h, nullptr);
    // A file over the size limit is refused before it is parsed.
    {
        // The block ends the life of the stream, which flushes and closes the file before it is
        // opened below.
        std::ofstream big(dir / "big.hlp");
        big << "QUOR11 HELP FILE 1\n@topic 1 Big\n";
        // Adds 50 bytes a round, 49 letters and the newline, until the text lines alone reach the
        // limit. The lines are well below 200 characters and the file has its end mark, so its
        // size is the only reason to refuse it.
        for (size_t n = 0; n < helpMaxFileBytes; n += 50) big << std::string(49, 'b') << "\n";
        big << "@end\n";
    }
    HelpHandle none = nullptr;
    EXPECT_EQ(helpOpen(hostDirToDos((dir / "big.hlp").string()), 15, 2, 22, 2, colors, none), helpTooLarge);
    EXPECT_EQ(none, nullptr);
    // A missing file gives the DOS error code through the same result as the help errors, and the
    // handle stays null.
    EXPECT_EQ(helpOpen(hostDirToDos((dir / "missing.hlp").string()), 15, 2, 22, 2, colors, none), dosFileNotFound);
    EXPECT_EQ(none, nullptr);
    fs::remove_all(dir);
}

// --- line editor ----------------------------------------------------------

std::vector<uint8_t> cursorStarts;

class LineEditor : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Has to follow the base setup, which resets the screen and the keyboard that the editor
        // works on.
        lineEditInit();
    }
};

// Only a character typed as the very first key replaces the default. After Right or Backspace the
// text is kept and edited: Right and x give *.ASMx. In the other rows 0x5300 is Del and 0x1519 is
// ^Y, which clears the field. Two Left from the end of *.ASM put the cursor behind the A, so Q
// gives *.AQSM. Esc returns false and hands the default back unchanged, even after typing.
TEST_F(LineEditor, FirstCharacterReplacesTheDefaultWhenAsked) {
    struct Case {
        bool clearFirst;
        std::vector<uint16_t> keys;
        bool accepted;
        const char* result;
    } cases[] = {
        {true, {key('x'), kEnter}, true, "x"},
        {true, {kRight, key('x'), kEnter}, true, "*.ASMx"},
        {true, {kBackspace, kEnter}, true, "*.AS"},
        {false, {key('x'), kEnter}, true, "*.ASMx"},
        {true, {kHome, 0x5300, kEnter}, true, ".ASM"},
        {true, {0x1519, key('L'), kEnter}, true, "L"},
        {true, {key('q'), kEsc}, false, "*.ASM"},
        {true, {kLeft, kLeft, key('Q'), kEnter}, true, "*.AQSM"},
    };
    for (const Case& c : cases) {
        // Both flags live in a global that outlasts a call, so each row sets them again.
        lineEditState.clearOnFirstChar = c.clearFirst;
        lineEditState.insertMode = true;
        std::string text = "*.ASM";
        type(c.keys);
        EXPECT_EQ(lineEdit(21, 11, "", 0x1F, 18, text), c.accepted);
        EXPECT_EQ(text, c.result);
    }
}

TEST_F(LineEditor, FieldShowsInItsAttributeAndKeepsItsLength) {
    std::string text = "*.ASM";
    std::vector<uint16_t> keys;
    // Thirty letters for a field of 18: the first replaces the default, a to r fill the field, and
    // the rest are refused.
    for (int i = 0; i < 30; ++i) keys.push_back(key(char('a' + i % 26)));
    keys.push_back(kEnter);
    lineEditState.clearOnFirstChar = true;
    type(keys);
    EXPECT_TRUE(lineEdit(21, 11, "", 0x1F, 18, text));
    EXPECT_EQ(text, "abcdefghijklmnopqr");
    const Picture& p = script.pictures[0];
    EXPECT_EQ(p.text(21, 11, 18), "*.ASM" + std::string(13, ' '));
    // The whole field has the attribute, columns 21 to 38, including the 13 cells behind the text.
    for (int c = 21; c <= 38; ++c) EXPECT_EQ(p.at(c, 11), 0x1F) << c;
    EXPECT_NE(p.at(39, 11), 0x1F);
    // Insert shows the block cursor, overwrite the underline; the shape is given back.
    normalCursor();
    lineEditState.insertMode = true;
    type({kEnter});
    lineEdit(21, 11, "", 0x1F, 18, text);
    EXPECT_EQ(script.pictures.size(), 1u);
    EXPECT_EQ(video.cursorStart, 6);
    type({0x5200, kEnter});  // Ins
    // The shape is sampled each time the screen is presented, while lineEdit() is still running.
    // It restores the cursor before it returns, so a look afterwards could only find 6 again.
    pcRun.present = [] { cursorStarts.push_back(video.cursorStart); };
    cursorStarts.clear();
    lineEdit(21, 11, "", 0x1F, 18, text);
    // The hook is removed right after the call, so that later screen updates do not add to the
    // list.
    pcRun.present = nullptr;
    ASSERT_GE(cursorStarts.size(), 2u);
    EXPECT_EQ(cursorStarts[0], 0);  // block while inserting
    EXPECT_EQ(cursorStarts[1], 6);  // underline after Ins
    // Ins switches the global flag, and the new mode is still in force after the call.
    EXPECT_FALSE(lineEditState.insertMode);
}

// The prompt takes columns 70 to 75, which leaves 76 to 80, five cells, for a text of up to 30.
// Showing less than the limit must not shorten the text itself.
TEST_F(LineEditor, FieldAtTheScreenEdgeScrollsNotOverruns) {
    std::string text;
    std::vector<uint16_t> keys;
    for (int i = 0; i < 40; ++i) keys.push_back(key('z'));
    keys.push_back(kEnter);
    type(keys);
    EXPECT_TRUE(lineEdit(70, 25, "Name: ", 0x70, 30, text));
    EXPECT_EQ(text, std::string(30, 'z'));
    const Picture& last = script.pictures.back();
    EXPECT_EQ(last.text(70, 25, 6), "Name: ");
    // The text scrolls so that the cursor cell stays inside: four letters and the blank it stands
    // on. Before that, at three letters, there is still room and nothing has scrolled.
    EXPECT_EQ(last.text(76, 25, 5), "zzzz ");  // the cursor sits behind the text
    EXPECT_EQ(script.pictures[3].text(76, 25, 5), "zzz  ");
    EXPECT_EQ(last.ch(1, 1), ' ');  // nothing wrapped onto the next line
}

TEST_F(LineEditor, ANarrowFieldTakesALongNameWhole) {
    const std::string name = "/work/projects/board/timer_interrupt.asm";  // 40 characters
    std::vector<uint16_t> keys;
    for (char c : name) keys.push_back(key(c));
    keys.push_back(kEnter);
    std::string text;
    type(keys);
    // The length limit is 255 and the last argument sets the visible width of 18, so the two are
    // independent here.
    EXPECT_TRUE(lineEdit(21, 11, "", 0x1F, 255, text, 18));
    EXPECT_EQ(text, name);
    const Picture& last = script.pictures.back();
    // Of the 40 characters, the last 17 show and the 18th cell is left for the cursor.
    EXPECT_EQ(last.text(21, 11, 18), name.substr(name.size() - 17) + " ");  // its end, the cursor behind it
    EXPECT_NE(last.at(39, 11), 0x1F);  // the field stays 18 wide
}

// --- pick list and directory list -----------------------------------------

class PickLists : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dosInit();
        pickListInit();
        oldDir = fs::current_path();
        char tmpl[] = "/tmp/q11pickXXXXXX";
        dir = mkdtemp(tmpl);
        // The masks used below, such as *.LST, are relative, so the temporary directory has to be
        // the current one.
        fs::current_path(dir);
    }
    void TearDown() override {
        // The directory has to be left before it is removed.
        fs::current_path(oldDir);
        fs::remove_all(dir);
        UiTest::TearDown();
    }
    void touch(const char* name) { std::ofstream(dir / name) << "x"; }
    fs::path oldDir, dir;
    const uint8_t colors[6] = {0x17, 0x1E, 0x1E, 0x38, 0x17, 0x38};
};

// Items fill the rows first: alpha and beta, then gamma and delta, then epsilon alone. From alpha,
// Right goes to beta, Down to delta and Right to epsilon; b then jumps to beta, whose index 1 is
// the result.
TEST_F(PickLists, TwoColumnsMoveAndChoose) {
    std::vector<PickItem> items;
    for (const char* n : {"alpha", "beta", "gamma", "delta", "epsilon"}) items.push_back(PickItem{n, false});
    fillPattern();
    const auto before = screenCopy();
    int choice = 0;
    type({kRight, kDown, kRight, key('b'), kEnter});
    EXPECT_EQ(pickList(items, 20, 3, 23, 2, colors, " T ", choice), pickOk);
    EXPECT_EQ(choice, 1);  // 'b' found beta
    ASSERT_EQ(script.pictures.size(), 5u);
    const Picture& p = script.pictures[0];
    // cells of 9 (" epsilon" plus a blank) in two columns
    EXPECT_EQ(p.ch(20, 3), 0xDA);
    // Two cells of 9 give 18 columns inside, 21 to 38, so the right frame is at 39.
    EXPECT_EQ(p.ch(39, 3), 0xBF);
    EXPECT_EQ(p.text(21, 4, 18), " alpha    beta    ");
    EXPECT_EQ(p.at(21, 4), 0x38);
    EXPECT_EQ(p.at(30, 4), 0x17);
    EXPECT_EQ(p.text(21, 6, 9), " epsilon ");
    EXPECT_EQ(script.pictures[2].at(30, 5), 0x38);  // delta after Right, Down
    EXPECT_EQ(script.pictures[3].at(21, 6), 0x38);  // Right from the last column goes on to the next row
    EXPECT_EQ(screenCopy(), before);
    type({kEsc});
    EXPECT_EQ(pickList(items, 20, 3, 23, 2, colors, "", choice), pickEscaped);
    std::vector<PickItem> none;
    // With nothing to show, the list reports it as a result of its own, distinct from the Esc
    // above.
    EXPECT_EQ(pickList(none, 20, 3, 23, 2, colors, "", choice), pickNoFiles);
}

// The frame on rows 3 and 15 leaves rows 4 to 14. PgDn moves the highlight by 11 items, and the
// list scrolls only as far as needed to show it: item11 is then on the last row, and item1 on the
// first.
TEST_F(PickLists, ManyItemsScrollWithinTheWindow) {
    std::vector<PickItem> items;
    for (int i = 0; i < 100; ++i) items.push_back(PickItem{"item" + std::to_string(i), false});
    int choice = 0;
    // 11 rows: PgDn twice, Up, then Ctrl-PgDn to the last and Enter; Home and End.
    type({kPgDn, kPgDn, kUp, 0x7600, kEnter});
    EXPECT_EQ(pickList(items, 1, 3, 15, 1, colors, "", choice), pickOk);
    EXPECT_EQ(choice, 99);
    type({kHome, kEnter});
    EXPECT_EQ(pickList(items, 1, 3, 15, 1, colors, "", choice), pickOk);
    EXPECT_EQ(choice, 0);
    type({kEnd, kEnter});
    EXPECT_EQ(pickList(items, 1, 3, 15, 1, colors, "", choice), pickOk);
    EXPECT_EQ(choice, 99);
    // The same keys as in the first run, this time for the pictures: each type() starts a new
    // script and throws the old pictures away.
    type({kPgDn, kPgDn, kUp, 0x7600, kEnter});
    choice = 0;
    EXPECT_EQ(pickList(items, 1, 3, 15, 1, colors, "", choice), pickOk);
    ASSERT_EQ(script.pictures.size(), 5u);
    EXPECT_EQ(script.pictures[1].text(2, 4, 7), " item1 ");   // item11 highlighted on the last row
    EXPECT_EQ(script.pictures[1].text(2, 14, 7), " item11");
    EXPECT_EQ(script.pictures[2].text(2, 14, 7), " item22");
    EXPECT_EQ(script.pictures[3].at(2, 13), 0x38);            // item21, one row up, no scroll
    EXPECT_EQ(script.pictures[4].text(2, 14, 7), " item99");
    EXPECT_EQ(script.pictures[4].ch(1, 15), 0xC0);
}

// The box is limited to column 80. From column 60, the name of 200 letters can show only up to
// column 79, next to the frame.
TEST_F(PickLists, LongNamesAreCutAtTheScreenEdge) {
    std::vector<PickItem> items{PickItem{std::string(200, 'n'), false}};
    int choice = 0;
    type({kEnter});
    EXPECT_EQ(pickList(items, 60, 3, 15, 1, colors, "", choice), pickOk);
    const Picture& p = script.pictures[0];
    EXPECT_EQ(p.ch(80, 3), 0xBF);
    EXPECT_EQ(p.ch(79, 4), 'n');
}

// The mask ignores case, so *.LST finds b.lst as well, and the order ignores it too. Folders come
// after the files, are listed whatever the mask says, end in a slash and are marked as alternate.
TEST_F(PickLists, DirectoryListsMaskFilesFirstPicksWithPath) {
    touch("b.lst");
    touch("A.LST");
    touch("prog.asm");
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "sub" / "inner.lst") << "x";
    std::vector<PickItem> items;
    EXPECT_EQ(directoryEntries("*.LST", attrAnyFile, items), pickOk);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "A.LST");
    EXPECT_EQ(items[1].text, "b.lst");
    EXPECT_FALSE(items[1].alternate);
    EXPECT_EQ(items[2].text, "../");
    EXPECT_EQ(items[3].text, "sub/");
    EXPECT_TRUE(items[3].alternate);

    std::string picked;
    type({kDown, kEnter});
    EXPECT_EQ(directoryPick("*.LST", attrAnyFile, 1, 3, 15, 1, colors, picked), pickOk);
    EXPECT_EQ(picked, "b.lst");
    EXPECT_EQ(script.pictures[0].ch(1, 3), 0xDA);
    EXPECT_EQ(script.pictures[0].text(2, 4, 6), " A.LST");

    // Into the subdirectory and a name from there.
    type({key('s'), kEnter, kEnter});
    EXPECT_EQ(directoryPick("*.LST", attrAnyFile, 1, 3, 15, 1, colors, picked), pickOk);
    EXPECT_EQ(picked, "sub/inner.lst");

    // Folders alone do not count as a match: sub/ and ../ are still there, but without a file for
    // the mask the result is pickNoFiles.
    EXPECT_EQ(directoryPick("*.XYZ", attrAnyFile, 1, 3, 15, 1, colors, picked), pickNoFiles);
    EXPECT_EQ(picked, "");
    // A folder that does not exist is told apart from one without matching files.
    EXPECT_EQ(directoryPick("nodir\\*.LST", attrAnyFile, 1, 3, 15, 1, colors, picked), pickBadPath);
}

// --- the Directory item ---------------------------------------------------

class DirectoryItem : public PickLists {
protected:
    void SetUp() override {
        // The base setup comes first because it changes to the temporary directory; startEditor()
        // is last and opens one.asm there.
        PickLists::SetUp();
        loadSettingsFromInstallationArea();
        initIdeState();
        deriveIdeColors(0x1E, 0x17, 0x38);
        initOptions();
        BuildOptionsMenu();
        heapInit(0);
        startEditor("one.asm");
    }
    void TearDown() override {
        // The editor is unwired before the heap is reset and before the base class removes the
        // directory.
        unwireEditor();
        heapInit(0);
        PickLists::TearDown();
    }
};

// Nine keys give nine pictures, since the last Enter makes the choice and leaves the menu: 0 is
// the bar, 1 the File pull-down, 2 the mask box with its default, 3 to 7 the mask as it grows, and
// 8 the list.
TEST_F(DirectoryItem, MaskBoxPickListThenNextRunOpensThePick) {
    touch("one.asm");
    touch("two.lst");
    ide.startFileName.assign("one.asm");
    // File, Directory; the mask typed over the default; the first name picked.
    type({key('F'), key('D'), key('*'), key('.'), key('L'), key('S'), key('T'), kEnter, kEnter});
    EXPECT_FALSE(OptionsMenuCommand());
    ASSERT_EQ(script.pictures.size(), 9u);
    const Picture& box = script.pictures[2];
    // 0xC9 and 0xBC are corners of the double-line frame, at columns 20 and 40. The input field
    // inside covers 21 to 38.
    EXPECT_EQ(box.ch(20, 10), 0xC9);
    EXPECT_EQ(box.ch(40, 12), 0xBC);
    EXPECT_NE(box.row(10).find(" Directory "), std::string::npos);
    EXPECT_EQ(box.at(20, 10), ide.boxFrameColor);
    EXPECT_EQ(box.text(21, 11, 18), "*.ASM" + std::string(13, ' '));
    EXPECT_EQ(box.at(21, 11), 0x1F);
    EXPECT_EQ(box.at(38, 11), 0x1F);
    // The star typed first replaced *.ASM, so the field now holds just the new mask.
    EXPECT_EQ(script.pictures[7].text(21, 11, 6), "*.LST ");
    const Picture& list = script.pictures[8];
    EXPECT_EQ(list.ch(1, 3), 0xDA);
    EXPECT_EQ(list.text(2, 4, 8), " two.lst");
    EXPECT_EQ(list.at(2, 4), ide.pickColors[pickColorSelected]);
    // A pick closes the window without asking to leave the IDE, and the name is left in
    // startFileName for the next run.
    EXPECT_TRUE(editorWindowClosed());
    EXPECT_FALSE(ide.exitRequested);
    EXPECT_EQ(ide.startFileName.str(), "two.lst");
    EXPECT_TRUE(lineEditState.clearOnFirstChar);
}

TEST_F(DirectoryItem, EscAtTheMaskOrInTheListChangesNothing) {
    touch("one.asm");
    // A name that none of the runs could produce. If it is still there at the end, none of them
    // stored anything.
    ide.startFileName.assign("keep.asm");
    type({key('F'), key('D'), kEsc});
    OptionsMenuCommand();
    // Accepts the default mask, which matches one.asm, so this Esc meets the list and not the mask
    // box.
    type({key('F'), key('D'), kEnter, kEsc});
    OptionsMenuCommand();
    type({key('F'), key('D'), key('*'), key('.'), key('Q'), kEnter});  // no such files
    OptionsMenuCommand();
    EXPECT_FALSE(editorWindowClosed());
    EXPECT_EQ(ide.startFileName.str(), "keep.asm");
}

// --- the menu unit on its own ---------------------------------------------

std::string plainText(const std::string& text, uint32_t) { return text; }

// Uses the menu unit without the options menu, with a level of its own at column 10, row 5.
TEST_F(PickLists, MenuWithHeaderAndFrameRestoresWhatItCovered) {
    static Menu m;
    const uint8_t colors[8] = {0x1F, 0x1E, 0x17, 0x70, 0x1C, 0x0E, 0x19, 0x78};
    menuCreate(m, plainText);
    // The widest item, Green with a blank on each side, takes 7 cells, columns 11 to 17. With
    // three items on rows 6 to 8, the lower right corner falls on column 18, row 9.
    menuAddLevel(m, false, 10, 5, 0, menuSingleFrame, colors, " Pick ", 0);
    menuAddItem(m, "Red", 1, 1, 100, "");
    menuAddItem(m, "Green", 2, 1, 200, "");
    menuAddItem(m, "Blue", 3, 1, 300, "");
    fillPattern();
    const auto before = screenCopy();
    // Three Down from Red pass Green and Blue and wrap round to Red.
    type({kDown, kDown, kDown, kEnter});
    uint32_t key = 0;
    EXPECT_EQ(menuChoice(m, key), MenuCommand::select);
    // The result is the number given to the item when it was added, not its position in the list.
    EXPECT_EQ(key, 100u);  // wrapped round to the first
    const Picture& p = script.pictures[0];
    EXPECT_EQ(p.ch(10, 5), 0xDA);
    EXPECT_EQ(p.ch(18, 9), 0xD9);  // " Green " is 7 wide
    EXPECT_EQ(p.text(11, 5, 6), " Pick ");
    // The header is written into the top frame line but has an attribute of its own.
    EXPECT_EQ(p.at(12, 5), 0x1E);
    EXPECT_EQ(p.at(12, 7), 0x1C);  // select letter G
    menuErase(m);
    EXPECT_EQ(screenCopy(), before);
    // What was drawn over the menu after it appeared is newer than the menu and stays.
    type({kEsc});
    menuChoice(m, key);
    // Changes one cell of the first item's row while the menu is still on the screen. Erasing must
    // skip this cell and still restore its neighbours, which the check of the cell one row below
    // shows.
    putCell(12, 6, 'X', 0x4F);
    menuErase(m);
    EXPECT_EQ(cellChar(12, 6), 'X');
    EXPECT_EQ(cellAttr(12, 6), 0x4F);
    // The copy holds two bytes a cell, character first, so column 12 on row 7 is at ((7 - 1) * 80
    // + 11) * 2 = 982.
    EXPECT_EQ(cellChar(12, 7), before[((7 - 1) * 80 + 12 - 1) * 2]);
    type({kEsc});
    EXPECT_EQ(menuChoice(m, key), MenuCommand::escape);
    // Esc sets the key to 0, so a caller does not find the number of an earlier choice in it.
    EXPECT_EQ(key, 0u);
    menuErase(m);
}

}  // namespace
