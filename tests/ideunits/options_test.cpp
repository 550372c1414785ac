/*
 * Drives the options menu as a user would: type() scripts the keys, OptionsMenuCommand() runs the
 * menu, and the test then reads the pictures, the settings or the editor state left behind.
 * pictures[n] is the screen just before key n of the script arrives, so the effect of that key
 * shows in pictures[n + 1]. One more picture is taken if the program waits again after the last
 * key; later waits get Esc, which is how a short script still gets out of the menu. Other tests
 * skip the screen and call MenuItemText() or MenuChoiceAction() with an item's key number. All of
 * them share the global ideSettings, options, editor, ide and script, so the fixture sets these up
 * afresh and calls within a test build on each other.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/keys.h"
#include "editor/textbuf.h"
#include "editorwindow.h"
#include "ide/ide.h"
#include "ide/options.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/ui/lineedit.h"
#include "platform/pc/mouse.h"
#include "uitest.h"

namespace fs = std::filesystem;

namespace {

using namespace uitest;

// Compares field by field, and only the fields named here. A setting added to IdeSettings has to
// be added to this list too, or ActionsOfEveryKey will not notice when a key changes it by
// mistake.
bool sameSettings(const IdeSettings& a, const IdeSettings& b) {
    return a.listingOn == b.listingOn && a.objectFormat == b.objectFormat && a.objectOn == b.objectOn &&
           a.debugMapOn == b.debugMapOn && a.cycleCounterOn == b.cycleCounterOn &&
           a.expandMacros == b.expandMacros && a.expandIncludes == b.expandIncludes &&
           a.commPortNumber == b.commPortNumber && a.baudRate == b.baudRate && a.parity == b.parity &&
           a.dataBits == b.dataBits && a.stopBits == b.stopBits;
}

// The menu over an editor with one window (PROG.ASM), in a temporary
// directory: its actions close, save, prompt and assemble for real.
class OptionsMenu : public UiTest {
protected:
    // The order matters: the old directory is noted before the change, and the change comes before
    // startEditor(), because PROG.ASM is a relative name and must land in the temporary directory.
    void SetUp() override {
        UiTest::SetUp();
        dosInit();
        heapInit(0);
        oldDir = fs::current_path();
        char tmpl[] = "/tmp/q11optionsXXXXXX";
        // mkdtemp() overwrites the six X in place, so tmpl has to be a writable array and not a
        // pointer to a literal.
        dir = mkdtemp(tmpl);
        fs::current_path(dir);
        startEditor("PROG.ASM");
        loadSettingsFromInstallationArea();
        initIdeState();
        // The checks below rely on these three attributes: 0x1E for the pull-down frames, 0x17 for
        // plain item text, 0x38 for the highlighted item and for the select letters of the others.
        deriveIdeColors(0x1E, 0x17, 0x38);
        initOptions();
        BuildOptionsMenu();
    }
    void TearDown() override {
        // The editor is unwired first, while its directory and heap are still as the test left
        // them. Then the process steps out of the temporary directory before that is deleted.
        unwireEditor();
        fs::current_path(oldDir);
        fs::remove_all(dir);
        heapInit(0);
        UiTest::TearDown();
    }
    // A second window on another file, as Alt-F3 opens it.
    static void openSecondWindow() {
        // The keys go in before the command, so the file name prompt finds its answer already
        // waiting; the \r ends the name.
        pushKeys("TWO.ASM\r");
        runEditorCommand(commandOpenWindow);
    }
    // The keys waiting in the editor's type-ahead, taken out.
    static std::string typedAhead() {
        // Each key is narrowed to one char, so a key that is queued as a 0 and a second code gives
        // two characters, the first a NUL. Expected strings must be built with an explicit length.
        std::string keys;
        while (typeAheadCount() > 0) keys += char(nextKey());
        return keys;
    }
    bool saved(const char* name) const { return fs::exists(dir / name); }
    fs::path oldDir, dir;
};

// Calls MenuItemText() directly, without opening the menu, and compares whole strings, so a shift
// of one blank counts as a failure.
TEST_F(OptionsMenu, ItemTextsFollowTheSettings) {
    IdeSettings& s = ideSettings;
    // Some rows hold values that the menu's own choices do not produce, and they pin the
    // fallbacks: object format 'x' reads .s19, comm port 3 reads 2, 5 data bits read 7 and parity
    // 0 reads a question mark. A baud rate of 19200 is shortened to 19.2, while 38400 is written
    // out in full.
    struct Case {
        void (*set)(IdeSettings&);
        uint32_t key;
        const char* text;
    } cases[] = {
        {[](IdeSettings& s) { s.objectOn = false; }, 15, " Object      off   "},
        {[](IdeSettings& s) { s.objectOn = true; s.objectFormat = 'h'; }, 15, " Object     .hex   "},
        {[](IdeSettings& s) { s.objectOn = true; s.objectFormat = 's'; }, 15, " Object     .s19   "},
        {[](IdeSettings& s) { s.objectOn = true; s.objectFormat = 'x'; }, 15, " Object     .s19   "},
        {[](IdeSettings& s) { s.listingOn = true; }, 16, " Listing      on   "},
        {[](IdeSettings& s) { s.listingOn = false; }, 16, " Listing     off   "},
        {[](IdeSettings& s) { s.debugMapOn = true; }, 27, " Debug map    on   "},
        {[](IdeSettings& s) { s.debugMapOn = false; }, 27, " Debug map   off   "},
        {[](IdeSettings& s) { s.cycleCounterOn = true; }, 26, " Cycle cntr   on   "},
        {[](IdeSettings& s) { s.cycleCounterOn = false; }, 26, " Cycle cntr  off   "},
        {[](IdeSettings& s) { s.expandMacros = true; }, 4, " Macros     view   "},
        {[](IdeSettings& s) { s.expandMacros = false; }, 4, " Macros     hide   "},
        {[](IdeSettings& s) { s.expandIncludes = true; }, 11, " Includes   view   "},
        {[](IdeSettings& s) { s.expandIncludes = false; }, 11, " Includes   hide   "},
        {[](IdeSettings& s) { s.commPortNumber = 1; }, 13, " Comm      1  "},
        {[](IdeSettings& s) { s.commPortNumber = 2; }, 13, " Comm      2  "},
        {[](IdeSettings& s) { s.commPortNumber = 3; }, 13, " Comm      2  "},
        {[](IdeSettings& s) { s.baudRate = 110; }, 17, " Baud     110 "},
        {[](IdeSettings& s) { s.baudRate = 150; }, 17, " Baud     150 "},
        {[](IdeSettings& s) { s.baudRate = 300; }, 17, " Baud     300 "},
        {[](IdeSettings& s) { s.baudRate = 600; }, 17, " Baud     600 "},
        {[](IdeSettings& s) { s.baudRate = 1200; }, 17, " Baud    1200 "},
        {[](IdeSettings& s) { s.baudRate = 2400; }, 17, " Baud    2400 "},
        {[](IdeSettings& s) { s.baudRate = 4800; }, 17, " Baud    4800 "},
        {[](IdeSettings& s) { s.baudRate = 9600; }, 17, " Baud    9600 "},
        {[](IdeSettings& s) { s.baudRate = 19200; }, 17, " Baud    19.2 "},
        {[](IdeSettings& s) { s.baudRate = 38400; }, 17, " Baud   38400 "},
        {[](IdeSettings& s) { s.parity = 'N'; }, 18, " Parity    N  "},
        {[](IdeSettings& s) { s.parity = 'E'; }, 18, " Parity    E  "},
        {[](IdeSettings& s) { s.parity = 'O'; }, 18, " Parity    O  "},
        {[](IdeSettings& s) { s.parity = 'M'; }, 18, " Parity    M  "},
        {[](IdeSettings& s) { s.parity = 0; }, 18, " Parity    ?  "},
        {[](IdeSettings& s) { s.dataBits = 8; }, 19, " Length    8  "},
        {[](IdeSettings& s) { s.dataBits = 7; }, 19, " Length    7  "},
        {[](IdeSettings& s) { s.dataBits = 5; }, 19, " Length    7  "},
        {[](IdeSettings& s) { s.stopBits = 1; }, 20, " Stop      1  "},
        {[](IdeSettings& s) { s.stopBits = 2; }, 20, " Stop      2  "},
    };
    // The settings are loaded again for each row, so that a row changes one thing from the
    // defaults and does not inherit the change of the row before.
    for (const Case& c : cases) {
        loadSettingsFromInstallationArea();
        c.set(s);
        // "built" is the text handed in for the item. For the keys in the table it must vanish
        // completely, because the text is made from the settings.
        std::string t = MenuItemText("built", c.key);
        EXPECT_EQ(t, c.text) << c.key;
        // The texts have to fill their pull-down exactly. Communicate has its frame at columns 48
        // and 63, which leaves 49 to 62, or 14 cells; Assemble has it at 31 and 51, which leaves
        // 32 to 50, or 19 cells. A shorter text would leave part of the highlight bar unpainted.
        EXPECT_EQ(t.size(), (c.key == 13 || (c.key >= 17 && c.key <= 20)) ? 14u : 19u) << c.key;
    }
    // Keys that show no setting hand the given text back unchanged, and so does 99, which belongs
    // to no item used here.
    for (uint32_t key : {1u, 2u, 3u, 5u, 6u, 7u, 9u, 12u, 14u, 25u, 99u})
        EXPECT_EQ(MenuItemText("Load      F3", key), "Load      F3") << key;
}

TEST_F(OptionsMenu, PatchedInstallationAreaShowsInTheTexts) {
    // The installation area is global. It is patched only for the load and restored right after,
    // so later tests still start from the shipped values. The settings already loaded keep the
    // patched ones.
    const InstallationArea shipped = installationArea;
    installationArea.commPortNumber = 1;
    installationArea.baudRate = 1200;
    loadSettingsFromInstallationArea();
    installationArea = shipped;
    type({key('C'), kEsc, kEsc});
    OptionsMenuCommand();
    ASSERT_GE(script.pictures.size(), 2u);
    // Picture 0 is the bar, picture 1 the open pull-down. Its corner is at column 48, row 18, so
    // the item text starts at column 49 and the first two items are on rows 19 and 20.
    EXPECT_EQ(script.pictures[1].text(49, 19, 14), " Comm      1  ");
    EXPECT_EQ(script.pictures[1].text(49, 20, 14), " Baud    1200 ");
}

TEST_F(OptionsMenu, BarAtRowTwentyFiveWithHelpLineOnRowOne) {
    // A pattern that differs from cell to cell makes the last check meaningful: on a blank screen,
    // a menu that forgot to restore a cell could go unnoticed.
    fillPattern();
    const auto before = screenCopy();
    // An empty script still gives one picture, taken at the first wait. After that the keyboard is
    // quiet and the menu gets Esc.
    type({});
    EXPECT_FALSE(OptionsMenuCommand());
    ASSERT_EQ(script.pictures.size(), 1u);
    const Picture& p = script.pictures[0];
    // The pieces add up to the 80 columns: Edit takes 4 to 9, File 17 to 22, Assemble 32 to 41,
    // Communicate 52 to 64 and Help 74 to 79, each with a blank on both sides. Other tests use
    // these columns for attributes and clicks.
    EXPECT_EQ(p.row(25), std::string(3, ' ') + " Edit " + std::string(7, ' ') + " File " +
                             std::string(9, ' ') + " Assemble " + std::string(10, ' ') +
                             " Communicate " + std::string(9, ' ') + " Help " + " ");
    EXPECT_EQ(p.row(1), padded("Return to the editor"));
    EXPECT_EQ(p.at(1, 1), 0x0E);
    // Edit is highlighted, the others show their select letter.
    for (int c = 4; c <= 9; ++c) EXPECT_EQ(p.at(c, 25), 0x38) << c;
    EXPECT_EQ(p.at(17, 25), 0x17);
    EXPECT_EQ(p.at(18, 25), 0x38);  // the F of File
    EXPECT_EQ(p.at(19, 25), 0x17);
    EXPECT_EQ(p.at(33, 25), 0x38);  // the A of Assemble
    EXPECT_EQ(p.at(1, 25), 0x17);
    EXPECT_EQ(p.at(80, 25), 0x17);
    // Esc (the headless keyboard) left the menu and everything came back.
    EXPECT_EQ(screenCopy(), before);
}

// Opens each pull-down by its letter from the bar and checks frame, items, colors and help line.
// The bottom row follows from the items: Assemble starts at row 17 and has seven, so its lower
// frame falls on row 25, over the bar.
TEST_F(OptionsMenu, PullDownsAtTheirPositionsWithSingleFrames) {
    struct Case {
        char letter;
        int left, top, right, bottom;
        std::vector<std::string> items;
        std::string help;
    } cases[] = {
        {'F', 16, 19, 31, 24, {" Load      F3 ", " Save      F2 ", " Directory    ", " Quit   Alt-X "},
         "Load a new file into the current window"},
        {'A', 31, 17, 51, 25,
         {" Assemble     F4   ", " Object     .s19   ", " Listing      on   ", " Debug map    on   ",
          " Cycle cntr  off   ", " Macros     hide   ", " Includes   hide   "},
         "Assemble the file in the current window"},
        {'C', 48, 18, 63, 24, {" Comm      2  ", " Baud    9600 ", " Parity    N  ", " Length    8  ", " Stop      1  "},
         "Set which DOS comm port to use"},
    };
    for (const Case& c : cases) {
        // The menu remembers where it was left. Building it anew puts it back on the bar, so that
        // the single letter key opens the pull-down and the picture count of two holds.
        initOptions();
        BuildOptionsMenu();
        type({key(c.letter)});
        OptionsMenuCommand();
        ASSERT_EQ(script.pictures.size(), 2u) << c.letter;
        const Picture& p = script.pictures[1];
        // The codes are the single-line box characters of the PC character set: 0xDA, 0xBF, 0xC0
        // and 0xD9 are the corners, 0xC4 the horizontal and 0xB3 the vertical line.
        EXPECT_EQ(p.ch(c.left, c.top), 0xDA) << c.letter;
        EXPECT_EQ(p.ch(c.left, c.bottom), 0xC0) << c.letter;
        EXPECT_EQ(p.ch(c.right, c.top), 0xBF) << c.letter;
        EXPECT_EQ(p.ch(c.right, c.bottom), 0xD9) << c.letter;
        EXPECT_EQ(p.ch(c.left + 1, c.top), 0xC4) << c.letter;
        EXPECT_EQ(p.ch(c.left, c.top + 1), 0xB3) << c.letter;
        EXPECT_EQ(p.at(c.left, c.top), 0x1E) << c.letter;
        if (c.right < 80) {
            // No horizontal line may run on past the right corner, which would mean a frame wider
            // than its items.
            EXPECT_NE(p.ch(c.right + 1, c.top), 0xC4) << c.letter;
        }
        for (size_t i = 0; i < c.items.size(); ++i) {
            // The frame takes the top row itself, so item i is on row top + 1 + i: Listing, with i
            // = 2 under top 17, is on row 20.
            const int row = c.top + 1 + int(i);
            EXPECT_EQ(p.text(c.left + 1, row, int(c.items[i].size())), c.items[i]) << c.letter << i;
        }
        // The first item is highlighted over the whole width; the others show their letter.
        EXPECT_EQ(p.at(c.left + 1, c.top + 1), 0x38);
        EXPECT_EQ(p.at(c.right - 1, c.top + 1), 0x38);
        // Item texts begin with a blank, so the select letter is the second cell. Cells 1 and 3
        // are checked as well, to show that the color covers the letter alone.
        EXPECT_EQ(p.at(c.left + 1, c.top + 2), 0x17);
        EXPECT_EQ(p.at(c.left + 2, c.top + 2), 0x38);
        EXPECT_EQ(p.at(c.left + 3, c.top + 2), 0x17);
        EXPECT_EQ(p.row(1), padded(c.help));
    }
}

// Choosing a setting keeps the pull-down open, so one script can step through the values. Picture
// 2 follows the Down, pictures 3 to 5 follow one Enter each, and the two Esc at the end leave the
// pull-down and then the bar.
TEST_F(OptionsMenu, ObjectStepsThroughHexS19AndOff) {
    ideSettings.objectOn = false;
    type({key('A'), kDown, kEnter, kEnter, kEnter, kEsc, kEsc});
    EXPECT_FALSE(OptionsMenuCommand());
    ASSERT_GE(script.pictures.size(), 6u);
    EXPECT_EQ(script.pictures[2].text(32, 19, 19), " Object      off   ");
    EXPECT_EQ(script.pictures[2].row(1), padded("Choose object code output"));
    EXPECT_EQ(script.pictures[3].text(32, 19, 19), " Object     .hex   ");
    EXPECT_EQ(script.pictures[4].text(32, 19, 19), " Object     .s19   ");
    EXPECT_EQ(script.pictures[5].text(32, 19, 19), " Object      off   ");
    // The item stays highlighted between the choices.
    EXPECT_EQ(script.pictures[4].at(32, 19), 0x38);
    // Three steps make a full round: from off through .hex and .s19 back to off.
    EXPECT_FALSE(ideSettings.objectOn);
}

// The same round entered at .s19, the shipped value. The step after off gives .hex, although the
// format before it was switched off was 's': switching on does not bring back the old format.
TEST_F(OptionsMenu, ObjectFromTheShippedSetting) {
    ASSERT_TRUE(ideSettings.objectOn);
    ASSERT_EQ(ideSettings.objectFormat, 's');
    const char* expected[] = {" Object      off   ", " Object     .hex   ", " Object     .s19   "};
    for (const char* e : expected) {
        MenuChoiceAction(keyObject);
        EXPECT_EQ(MenuItemText("Object      off", keyObject), e);
    }
}

TEST_F(OptionsMenu, BaudWrapsFrom19200To110) {
    ideSettings.baudRate = 19200;
    // A lower-case letter works like the capital, and in a pull-down it both moves to the item and
    // chooses it, with no Enter needed.
    type({key('C'), key('b'), kEsc, kEsc});
    OptionsMenuCommand();
    ASSERT_GE(script.pictures.size(), 3u);
    EXPECT_EQ(script.pictures[1].text(49, 20, 14), " Baud    19.2 ");
    EXPECT_EQ(script.pictures[2].text(49, 20, 14), " Baud     110 ");
    EXPECT_EQ(ideSettings.baudRate, 110);
    // Starts from the 110 just reached and steps through the nine rates until 110 comes round
    // again.
    const uint16_t cycle[] = {150, 300, 600, 1200, 2400, 4800, 9600, 19200, 110};
    for (uint16_t b : cycle) {
        MenuChoiceAction(keyBaud);
        EXPECT_EQ(ideSettings.baudRate, b);
    }
    // 1000 is not in the cycle, so there is no next rate to go to and the value stays.
    ideSettings.baudRate = 1000;
    MenuChoiceAction(keyBaud);
    EXPECT_EQ(ideSettings.baudRate, 1000);
}

TEST_F(OptionsMenu, EscInTheBarLeavesNextMenuKeepsTheItem) {
    type({kRight, kRight, kEsc});
    EXPECT_FALSE(OptionsMenuCommand());
    // Three keys and three pictures mean that the menu did not wait again after the Esc. A fourth
    // picture would show that it had needed one of the Esc that follow a used-up script.
    EXPECT_EQ(script.pictures.size(), 3u);  // left at the Esc, not at a later key
    EXPECT_EQ(script.next, 3u);
    type({});
    OptionsMenuCommand();
    ASSERT_EQ(script.pictures.size(), 1u);
    const Picture& p = script.pictures[0];
    // Two steps to the right of Edit is Assemble, columns 32 to 41. All ten cells must be
    // highlighted, because the select letter alone has the same attribute even when the item is
    // not chosen.
    for (int c = 32; c <= 41; ++c) EXPECT_EQ(p.at(c, 25), 0x38) << c;
    EXPECT_EQ(p.at(4, 25), 0x17);
    EXPECT_EQ(p.row(1), padded("Define various assembler parameters"));
    EXPECT_NE(p.ch(31, 17), 0xDA);  // the pull-down is not open
}

TEST_F(OptionsMenu, EscInPullDownBackToBarItemRemembered) {
    // Two Down go from Comm over Baud to Parity. The first Esc closes the pull-down, the second
    // leaves the bar, which makes five waits.
    type({key('C'), kDown, kDown, kEsc, kEsc});
    OptionsMenuCommand();
    ASSERT_EQ(script.pictures.size(), 5u);
    EXPECT_EQ(script.pictures[3].row(1), padded("Set the parity"));
    // After the first Esc the bar is still there, with Communicate highlighted.
    EXPECT_EQ(script.pictures[4].at(52, 25), 0x38);
    EXPECT_NE(script.pictures[4].ch(48, 18), 0xDA);
    // The bar and the pull-down each remember their item: Communicate is still highlighted when
    // its letter opens it, and the pull-down comes up on Parity, row 21, and not on its first
    // item.
    type({key('C')});
    OptionsMenuCommand();
    ASSERT_EQ(script.pictures.size(), 2u);
    EXPECT_EQ(script.pictures[1].at(49, 21), 0x38);  // Parity again
    // Column 49 is the blank before the letter. It has 0x38 only when the item is highlighted, so
    // it tells the two states apart where the letter could not.
    EXPECT_EQ(script.pictures[1].at(49, 19), 0x17);
}

// Left and Right in an open pull-down close it and open its neighbour at once. The upper left
// corners tell which one is open: File at 16, 19, Assemble at 31, 17 and Communicate at 48, 18.
TEST_F(OptionsMenu, SidewaysFromOnePullDownToTheNext) {
    type({key('F'), kRight, kRight, kLeft});
    OptionsMenuCommand();
    ASSERT_GE(script.pictures.size(), 5u);
    EXPECT_EQ(script.pictures[2].ch(31, 17), 0xDA);   // Assemble open
    EXPECT_NE(script.pictures[2].ch(16, 19), 0xDA);   // File closed
    EXPECT_EQ(script.pictures[3].ch(48, 18), 0xDA);   // Communicate open
    EXPECT_NE(script.pictures[3].ch(31, 17), 0xDA);
    EXPECT_EQ(script.pictures[4].ch(31, 17), 0xDA);
}

TEST_F(OptionsMenu, ControlKeysMoveLikeTheArrows) {
    // ^D right in the bar, ^X down opens, ^X down, ^Q ^C end, ^E up.
    type({0x2004, 0x2D18, 0x2D18, 0x1011, 0x2E03, 0x1205});
    OptionsMenuCommand();
    ASSERT_GE(script.pictures.size(), 7u);
    EXPECT_EQ(script.pictures[1].at(18, 25), 0x38);
    EXPECT_EQ(script.pictures[2].ch(16, 19), 0xDA);
    EXPECT_EQ(script.pictures[3].at(17, 21), 0x38);
    EXPECT_EQ(script.pictures[5].at(17, 23), 0x38);  // Quit, the last
    // File has its first item on row 20 and Quit on row 23; one step up from there is Directory on
    // row 22.
    EXPECT_EQ(script.pictures[6].at(17, 22), 0x38);
}

// Assemble is an action that leaves the menu, unlike the settings, which keep it open.
TEST_F(OptionsMenu, AssembleRunsAndLeavesTheMenuListingStays) {
    type({key('A'), kEnter});
    OptionsMenuCommand();
    // The bar, the pull-down, then the assembly's box waiting on its success.
    ASSERT_EQ(script.pictures.size(), 3u);
    EXPECT_NE(script.pictures[2].row(10).find(" ASSEMBLE "), std::string::npos);
    EXPECT_NE(script.pictures[2].row(19).find("Success"), std::string::npos);

    // The next F10 opens where the choice was made: in the Assemble pull-down.
    const bool listing = ideSettings.listingOn;
    type({key('L'), kEsc, kEsc});
    OptionsMenuCommand();
    EXPECT_EQ(ideSettings.listingOn, !listing);
    ASSERT_EQ(script.pictures.size(), 3u);
    // The pull-down is there in the very first picture, before a key has been typed, so L reaches
    // Listing directly.
    EXPECT_EQ(script.pictures[0].ch(31, 17), 0xDA);
    EXPECT_EQ(script.pictures[1].text(32, 20, 19), listing ? " Listing     off   " : " Listing      on   ");
    EXPECT_EQ(script.pictures[1].at(32, 20), 0x38);
}

// Quit only reports through the return value. The window must still be open and the type-ahead
// empty when the menu returns.
TEST_F(OptionsMenu, QuitReturnsTrue) {
    type({key('F'), key('q')});
    EXPECT_TRUE(OptionsMenuCommand());
    EXPECT_FALSE(editorWindowClosed());  // the dispatcher closes it, not the menu
    EXPECT_EQ(typeAheadCount(), 0);
}

// Calls the actions by key number without the menu. The return value is true for key 25 and false
// for each key whose result is checked in the two loops.
TEST_F(OptionsMenu, ActionsOfEveryKey) {
    IdeSettings& s = ideSettings;
    struct Case {
        uint32_t key;
        // Each check gets the settings before and after the action, so it states the change itself
        // and needs no fixed starting value.
        bool (*check)(const IdeSettings& before, const IdeSettings& after);
    } toggles[] = {
        {4, [](const IdeSettings& b, const IdeSettings& a) { return a.expandMacros == !b.expandMacros; }},
        {11, [](const IdeSettings& b, const IdeSettings& a) { return a.expandIncludes == !b.expandIncludes; }},
        {16, [](const IdeSettings& b, const IdeSettings& a) { return a.listingOn == !b.listingOn; }},
        {26, [](const IdeSettings& b, const IdeSettings& a) { return a.cycleCounterOn == !b.cycleCounterOn; }},
        {27, [](const IdeSettings& b, const IdeSettings& a) { return a.debugMapOn == !b.debugMapOn; }},
        {13, [](const IdeSettings& b, const IdeSettings& a) { return a.commPortNumber == (b.commPortNumber == 1 ? 2 : 1); }},
        {19, [](const IdeSettings& b, const IdeSettings& a) { return a.dataBits == (b.dataBits == 7 ? 8 : 7); }},
        {20, [](const IdeSettings& b, const IdeSettings& a) { return a.stopBits == (b.stopBits == 1 ? 2 : 1); }},
    };
    for (const Case& c : toggles) {
        // Two rounds take a two-way setting there and back, so an action that could only switch on
        // or only switch off would fail.
        for (int round = 0; round < 2; ++round) {
            IdeSettings before = s;
            EXPECT_FALSE(MenuChoiceAction(c.key));
            EXPECT_TRUE(c.check(before, s)) << c.key << " round " << round;
        }
    }
    // Values outside the two choices land on a defined one: the action gives 8 only when it finds
    // 7, and 2 stop bits only when it finds 1. So 5 data bits become 7 and 3 stop bits become 1.
    s.dataBits = 5;
    MenuChoiceAction(19);
    EXPECT_EQ(s.dataBits, 7);
    s.stopBits = 3;
    MenuChoiceAction(20);
    EXPECT_EQ(s.stopBits, 1);
    s.parity = 'N';
    const char parities[] = {'E', 'O', 'N'};
    for (char p : parities) {
        MenuChoiceAction(18);
        EXPECT_EQ(s.parity, p);
    }
    // Parity differs here: 'M' is outside the round of N, E and O, and it is left as it is.
    s.parity = 'M';
    MenuChoiceAction(18);
    EXPECT_EQ(s.parity, 'M');
    // Keys without an action change nothing.
    for (uint32_t k : {0u, 1u, 2u, 3u, 8u, 10u, 12u, 21u, 22u, 23u, 24u, 28u, 100u}) {
        IdeSettings before = s;
        // 77 is a marker. If one of these keys stored a choice, the marker would be overwritten
        // and the check two lines down would see it.
        options.menuChoiceKey = 77;
        EXPECT_FALSE(MenuChoiceAction(k)) << k;
        EXPECT_EQ(options.menuChoiceKey, 77u) << k;
        EXPECT_TRUE(sameSettings(before, s)) << k;
    }
    EXPECT_TRUE(MenuChoiceAction(25));
    EXPECT_FALSE(editorWindowClosed());
    // Shows that the file is not there before the save, so that finding it afterwards proves that
    // key 7 wrote it.
    EXPECT_FALSE(saved("PROG.ASM"));
    MenuChoiceAction(7);
    EXPECT_TRUE(saved("PROG.ASM"));
    // The 7 is put in first so that the change to 1 by key 14 is visible.
    options.menuChoiceKey = 7;
    MenuChoiceAction(14);
    EXPECT_EQ(options.menuChoiceKey, 1u);
}

// Load has two ways to hand over the new name. With another window left, it queues the keys that
// open one; when the last window closes, the name goes to ide.startFileName for the next run.
TEST_F(OptionsMenu, LoadPushesOpenKeysWhileOtherWindowsRemain) {
    openSecondWindow();
    ASSERT_EQ(editor.windowCount, 2);
    const std::vector<uint16_t> newName = {key('N'), key('E'), key('W'), key('.'), key('A'), key('S'),
                                           key('M'), kEnter};
    type(newName);
    // A value other than keyEdit is set first, so the check shows that Load itself stored keyEdit.
    options.menuChoiceKey = keySave;
    MenuChoiceAction(keyLoad);
    EXPECT_EQ(options.menuChoiceKey, keyEdit);
    EXPECT_EQ(editor.windowCount, 1);  // one window left after the close
    // The prompt gives the name with its folder.
    const std::string name = (dir / "NEW.ASM").string();
    // The queue holds a 0 and 'j', which is the extended code of Alt-F3, then the full name and
    // Return. The length 2 is needed because the literal starts with a NUL and would otherwise be
    // taken as empty.
    EXPECT_EQ(typedAhead(), std::string("\0j", 2) + name + "\r");
    EXPECT_EQ(ide.startFileName.str(), name);
    EXPECT_FALSE(ide.exitRequested);

    // It was the last window: the next run opens the name, nothing is pushed.
    type(newName);
    MenuChoiceAction(keyLoad);
    EXPECT_TRUE(editorWindowClosed());
    EXPECT_EQ(typeAheadCount(), 0);
    EXPECT_EQ(ide.startFileName.str(), name);

    // Esc at the prompt: no name, nothing pushed although a window remains.
    openEditorWindow("PROG.ASM");
    openSecondWindow();
    type({kEsc});
    MenuChoiceAction(keyLoad);
    // The window is closed even when the prompt is left with Esc: two were open and one remains.
    EXPECT_EQ(editor.windowCount, 1);
    EXPECT_EQ(typeAheadCount(), 0);
    EXPECT_EQ(ide.startFileName.str(), "");
}

// Runs 18 paths, one for each item of the menu, once with the comm port marked closed and once
// open. After each, the text window, the screen and the port flag must be as before and the menu
// must open again.
TEST_F(OptionsMenu, EveryKeyLeavesTheEnvironmentWorking) {
    // Each item chosen through the menu, then the menu still opens and shows the bar.
    const std::vector<std::vector<uint16_t>> paths = {
        {key('E')}, {key('F'), key('L')}, {key('F'), key('S'), kEsc, kEsc}, {key('F'), key('D')},
        {key('F'), key('Q')}, {key('A'), key('A')}, {key('A'), key('O'), kEsc, kEsc},
        {key('A'), key('L'), kEsc, kEsc}, {key('A'), key('D'), kEsc, kEsc},
        {key('A'), key('C'), kEsc, kEsc}, {key('A'), key('M'), kEsc, kEsc},
        {key('A'), key('I'), kEsc, kEsc}, {key('C'), key('C'), kEsc, kEsc},
        {key('C'), key('B'), kEsc, kEsc}, {key('C'), key('P'), kEsc, kEsc},
        {key('C'), key('L'), kEsc, kEsc}, {key('C'), key('S'), kEsc, kEsc}, {key('H')}};
    for (bool portOpen : {false, true}) {
        for (const auto& path : paths) {
            openEditorWindow("PROG.ASM");  // Load and Directory may have closed it
            ide.commPortOpen = portOpen;
            // Puts the menu back on the bar. Without it, a path could start inside the pull-down
            // that the path before had left open, and its first letter would mean something else.
            menuReset(options.optionsMenu);
            fillPattern();
            // A window smaller than the screen, so that an item which sets its own and does not
            // put it back is caught by the two checks on rows 2 and 24.
            setTextWindow(1, 2, 80, 24);
            const auto before = screenCopy();
            type(path);
            OptionsMenuCommand();
            // Drops what is left of the script and of the keyboard, so that unused keys of this
            // path cannot answer the menu opened further down.
            pcRun.pollInput = nullptr;
            keyboardClear();
            EXPECT_EQ(screenUnit.windowTop, 2);
            EXPECT_EQ(screenUnit.windowBottom, 24);
            // Whatever an item drew is gone again. Load asks for the name on
            // the editor's prompt line (row 1), where the editor's answer to
            // the Esc stays.
            const bool editorPrompt = path == std::vector<uint16_t>{key('F'), key('L')};
            // Each cell takes two bytes, so skipping one row means starting screenColumns * 2
            // bytes in. The other paths are compared from the first byte.
            const auto from = std::ptrdiff_t(editorPrompt ? screenColumns * 2 : 0);
            const auto after = screenCopy();
            EXPECT_EQ(std::vector<uint8_t>(after.begin() + from, after.end()),
                      std::vector<uint8_t>(before.begin() + from, before.end()))
                << path.size() << " " << int(path[0]);
            EXPECT_TRUE(ide.commPortOpen == portOpen);
            type({});
            OptionsMenuCommand();
            ASSERT_FALSE(script.pictures.empty());
            // Edit is the right item to look for: its columns 4 to 9 lie to the left of all three
            // pull-downs, so it can be seen even when the menu comes up with one of them open.
            EXPECT_EQ(script.pictures[0].text(4, 25, 6), " Edit ");
        }
    }
}

}  // namespace

// Both clicks are queued before the menu starts. The script itself is empty, so after the clicks
// are used up, Esc ends the menu.
TEST_F(OptionsMenu, ClicksChooseOnTheBarAndInThePullDown) {
    bool objectBefore = ideSettings.objectOn;
    char formatBefore = char(ideSettings.objectFormat);
    // Assemble on the bar (row 25), then Object, the second item of its pull-down.
    mousePut(MouseEvent{MouseAction::press, mouseLeft, 0, 35, 25});
    mousePut(MouseEvent{MouseAction::press, mouseLeft, 0, 40, 19});
    type({});
    EXPECT_FALSE(OptionsMenuCommand());
    // The item was reached through the bar's pull-down and chosen.
    EXPECT_TRUE(ideSettings.objectOn != objectBefore || char(ideSettings.objectFormat) != formatBefore);
    // A click beside every item changes nothing.
    objectBefore = ideSettings.objectOn;
    formatBefore = char(ideSettings.objectFormat);
    // Column 2 is in the blanks before Edit, and row 10 is above the highest pull-down, which
    // starts at row 17.
    mousePut(MouseEvent{MouseAction::press, mouseLeft, 0, 2, 25});
    mousePut(MouseEvent{MouseAction::press, mouseLeft, 0, 40, 10});
    type({});
    EXPECT_FALSE(OptionsMenuCommand());
    EXPECT_EQ(ideSettings.objectOn, objectBefore);
    EXPECT_EQ(char(ideSettings.objectFormat), formatBefore);
}
