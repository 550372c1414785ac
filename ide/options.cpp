/*
 * Shows a menu whose captions are worked out from ideSettings, and turns the chosen item into a
 * changed setting or a command. OptionsMenuCommand repeats the choice until escape, Edit or Quit,
 * handing each key to MenuChoiceAction, which can end the loop by writing keyEdit into
 * options.menuChoiceKey. Changes to the communication settings go through ReopenCommPort, so that
 * an open port takes them up at once. Load and Directory leave a file name in ide.startFileName,
 * from which IdeMain opens its next text.
 */
#include "ide/options.h"

#include "editor/keys.h"
#include "editor/textbuf.h"
#include "ide/assemble.h"
#include "ide/comm.h"
#include "ide/helpdos.h"
#include "ide/ide.h"
#include "ide/wiring.h"
#include "common/settings.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/picklist.h"
#include "platform/host/dos.h"
#include "platform/ui/window.h"
#include "serial/portops.h"

OptionsState options;

// Leaves built false, so the items are still to be added. IdeStartUp does that once the colours
// are known, and OptionsMenuCommand does it if nobody has.
void initOptions() {
    menuCreate(options.optionsMenu, MenuItemText);
    options.menuChoiceKey = 0;
    options.built = false;
    options.reopenCount = 0;
    lineEditInit();
}

// Label and state text together must fill 19 columns, like the Object captions. That is why the
// cycle counter, whose label is one longer, passes shorter state texts.
static std::string onOff(bool on, const char* label, const char* onText, const char* offText) {
    return std::string(label) + (on ? onText : offText);
}

static std::string baudText(uint16_t baud) {
    switch (baud) {
    case 110: return " Baud     110 ";
    case 150: return " Baud     150 ";
    case 300: return " Baud     300 ";
    case 600: return " Baud     600 ";
    case 1200: return " Baud    1200 ";
    case 2400: return " Baud    2400 ";
    case 4800: return " Baud    4800 ";
    case 9600: return " Baud    9600 ";
    case 19200: return " Baud    19.2 ";
    default: {
        // A patched value outside the list shows as its number, in the same columns.
        std::string n = std::to_string(baud);
        // The result is 14 characters, as in the fixed captions. A 16-bit number has at most five
        // digits, so the padding is at least three blanks: 38400 gives " Baud   38400 ".
        return " Baud" + std::string(8 - n.size(), ' ') + n + " ";
    }
    }
}

// Given to menuCreate as the caption function. For keys that stand for a setting, the text stored
// with the item is ignored and the caption is made from the current value, so the states written
// in BuildOptionsMenu are placeholders.
std::string MenuItemText(const std::string& text, uint32_t key) {
    const IdeSettings& s = ideSettings;
    switch (key) {
    case keyObject:
        if (!s.objectOn) return " Object      off   ";
        return s.objectFormat == 'h' ? " Object     .hex   " : " Object     .s19   ";
    case keyListing: return onOff(s.listingOn, " Listing  ", "    on   ", "   off   ");
    case keyDebugMap: return onOff(s.debugMapOn, " Debug map", "    on   ", "   off   ");
    case keyCycleCounter: return onOff(s.cycleCounterOn, " Cycle cntr", "   on   ", "  off   ");
    case keyMacros: return onOff(s.expandMacros, " Macros   ", "  view   ", "  hide   ");
    case keyIncludes: return onOff(s.expandIncludes, " Includes ", "  view   ", "  hide   ");
    case keyComm: return s.commPortNumber == 1 ? " Comm      1  " : " Comm      2  ";
    case keyBaud: return baudText(s.baudRate);
    case keyParity: {
        char p = s.parity;
        // A letter other than N, E or O is shown as it is when printable; a blank, control or
        // non-ASCII value shows as a question mark.
        if (p != 'N' && p != 'E' && p != 'O') p = (p > ' ' && p < 127) ? p : '?';
        return std::string(" Parity    ") + p + "  ";
    }
    case keyLength: return s.dataBits == 8 ? " Length    8  " : " Length    7  ";
    case keyStop: return s.stopBits == 1 ? " Stop      1  " : " Stop      2  ";
    default: return text;
    }
}

// The order of calls gives the tree: a level added right after an item is that item's pull-down,
// and menuEndLevel returns to the bar. Moving an item across one of these calls puts it in another
// menu.
void BuildOptionsMenu() {
    Menu& m = options.optionsMenu;
    menuCreate(m, MenuItemText);
    // deriveIdeColors has to run before this, as it does in IdeStartUp; otherwise the menu is
    // built with the colours set by initIdeState.
    const uint8_t* colors = ide.menuColors;
    menuAddLevel(m, true, 1, 25, 80, menuNoFrame, colors, "", 1);
    menuAddItem(m, "Edit", 4, 1, keyEdit, "Return to the editor");
    menuAddItem(m, "File", 17, 1, keyFile, "Various file utilities");
    menuAddLevel(m, false, 16, 19, 0, menuSingleFrame, colors, "", 1);
    menuAddItem(m, "Load      F3", 1, 1, keyLoad, "Load a new file into the current window");
    menuAddItem(m, "Save      F2", 2, 1, keySave, "Save the file in the current window");
    menuAddItem(m, "Directory", 3, 1, keyDirectory, "Show a listing of the current directory");
    menuAddItem(m, "Quit   Alt-X", 4, 1, keyQuit, "Exit QUOR");
    menuEndLevel(m);
    menuAddItem(m, "Assemble", 32, 1, keyAssembleMenu, "Define various assembler parameters");
    menuAddLevel(m, false, 31, 17, 21, menuSingleFrame, colors, "", 1);
    menuAddItem(m, "Assemble     F4", 1, 1, keyAssemble, "Assemble the file in the current window");
    menuAddItem(m, "Object      off", 2, 1, keyObject, "Choose object code output");
    menuAddItem(m, "Listing     off", 3, 1, keyListing, "Turn .lst file generation on or off");
    menuAddItem(m, "Debug map   off", 4, 1, keyDebugMap, "Turn .map file generation on or off");
    menuAddItem(m, "Cycle cntr  off", 5, 1, keyCycleCounter, "Turn cycle counter information on or off");
    menuAddItem(m, "Macros     hide", 6, 1, keyMacros, "Expand macros in .lst file or not");
    menuAddItem(m, "Includes   hide", 7, 1, keyIncludes, "Expand include files in .lst file or not");
    menuEndLevel(m);
    menuAddItem(m, "Communicate", 52, 1, keyCommunicate, "Define various communications parameters");
    menuAddLevel(m, false, 48, 18, 0, menuSingleFrame, colors, "", 1);
    menuAddItem(m, "Comm      1", 1, 1, keyComm, "Set which DOS comm port to use");
    menuAddItem(m, "Baud    9600", 2, 1, keyBaud, "Set the baud rate");
    menuAddItem(m, "Parity    N", 3, 1, keyParity, "Set the parity");
    menuAddItem(m, "Length    8", 4, 1, keyLength, "Set the number of data bits");
    menuAddItem(m, "Stop      1", 5, 1, keyStop, "Set the number of stop bits");
    menuEndLevel(m);
    menuAddItem(m, "Help", 74, 1, keyHelp, "Bring up the help system");
    menuReset(m);
    options.built = true;
}

// With the port closed nothing is done, and the changed settings are simply read at the next
// opening.
void ReopenCommPort() {
    if (!ide.commPortOpen) return;
    if (portFront.commHandle) ComClose(portFront.commHandle);
    openCommPortFromSettings();
    ++options.reopenCount;
}

// The window is closed before the name is asked for. If other windows remain and the prompt was
// not aborted, the open command, the name and Enter are pushed as if typed. With no window left,
// the editor run ends and IdeMain opens the name in its next round.
void LoadAction() {
    closeCurrentWindowFor(false);
    std::string name = promptReadFileName();
    ide.startFileName.assign(name);
    if (editor.windowCount > 0 && !keys.abortRequested)
        pushKeys(keysForCommand(commandOpenWindow).str() + ide.startFileName.str() + "\r");
}

void DirectoryAction() {
    FramedWindow box;
    makeWindow(box, 20, 10, 40, 12, ide.boxFrameColor, ide.boxTextColor, " Directory ");
    displayWindow(box);
    lineEditState.clearOnFirstChar = true;
    std::string mask = "*." + defaultExtension();
    const bool accepted = lineEdit(21, 11, "", 0x1F, int(maxHostPath), mask, 18);
    eraseWindow(box);
    // Giving up the mask leaves the current window and the start name untouched.
    if (!accepted) return;
    std::string picked;
    int rc = directoryPick(mask, attrAnyFile, 1, 3, 15, 1, ide.pickColors, picked);
    // The window is closed only once a file has been picked. Unlike LoadAction this pushes no
    // keys; the name just waits in ide.startFileName.
    if (rc == pickOk && !picked.empty()) {
        closeCurrentWindowFor(false);
        ide.startFileName.assign(picked);
    }
}

// Steps through the list and wraps around: 9600 gives 19200, and 19200 at index 8 gives (8 + 1) %
// 9 = 0, which is 110. A rate outside the list is returned unchanged.
static uint16_t nextBaud(uint16_t baud) {
    static const uint16_t rates[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200};
    const int n = int(sizeof rates / sizeof rates[0]);
    for (int i = 0; i < n; ++i)
        if (rates[i] == baud) return rates[(i + 1) % n];
    return baud;
}

// Returns true for Quit alone. Actions after which the user should be back in the editor overwrite
// options.menuChoiceKey with keyEdit; the others, Save among them, leave the menu open for another
// choice.
bool MenuChoiceAction(uint32_t key) {
    IdeSettings& s = ideSettings;
    switch (key) {
    case keyMacros: s.expandMacros = !s.expandMacros; break;
    case keyIncludes: s.expandIncludes = !s.expandIncludes; break;
    case keyListing: s.listingOn = !s.listingOn; break;
    case keyCycleCounter: s.cycleCounterOn = !s.cycleCounterOn; break;
    case keyDebugMap: s.debugMapOn = !s.debugMapOn; break;
    case keyHelp: ShowHelpIndex(); break;
    case keyLoad:
        LoadAction();
        options.menuChoiceKey = keyEdit;
        break;
    case keySave:
        runEditorCommand(commandSave);
        break;
    case keyDirectory:
        DirectoryAction();
        options.menuChoiceKey = keyEdit;
        break;
    case keyComm:
        s.commPortNumber = s.commPortNumber == 1 ? 2 : 1;
        ReopenCommPort();
        break;
    case keyAssemble:
        AssembleCommand();
        options.menuChoiceKey = keyEdit;
        break;
    case keyObject:
        // The cycle is off, Intel hex, S-records, off. Switching on always sets 'h', whatever
        // format was in use before.
        if (!s.objectOn) {
            s.objectOn = true;
            s.objectFormat = 'h';
        } else if (s.objectFormat == 'h') {
            s.objectFormat = 's';
        } else {
            s.objectOn = false;
        }
        break;
    case keyBaud:
        s.baudRate = nextBaud(s.baudRate);
        ReopenCommPort();
        break;
    case keyParity:
        // Another letter stays as it is, though the port is still reopened.
        if (s.parity == 'N') s.parity = 'E';
        else if (s.parity == 'E') s.parity = 'O';
        else if (s.parity == 'O') s.parity = 'N';
        ReopenCommPort();
        break;
    case keyLength:
        s.dataBits = s.dataBits == 7 ? 8 : 7;
        ReopenCommPort();
        break;
    case keyStop:
        s.stopBits = s.stopBits == 1 ? 2 : 1;
        ReopenCommPort();
        break;
    case keyQuit: return true;
    default: break;
    }
    return false;
}

bool OptionsMenuCommand() {
    if (!options.built) BuildOptionsMenu();
    Menu& m = options.optionsMenu;
    bool result = false;
    MenuCommand command;
    do {
        // No case handles 0, so if menuChoice leaves the key untouched, as it may on escape, the
        // action below changes nothing.
        uint32_t key = 0;
        command = menuChoice(m, key);
        // Stored before the action runs, because the action may replace it with keyEdit; the loop
        // condition tests the stored value, not the local key.
        options.menuChoiceKey = key;
        result = MenuChoiceAction(key);
    } while (command != MenuCommand::escape && options.menuChoiceKey != keyEdit && !result);
    menuErase(m);
    return result;
}
