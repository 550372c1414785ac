// The terminal to the evaluation board (F7): a framed window below the editor
// that shows what the board sends, sends every typed key, and downloads an
// object file character by character.
#pragma once
#include <string>
#include <vector>

struct CommState {
    // Problems found while wiring the serial ports to the host (device busy,
    // missing), shown in the terminal when its port cannot be opened.
    std::vector<std::string> portProblems;
    bool portFailed;          // the last open failed: the loop makes no port calls
    unsigned downloadedBytes; // bytes sent by the last download (tests)
};
extern CommState comm;

void CommTerminal();
void DrawCommWindow();
std::string commKeyBarText();
// Sends a file as the download does; the name has been checked to exist.
void downloadFile(const std::string& name);
