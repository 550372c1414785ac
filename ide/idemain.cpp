#include <string>

#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "ide/commands.h"
#include "ide/ide.h"
#include "ide/options.h"
#include "ide/wiring.h"
#include "platform/dos.h"
#include "platform/pcrun.h"
#include "platform/safesave.h"
#include "platform/screen.h"
#include "serial/portops.h"
#include "serial/uart.h"

void IdeStartUp() {
    clearScreen();
    deriveIdeColors(colour(attrNormal), colour(attrBlock), colour(attrStatus));
    BuildOptionsMenu();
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
        if (editorFiles.checkIo) editorFiles.checkIo(result);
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
    while (!ide.exitRequested) {
        createFirstWindow();
        std::string pushed = keysForCommand(46).str();
        std::string_view name = ide.startFileName.empty() ? std::string_view("NONAME.ASM") : ide.startFileName.view();
        if (!hasWildcard(name)) pushed += name;
        pushed += char(13);
        pushKeys(pushed);
        editorLoop();
        if (pcRun.stopRequested) {
            // Ended from outside: nothing typed may be lost.
            if (editorFiles.writeEmergencyCopies) editorFiles.writeEmergencyCopies();
            break;
        }
        if (keys.inputExhausted) break;  // nobody can type any more
    }
    restoreScreen();
}

void IdeShutDown() {
    if (ide.commPortOpen) {
        ComClose(portFront.commHandle);
        ide.commPortOpen = false;
    }
    setTextWindow(1, 1, 80, 25);
    setTextAttr(0x07);
    clearScreen();
}
