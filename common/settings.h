// The shipped defaults (the installation area, a patchable block in the program
// image behind its marker) and the working settings filled from it at start.
// Nothing is ever written back: a changed setting lasts until the program ends.
#pragma once
#include <cstdint>
#include <string>

#include "platform/pc/pstring.h"

#pragma pack(push, 1)
struct InstallationArea {
    uint8_t marker[23];          // length byte 22, "MAIN INSTALLATION AREA"
    uint16_t undoLimit;          // 23
    uint8_t defaultExtension[4]; // 25: length-prefixed, at most 3 characters
    uint8_t insertMode;          // 29
    uint8_t autoIndent;          // 30
    uint8_t fixedTabs;           // 31
    uint8_t listingOn;           // 32
    uint8_t objectFormat;        // 33: 'h' Intel hex, 's' S-records
    uint8_t objectOn;            // 34
    uint8_t debugMapOn;          // 35
    uint8_t cycleCounterOn;      // 36
    uint8_t expandMacros;        // 37
    uint8_t expandIncludes;      // 38
    uint16_t charDelayMs;        // 39
    uint16_t lineDelayMs;        // 41
    uint8_t dosCommand[81];      // 43: length-prefixed, at most 80 characters
    uint16_t commPortNumber;     // 124
    uint16_t baudRate;           // 126
    uint8_t parity;              // 128: 'N', 'E' or 'O'
    uint16_t dataBits;           // 129
    uint16_t stopBits;           // 131
    uint16_t tabSize;            // 133
    uint8_t compressTabs;        // 135
    uint8_t reserved1[6];        // 136
    uint8_t reserved2[81];       // 142
    uint16_t reserved3;          // 223
};
#pragma pack(pop)
static_assert(sizeof(InstallationArea) == 225, "the installation area is 225 bytes");

extern InstallationArea installationArea;

struct IdeSettings {
    bool listingOn;
    char objectFormat;
    bool objectOn;
    bool debugMapOn;
    bool cycleCounterOn;
    bool expandMacros;
    bool expandIncludes;
    PStr<80> dosCommand;
    uint16_t commPortNumber;
    uint16_t baudRate;
    char parity;
    uint16_t dataBits;
    uint16_t stopBits;
    uint16_t tabSize;
    bool compressTabs;
    uint16_t undoLimit;
    uint16_t charDelayMs;
    uint16_t lineDelayMs;
};
extern IdeSettings ideSettings;

// Copies the working fields from the installation area (part of initEditorState).
void loadSettingsFromInstallationArea();

// Read straight from the installation area whenever needed.
std::string defaultExtension();
bool defaultInsertMode();
bool defaultAutoIndent();
bool defaultFixedTabs();

// The working settings one per line, "name value" (quor11 --settings).
std::string settingsReport();
