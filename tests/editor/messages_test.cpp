/*
 * Checks what the editor shows on its prompt line and what it reads there: message texts, error
 * and notice displays, the input field, number prompts and yes/no questions. A test queues its
 * keys first and then calls the prompt function directly, which takes them from the queue.
 * snapshotMark stands in the same queue; when the reading reaches it, the prompt line is stored in
 * user.promptSnapshots, so it can be compared after the call has moved on. Outcomes are read from
 * keys.commandFailed and keys.abortRequested, shared state that some tests must reset between
 * calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ui_fixture.h"

using namespace uitest;

namespace {

using Messages = EditorUi;

// The table stores its texts without the closing blank, and messageText adds it. A number with no
// row, such as 0, 392's neighbours aside or 999, still gives a usable text built from the number
// itself.
TEST_F(Messages, TextsHaveATrailingBlankUnknownOnesFallBack) {
    EXPECT_EQ(messageText(37).str(), " Command aborted ");
    EXPECT_EQ(messageText(41).str(), " Line too long ");
    EXPECT_EQ(messageText(999).str(), " Message 999 ");
    EXPECT_EQ(messageText(392).str(), " File changed on disk since it was read. Overwrite? (Y/N) ");
    EXPECT_EQ(messageText(0).str(), " Message 0 ");
    EXPECT_EQ(messageText(355).str(), std::string(" Use \x18\x19 to resize window, <Enter> to accept "));
}

TEST_F(Messages, TableHoldsExactlyTheListedRows) {
    // The texts stand here as stored, so without the blank that messageText appends. Being a map,
    // the list need not follow the order of the rows in the table.
    const std::map<int, std::string> expected = {
        {1, " Invalid function"}, {2, " File not found"}, {3, " Path not found"},
        {4, " Too many open files"}, {5, " File access denied"}, {6, " Invalid file handle"},
        {8, " Not enough memory"}, {10, " Invalid environment"}, {11, " Invalid program format"},
        {12, " Invalid file access code"}, {15, " Invalid drive"},
        {16, " Cannot remove the current directory"}, {17, " Not the same device"}, {18, " No more files"},
        {102, " File not assigned"}, {103, " File not open"},
        {21, " Typeahead buffer overflow"}, {22, " Window size too small"}, {26, " No block is defined"},
        {28, " Invalid marker number"}, {29, " Marker has not been set"}, {30, " Marker not found"},
        {34, " Cannot read from a device"}, {35, " Insufficient memory"}, {36, " Invalid integer"},
        {37, " Command aborted"}, {38, " Not found"}, {41, " Line too long"},
        {49, " Default extension may not contain wildcards"}, {56, " You only have one window open!"},
        {100, " Disk read error"}, {101, " Disk write error"}, {104, " Unable to create .BAK file"},
        {122, " Invalid directory path"}, {127, " Cannot create another window now"},
        {128, " DOS critical error - Device not ready"}, {240, " Disk write error occurred"},
        {301, " New File"}, {305, " Press <Esc> to continue"}, {306, " not saved. Save? (Y/N)"},
        {310, " Filename to Write to"}, {311, " Go to Column number"}, {312, " Go to Line number"},
        {317, " New Drive or Pathname"}, {318, " Options (UBGWL)"}, {319, " Overwrite file? (Y/N)"},
        {320, " Pathname of file"}, {321, " Read file"}, {323, " Search for"}, {325, " Reading"},
        {326, " Searching"}, {327, " Working"}, {328, " RAM bytes free"}, {329, " (Y/N/A/Q):"},
        {337, " Options (UBGWLN)"}, {338, " Replace with"}, {339, " Replace?"},
        {355, " Use \x18\x19 to resize window, <Enter> to accept"}, {361, " Undo limit"},
        {377, " 3 Character Extension"}, {386, " File Name to Write to"},
        {391, " File is read-only. Save anyway? (Y/N)"},
        {392, " File changed on disk since it was read. Overwrite? (Y/N)"},
        {393, " Not saved, the text is still in memory"},
    };
    std::map<int, std::string> found;
    const uint8_t* p = messageTable();
    int bytes = 0;
    for (;;) {
        // A row is a two-byte number, low byte first, then a length byte and that many characters
        // with no closing zero. Row 38, " Not found", is 38, 0, 10 and ten characters: p moves on
        // by 13, and bytes grows by 2 and then by 11.
        int n = p[0] | (p[1] << 8);
        bytes += 2;
        // Number 0 ends the table. Its two bytes are counted before the loop is left, so the total
        // below includes the end mark.
        if (n == 0) break;
        int len = p[2];
        found[n] = std::string(reinterpret_cast<const char*>(p + 3), size_t(len));
        p += 3 + len;
        bytes += 1 + len;
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(bytes, messageTableBytes());
}

// The numbers named in the program's sources (msg... constants) and every DOS
// result a command may report through the error display have a text.
TEST_F(Messages, EveryNumberInUseHasAText) {
    namespace fs = std::filesystem;
    // Group 1 is the constant's name and group 2 its value. The pattern expects exactly this
    // spelling with single blanks, so a message constant declared in another form is not looked
    // at.
    const std::regex named(R"(constexpr int (msg\w+) = (\d+);)");
    const std::regex dosResult(R"(constexpr int (dos\w+) = (\d+);)");
    int checked = 0;
    for (const char* folder : {"editor", "ide", "platform"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(QUOR11_SOURCE_DIR) / folder)) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            std::string all = text.str();
            bool dosHeader = entry.path().filename() == "dos.h";
            for (const std::regex* re : {&named, &dosResult}) {
                if (re == &dosResult && !dosHeader) continue;
                for (std::sregex_iterator m(all.begin(), all.end(), *re), end; m != end; ++m) {
                    int number = std::stoi((*m)[2]);
                    // Critical errors (150 and up) are shown as message 128.
                    if (re == &dosResult && (number == 0 || number >= 150)) continue;
                    // rfind with position 0 can match only at the very start, so it returns 0 just
                    // when the text has the fallback form " Message n". Any other result means the
                    // number has a row of its own.
                    EXPECT_NE(messageText(number).str().rfind(" Message ", 0), 0u)
                        << (*m)[1] << " = " << number << " in " << entry.path();
                    ++checked;
                }
            }
        }
    }
    // Without a floor the test would also pass if the folders held no matching declarations or the
    // patterns had stopped matching them.
    EXPECT_GT(checked, 40);
}

TEST_F(Messages, ErrorShowsPressEscWaitsAndRaisesTheFlag) {
    type({key('x'), snapshotMark, key('q'), escKey});  // x is lost: the display empties the buffer
    // Moves x into the type-ahead buffer, so that there is something for the display to throw
    // away.
    pollKeyboard();
    ASSERT_EQ(typeAheadCount(), 1);
    showError(41);
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    // The line is made of two table texts: " Line too long" (14 characters), " -", then text 305
    // (24 characters), and two blanks, 42 in all.
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 42), " Line too long - Press <Esc> to continue  ");
    EXPECT_TRUE(keys.commandFailed);
    EXPECT_EQ(typeAheadCount(), 0);
    EXPECT_TRUE(user.pending.empty());  // q was read and dropped, Esc ended it
    EXPECT_EQ(messages.nextFreeColumn, 1);  // cleared: the next redraw shows it so
    EXPECT_EQ(messages.promptLine[2], ' ');
    EXPECT_TRUE(screen.cursorPending);
    // The display has emptied only the stored prompt line; marking the screen dirty makes
    // redrawAll paint row 1 from it.
    screen.screenDirty = true;
    redrawAll();
    EXPECT_EQ(row(1), std::string(80, ' '));
}

TEST_F(Messages, UnknownNumberShowsTheFallbackForm) {
    type({snapshotMark, escKey});
    showError(999);
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 40), " Message 999 - Press <Esc> to continue  ");
}

// No key is queued, not even Esc. The wait must notice this and end by itself, or every unattended
// run that meets an error would hang here.
TEST_F(Messages, ErrorWaitEndsHeadlessWithNobodyTyping) {
    showError(2);
    EXPECT_TRUE(keyboardState.starved);
    EXPECT_TRUE(keys.commandFailed);
}

// A notice has the same form as an error display: ten characters of text 38, " -", the 24 of text
// 305 and two blanks.
TEST_F(Messages, NoticeReadsEscPastTheBuffer) {
    type({snapshotMark, escKey});
    showNotice(38);
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 38), " Not found - Press <Esc> to continue  ");
}

TEST_F(Messages, TruncatedBeepsTwice) {
    // The counter runs on through the whole program, so only the difference over the call says how
    // often it beeped.
    uint32_t bells = screenUnit.bellCount;
    type({snapshotMark, escKey});
    showTruncated();
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 54), "File truncated, DO NOT SAVE - Press <Esc> to continue ");
    EXPECT_EQ(screenUnit.bellCount - bells, 2u);
}

TEST_F(Messages, PromptLineWritesAndAppends) {
    showPromptMessage(" Reading");
    appendPrompt(" more");
    EXPECT_EQ(cells(1, 1, 14), " Reading more ");
    // Screen columns count from 1: the 8 and 5 characters written fill columns 1 to 13, which
    // leaves 14 as the next free one. The BIOS counts from 0, so the same place is row 0, column
    // 13 there.
    EXPECT_EQ(messages.nextFreeColumn, 14);
    int r, c;
    biosGetCursorPosition(r, c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 13);
    EXPECT_EQ(cellAttr(1, 1), colour(attrPrompt));
    showPromptMessage(std::string(100, 'z'));  // cut at the edge
    EXPECT_EQ(row(1), std::string(80, 'z'));
    // The line is already full, so an appended text has no cell left and must neither wrap nor
    // overwrite.
    appendPrompt("more");
    EXPECT_EQ(row(1), std::string(80, 'z'));
    // An empty message is the way to blank the whole row, not just to move the free column back.
    showPromptMessage("");
    EXPECT_EQ(row(1), std::string(80, ' '));
}

struct InputCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as GoogleTest demands.
    const char* name;
    std::vector<uint16_t> keys;
    const char* result;
    bool aborted;
};

class InputField : public EditorUi, public ::testing::WithParamInterface<InputCase> {};

// The whole key list is queued before the prompt opens, so a case must end with Enter or Esc. An
// aborted field returns an empty string, and only abortRequested tells that from a field emptied
// on purpose.
TEST_P(InputField, EditsTheDefault) {
    const InputCase& c = GetParam();
    for (uint16_t k : c.keys) type({k});
    String80 got = promptInput(" Search for ", 80, "HELLO WORLD");
    EXPECT_EQ(got.str(), c.result);
    EXPECT_EQ(keys.abortRequested, c.aborted);
}

// The default is "HELLO WORLD" with the cursor behind it. A printable first key replaces it, while
// an editing key first keeps it for changes. LeftThenBackspace steps onto the D and deletes the L
// before it, giving "HELLO WORD". CtrlYCutsRest goes Home, moves one word right to the W and cuts
// from there, leaving "HELLO " with its blank. In CtrlRRestores the q has already replaced the
// default when ^R brings it back.
INSTANTIATE_TEST_SUITE_P(
    Keys, InputField,
    ::testing::Values(
        InputCase{"LetterFirstReplaces", {key('a'), key('b'), enterKey}, "ab", false},
        InputCase{"RightFirstKeeps", {ext(scRight), key('!'), enterKey}, "HELLO WORLD!", false},
        InputCase{"EnterKeepsDefault", {enterKey}, "HELLO WORLD", false},
        InputCase{"HomeThenType", {ext(scHome), key('>'), enterKey}, ">HELLO WORLD", false},
        InputCase{"BackspaceEditsDefault", {key('\b'), enterKey}, "HELLO WORL", false},
        InputCase{"CtrlBackspaceEmpties", {key(127), enterKey}, "", false},
        InputCase{"LeftThenBackspace", {ext(scLeft), key('\b'), enterKey}, "HELLO WORD", false},
        InputCase{"DelAtHome", {ext(scHome), ext(scDel), enterKey}, "ELLO WORLD", false},
        InputCase{"CtrlLeftWordStart", {keyWord(0x73, 0), key('_'), enterKey}, "HELLO _WORLD", false},
        InputCase{"CtrlYCutsRest", {ext(scHome), ctrl('F'), ctrl('Y'), enterKey}, "HELLO ", false},
        InputCase{"CtrlXEmpties", {ctrl('X'), key('z'), enterKey}, "z", false},
        InputCase{"CtrlRRestores", {key('q'), ctrl('R'), enterKey}, "HELLO WORLD", false},
        InputCase{"InsToggleOverwrites", {ext(scHome), ext(scIns), key('J'), ext(scIns), enterKey},
                  "JELLO WORLD", false},
        InputCase{"EndThenSpace", {ext(scHome), ext(scEnd), key('.'), enterKey}, "HELLO WORLD.", false},
        InputCase{"EscCancels", {ext(scRight), escKey}, "", true}),
    [](const ::testing::TestParamInfo<InputCase>& i) { return std::string(i.param.name); });

TEST_F(Messages, FieldHoldsWidthLessTwoCharacters) {
    typeText("123456789012");
    type({enterKey});
    // A width of 10 keeps 8 characters, so the last four of the twelve typed are refused and Enter
    // still ends the field normally.
    String80 got = promptInput(" Undo limit ", 10, "");
    EXPECT_EQ(got.str(), "12345678");
    typeText("123456789012");
    type({enterKey});
    got = promptInput(" Search for ", 10, "", true);  // find fields use the whole width
    EXPECT_EQ(got.str(), "1234567890");
}

TEST_F(Messages, ControlCharacterShowsAsItsLetter) {
    // ^P makes the next control key a character of the text, so ^A is stored as byte 1 instead of
    // acting as a command.
    type({ctrl('P'), ctrl('A'), key('b'), snapshotMark, enterKey});
    uint8_t attrSeen = 0;
    // The colour has to be read while the field is on the screen, so the hook takes it at the
    // snapshot. The prompt text fills 12 columns, which puts the field's first character in column
    // 13.
    user.onSnapshot = [&] { attrSeen = cellAttr(13, 1); };
    String80 got = promptInput(" Search for ", 80, "");
    // The literal is split because \x01b would be read as the single byte 0x1B.
    EXPECT_EQ(got.str(), std::string("\x01" "b"));
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 15), " Search for Ab ");
    EXPECT_EQ(attrSeen, screen.controlAttribute);
}

// With the abort flag already up, the prompt returns empty at once and leaves both queued keys
// unread. A command that asks several questions therefore runs through to its end after one Esc.
TEST_F(Messages, NothingHappensOnceAborted) {
    keys.abortRequested = true;
    type({key('a'), enterKey});
    EXPECT_TRUE(promptInput(" Search for ", 80, "x").empty());
    EXPECT_EQ(user.pending.size(), 2u);
}

// Pushed keys come from the program and not from the keyboard. The field takes them as typed
// input, A replacing the default, but row 1 stays as it was.
TEST_F(Messages, PushedKeysAreNotDisplayed) {
    pushKeys("AB\r");
    std::string before = row(1);
    String80 got = promptInput(" Pathname of file ", 66, "OLD");
    EXPECT_EQ(got.str(), "AB");
    EXPECT_EQ(row(1), before);
}

// The current value is 5. A sign makes the number relative, so "+10" gives 15 and "-3" gives 2,
// while "12" stands for itself. A lone sign, letters or a number too large go to the error display
// and return 0; a typed "0" also returns 0, and only commandFailed tells them apart.
TEST_F(Messages, NumbersCountFromTheCurrentValue) {
    struct {
        const char* typed;
        long result;
        bool error;
    } cases[] = {{"+10", 15, false}, {"-3", 2, false}, {"12", 12, false}, {"abc", 0, true},
                 {"+", 0, true}, {"0", 0, false}, {"99999999999", 0, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts with empty key queues, so that a key left over from one case cannot
        // answer the prompt of the next.
        initKeys();
        editor.lastErrorNumber = 0;
        typeText(c.typed);
        type({enterKey});
        if (c.error) type({snapshotMark, escKey});  // for the error display
        bool failedBefore = keys.commandFailed = false;
        (void)failedBefore;
        EXPECT_EQ(promptNumber(312, 5), c.result);
        EXPECT_EQ(keys.commandFailed, c.error);
    }
}

TEST_F(Messages, NumberPromptShowsTheCurrentValue) {
    // The first Esc cancels the prompt, which returns 0; the second ends the display that follows.
    type({snapshotMark, escKey, escKey});
    EXPECT_EQ(promptNumber(312, 42), 0);
    ASSERT_FALSE(user.promptSnapshots.empty());
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 22), " Go to Line number 42 ");
}

// The result says why nothing was stored, and v changes only for RangeResult::stored. 12 is taken,
// 40000 is above 32767, ^X and Enter leave an empty field, and "x1" is no number; after each of
// these v still holds 12.
TEST_F(Messages, RangeStoresOnlyValuesInside) {
    int v = 40;
    typeText("12");
    type({enterKey});
    EXPECT_EQ(promptRange(361, v, 0, 32767), RangeResult::stored);
    EXPECT_EQ(v, 12);
    typeText("40000");
    type({enterKey});
    EXPECT_EQ(promptRange(361, v, 0, 32767), RangeResult::outOfRange);
    EXPECT_EQ(v, 12);
    type({ctrl('X'), enterKey});
    EXPECT_EQ(promptRange(361, v, 0, 32767), RangeResult::empty);
    typeText("x1");
    type({enterKey, snapshotMark, escKey});
    EXPECT_EQ(promptRange(361, v, 0, 32767), RangeResult::invalid);
    // A raised abort flag would make the next prompt return before it reads a key, and the Esc
    // under test would never be seen.
    keys.abortRequested = false;
    type({escKey, snapshotMark, escKey});  // the second Esc ends the abort display
    EXPECT_EQ(promptRange(361, v, 0, 32767), RangeResult::cancelled);
    EXPECT_EQ(v, 12);
}

TEST_F(Messages, YesNoFoldsLettersAndEscAborts) {
    // The q is no answer and is skipped; the small y counts as Y, just as ^N below counts as N.
    type({key('q'), key('y')});
    EXPECT_TRUE(askYesNo(" Save? "));
    keys.abortRequested = false;
    type({ctrl('N')});
    EXPECT_FALSE(askYesNo(" Save? "));
    EXPECT_FALSE(keys.abortRequested);
    type({escKey, escKey});
    EXPECT_FALSE(askYesNo(" Save? "));
    // N and Esc both return false, so a caller that must tell "no" from "stop" has to look at
    // abortRequested.
    EXPECT_TRUE(keys.abortRequested);
}

TEST_F(Messages, AskKeyEndsWhenNobodyCanType) {
    // An empty keyboard gives 0, which is none of the allowed letters, and raises the abort flag
    // so that a loop of questions ends too.
    EXPECT_EQ(askKey(" Replace? ", "YNAQ"), 0);
    EXPECT_TRUE(keys.abortRequested);
}

TEST_F(Messages, VersionAndFreeMemoryLines) {
    // Each display uses up its own mark and Esc; the a in between is ignored.
    type({snapshotMark, key('a'), escKey, snapshotMark, escKey});
    showVersion();
    showFreeMemory();
    ASSERT_EQ(user.promptSnapshots.size(), 2u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 32), "QUOR version 3.02 ... hit <ESC> ");
    std::string expected = " ";
    // The free memory is asked for again here, so nothing between the display and this line may
    // take or free heap memory.
    expected.append(std::to_string(heapMemAvail()));
    expected.append(" RAM bytes free - Press <Esc> to continue ");
    EXPECT_EQ(user.promptSnapshots[1].substr(0, expected.size()), expected);
    EXPECT_EQ(messages.nextFreeColumn, 1);
}

TEST_F(Messages, TextBufferErrorsReachTheDisplay) {
    type({snapshotMark, escKey});
    // An error reported by the text buffer takes the same way as showError: the text on the prompt
    // line, the wait for Esc and the raised commandFailed.
    reportEditorError(35);
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 22), " Insufficient memory -");
    EXPECT_TRUE(keys.commandFailed);
}

}  // namespace
