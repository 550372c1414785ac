/*
 * Lets the user choose one entry from a framed, scrolling grid, and builds on that a file chooser
 * that walks through directories. directoryPick runs a loop: directoryEntries turns a mask into
 * sorted entries, pickList shows them, and a chosen directory becomes the starting point of the
 * next round. The alternate flag carries the difference between directory and file from the
 * listing to the grid's colours and back to the chooser.
 */
#include "platform/ui/picklist.h"

#include <algorithm>

#include "platform/host/dos.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/screen.h"
#include "platform/ui/strutil.h"
#include "platform/pc/video.h"
#include "platform/ui/window.h"

PickListState pickListState;

void pickListInit() { pickListState = PickListState{}; }

static int upperKey(int k) { return (k >= 'a' && k <= 'z') ? k - 'a' + 'A' : k; }

int pickList(const std::vector<PickItem>& items, int left, int top, int bottom, int columns,
             const uint8_t colors[6], const std::string& header, int& choice) {
    // Cleared before the early returns, so a call that shows no window leaves 0 here while
    // lastChoice keeps its earlier value.
    pickListState.lastKey = 0;
    if (items.empty()) return pickNoFiles;
    if (columns < 1) columns = 1;
    if (left < 1) left = 1;
    if (top < 1) top = 1;
    if (bottom > screenRows) bottom = screenRows;
    // The frame takes the top and bottom rows, so a gap of 2 leaves one row for items.
    if (bottom - top < 2) bottom = top + 2;
    if (bottom > screenRows || left > screenColumns - 3) return pickNoFiles;

    size_t widest = 1;
    for (const PickItem& it : items) widest = std::max(widest, it.text.size());
    int cellWidth = int(widest) + 2;  // a blank on each side
    // Divides the space inside the frame evenly: with 80 screen columns, left 1 and 4 columns, 78
    // / 4 gives cells of at most 19, and right becomes 1 + 76 + 1 = 78.
    const int room = (screenColumns - left - 1) / columns;
    if (cellWidth > room) cellWidth = room;
    if (cellWidth < 1) return pickNoFiles;
    const int right = left + columns * cellWidth + 1;
    const int rows = bottom - top - 1;
    const int count = int(items.size());
    // Rounds up so a partly filled last row counts: 10 items in 4 columns make 13 / 4 = 3 rows.
    const int totalRows = (count + columns - 1) / columns;
    pickListState.lastRight = right;

    FramedWindow w;
    makeWindow(w, left, top, right, bottom, colors[pickColorFrame], colors[pickColorWindow], "", frameSingle);
    displayWindow(w);
    if (!header.empty()) {
        std::string h = header.substr(0, size_t(std::max(0, right - left - 1)));
        writeAt(left + 1 + (right - left - 1 - int(h.size())) / 2, top, h, colors[pickColorHeader]);
    }
    hideCursor();

    int current = (choice >= 0 && choice < count) ? choice : 0;
    int firstRow = 0;
    int result = pickEscaped;
    for (;;) {
        int curRow = current / columns;
        // Scrolls just far enough to show the highlighted row: with 5 rows shown from row 0,
        // moving to row 5 makes row 1 the first.
        if (curRow < firstRow) firstRow = curRow;
        if (curRow >= firstRow + rows) firstRow = curRow - rows + 1;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                int i = (firstRow + r) * columns + c;
                std::string text;
                uint8_t attr = colors[pickColorWindow];
                if (i < count) {
                    text = " " + items[size_t(i)].text;
                    const bool alt = items[size_t(i)].alternate;
                    if (i == current) attr = alt ? colors[pickColorAltSelected] : colors[pickColorSelected];
                    else if (alt) attr = colors[pickColorAltNormal];
                }
                // Pads or cuts to the cell width, so a redraw covers what was there before; cells
                // past the last item become blank.
                text.resize(size_t(cellWidth), ' ');
                writeAt(left + 1 + c * cellWidth, top + 1 + r, text, attr);
            }
        }
        int k = uiReadKey();
        int step = 0;
        bool done = false;
        switch (k) {
        case uiKeyUp: case 5: step = -columns; break;
        case uiKeyDown: case 24: step = columns; break;
        case uiKeyLeft: case 19: step = -1; break;
        case uiKeyRight: case 4: step = 1; break;
        case uiKeyPgUp: case 18: step = -rows * columns; break;
        case uiKeyPgDn: case 3: step = rows * columns; break;
        case uiKeyHome: case uiKeyCtrlPgUp: current = 0; break;
        case uiKeyEnd: case uiKeyCtrlPgDn: current = count - 1; break;
        case uiKeyEnter: result = pickOk; done = true; break;
        case uiKeyEsc: result = pickEscaped; done = true; break;
        default:
            if (k > 32 && k < 256) {
                // Starts after the current item and wraps round, so typing the same letter again
                // steps through the matches; without a match the highlight stays.
                for (int n = 1; n <= count; ++n) {
                    int i = (current + n) % count;
                    const std::string& t = items[size_t(i)].text;
                    size_t p = t.find_first_not_of(' ');
                    if (p != std::string::npos && upperKey(uint8_t(t[p])) == upperKey(k)) {
                        current = i;
                        break;
                    }
                }
            }
            break;
        }
        if (done) {
            pickListState.lastKey = k;
            break;
        }
        if (step) {
            int next = current + step;
            if (next < 0) next = (step == -1 || step == -columns) ? current : 0;
            if (next >= count) next = (step == 1 || step == columns) ? current : count - 1;
            // Past the last row a step down stays; within a short last row it lands on the last item.
            if (step == columns && current + step >= count && curRow + 1 < totalRows) next = count - 1;
            // With 10 items in 4 columns, down from item 7 aims at 11, but row 2 exists, so it
            // lands on 9; down from 9 stays at 9.
            current = next;
        }
    }
    eraseWindow(w);
    // Recorded on Esc as well, whereas choice is changed only when an item was chosen.
    pickListState.lastChoice = current;
    if (result == pickOk) choice = current;
    return result;
}

static bool lessNoCase(const std::string& a, const std::string& b) {
    return upperCase(a) < upperCase(b);
}

int directoryEntries(const std::string& mask, uint8_t attr, std::vector<PickItem>& items) {
    items.clear();
    std::vector<std::string> dirs, files;
    DosFindData found;
    // Directories are asked for along with the caller's attributes; the loop then sorts the finds
    // into two lists and drops volume labels and the directory's entry for itself.
    int rc = dosFindFirst(mask, uint8_t(attr | attrDirectory), found);
    if (rc == dosPathNotFound || rc == dosInvalidDrive || rc >= dosCriticalBase) return pickBadPath;
    while (rc == dosOk) {
        if (found.attr & attrDirectory) {
            if (found.name != ".") dirs.push_back(found.name);
        } else if (!(found.attr & attrVolumeLabel)) {
            files.push_back(found.name);
        }
        rc = dosFindNext(found);
    }
    // Directories are offered whatever the mask says about names, so one can go into them.
    const std::string dir = directoryPart(mask);
    DosFindData d;
    for (int r = dosFindFirst(dir + "*.*", attrDirectory, d); r == dosOk; r = dosFindNext(d))
        if ((d.attr & attrDirectory) && d.name != "." &&
            std::find(dirs.begin(), dirs.end(), d.name) == dirs.end())
            dirs.push_back(d.name);
    if (!dir.empty() && std::find(dirs.begin(), dirs.end(), "..") == dirs.end()) dirs.push_back("..");
    std::sort(dirs.begin(), dirs.end(), lessNoCase);
    std::sort(files.begin(), files.end(), lessNoCase);
    // Files first, so the names the mask asked for head the list.
    for (const std::string& n : files) items.push_back(PickItem{n, false});
    for (const std::string& n : dirs) items.push_back(PickItem{n + "/", true});
    // Reports the lack of files even though items may hold directories, so a caller has to look at
    // items before treating this as an empty list.
    if (files.empty()) return pickNoFiles;
    return pickOk;
}

// The directory part after going into sub (".." goes up a level where it can).
static std::string enterDirectory(const std::string& dir, const std::string& sub) {
    if (sub == "..") {
        std::string d = dir;
        if (!d.empty() && isPathSeparator(d.back())) d.pop_back();
        std::string last = fileNamePart(d);
        // Going up removes the last name where there is one to remove; for an empty path, a bare
        // drive or a path already ending in .., another ../ is appended, so ../ becomes ../../.
        if (!d.empty() && last != ".." && last != "." && !last.empty() && d.back() != ':')
            return directoryPart(d);
    }
    return dir + sub + "/";
}

int directoryPick(const std::string& mask, uint8_t attr, int left, int top, int bottom, int columns,
                  const uint8_t colors[6], std::string& picked) {
    picked.clear();
    std::string dir = directoryPart(mask);
    const std::string pattern = fileNamePart(mask).empty() ? std::string("*.*") : fileNamePart(mask);
    bool descended = false;
    for (int guard = 0; guard < 1000; ++guard) {
        std::vector<PickItem> items;
        int rc = directoryEntries(dir + pattern, attr, items);
        if (rc == pickBadPath) return rc;
        // A mask without matching files ends the first round at once, but after the user has
        // entered a directory, one holding only directories is still shown so they can go on.
        if (!descended && rc == pickNoFiles) return pickNoFiles;
        if (items.empty()) return pickNoFiles;
        int choice = 0;
        rc = pickList(items, left, top, bottom, columns, colors, " " + fitNameToField(dir + pattern, 60) + " ", choice);
        if (rc != pickOk) return rc;
        const PickItem& it = items[size_t(choice)];
        if (!it.alternate) {
            picked = dir + it.text;
            return pickOk;
        }
        // Drops the slash that directoryEntries added for display.
        dir = enterDirectory(dir, it.text.substr(0, it.text.size() - 1));
        descended = true;
    }
    return pickEscaped;
}
