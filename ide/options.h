// The options menu (F10): a pull-down menu at the bottom of the screen that
// changes the working settings and carries the file commands, Assemble and Help.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/menu.h"

// Item keys.
constexpr uint32_t keyEdit = 1, keyFile = 2, keyAssembleMenu = 3, keyMacros = 4, keyHelp = 5,
                   keyLoad = 6, keySave = 7, keyDirectory = 9, keyIncludes = 11,
                   keyCommunicate = 12, keyComm = 13, keyAssemble = 14, keyObject = 15,
                   keyListing = 16, keyBaud = 17, keyParity = 18, keyLength = 19, keyStop = 20,
                   keyQuit = 25, keyCycleCounter = 26, keyDebugMap = 27;

struct OptionsState {
    Menu optionsMenu;
    uint32_t menuChoiceKey;
    bool built;
    int reopenCount;  // port reopens done (tests)
};
extern OptionsState options;

void initOptions();        // menu state cleared; the line editor's first-key rule off

void BuildOptionsMenu();
std::string MenuItemText(const std::string& text, uint32_t key);
bool MenuChoiceAction(uint32_t key);
// The menu command (F10): true when Quit was chosen.
bool OptionsMenuCommand();

// Pieces of the actions, also used by the other IDE commands.
void ReopenCommPort();     // an open port: ComClose, then ComOpen with the settings
void LoadAction();
void DirectoryAction();
