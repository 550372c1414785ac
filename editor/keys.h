// Keyboard side of the editor: the type-ahead buffer filled from the BIOS, the
// abort key, the key table (a patchable block in the program image) that turns
// key sequences into command numbers, the dispatcher and the editor loop.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/pc/pstring.h"

constexpr int commandCount = 256;       // command numbers 0..192, and the additions from 193 on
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

// Filled by the IDE: the environment's commands (155-165, 167), true when the
// program is to end; the Alt check run at every keyboard poll; the exit request.
extern bool (*ideCommandHook)(int command);
extern void (*altCheckHook)();
extern void (*exitRequestHook)(bool exitValue);
// Run after every command and typed character (consistency checks in tests).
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
