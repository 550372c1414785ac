// The pick-list unit: a framed list of names to choose from, in one or more
// columns, and the directory list built on it (file selection from a mask).
//
// Colours (6 entries): window, frame, header, selected name, alternate normal,
// alternate highlight. Alternate entries (the directories of a directory
// list) are drawn in the alternate pair.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int pickOk = 0;        // a name was chosen
constexpr int pickEscaped = 1;   // left with Esc
constexpr int pickNoFiles = 2;   // nothing to choose from
constexpr int pickBadPath = 3;   // the mask's directory does not exist
constexpr int pickNoMemory = 8;

constexpr int pickColorWindow = 0, pickColorFrame = 1, pickColorHeader = 2, pickColorSelected = 3,
              pickColorAltNormal = 4, pickColorAltSelected = 5;

struct PickItem {
    std::string text;
    bool alternate = false;
};

struct PickListState {
    int lastChoice;   // index chosen (or highlighted when left) by the last pick list
    int lastKey;      // the key that ended it
    int lastRight;    // right column of the last window drawn
};
extern PickListState pickListState;
void pickListInit();

// Shows the items in a framed window from (left, top) to row bottom, as wide as
// the widest item needs (never beyond column 80). Starts on item `choice`
// (0-based); returns pickOk with choice set, pickEscaped, or pickNoFiles for an
// empty list. Keys: arrows, PgUp, PgDn, Home and Ctrl-PgUp (first), End and
// Ctrl-PgDn (last), Enter, Esc, and a letter to go to the next item that starts
// with it.
int pickList(const std::vector<PickItem>& items, int left, int top, int bottom, int columns,
             const uint8_t colors[6], const std::string& header, int& choice);

// Lists the names matching mask (DOS wildcards; directories shown with a
// trailing "/" and opened by choosing them) and lets the user pick one.
// picked is the chosen name with the mask's directory in front.
int directoryPick(const std::string& mask, uint8_t attr, int left, int top, int bottom, int columns,
                  const uint8_t colors[6], std::string& picked);
// The entries directoryPick would show, sorted: files first, then directories.
int directoryEntries(const std::string& mask, uint8_t attr, std::vector<PickItem>& items);
