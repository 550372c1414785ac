// The environment's own commands (commandAssemble to commandDebugger in the
// editor's key table), handed over by the editor's dispatcher, and the bottom
// bar that shows the function keys, or the window keys while Alt is held.
#pragma once
#include <cstdint>
#include <string>

// Runs the command; true only when the options menu ended with Quit. Always
// draws the function-key bar before returning.
bool IdeCommand(uint8_t command);

void DrawFunctionKeyBar();
void DrawWindowsBar();
void AltCheck();           // at every keyboard poll

// The bars as stored: text with 01h bytes that switch between the plain and
// the key-name attribute of barColors.
std::string functionKeyBarText();
std::string windowsBarText();
void drawBar(const std::string& text, int row);

void LoadCommand();                // commandLoad, F3
void OpenCommandLineFileCommand(); // commandOpenCommandLineFile, Ctrl-F3

// One-window rule for the commands that reshape the screen: false (after the
// bell, the message and a key) when more than one window is open.
bool onlyOneWindowOpen(const char* message);

// Creates and deletes a name to prove it can be written; true when it could.
bool probeFileName(const std::string& name);
// An ordinary file of that name exists (the attribute query succeeds, neither
// directory nor volume label).
bool ordinaryFileExists(const std::string& name);

// The key of the bar text at a column (the key names between \x01 marks), 0 for none.
uint16_t barKeyAt(const std::string& text, int column);
// A click on the function-key bar (or the windows bar while Alt is held): that key.
void ClickOnBar(int column);
