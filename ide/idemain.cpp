#include <string>

#include "editor/emergency.h"
#include "editor/files.h"
#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "ide/commands.h"
#include "ide/ide.h"
#include "ide/options.h"
#include "ide/wiring.h"
#include "platform/host/dos.h"
#include "platform/pc/pcrun.h"
#include "platform/host/safesave.h"
#include "platform/ui/screen.h"
#include "serial/portops.h"
#include "serial/uart.h"

void IdeStartUp() {
    clearScreen();
    deriveIdeColors(colour(attrNormal), colour(attrBlock), colour(attrStatus));
    BuildOptionsMenu();
    // 8 is the BIOS bit for Alt held down, so the first AltCheck with Alt up sees a change and
    // draws the function-key bar.
    ide.lastAltState = 8;
    showStartUpBox();
}

// The command-line name must be usable: an existing ordinary file, or a name
// that could be created (found without deleting or replacing anything: a link
// that points nowhere stays as it is).
static void probeCommandLineName() {
    const std::string name = ide.startFileName.str();
    if (ordinaryFileExists(name)) return;
    std::string host;
    int result = dosOk;
    if (dosHostPath(name, host, result)) result = probeCreatable(host) == 0 ? dosOk : dosAccessDenied;
    if (result != dosOk) {
        checkIo(result);
        ide.startFileName.clear();
    }
}

static bool hasWildcard(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

void IdeMain(int argc, char** argv) {
    if (argc > 1) {
        ide.commandLineFileName.assign(argv[1]);
        ide.startFileName.assign(argv[1]);
        probeCommandLineName();
    }
    IdeStartUp();
    ide.exitRequested = false;
    int newTextFailures = 0;
    while (!ide.exitRequested) {
        createFirstWindow();
        if (!editor.currentWindow) {
            // Not even an empty text fits in the heap pool (reported on the
            // screen): nothing can be edited, the run ends.
            ide.noRoomForText = true;
            break;
        }
        std::string pushed = keysForCommand(commandOpenWindow).str();
        bool newText = ide.startFileName.empty();
        std::string_view name = newText ? std::string_view("NONAME.ASM") : ide.startFileName.view();
        if (!hasWildcard(name)) pushed += name;
        pushed += char(13);
        pushKeys(pushed);
        // A name that cannot be opened (reported then) is dropped, unless
        // something chose it again (F3, the Directory list): the next round is
        // a new NONAME.ASM; when even that cannot be had twice over, the run ends.
        const std::string tried(name);
        const uint32_t opensBefore = files.windowsOpened;
        editorLoop();
        const bool failed = files.windowsOpened == opensBefore;
        if (failed && ide.startFileName.view() == std::string_view(tried)) ide.startFileName.clear();
        if (pcRun.stopRequested) {
            // Ended from outside: nothing typed may be lost.
            writeEmergencyCopies();
            break;
        }
        if (keys.inputExhausted) break;  // nobody can type any more
        newTextFailures = newText && failed && ide.startFileName.empty() ? newTextFailures + 1 : 0;
        if (newTextFailures >= 2) break;
    }
    restoreScreen();
}

void IdeShutDown() {
    // F7 leaves the terminal with its port open, so it may still need closing here.
    if (ide.commPortOpen) {
        ComClose(portFront.commHandle);
        ide.commPortOpen = false;
    }
    setTextWindow(1, 1, 80, 25);
    setTextAttr(0x07);
    clearScreen();
}
