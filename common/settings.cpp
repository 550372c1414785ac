/*
 * Turns the patchable defaults block into working settings and prints them as text. The load step
 * copies most fields from the block into one shared global struct, turning flag bytes into bools
 * and length-prefixed text into strings. The default extension and the three editor flags are not
 * copied; their accessors read the block on each call. The report draws on both sources, so the
 * load has to run before it for the copied values to mean anything.
 */
#include "common/settings.h"

#include <cstdio>

// The block sits in initialised data so that it is stored in the program file
// exactly as laid out here; an installation tool finds it by its marker.
__attribute__((used, aligned(16))) InstallationArea installationArea = {
    {22, 'M', 'A', 'I', 'N', ' ', 'I', 'N', 'S', 'T', 'A', 'L', 'L', 'A', 'T', 'I', 'O', 'N', ' ', 'A', 'R', 'E', 'A'},
    40,                  // undoLimit
    {3, 'A', 'S', 'M'},  // defaultExtension
    1, 1, 0,             // insertMode, autoIndent, fixedTabs
    1, 's', 1, 1, 0, 0, 0,  // listing, format, object, map, cycles, macros, includes
    15, 100,             // charDelayMs, lineDelayMs
    {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    2, 9600, 'N', 8, 1,  // port, baud, parity, data bits, stop bits
    8, 0,                // tabSize, compressTabs
    {0, 0, 0, 0, 0, 0},
    {0},
    999,
};

// Static storage: until the load runs, its flags are false and its numbers zero, not the shipped
// defaults.
IdeSettings ideSettings;

// The first byte is the length and the text follows, so p must point at capacity + 1 bytes. {3,
// 'A', 'S', 'M'} gives "ASM"; a zero length gives an empty string.
static std::string pascalString(const uint8_t* p, int capacity) {
    // Clamping keeps a bad length byte inside the field: 200 with capacity 80 reads 80 characters.
    int n = p[0] > capacity ? capacity : p[0];
    return std::string(reinterpret_cast<const char*>(p + 1), size_t(n));
}

void loadSettingsFromInstallationArea() {
    const InstallationArea& a = installationArea;
    IdeSettings& s = ideSettings;
    // Any nonzero byte counts as on, so a patched 255 is reported as 1. Numbers and letters below
    // are copied without a range check.
    s.listingOn = a.listingOn != 0;
    s.objectFormat = char(a.objectFormat);
    s.objectOn = a.objectOn != 0;
    s.debugMapOn = a.debugMapOn != 0;
    s.cycleCounterOn = a.cycleCounterOn != 0;
    s.expandMacros = a.expandMacros != 0;
    s.expandIncludes = a.expandIncludes != 0;
    s.dosCommand.assign(pascalString(a.dosCommand, 80));
    s.commPortNumber = a.commPortNumber;
    s.baudRate = a.baudRate;
    s.parity = char(a.parity);
    s.dataBits = a.dataBits;
    s.stopBits = a.stopBits;
    s.tabSize = a.tabSize;
    s.compressTabs = a.compressTabs != 0;
    s.undoLimit = a.undoLimit;
    s.charDelayMs = a.charDelayMs;
    s.lineDelayMs = a.lineDelayMs;
}

std::string defaultExtension() { return pascalString(installationArea.defaultExtension, 3); }
bool defaultInsertMode() { return installationArea.insertMode != 0; }
bool defaultAutoIndent() { return installationArea.autoIndent != 0; }
bool defaultFixedTabs() { return installationArea.fixedTabs != 0; }

std::string settingsReport() {
    const IdeSettings& s = ideSettings;
    std::string out;
    // Holds numeric lines only; text values are appended directly and cannot be cut short by its
    // size.
    char line[160];
    auto add = [&](const char* name, long value) {
        std::snprintf(line, sizeof line, "%s %ld\n", name, value);
        out += line;
    };
    auto addText = [&](const char* name, const std::string& value) {
        out += name;
        out += ' ';
        out += value;
        out += '\n';
    };
    add("listingOn", s.listingOn);
    // Passed as a one-character string so that 's' prints as a letter; add() would print 115.
    addText("objectFormat", std::string(1, s.objectFormat));
    add("objectOn", s.objectOn);
    add("debugMapOn", s.debugMapOn);
    add("cycleCounterOn", s.cycleCounterOn);
    add("expandMacros", s.expandMacros);
    add("expandIncludes", s.expandIncludes);
    addText("dosCommand", s.dosCommand.str());
    add("commPortNumber", s.commPortNumber);
    add("baudRate", s.baudRate);
    addText("parity", std::string(1, s.parity));
    add("dataBits", s.dataBits);
    add("stopBits", s.stopBits);
    add("tabSize", s.tabSize);
    add("compressTabs", s.compressTabs);
    add("undoLimit", s.undoLimit);
    add("charDelayMs", s.charDelayMs);
    add("lineDelayMs", s.lineDelayMs);
    // From here on the values come from the installation area, not from ideSettings.
    addText("defaultExtension", defaultExtension());
    add("insertMode", defaultInsertMode());
    add("autoIndent", defaultAutoIndent());
    add("fixedTabs", defaultFixedTabs());
    return out;
}
