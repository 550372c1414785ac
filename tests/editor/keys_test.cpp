/*
 * Checks how keystrokes become editor commands, from the keyboard buffers to the table that maps
 * key sequences to command numbers. pollKeyboard moves keys from the BIOS buffer into the
 * type-ahead buffer, pushKeys puts keys ahead of them, and nextKey takes them out; dispatchKey and
 * runCommand then carry out what was found. An abort key can cut in during a poll, so several
 * tests poll by hand or from within a command. Hooks, registered commands and the key table are
 * global state, which is why tests set them back at the end. The table itself is compared byte for
 * byte with a list written out here, both in memory and in the built program.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui_fixture.h"

using namespace uitest;

namespace {

using Keys = EditorUi;

// probe serves as the body of a registered command and notes which command number was current when
// it ran; -1 means it did not run.
int ran = -1;
void probe() { ran = keys.lastCommand; }

constexpr int unusedCommand = 20;  // no operation takes it: free for probes
constexpr int ideRangeGap = commandAssemble + 1;  // in the environment's range, no command

// The second key of a sequence may be a capital, a small letter or a control key: ^K B, ^K b and
// ^K ^B all begin a block. Single and extended keys are in the list too.
TEST_F(Keys, SecondKeyLettersAreFolded) {
    struct {
        std::vector<uint16_t> typed;
        int command;
    } cases[] = {
        {{ctrl('K'), key('B')}, commandBlockBegin}, {{ctrl('K'), key('b')}, commandBlockBegin},
        {{ctrl('K'), ctrl('B')}, commandBlockBegin}, {{ctrl('Q'), key('0')}, commandGotoMarker0},
        {{ctrl('Q'), key('9')}, commandGotoMarker9},
        {{ctrl('Q'), key('p')}, commandPreviousPosition}, {{ctrl('K'), key('K')}, commandBlockEnd},
        {{ext(0x42)}, commandBlockEnd}, {{ctrl('O'), key('t')}, commandToggleTabs},
        {{ctrl('Q'), key('t')}, commandToggleTabs}, {{key(127)}, commandBackspace},
        {{key('\b')}, commandBackspace}, {{escKey}, commandAbort},
        {{ext(scShiftF7)}, commandNothing}, {{ext(scAltF1)}, commandNextWindow},
        {{ctrl('J'), key('v')}, commandShowVersion},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Reset for each row, so that a sequence that runs nothing cannot pass on the command left
        // by the row before.
        keys.lastCommand = -1;
        for (uint16_t k : c.typed) type({k});
        // Whatever the command asks ends with the Esc of an empty keyboard.
        runEditor();
        EXPECT_EQ(keys.lastCommand, c.command);
        initKeys();
    }
}

// An unfinished sequence outlives a run of the editor: ^K stays pending and visible after the
// first run, and the ^B of the second completes it and clears the display.
TEST_F(Keys, PendingPrefixIsShownWithCaret) {
    type({ctrl('K')});
    runEditor();
    EXPECT_EQ(cells(1, 1, 3), "^K ");
    EXPECT_EQ(keys.sequenceLength, 1);
    type({ctrl('B')});
    runEditor();
    EXPECT_EQ(keys.lastCommand, commandBlockBegin);
    EXPECT_EQ(cells(1, 1, 3), "   ");
}

// Both keys of the unknown sequence vanish without a message. Typing the x does not count as a
// command here, so lastCommand keeps its -1.
TEST_F(Keys, UnknownSequenceIsDroppedSilently) {
    text({"abc"});
    type({ctrl('K'), key('Z'), key('x')});
    runEditor();
    EXPECT_EQ(keys.lastCommand, -1);
    EXPECT_EQ(keys.sequenceLength, 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"xabc"});  // x typed after the dropped sequence
    EXPECT_EQ(row(1), std::string(80, ' '));
}

// An extended key is two bytes, 0 and a scan code, and both must go with the dropped sequence. The
// scan code of Left is 0x4B, also the letter K, so dropping just the 0 would type a K into the
// text.
TEST_F(Keys, ExtendedKeyEndingAnUnknownSequenceTypesNothing) {
    text({"abc"});
    type({ctrl('K'), ext(scLeft), ctrl('Q'), ext(scF4)});
    runEditor();
    EXPECT_EQ(lines(), std::vector<std::string>{"abc"});
    EXPECT_EQ(keys.lastCommand, -1);
}

// Unlike an unknown key, this one has a table entry, so commandNothing is recorded although text
// and cursor stay put.
TEST_F(Keys, ShiftF7DoesNothing) {
    text({"abc", "def"});
    at(2, 2);
    type({ext(scShiftF7)});
    runEditor();
    EXPECT_EQ(keys.lastCommand, commandNothing);
    EXPECT_EQ(lines(), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(w()->column, 2);
    EXPECT_EQ(w()->currentLine, lineAt(w(), 2));
}

// The order of the table decides what comes back: Left stands before ^S (0x13), so ^S is the
// second entry for that command. A missing entry gives an empty string. Extended keys need the
// explicit length 2, since a plain literal would end at its zero byte.
TEST_F(Keys, KeysForCommandGivesFirstOrSecondEntry) {
    EXPECT_EQ(keysForCommand(commandOpenWindow).str(), std::string("\0\x6A", 2));
    EXPECT_EQ(keysForCommand(commandCursorLeft).str(), std::string("\0\x4B", 2));
    EXPECT_EQ(keysForCommand(commandCursorLeft, true).str(), "\x13");
    EXPECT_EQ(keysForCommand(commandBlockEnd, true).str(), std::string("\0\x42", 2));
    EXPECT_EQ(keysForCommand(commandBlockBegin).str(), "\x0B\x02");
    EXPECT_TRUE(keysForCommand(commandOpenWindow, true).empty());
    EXPECT_TRUE(keysForCommand(unusedCommand).empty());
}

// 27 is Esc. The value is derived from the entry for the abort command, so another table gives
// another key, as PatchedTableChangesTheKeys shows.
TEST_F(Keys, AbortKeyComesFromTheTable) { EXPECT_EQ(keys.abortKey, 27); }

// The x is already in the type-ahead buffer when AB is pushed, yet A and B are read before it.
TEST_F(Keys, PushedKeysAreReadFirstInOrder) {
    keyboardPut(key('x'));
    pollKeyboard();
    pushKeys("AB");
    EXPECT_EQ(keys.pushedCount, 2);
    EXPECT_EQ(nextKey(), 'A');
    EXPECT_EQ(keys.pushedCount, 1);
    EXPECT_EQ(nextKey(), 'B');
    EXPECT_EQ(keys.pushedCount, 0);
    EXPECT_EQ(nextKey(), 'x');
}

// 250 pushed keys are accepted, ten more are too many. The overflow discards the waiting keys as
// well as the new ones, so both counts end at 0.
TEST_F(Keys, PushingPastAFullBufferShowsOverflow) {
    std::string many(250, 'a');
    pushKeys(many);
    // Queued before the push that overflows, because the message appears inside pushKeys: the mark
    // records the prompt and the Esc answers it.
    type({snapshotMark, escKey});
    pushKeys("0123456789");
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 28), " Typeahead buffer overflow -");
    EXPECT_EQ(typeAheadCount(), 0);
    EXPECT_EQ(keys.pushedCount, 0);
}

TEST_F(Keys, BufferHolds255KeysAndLeavesTheRestInTheBios) {
    int put = 0;
    // Puts 255 keys in all, topping the BIOS up to ten at a time because one poll moves only a
    // few. When the count reaches 255 the BIOS is therefore empty, and the z put next is the only
    // key there.
    while (typeAheadCount() < 255 && put < 400) {
        while (keyboardCount() < 10 && put < 255) {
            keyboardPut(key('k'));
            ++put;
        }
        pollKeyboard();
    }
    EXPECT_EQ(typeAheadCount(), 255);
    keyboardPut(key('z'));
    pollKeyboard();
    EXPECT_EQ(keyboardCount(), 1);  // the 256th stays in the BIOS
    // Reading one key frees one place, and the next poll fills it with the waiting z.
    nextKey();
    pollKeyboard();
    EXPECT_EQ(keyboardCount(), 0);
    EXPECT_EQ(typeAheadCount(), 255);
    // An extended key needs two places.
    nextKey();
    keyboardPut(ext(scLeft));
    pollKeyboard();
    // With one place free, the two-byte key stays whole in the BIOS instead of being split.
    EXPECT_EQ(keyboardCount(), 1);
}

// Of ten waiting keys one poll takes six and leaves four, so callers that want them all must poll
// again.
TEST_F(Keys, PollMovesAtMostSixKeys) {
    for (int i = 0; i < 10; ++i) keyboardPut(key('a'));
    EXPECT_TRUE(pollKeyboard());
    EXPECT_EQ(typeAheadCount(), 6);
    EXPECT_EQ(keyboardCount(), 4);
}

// The abort starts here with abortable false and three pushed keys still unread. It empties both
// buffers, so the pushed abc is never carried out.
TEST_F(Keys, AbortKeyWhileAbortableStartsTheAbort) {
    pushKeys("abc");
    keys.abortable = false;
    // The first Esc is the abort key itself; the mark then records the message and the second Esc
    // answers it.
    type({escKey, snapshotMark, escKey});
    // The message opens inside pollKeyboard, so the simulated keys must be able to arrive during
    // polls. The direct feedKeys call supplies the first of them beforehand.
    pcRun.pollInput = feedKeys;
    feedKeys(0);
    pollKeyboard();
    EXPECT_TRUE(keys.abortRequested);
    EXPECT_EQ(typeAheadCount(), 0);
    EXPECT_EQ(keys.pushedCount, 0);
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 17), " Command aborted ");
}

// A long command has to cooperate: it allows the abort, polls as it works, and checks the flags on
// each round. Without the poll the Esc would not be noticed until the loop had finished.
TEST_F(Keys, AbortKeyStopsALongCommand) {
    // Static so that the lambda can reach it without a capture; the assignment below resets it if
    // the test is repeated in the same process.
    static int linesDone = 0;
    linesDone = 0;
    // A long command that lets the abort key through and polls between steps.
    registerEditorCommand(unusedCommand, [] {
        keys.abortable = true;
        for (int i = 0; i < 1000 && !keys.abortRequested && !keys.commandFailed; ++i) {
            ++linesDone;
            pollKeyboard();
        }
    });
    type({key('a'), escKey, snapshotMark, escKey});
    pcRun.pollInput = feedKeys;
    feedKeys(0);
    runCommand(unusedCommand);
    EXPECT_LT(linesDone, 1000);
    ASSERT_EQ(user.promptSnapshots.size(), 1u);
    EXPECT_EQ(user.promptSnapshots[0].substr(0, 42), " Command aborted - Press <Esc> to continue");
    EXPECT_EQ(typeAheadCount(), 0);  // the a typed ahead went with the abort
    EXPECT_FALSE(keys.abortRequested);  // cleared after the command
    // Frees the number again, as other tests use it too and expect no command there.
    registerEditorCommand(unusedCommand, nullptr);
}

// With no command running and no pushed keys, Esc is queued like other keys and comes out of
// nextKey as 27.
TEST_F(Keys, AbortKeyIsAnOrdinaryKeyOtherwise) {
    keyboardPut(escKey);
    pollKeyboard();
    EXPECT_FALSE(keys.abortRequested);
    EXPECT_EQ(typeAheadCount(), 1);
    EXPECT_EQ(nextKey(), 27);
}

// The a is waiting, but a pending abort wins: waitKey gives 0 and the caller gets no key.
TEST_F(Keys, WaitKeyReturnsZeroWhenAborted) {
    keys.abortRequested = true;
    keyboardPut(key('a'));
    EXPECT_EQ(waitKey(), 0);
}

TEST_F(Keys, DispatcherClearsFlagsAndNotesThePreviousPosition) {
    registerEditorCommand(unusedCommand, [] {
        keys.abortRequested = keys.commandFailed = keys.abortable = true;
        editor.currentWindow->column = 7;
    });
    text({"one", "two"});
    at(2, 3);
    runCommand(unusedCommand);
    EXPECT_FALSE(keys.abortRequested);
    EXPECT_FALSE(keys.commandFailed);
    EXPECT_FALSE(keys.abortable);
    EXPECT_EQ(editor.previousPosition.line, lineAt(w(), 2));
    EXPECT_EQ(editor.previousPosition.column, 3);
    registerEditorCommand(unusedCommand, nullptr);
}

// The hook receives the numbers in the environment's range, even one without a command, but not
// commandNothing. Its result decides what follows: true, given here for the options menu alone,
// requests an exit and runs the save-and-close command.
TEST_F(Keys, IdeCommandsGoToTheHook) {
    static std::vector<int> seen;
    static std::vector<bool> exits;
    seen.clear();
    exits.clear();
    ideCommandHook = [](int c) {
        seen.push_back(c);
        return c == commandOptionsMenu;
    };
    exitRequestHook = [](bool v) { exits.push_back(v); };
    registerEditorCommand(commandSaveAndClose, probe);
    ran = -1;
    runCommand(commandAssemble);
    runCommand(ideRangeGap);
    runCommand(commandNothing);
    runCommand(commandDebugger);
    EXPECT_EQ(seen, (std::vector<int>{commandAssemble, ideRangeGap, commandDebugger}));
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(ran, -1);
    runCommand(commandOptionsMenu);
    EXPECT_EQ(exits, std::vector<bool>{true});
    // The number is that of the options menu and not of save-and-close, so the inner command ran
    // without replacing lastCommand.
    EXPECT_EQ(ran, commandOptionsMenu);  // the save-and-close command ran inside it
    ideCommandHook = nullptr;
    exitRequestHook = nullptr;
}

// The hook does not depend on a key: two polls of an empty keyboard give two calls.
TEST_F(Keys, AltCheckRunsAtEveryPoll) {
    static int calls = 0;
    calls = 0;
    altCheckHook = [] { ++calls; };
    pollKeyboard();
    pollKeyboard();
    EXPECT_EQ(calls, 2);
    altCheckHook = nullptr;
}

// Restoring means going back to the setting found at the start, which may itself have been off, so
// the test compares with that and not with true.
TEST_F(Keys, BreakCheckIsOffWhileEditingAndRestoredAtExit) {
    EXPECT_FALSE(dosGetBreakCheck());
    restoreBreakCheck();
    EXPECT_EQ(dosGetBreakCheck(), breakCheckFoundAtStart());
}

// Takes one key through poll and dispatch without runEditor, so the screen can only have been
// updated by dispatchKey itself. The d typed at column 4 leaves 4 as the previous column and 5 as
// the current one.
TEST_F(Keys, TypedCharacterNotesPositionAndShowsAtOnce) {
    text({"abc"});
    at(1, 4);
    type({key('d')});
    pcRun.pollInput = feedKeys;
    feedKeys(0);
    ASSERT_TRUE(pollKeyboard());
    dispatchKey();
    EXPECT_EQ(current(), "abcd");
    EXPECT_EQ(editor.previousPosition.column, 4);
    EXPECT_EQ(cells(3, 1, 5), "abcd ");  // the current line drawn before any idle pass
    EXPECT_EQ(cells(2, 38, 1), "5");     // and the status line's column
}

// The shipped table as the key list gives it, rebuilt here independently. The
// command numbers stay written out: they are what a patched table holds, and
// this list is what holds the command names to them.
std::vector<uint8_t> expectedEntries() {
    // Turns a capital letter into its control code by subtracting '@', which is 64: c('K') is 75 -
    // 64 = 11.
    auto c = [](char l) { return uint8_t(l - '@'); };
    struct E {
        std::vector<uint8_t> k;
        int cmd;
    };
    // The order matters as much as the content, because the result is compared as one run of
    // bytes.
    std::vector<E> list = {
        {{0, 0x4B}, 0}, {{c('S')}, 0}, {{0, 0x4D}, 1}, {{c('D')}, 1}, {{0, 0x73}, 2}, {{c('A')}, 2},
        {{0, 0x74}, 3}, {{c('F')}, 3}, {{0, 0x48}, 4}, {{c('E')}, 4}, {{0, 0x50}, 5}, {{c('X')}, 5},
        {{c('W')}, 6}, {{c('Z')}, 7}, {{0, 0x51}, 8}, {{c('C')}, 8}, {{0, 0x49}, 9}, {{c('R')}, 9},
        {{0, 0x84}, 10}, {{c('Q'), c('R')}, 10}, {{0, 0x76}, 11}, {{c('Q'), c('C')}, 11},
        {{0, 0x47}, 12}, {{c('Q'), c('S')}, 12}, {{0, 0x4F}, 13}, {{c('Q'), c('D')}, 13},
        {{0, 0x77}, 14}, {{c('Q'), c('E')}, 14}, {{0, 0x75}, 15}, {{c('Q'), c('X')}, 15},
        {{c('J'), c('L')}, 18}, {{c('J'), c('C')}, 19}, {{c('Q'), c('P')}, 21}, {{c('Q'), c('U')}, 22},
        {{c('Q'), c('L')}, 23}, {{9}, 24}, {{c('P')}, 25}, {{13}, 26}, {{c('N')}, 27},
        {{0, 0x53}, 28}, {{c('G')}, 28}, {{8}, 29}, {{127}, 29}, {{c('T')}, 30},
        {{c('Q'), c('Y')}, 31}, {{c('Y')}, 32}, {{c('Q'), c('F')}, 34}, {{c('Q'), c('A')}, 35},
        {{c('L')}, 37}, {{0, 0x3F}, 39}, {{0, 0x2D}, 40}, {{0, 0x6C}, 40}, {{c('K'), c('Q')}, 41},
        {{c('K'), c('R')}, 42}, {{c('K'), c('S')}, 43}, {{c('K'), c('W')}, 44}, {{c('K'), c('X')}, 45},
        {{0, 0x6A}, 46}, {{0, 0x6B}, 47}, {{0, 0x68}, 49}, {{c('K'), c('P')}, 51},
        {{c('K'), c('B')}, 52}, {{c('K'), c('K')}, 53}, {{0, 0x42}, 53}, {{c('Q'), c('B')}, 54},
        {{c('Q'), c('K')}, 55}, {{c('K'), c('C')}, 56}, {{c('K'), c('V')}, 57}, {{c('K'), c('Y')}, 58},
        {{c('K'), c('H')}, 59}, {{c('K'), c('T')}, 60}, {{c('K'), c('M')}, 61},
    };
    // ^K0 to ^K9 get the commands 62 to 71, and ^Q0 to ^Q9 get 72 to 81.
    for (int i = 0; i < 10; ++i) list.push_back({{c('K'), uint8_t('0' + i)}, 62 + i});
    for (int i = 0; i < 10; ++i) list.push_back({{c('Q'), uint8_t('0' + i)}, 72 + i});
    std::vector<E> rest = {
        {{c('J'), c('V')}, 104}, {{c('J'), c('R')}, 105}, {{c('V')}, 106}, {{0, 0x52}, 106},
        {{c('Q'), c('I')}, 107}, {{c('O'), c('T')}, 108}, {{c('Q'), c('T')}, 108},
        {{c('J'), c('D')}, 127}, {{c('J'), c('U')}, 133}, {{c('J'), c('E')}, 135},
        {{c('K'), c('N')}, 151}, {{0, 0x69}, 153}, {{0, 0x3E}, 155}, {{0, 0x44}, 157},
        {{0, 0x3D}, 158}, {{0, 0x3C}, 159}, {{0, 0x60}, 160}, {{0, 0x3B}, 161}, {{0, 0x43}, 162},
        {{0, 0x41}, 163}, {{0, 0x40}, 165}, {{0, 0x5A}, 166}, {{0, 0x57}, 167}, {{27}, 192},
        // The additions behind the abort key: undo (Alt-U, ^_), redo (Alt-R), colours (Alt-C).
        {{0, 0x16}, 193}, {{0x1F}, 193}, {{0, 0x13}, 194}, {{0, 0x2E}, 195},
    };
    list.insert(list.end(), rest.begin(), rest.end());
    std::vector<uint8_t> bytes;
    // An entry is written as key length, key bytes, command number: {0, 0x4B} with 0 becomes 02 00
    // 4B 00, and {9} with 24 becomes 01 09 18.
    for (const E& e : list) {
        bytes.push_back(uint8_t(e.k.size()));
        bytes.insert(bytes.end(), e.k.begin(), e.k.end());
        bytes.push_back(uint8_t(e.cmd));
    }
    return bytes;
}

// Expects a label, then 512 bytes that open with their own size as a word, low byte first. The
// entries fill offsets 2 to 458, the end mark is at 459, and 460 to 511 are zero.
void checkKeyboardArea(const uint8_t* area) {
    const std::string label = std::string(1, char(26)) + "KEYBOARD INSTALLATION AREA";
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(area), label.size()), label);
    const uint8_t* t = area + label.size();
    EXPECT_EQ(t[0] | (t[1] << 8), 512);
    std::vector<uint8_t> expected = expectedEntries();
    ASSERT_EQ(expected.size(), 457u);  // 442 up to the abort key, 15 for the additions
    std::vector<uint8_t> got(t + 2, t + 2 + expected.size());
    EXPECT_EQ(got, expected);
    // An entry starts with its key length, which is at least 1, so a 0 in that place can mark the
    // end.
    EXPECT_EQ(t[2 + 457], 0);  // end of table
    for (int i = 2 + 458; i < 512; ++i) ASSERT_EQ(t[i], 0) << i;
}

TEST_F(Keys, KeyboardInstallationAreaInMemory) {
    checkKeyboardArea(reinterpret_cast<const uint8_t*>(&keyboardInstallationArea));
    EXPECT_EQ(keyTableEntryBytes(), 457);
}

// The area must lie in the program file as one piece, in the same layout as in memory. The test is
// skipped if the program cannot be opened.
TEST_F(Keys, KeyboardInstallationAreaInTheProgramFile) {
    std::string path = std::string(QUOR11_BINARY_DIR) + "/ide/quor11";
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "no program at " << path;
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string label = std::string(1, char(26)) + "KEYBOARD INSTALLATION AREA";
    size_t at = image.find(label);
    ASSERT_NE(at, std::string::npos);
    // Makes sure the full area lies within the image before checkKeyboardArea reads it through a
    // bare pointer.
    ASSERT_LE(at + label.size() + 512, image.size());
    checkKeyboardArea(reinterpret_cast<const uint8_t*>(image.data() + at));
    // A second match would make a search for the label ambiguous.
    EXPECT_EQ(image.find(label, at + 1), std::string::npos);
}

TEST_F(Keys, PatchedTableChangesTheKeys) {
    // The area is shared by the whole process, so it is copied first and put back below. initKeys
    // has to follow each change, because keys.abortKey is worked out from the table.
    KeyboardInstallationArea saved = keyboardInstallationArea;
    // Entry 0 (Left) becomes ^U: and the abort command gets ^U as its key.
    uint8_t* t = keyboardInstallationArea.table + 2;
    // The new entry takes three bytes where the old 02 00 4B 00 took four. The last 0 stays and
    // now reads as the end mark, so ^U is the only entry found and the Esc entry further on is out
    // of reach.
    t[0] = 1;
    t[1] = 21;
    t[2] = commandAbort;
    initKeys();
    EXPECT_EQ(keys.abortKey, 21);
    bool prefix = false;
    uint8_t seq[1] = {21};
    EXPECT_EQ(lookupKeys(seq, 1, prefix), commandAbort);
    keyboardInstallationArea = saved;
    initKeys();
    EXPECT_EQ(keys.abortKey, 27);
}

// -1 can mean a miss or a sequence still incomplete, and prefix tells which: 11 (^K) and a lone 0
// begin longer entries, while 11, 26 leads nowhere. The second call must also clear prefix, which
// is still true from the first.
TEST_F(Keys, LookupReportsPrefixesAndMisses) {
    bool prefix = false;
    uint8_t k[] = {11};
    EXPECT_EQ(lookupKeys(k, 1, prefix), -1);
    EXPECT_TRUE(prefix);
    uint8_t z[] = {11, 26};
    EXPECT_EQ(lookupKeys(z, 2, prefix), -1);
    EXPECT_FALSE(prefix);
    uint8_t e[] = {0};
    EXPECT_EQ(lookupKeys(e, 1, prefix), -1);
    EXPECT_TRUE(prefix);
}

}  // namespace
