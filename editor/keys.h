// Keyboard side of the editor: the type-ahead buffer filled from the BIOS, the
// abort key, the key table (a patchable block in the program image) that turns
// key sequences into command numbers, the dispatcher and the editor loop.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/pc/pstring.h"

// Command numbers: the last byte of every key-table entry. A patched
// installation area names its commands by these numbers, so they never
// change. Numbers without a name take no operation.
enum CommandNumber : int {
    commandCursorLeft = 0,
    commandCursorRight = 1,
    commandWordLeft = 2,
    commandWordRight = 3,
    commandLineUp = 4,
    commandLineDown = 5,
    commandScrollUp = 6,           // the text moves down one line
    commandScrollDown = 7,         // the text moves up one line
    commandPageDown = 8,
    commandPageUp = 9,
    commandStartOfText = 10,
    commandEndOfText = 11,
    commandStartOfLine = 12,
    commandEndOfLine = 13,
    commandTopOfWindow = 14,
    commandBottomOfWindow = 15,
    commandGotoLine = 18,
    commandGotoColumn = 19,
    commandPreviousPosition = 21,
    commandUndoDelete = 22,        // puts back the last deleted line
    commandRestoreLine = 23,
    commandTab = 24,
    commandLiteral = 25,           // the next key is inserted as it is
    commandEnter = 26,
    commandLineBreak = 27,         // the cursor stays
    commandDeleteChar = 28,
    commandBackspace = 29,
    commandDeleteWord = 30,
    commandDeleteToEnd = 31,
    commandDeleteLine = 32,
    commandFind = 34,
    commandReplace = 35,
    commandRepeatSearch = 37,
    // Three numbers for one operation: close the window, asking to save, and
    // request the exit.
    commandClose = 39,
    commandCloseSecond = 40,
    commandCloseThird = 41,
    commandReadBlock = 42,
    commandSave = 43,
    commandWriteBlock = 44,
    commandSaveAndClose = 45,
    commandOpenWindow = 46,        // split and open a file
    commandResizeWindow = 47,
    commandNextWindow = 49,
    commandPrintBlock = 51,
    commandBlockBegin = 52,
    commandBlockEnd = 53,
    commandGotoBlockBegin = 54,
    commandGotoBlockEnd = 55,
    commandCopyBlock = 56,
    commandMoveBlock = 57,
    commandDeleteBlock = 58,
    commandHideBlock = 59,
    commandMarkWord = 60,
    commandHideMarkers = 61,
    commandSetMarker0 = 62,        // up to commandSetMarker9: set or clear marker 0..9
    commandSetMarker9 = 71,
    commandGotoMarker0 = 72,       // up to commandGotoMarker9: go to marker 0..9
    commandGotoMarker9 = 81,
    commandShowVersion = 104,
    commandShowFreeMemory = 105,
    commandToggleInsert = 106,
    commandToggleIndent = 107,
    commandToggleTabs = 108,
    commandChangeDirectory = 127,
    commandUndoLimit = 133,
    commandDefaultExtension = 135,
    commandSaveAs = 151,
    commandPreviousWindow = 153,
    // The environment's commands, handed to it by the dispatcher. The numbers
    // between them (156, 164) belong to its range and take no command.
    commandAssemble = 155,
    commandOptionsMenu = 157,
    commandLoad = 158,
    commandSaveFromBar = 159,      // the same as commandSave
    commandOpenCommandLineFile = 160,
    commandHelp = 161,
    commandDosShell = 162,
    commandCommunicate = 163,
    commandDosCommand = 165,       // runs the configured DOS command
    commandNothing = 166,          // has a key in the shipped table and does nothing
    commandDebugger = 167,
    commandAbort = 192,            // its first key is the abort key; no operation as a command
    // The additions behind the abort key.
    commandUndo = 193,
    commandRedo = 194,
    commandSourceColours = 195,    // source colours on and off
    commandMousePlace = 196,       // no key: a click places the cursor
};
constexpr int commandCount = 256;

// Numbers the dispatcher hands to the environment.
constexpr bool isEnvironmentCommand(int command) {
    return (command >= commandAssemble && command <= commandDosCommand) || command == commandDebugger;
}
// The block and marker commands, print block included.
constexpr bool isBlockOrMarkerCommand(int command) {
    return command >= commandPrintBlock && command <= commandGotoMarker9;
}

constexpr int keyTableAreaBytes = 512;  // size word, entries, end byte, zero fill

#pragma pack(push, 1)
struct KeyboardInstallationArea {
    uint8_t marker[27];                 // length byte 26, "KEYBOARD INSTALLATION AREA"
    uint8_t table[keyTableAreaBytes];   // size word (512), entries (n, n keys, command), 0
};
#pragma pack(pop)
extern KeyboardInstallationArea keyboardInstallationArea;

struct KeyState {
    uint8_t buffer[256];       // type-ahead ring: extended keys as 0 + scan code
    bool pastedAt[256];        // the key in that slot came from a paste
    bool pasting;              // between the terminal's paste marks
    bool lastKeyPasted;        // the key nextKey gave last came from a paste
    uint16_t writeIndex;
    uint16_t readIndex;
    uint16_t pushedCount;      // keys at the front put there by the program
    uint8_t sequence[4];       // key sequence being typed
    int sequenceLength;
    uint8_t abortKey;
    const uint8_t* keyTable;   // entries of the installation area (behind the size word)
    bool abortKeyOff;          // ^P: the next key is taken literally

    // Cleared after every command.
    bool abortRequested;
    bool commandFailed;
    bool abortable;
    bool quitEditor;

    bool lastKeyStarved;       // the last wait got the headless Esc (nobody can type)
    bool inputExhausted;       // editorLoop left because nobody can type (headless)
    uint32_t commandsRun;      // for tests and the fuzz checks
    int lastCommand;
};
extern KeyState keys;

using EditorCommand = void (*)();
// Every module registers the operations of its command numbers from its init.
void registerEditorCommand(int number, EditorCommand run);
EditorCommand editorCommandFor(int number);

// The editor's calls up into the environment it runs in, filled by the
// environment at start (wireIdeToEditor). Left empty, the editor runs on its
// own (tests, benchmarks, the fuzz checks), and each empty one means what the
// editor alone does:
// - ideCommandHook: the environment's commands (isEnvironmentCommand), true
//   when the program is to end. Empty: those numbers run nothing.
// - altCheckHook: at every keyboard poll (the bar follows the Alt key). Empty:
//   there is no bar to switch.
// - exitRequestHook: a close asked for the exit (or not). Empty: there is no
//   program to end beyond the editor loop.
extern bool (*ideCommandHook)(int command);
extern void (*altCheckHook)();
extern void (*exitRequestHook)(bool exitValue);
// Run after every command and typed character, for the consistency checks of
// the tests; the program never sets it, and empty it runs nothing.
extern void (*afterCommandHook)();

// Resets the buffer, counts and flags; sets the key table and the abort key; at
// the first call also notes the Ctrl-Break state and switches checking off.
void initKeys();
void restoreBreakCheck();  // at program exit
bool breakCheckFoundAtStart();

// Messages, screen flags, keys and the cursor / editing commands, in that order
// (run by initEditorState).
void initEditorInterface();

bool pollKeyboard();       // moves BIOS keys into the buffer; true when keys are waiting
uint8_t nextKey();
uint8_t waitKey();         // 0 when aborted
bool keyWaiting();         // gives way for the screen update
void pushKeys(std::string_view keys);
int typeAheadCount();
void clearTypeAhead();     // buffer and pushed-key count emptied
PStr<4> keysForCommand(int command, bool second = false);
int lookupKeys(const uint8_t* sequence, int length, bool& prefix);  // command, or -1
void dispatchKey();
void runCommand(int command);
void editorLoop();

// The shipped table as built into the area (for tests).
int keyTableEntryBytes();  // bytes of the shipped entries (457: 442 up to the abort key)
