// quor11: the integrated 68HC11 assembler environment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "asm/batch.h"
#include "editor/emergency.h"
#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "ide/comm.h"
#include "ide/helpdos.h"
#include "ide/options.h"
#include "ide/wiring.h"
#include "platform/pc/ports.h"
#include "platform/pc/uart16550.h"
#include "serial/portops.h"
#include "ide/ide.h"
#include "common/settings.h"
#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/host/terminal.h"
#include "platform/pc/video.h"

static const char usageText[] =
    "usage: quor11 [FILE]                 edit FILE (default NONAME.ASM) in the environment\n"
    "       quor11 --assemble FILE [opts]  assemble FILE without the screen\n"
    "       quor11 --settings              print the working settings and exit\n"
    "       quor11 --version | --help\n"
    "\n"
    "Assembler options for --assemble (each overrides the shipped setting):\n"
    "  --listing / --no-listing       write FILE.lst\n"
    "  --object / --no-object         write the object file\n"
    "  --format=s | --format=h        S-records (.s19) or Intel hex (.hex)\n"
    "  --map / --no-map               write the debug map FILE.map\n"
    "  --cycles / --no-cycles         cycle column in the listing\n"
    "  --expand-macros / --no-expand-macros\n"
    "  --expand-includes / --no-expand-includes\n"
    "  --dialect=native | motorola | auto   the source's dialect (auto: chosen from its first lines)\n"
    "\n"
    "The screen needs a terminal of at least 80 x 25. Serial ports: QUOR11_COM1..QUOR11_COM4\n"
    "name the host devices (for example QUOR11_COM2=/dev/ttyUSB0).\n";

// The PC model every mode runs on: clock, BIOS data, video, keyboard, heap, DOS.
// A bad heap size ends the program (exit 2) before anything else happens.
static void initPlatform() {
    // A false return leaves the reason in heapError; it goes to stderr because no screen is
    // running yet.
    std::string heapError;
    if (!heapInitFromEnvironment(heapError)) {
        std::fprintf(stderr, "quor11: %s\n", heapError.c_str());
        std::exit(2);
    }
    clockInit();
    biosDataInit();
    videoInit();
    keyboardInit();
    screenUnitInit();
    dosInit();
}

// The first argument alone picks the mode. Help, version and settings are answered before
// initPlatform, so they still work when the heap size in the environment is bad. An option given
// after a file name is not looked at here.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("quor11 - The Integrated Assembler, Version 3.06");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--settings") == 0) {
        loadSettingsFromInstallationArea();
        std::fputs(settingsReport().c_str(), stdout);
        return 0;
    }
    initPlatform();
    // Batch assembly needs the PC model and the settings but no terminal, so it branches off
    // before the terminal checks. Its return value becomes the exit status.
    if (argc > 1 && std::strcmp(argv[1], "--assemble") == 0) {
        loadSettingsFromInstallationArea();
        return BatchAssembleMain(argc, argv);
    }
    // A first argument starting with two dashes that got this far matches no mode. It is refused,
    // not taken as a file name; a file really named --x can be given as ./--x. An empty argument
    // fails the first comparison, so its second character is never read.
    if (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-') {
        std::fprintf(stderr, "quor11: unknown option %s\n%s", argv[1], usageText);
        return 2;
    }

    // Being set is enough, even to an empty value. It skips both the check for a terminal and
    // terminalStart, and the rest of the run is the same.
    bool headless = std::getenv("QUOR11_HEADLESS") != nullptr;
    if (!headless && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
        std::fputs("quor11: the environment needs a terminal.\n"
                   "Standard input or output is not one (a pipe or a file).\n"
                   "To assemble without the screen: quor11 --assemble FILE\n",
                   stderr);
        return 1;
    }
    if (!headless && !terminalStart()) {
        std::fputs("quor11: cannot use this terminal (/dev/tty)\n", stderr);
        return 1;
    }
    screenUnit.stdoutToScreen = true;

    // Start-up in dependency order: the editor's screen and state (settings,
    // window pool, key table, critical-error handler), the user-interface
    // units, the serial library, then the environment itself.
    initScreen();
    initEditorState();
    initOptions();
    initHelpDos();
    portsInit();
    serialLibraryInit();
    // This replaces the whole ide structure, so a field set earlier would be lost.
    initIdeState();
    wireIdeToEditor();

    // Returns when exit is requested, but also when input runs out, when the run is stopped from
    // outside, or when no text fits in the heap pool.
    IdeMain(argc, argv);
    // Closes the environment's own port through its handle and clears the screen, so it has to
    // come before the ports and the terminal are given up.
    IdeShutDown();
    ClosePortsAtExit();
    uartModelsInit();  // host devices given back as found
    restoreBreakCheck();
    terminalStop();
    screenUnit.stdoutToScreen = false;
    std::fputs(emergencyReport().c_str(), stderr);  // now that the terminal is back
    // IdeMain only sets this flag. The message waits until here so that it lands on the restored
    // terminal, and the exit status 1 tells a calling script that nothing could be edited.
    if (ide.noRoomForText) {
        std::fputs("quor11: the heap pool has no room for a text (see QUOR11_HEAP)\n", stderr);
        return 1;
    }
    return 0;
}
