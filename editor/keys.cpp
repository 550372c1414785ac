/*
 * Turns key words from the BIOS into editor commands or typed characters. pollKeyboard moves the
 * words as bytes into a ring of 256 places in the shared keys state; dispatchKey takes bytes out
 * one at a time, gathers them into a sequence and looks it up in the key table; runCommand runs
 * the handler registered for the number found, inside a history capture. Text pushed by the
 * program enters the same ring at its front, so it is read before anything typed. initKeys must
 * run before the ring is used, and editorLoop drives it all until the editor quits or no more
 * input can come.
 */
#include "editor/keys.h"

#include <cstring>
#include <string>

#include "editor/commands.h"
#include "editor/history.h"
#include "editor/messages.h"
#include "editor/mouse.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "platform/host/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"

KeyState keys;
// Receives the environment commands in place of a registered handler. Returning true leads to
// exitRequestHook and then the save-and-close command; with no hook set these commands have no
// effect.
bool (*ideCommandHook)(int command) = nullptr;
// Called on each poll, including the polls made while a prompt waits, so a hook that polls the
// keyboard itself would recurse.
void (*altCheckHook)() = nullptr;
void (*exitRequestHook)(bool exitValue) = nullptr;
void (*afterCommandHook)() = nullptr;

namespace {

// ---------------------------------------------------------------- shipped key table

struct KeyEntry {
    // How many bytes of keys count, 1 to 4. The rest are filler and are not copied into the key
    // table.
    uint8_t count;
    uint8_t keys[4];
    uint8_t command;
};

// Expects a capital letter: ctl('S') is 83 - 64 = 19, while a small letter would give a printable
// code.
constexpr uint8_t ctl(char letter) { return uint8_t(letter - '@'); }
// An extended key is a zero byte followed by its scan code, so the table search treats it like any
// other sequence of two keys.
constexpr KeyEntry ext(uint8_t scan, uint8_t command) { return {2, {0, scan, 0, 0}, command}; }
constexpr KeyEntry key1(uint8_t k, uint8_t command) { return {1, {k, 0, 0, 0}, command}; }
constexpr KeyEntry key2(uint8_t a, uint8_t b, uint8_t command) { return {2, {a, b, 0, 0}, command}; }

// PC scan codes of the extended keys.
constexpr uint8_t scLeft = 0x4B, scRight = 0x4D, scUp = 0x48, scDown = 0x50, scPgUp = 0x49,
                  scPgDn = 0x51, scHome = 0x47, scEnd = 0x4F, scIns = 0x52, scDel = 0x53,
                  scCtrlLeft = 0x73, scCtrlRight = 0x74, scCtrlEnd = 0x75, scCtrlPgDn = 0x76,
                  scCtrlHome = 0x77, scCtrlPgUp = 0x84, scF1 = 0x3B, scShiftF1 = 0x54,
                  scCtrlF1 = 0x5E, scAltF1 = 0x68, scAltX = 0x2D,
                  scAltU = 0x16, scAltR = 0x13, scAltC = 0x2E;
// The ten function keys have consecutive scan codes, so f(10) is 0x3B + 9 = 0x44. The formula
// holds for 1 to 10 only.
constexpr uint8_t f(int n) { return uint8_t(scF1 + n - 1); }
constexpr uint8_t shiftF(int n) { return uint8_t(scShiftF1 + n - 1); }
constexpr uint8_t ctrlF(int n) { return uint8_t(scCtrlF1 + n - 1); }
constexpr uint8_t altF(int n) { return uint8_t(scAltF1 + n - 1); }

// Order matters here. keysForCommand reports the entries of a command in the order listed, so the
// main key goes first, and lookupKeys stops at the first entry that agrees with the typed bytes,
// so no sequence may be the beginning of another one.
constexpr KeyEntry shippedKeys[] = {
    ext(scLeft, commandCursorLeft), key1(ctl('S'), commandCursorLeft),
    ext(scRight, commandCursorRight), key1(ctl('D'), commandCursorRight),
    ext(scCtrlLeft, commandWordLeft), key1(ctl('A'), commandWordLeft),
    ext(scCtrlRight, commandWordRight), key1(ctl('F'), commandWordRight),
    ext(scUp, commandLineUp), key1(ctl('E'), commandLineUp),
    ext(scDown, commandLineDown), key1(ctl('X'), commandLineDown),
    key1(ctl('W'), commandScrollUp),
    key1(ctl('Z'), commandScrollDown),
    ext(scPgDn, commandPageDown), key1(ctl('C'), commandPageDown),
    ext(scPgUp, commandPageUp), key1(ctl('R'), commandPageUp),
    ext(scCtrlPgUp, commandStartOfText), key2(ctl('Q'), ctl('R'), commandStartOfText),
    ext(scCtrlPgDn, commandEndOfText), key2(ctl('Q'), ctl('C'), commandEndOfText),
    ext(scHome, commandStartOfLine), key2(ctl('Q'), ctl('S'), commandStartOfLine),
    ext(scEnd, commandEndOfLine), key2(ctl('Q'), ctl('D'), commandEndOfLine),
    ext(scCtrlHome, commandTopOfWindow), key2(ctl('Q'), ctl('E'), commandTopOfWindow),
    ext(scCtrlEnd, commandBottomOfWindow), key2(ctl('Q'), ctl('X'), commandBottomOfWindow),
    key2(ctl('J'), ctl('L'), commandGotoLine),
    key2(ctl('J'), ctl('C'), commandGotoColumn),
    key2(ctl('Q'), ctl('P'), commandPreviousPosition),
    key2(ctl('Q'), ctl('U'), commandUndoDelete),
    key2(ctl('Q'), ctl('L'), commandRestoreLine),
    key1(ctl('I'), commandTab),
    key1(ctl('P'), commandLiteral),
    key1(ctl('M'), commandEnter),
    key1(ctl('N'), commandLineBreak),
    ext(scDel, commandDeleteChar), key1(ctl('G'), commandDeleteChar),
    key1(ctl('H'), commandBackspace), key1(127, commandBackspace),
    key1(ctl('T'), commandDeleteWord),
    key2(ctl('Q'), ctl('Y'), commandDeleteToEnd),
    key1(ctl('Y'), commandDeleteLine),
    key2(ctl('Q'), ctl('F'), commandFind),
    key2(ctl('Q'), ctl('A'), commandReplace),
    key1(ctl('L'), commandRepeatSearch),
    ext(f(5), commandClose),
    ext(scAltX, commandCloseSecond), ext(altF(5), commandCloseSecond),
    key2(ctl('K'), ctl('Q'), commandCloseThird),
    key2(ctl('K'), ctl('R'), commandReadBlock),
    key2(ctl('K'), ctl('S'), commandSave),
    key2(ctl('K'), ctl('W'), commandWriteBlock),
    key2(ctl('K'), ctl('X'), commandSaveAndClose),
    ext(altF(3), commandOpenWindow),
    ext(altF(4), commandResizeWindow),
    ext(altF(1), commandNextWindow),
    key2(ctl('K'), ctl('P'), commandPrintBlock),
    key2(ctl('K'), ctl('B'), commandBlockBegin),
    key2(ctl('K'), ctl('K'), commandBlockEnd), ext(f(8), commandBlockEnd),
    key2(ctl('Q'), ctl('B'), commandGotoBlockBegin),
    key2(ctl('Q'), ctl('K'), commandGotoBlockEnd),
    key2(ctl('K'), ctl('C'), commandCopyBlock),
    key2(ctl('K'), ctl('V'), commandMoveBlock),
    key2(ctl('K'), ctl('Y'), commandDeleteBlock),
    key2(ctl('K'), ctl('H'), commandHideBlock),
    key2(ctl('K'), ctl('T'), commandMarkWord),
    key2(ctl('K'), ctl('M'), commandHideMarkers),
    key2(ctl('K'), '0', commandSetMarker0), key2(ctl('K'), '1', commandSetMarker0 + 1),
    key2(ctl('K'), '2', commandSetMarker0 + 2), key2(ctl('K'), '3', commandSetMarker0 + 3),
    key2(ctl('K'), '4', commandSetMarker0 + 4), key2(ctl('K'), '5', commandSetMarker0 + 5),
    key2(ctl('K'), '6', commandSetMarker0 + 6), key2(ctl('K'), '7', commandSetMarker0 + 7),
    key2(ctl('K'), '8', commandSetMarker0 + 8), key2(ctl('K'), '9', commandSetMarker9),
    key2(ctl('Q'), '0', commandGotoMarker0), key2(ctl('Q'), '1', commandGotoMarker0 + 1),
    key2(ctl('Q'), '2', commandGotoMarker0 + 2), key2(ctl('Q'), '3', commandGotoMarker0 + 3),
    key2(ctl('Q'), '4', commandGotoMarker0 + 4), key2(ctl('Q'), '5', commandGotoMarker0 + 5),
    key2(ctl('Q'), '6', commandGotoMarker0 + 6), key2(ctl('Q'), '7', commandGotoMarker0 + 7),
    key2(ctl('Q'), '8', commandGotoMarker0 + 8), key2(ctl('Q'), '9', commandGotoMarker9),
    key2(ctl('J'), ctl('V'), commandShowVersion),
    key2(ctl('J'), ctl('R'), commandShowFreeMemory),
    key1(ctl('V'), commandToggleInsert), ext(scIns, commandToggleInsert),
    key2(ctl('Q'), ctl('I'), commandToggleIndent),
    key2(ctl('O'), ctl('T'), commandToggleTabs), key2(ctl('Q'), ctl('T'), commandToggleTabs),
    key2(ctl('J'), ctl('D'), commandChangeDirectory),
    key2(ctl('J'), ctl('U'), commandUndoLimit),
    key2(ctl('J'), ctl('E'), commandDefaultExtension),
    key2(ctl('K'), ctl('N'), commandSaveAs),
    ext(altF(2), commandPreviousWindow),
    ext(f(4), commandAssemble),
    ext(f(10), commandOptionsMenu),
    ext(f(3), commandLoad),
    ext(f(2), commandSaveFromBar),
    ext(ctrlF(3), commandOpenCommandLineFile),
    ext(f(1), commandHelp),
    ext(f(9), commandDosShell),
    ext(f(7), commandCommunicate),
    ext(f(6), commandDosCommand),
    ext(shiftF(7), commandNothing),
    ext(shiftF(4), commandDebugger),
    key1(27, commandAbort),
    // Additions behind the abort key: undo (Alt-U, and ^_ where the terminal
    // sends it), redo (Alt-R), source colours on and off (Alt-C).
    ext(scAltU, commandUndo), key1(0x1F, commandUndo),
    ext(scAltR, commandRedo),
    ext(scAltC, commandSourceColours),
};

// In the table an entry is a count byte, its key bytes and a command byte, hence 2 + count.
constexpr int shippedEntryBytes() {
    int n = 0;
    for (const KeyEntry& e : shippedKeys) n += 2 + e.count;
    return n;
}
// The entries of the commands up to the abort command take 442 bytes; the
// additions 15 more.
constexpr int firstEntriesBytes() {
    // Selects by command number, not by place in the list. What remains is Alt-U, Alt-R and Alt-C
    // at 4 bytes each and ^_ at 3, together 15.
    int n = 0;
    for (const KeyEntry& e : shippedKeys)
        if (e.command <= commandAbort) n += 2 + e.count;
    return n;
}
static_assert(firstEntriesBytes() == 442, "the entries up to the abort key take 442 bytes");
static_assert(shippedEntryBytes() == 457, "with the additions the entries take 457 bytes");
// Two size bytes stand before the entries and a zero count after them: 2 + 457 + 1 = 460 bytes.
static_assert(2 + shippedEntryBytes() + 1 <= keyTableAreaBytes, "the key table fits its area");

constexpr KeyboardInstallationArea buildKeyboardArea() {
    KeyboardInstallationArea a{};
    const char label[] = "KEYBOARD INSTALLATION AREA";
    // The label is stored with its length in front: 26, then the 26 characters without the closing
    // zero of the C string.
    a.marker[0] = 26;
    for (int i = 0; i < 26; ++i) a.marker[i + 1] = uint8_t(label[i]);
    // The size of the whole area, low byte first. The entries start behind it, which is why
    // searches begin at table + 2.
    a.table[0] = uint8_t(keyTableAreaBytes & 0xFF);
    a.table[1] = uint8_t(keyTableAreaBytes >> 8);
    int p = 2;
    for (const KeyEntry& e : shippedKeys) {
        a.table[p++] = e.count;
        for (int i = 0; i < e.count; ++i) a.table[p++] = e.keys[i];
        a.table[p++] = e.command;
    }
    // A count of zero ends every walk through the table.
    a.table[p] = 0;
    return a;
}

// ---------------------------------------------------------------- state

EditorCommand commandTable[commandCount];

// Makes initKeys note the break state only once. A second call would otherwise note the false that
// the first call had set.
bool breakStateNoted = false;
bool breakStateAtStart = false;

// The mask makes the difference right after the write index has wrapped: with write 3 and read 250
// it gives 9. Equal indices mean empty, so the ring can hold 255 bytes, not 256.
int bufferCount() { return (keys.writeIndex - keys.readIndex) & 0xFF; }
int bufferRoom() { return 255 - bufferCount(); }

// Does not test for room; the caller must have done so. The paste mark is kept per byte because
// the paste may be over by the time the byte is read.
void store(uint8_t b) {
    keys.pastedAt[keys.writeIndex] = keys.pasting;
    keys.buffer[keys.writeIndex] = b;
    keys.writeIndex = uint16_t((keys.writeIndex + 1) & 0xFF);
}

// abortShowing is on only while the message is shown, so that the abort key pressed meanwhile does
// not start a second abort. abortRequested is set last, because waitKey returns 0 as soon as it
// sees it.
void startAbort() {
    clearTypeAhead();
    messages.abortShowing = true;
    showError(msgCommandAborted);
    messages.abortShowing = false;
    keys.abortRequested = true;
}

// One BIOS key word into the buffer (or the abort). False when it found no room.
bool takeKeyWord(uint16_t word) {
    // The paste marks take no room in the ring; they only switch the mark given to the bytes
    // stored after them.
    if (word == keyPasteBegin || word == keyPasteEnd) {
        keys.pasting = word == keyPasteBegin;
        return true;
    }
    // The low byte is the character and the high byte the scan code: cursor left, 0x4B00, has
    // character 0 and is stored as 0, 0x4B.
    uint8_t ch = uint8_t(word & 0xFF), scan = uint8_t(word >> 8);
    bool extended = ch == 0;
    // The key aborts only while a command allows it or pushed keys are still unread; at other
    // times it is stored and looked up like any key. An abort command bound to an extended key
    // gives abortKey 0, and the first test keeps that from matching every extended key.
    if (!extended && ch == keys.abortKey && !keys.abortKeyOff &&
        (keys.abortable || keys.pushedCount > 0) && !messages.abortShowing &&
        messages.errorShowing == 0) {
        startAbort();
        return true;
    }
    // Both bytes of an extended key go in or neither does. A zero stored alone would make the next
    // key pass for its scan code.
    if (bufferRoom() < (extended ? 2 : 1)) return false;
    store(ch);
    if (extended) store(scan);
    return true;
}

// Lets the later keys of a sequence be typed with or without Ctrl and in either case: after ^K,
// 'b', 'B' and ^B all become 2. Digits and other characters stay as they are.
uint8_t foldKey(uint8_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 1);
    return c;
}

// Commands that only move the cursor or change flags: line numbers and byte
// offsets known per window stay right across them.
bool keepsPositions(int command) {
    // Relies on the numbering: every command between these two must be a pure cursor movement.
    if (command >= commandCursorLeft && command <= commandPreviousPosition) return true;
    switch (command) {
    // The current line only; they forget other windows themselves.
    case commandRestoreLine: case commandTab: case commandDeleteChar: case commandDeleteToEnd:
    case commandBackspace:  // forgets by itself when it joins lines
    case commandResizeWindow: case commandNextWindow: case commandShowVersion:
    case commandShowFreeMemory: case commandToggleInsert: case commandToggleIndent:
    case commandToggleTabs: case commandPreviousWindow:
    case commandNothing: case commandAbort:
    case commandUndo: case commandRedo:  // they keep what is known themselves
    case commandSourceColours:
        return true;
    default:
        // A command not listed has the known positions forgotten after it, so a new command that
        // changes line numbers or offsets needs no entry here.
        return false;
    }
}

// Shows control keys as a caret and a letter: 11 becomes "^K", since 11 + 64 is 'K'.
void showSequence() {
    std::string shown;
    for (int i = 0; i < keys.sequenceLength; ++i) {
        uint8_t c = keys.sequence[i];
        if (c == 0) {
            shown.push_back('+');
            ++i;  // the scan code belongs to the '+'
        } else if (c < 32) {
            shown.push_back('^');
            shown.push_back(char(c + 64));
        } else {
            shown.push_back(char(c));
        }
    }
    showPromptMessage(shown);
}

}  // namespace

// Filled in at compile time and not const: searches read this area rather than shippedKeys, so a
// table changed in place takes effect.
constinit KeyboardInstallationArea keyboardInstallationArea __attribute__((used, aligned(16))) =
    buildKeyboardArea();

int keyTableEntryBytes() { return shippedEntryBytes(); }

// A number out of range is ignored, and a later registration replaces an earlier one.
void registerEditorCommand(int number, EditorCommand run) {
    if (number >= 0 && number < commandCount) commandTable[number] = run;
}

// Null for a number out of range or without a handler; runCommand then runs nothing.
EditorCommand editorCommandFor(int number) {
    return number >= 0 && number < commandCount ? commandTable[number] : nullptr;
}

void initKeys() {
    std::memset(keys.buffer, 0, sizeof keys.buffer);
    keys.writeIndex = keys.readIndex = 0;
    keys.pushedCount = 0;
    keys.sequenceLength = 0;
    keys.abortKeyOff = false;
    keys.abortRequested = keys.commandFailed = keys.abortable = keys.quitEditor = false;
    keys.lastKeyStarved = false;
    keys.inputExhausted = false;
    keys.commandsRun = 0;
    keys.lastCommand = -1;
    keys.keyTable = keyboardInstallationArea.table + 2;
    keys.abortKey = 21;  // ^U when no key is bound to the abort command
    // Looks for the first entry of the abort command; with the shipped table this sets the key to
    // 27. Only the first byte of the entry is used.
    for (const uint8_t* p = keys.keyTable; p < keyboardInstallationArea.table + keyTableAreaBytes && *p;) {
        int n = *p;
        // Stops at an entry whose command byte would lie outside the area.
        if (p + n + 1 >= keyboardInstallationArea.table + keyTableAreaBytes) break;
        if (p[n + 1] == commandAbort) {
            keys.abortKey = p[1];
            break;
        }
        p += n + 2;
    }
    if (!breakStateNoted) {
        breakStateNoted = true;
        breakStateAtStart = dosGetBreakCheck();
        dosSetBreakCheck(false);
    }
}

bool breakCheckFoundAtStart() { return breakStateAtStart; }

// Does nothing unless initKeys has noted the state before.
void restoreBreakCheck() {
    if (breakStateNoted) dosSetBreakCheck(breakStateAtStart);
}

void initEditorInterface() {
    initMessages();
    initScreenFlags();
    initKeys();
    initCommands();
    initMouseCommands();
}

int typeAheadCount() { return bufferCount(); }

// Empties the ring only; keys still waiting in the BIOS are read later as usual.
void clearTypeAhead() {
    keys.readIndex = keys.writeIndex;
    keys.pushedCount = 0;
}

// True whenever the ring holds something, also when this call added nothing. It may set
// abortRequested as well, so a loop around it has to test that too.
bool pollKeyboard() {
    // A stop request from outside ends a running command as an abort does,
    // without the message: the program is about to end.
    if (pcRun.stopRequested && keys.abortable) keys.abortRequested = true;
    if (altCheckHook) altCheckHook();
    // Takes at most six words a call, so a steady stream of keys cannot hold the caller here.
    for (int i = 0; i < 6; ++i) {
        if (!biosKeyWaiting()) break;
        // Looks at the word before removing it, because a word already read could not be put back
        // if the ring were full.
        uint16_t word = biosPeekKey();
        bool extended = (word & 0xFF) == 0;
        if (bufferRoom() < (extended ? 2 : 1)) break;  // stays in the BIOS until there is room
        biosReadKey();
        takeKeyWord(word);
        // The abort has just emptied the ring; keys typed after it stay in the BIOS for the next
        // poll.
        if (keys.abortRequested) break;
    }
    return bufferCount() > 0;
}

// Returns 0 for an empty ring, but 0 is also the first byte of an extended key, so callers check
// the count first.
uint8_t nextKey() {
    if (bufferCount() == 0) return 0;
    uint8_t b = keys.buffer[keys.readIndex];
    keys.lastKeyPasted = keys.pastedAt[keys.readIndex];
    keys.readIndex = uint16_t((keys.readIndex + 1) & 0xFF);
    // Pushed bytes are always at the front, so each byte read is one of them until the count
    // reaches zero.
    if (keys.pushedCount > 0) --keys.pushedCount;
    return b;
}

// Returns 0 after an abort as well as for the first byte of an extended key; the caller tells them
// apart by abortRequested.
uint8_t waitKey() {
    // Clicks while a prompt waits are not kept for afterwards.
    mouseClear();
    for (;;) {
        if (keys.abortRequested) return 0;
        if (bufferCount() > 0) return nextKey();
        if (pollKeyboard()) continue;
        // Tested again because the poll just made may have started an abort and left the ring
        // empty.
        if (keys.abortRequested) return 0;
        if (!pcHasTerminal() || pcRun.stopRequested) {
            // Nobody can type: the BIOS answers Esc, which is taken like a typed key.
            keys.lastKeyStarved = true;
            uint16_t word = biosReadKey();
            // Going through takeKeyWord lets Esc abort a running command if it is the abort key;
            // otherwise it is stored and returned on the next pass.
            if (!takeKeyWord(word)) return 27;
            continue;
        }
        pcWaitInput(pcIdleWaitMs);
    }
}

// Answers whether a redraw should break off for a key, not whether a key exists: it is false while
// redraws may not be interrupted, even with keys in the ring.
bool keyWaiting() {
    if (!screen.redrawInterruptible) return false;
    return bufferCount() > 0 || pollKeyboard();
}

void pushKeys(std::string_view text) {
    // Runs from the last byte to the first, since each is placed in front of the one before: for
    // "ab", b goes in first, then a, and they are read as a, b. Text pushed later is therefore
    // read before text pushed earlier.
    for (size_t i = text.size(); i-- > 0;) {
        if (bufferCount() >= 255) {
            // The bytes placed so far stay; those not yet placed, from the beginning of the text,
            // are dropped.
            showError(msgTypeaheadOverflow);
            return;
        }
        keys.readIndex = uint16_t((keys.readIndex - 1) & 0xFF);
        keys.buffer[keys.readIndex] = uint8_t(text[i]);
        // Pushed keys never count as pasted, so Tab and Enter among them follow the window's
        // modes.
        keys.pastedAt[keys.readIndex] = false;
        ++keys.pushedCount;
    }
}

// Returns the first entry of the command, or the second one if asked, and an empty string if there
// is none. For cursor left these are 0, 0x4B and then 19. Before initKeys has set keyTable the
// search starts at the built-in area.
PStr<4> keysForCommand(int command, bool second) {
    PStr<4> out;
    bool skip = second;
    const uint8_t* end = keyboardInstallationArea.table + keyTableAreaBytes;
    for (const uint8_t* p = keys.keyTable ? keys.keyTable : keyboardInstallationArea.table + 2; p < end && *p;) {
        int n = *p;
        if (p + n + 1 >= end) break;
        if (p[n + 1] == command) {
            if (!skip) {
                out.assign(std::string_view(reinterpret_cast<const char*>(p + 1), size_t(n > 4 ? 4 : n)));
                return out;
            }
            skip = false;
        }
        p += n + 2;
    }
    return out;
}

// Returns the command of an entry equal to the sequence, or -1; prefix then tells whether more
// keys could complete one. ^Q alone, 17, agrees with the longer ^Q^R, so prefix is set and the
// result is -1; 17, 18 returns the start-of-text command.
int lookupKeys(const uint8_t* sequence, int length, bool& prefix) {
    prefix = false;
    const uint8_t* end = keyboardInstallationArea.table + keyTableAreaBytes;
    for (const uint8_t* p = keys.keyTable ? keys.keyTable : keyboardInstallationArea.table + 2; p < end && *p;) {
        int n = *p;
        if (p + n + 1 >= end) break;  // a patched table that runs off its area ends here
        // Compares only the bytes both have; an entry shorter than the sequence may agree but is
        // passed over.
        int compare = n < length ? n : length;
        bool agree = true;
        for (int i = 0; i < compare && agree; ++i) agree = p[1 + i] == sequence[i];
        if (agree) {
            if (n == length) return p[n + 1];
            // The first longer entry that agrees ends the search, so an exact match further down
            // would not be found.
            if (n > length) {
                prefix = true;
                return -1;
            }
        }
        p += n + 2;
    }
    return -1;
}

// Pasted text keeps its columns: its Enter does not indent and its Tab goes
// to the next fixed tab stop, whatever the window's modes.
static void runPossiblyPasted(int command) {
    // The paste mark is that of the last byte read, the one that completed the sequence. The modes
    // are changed only around this one command.
    EditWindow* w = editor.currentWindow;
    if (!keys.lastKeyPasted || !w || (command != commandTab && command != commandEnter)) {
        runCommand(command);
        return;
    }
    bool indent = w->autoIndent, fixed = w->fixedTabs;
    w->autoIndent = false;
    w->fixedTabs = true;
    runCommand(command);
    w->autoIndent = indent;  // Tab and Enter keep the window
    w->fixedTabs = fixed;
}

// Handles one byte a call; a sequence grows in keys.sequence from call to call. Cursor left takes
// two: the 0 is a prefix, and the 0x4B after it completes the command.
void dispatchKey() {
    if (bufferCount() == 0) return;
    uint8_t c = nextKey();
    if (keys.sequenceLength > 0 || c < 32 || c == 127) {
        // A scan code must not be folded: 0x4B is also the letter 'K' and would turn into 11, so
        // cursor left would not be found.
        if (keys.sequenceLength > 0 && keys.sequence[keys.sequenceLength - 1] != 0) c = foldKey(c);
        // No entry has more than four keys; a fifth byte starts a new sequence.
        if (keys.sequenceLength >= 4) keys.sequenceLength = 0;
        keys.sequence[keys.sequenceLength++] = c;
        bool prefix = false;
        int command = lookupKeys(keys.sequence, keys.sequenceLength, prefix);
        if (command >= 0) {
            // The sequence is not cleared here because runCommand does it first thing.
            runPossiblyPasted(command);
        } else if (!prefix) {
            // An extended key that ended an unknown sequence: its scan code goes
            // with it, or it would be typed into the text.
            if (c == 0 && bufferCount() > 0) nextKey();
            keys.sequenceLength = 0;
            clearPrompt();
            drawPromptLine();
            if (editor.currentWindow) placeCursor();
        } else if (bufferCount() == 0 && !pollKeyboard()) {
            showSequence();
        }
        return;
    }
    // Typed characters bypass runCommand, so lastCommand and commandsRun do not change, and the
    // history capture has to be made here.
    historyBegin(historyTypedCharacter, c);
    typeCharacter(c);
    historyEnd();
    if (afterCommandHook) afterCommandHook();
}

// Runs one command and does the upkeep around it: the prompt, history, known positions, previous
// position, saved line and scrolling. Handlers started in another way get none of this.
void runCommand(int command) {
    keys.sequenceLength = 0;
    clearPrompt();
    screen.screenDirty = true;
    screen.cursorPending = true;

    EditWindow* w = editor.currentWindow;
    EditWindow* windowBefore = w;
    TextLine* lineBefore = w ? w->currentLine : nullptr;
    int16_t columnBefore = w ? w->column : 0;

    keys.lastCommand = command;
    ++keys.commandsRun;
    // Environment commands get no history capture around the hook, and neither does the
    // save-and-close handler run after it.
    if (isEnvironmentCommand(command)) {
        if (ideCommandHook && ideCommandHook(command)) {
            if (exitRequestHook) exitRequestHook(true);
            if (EditorCommand run = editorCommandFor(commandSaveAndClose)) run();
        }
    } else if (EditorCommand run = editorCommandFor(command)) {
        historyBegin(command);
        run();
        historyEnd();
    }
    if (!keepsPositions(command)) forgetPositions();

    clearPrompt();
    // Cleared after every command, so that an abort or failure does not reach the next one. A
    // command that can be aborted has to set abortable on each run.
    keys.abortRequested = false;
    keys.commandFailed = false;
    keys.abortable = false;

    // Read again because the command may have changed or closed the window.
    w = editor.currentWindow;
    // Markers and block ends may stand in the blank tail beyond column 200; the
    // cursor never does.
    if (w && w->column > maxLineLength) w->column = maxLineLength;
    if (w && !keys.quitEditor) {
        bool moved = w->currentLine != lineBefore || w->column != columnBefore;
        // A closed window's lines are gone: nothing of it is remembered.
        bool beforeAlive = windowBefore && windowBefore->inUse;
        if (moved && lineBefore && beforeAlive) editor.previousPosition = TextPos{lineBefore, columnBefore};
        if (isBlockOrMarkerCommand(command) || w->currentLine != lineBefore) takeSavedLine();
        // With pushed keys still to be read, a pending scroll is left waiting, so that a run of
        // them does not scroll the screen step by step.
        if (keys.pushedCount == 0) {
            if (screen.pendingScroll != 0) scrollOneLine();
            screen.screenDirty = true;
        }
    }
    if (afterCommandHook) afterCommandHook();
}

void editorLoop() {
    keys.quitEditor = false;
    keys.inputExhausted = false;
    // Keys come before clicks and clicks before idle work: each pass that handles something starts
    // over, so idleUpdate runs only when neither is waiting.
    while (!keys.quitEditor) {
        if (pollKeyboard()) {
            dispatchKey();
            continue;
        }
        MouseEvent click;
        if (mouseTakeEvent(click)) {
            editorMouse(click);
            continue;
        }
        idleUpdate();
        // Sleeping is allowed only when nothing is left to draw or read; otherwise the loop goes
        // round again and idleUpdate gets another turn.
        bool settled = !screen.screenDirty && !screen.cursorPending && bufferCount() == 0 && !mouseEventWaiting();
        if (!settled) continue;
        // Tested only once all is settled, so the last keys are carried out and drawn before the
        // loop ends. quitEditor stays false, which tells this end from a normal quit.
        if (!pcHasTerminal() || pcRun.stopRequested) {
            // Nobody can type any more (headless, or a stop was asked for).
            keys.inputExhausted = true;
            break;
        }
        pcWaitInput(pcIdleWaitMs);
    }
}
