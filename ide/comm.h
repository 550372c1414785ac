// The terminal to the evaluation board (F7): a framed window below the editor
// that shows what the board sends, sends every typed key, and downloads an
// object file character by character.
#pragma once
#include <string>
#include <vector>

#include "platform/pc/uart16550.h"

struct CommState {
    bool portFailed;          // the last open failed: the loop makes no port calls
    unsigned downloadedBytes; // bytes sent by the last download (tests)
    bool downloadAborted;     // Esc ended the last download
    // Where the next byte goes in the terminal area (column and row within
    // it): whatever else moved the cursor meanwhile (a prompt, help, the
    // editor), the terminal's text goes on here.
    int cursorColumn, cursorRow;
};
extern CommState comm;

void CommTerminal();
// Opens the port of the settings (ComOpen); comm.portFailed says whether it failed.
void openCommPortFromSettings();
void DrawCommWindow();
std::string commKeyBarText();
// Why the port could not be opened, one line for the terminal window: the
// device (or the port when none is named), the host's reason in words, and the
// serial result in parentheses.
std::string commOpenFailureText(int comNumber, const HostLineReport& line, unsigned serialResult);
// Sends a file as the download does; the name has been checked to exist.
void downloadFile(const std::string& name);
