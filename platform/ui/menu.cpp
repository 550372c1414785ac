/*
 * Draws a tree of menu levels over the screen and lets the user choose by keyboard or mouse. The
 * tree is built first with menuAddLevel, menuAddItem and menuEndLevel; menuChoice then walks it,
 * with activeLevel as the open level and the parent links leading back to the bar at index 0. The
 * drawing helpers note the cells they cover, so that closing a pull-down or calling menuErase can
 * bring the saved screen back. The menu stays on screen when menuChoice returns, until menuErase
 * takes it down.
 */
#include "platform/ui/menu.h"

#include <cstring>

#include "platform/ui/lineedit.h"
#include "platform/pc/mouse.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"

// Order of the characters: top left, bottom left, top right, bottom right, horizontal line,
// vertical line.
const uint8_t menuSingleFrame[6] = {0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};
const uint8_t menuNoFrame[6] = {255, 255, 255, 255, 255, 255};

// Every cell the menu draws is noted, so that erasing gives back exactly those.
static void mput(Menu& m, int c, int r, uint8_t ch, uint8_t attr) {
    // Cells off the screen are dropped here, so callers need not clip and the indexes below stay
    // inside the arrays.
    if (c < 1 || c > screenColumns || r < 1 || r > screenRows) return;
    const int i = (r - 1) * screenColumns + c - 1;
    m.covered[i] = 1;
    // Character and attribute are kept as drawn, for menuErase to compare with the screen later.
    m.drawn[2 * i] = ch;
    m.drawn[2 * i + 1] = attr;
    putCell(c, r, ch, attr);
}

static void mwrite(Menu& m, int c, int r, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) mput(m, c + int(i), r, uint8_t(text[i]), attr);
}

// Only six bytes of 255 mean no frame. A frame takes one cell on each side, which callers add as
// f.
static bool hasFrame(const MenuLevel& l) {
    for (uint8_t c : l.frame)
        if (c != 255) return true;
    return false;
}

void menuCreate(Menu& m, MenuItemTextFunction itemText) {
    m.itemText = itemText;
    m.levels.clear();
    // -1 means no level is open for building, so the first level added becomes the root with
    // parent -1.
    m.buildLevel = -1;
    m.activeLevel = 0;
    m.shown = false;
    m.pendingQuick = false;
}

// Opens a new level below the one being built and makes it the target of menuAddItem until
// menuEndLevel. It hangs from the parent's most recently added item, so that item must be added
// first.
void menuAddLevel(Menu& m, bool horizontal, int left, int top, int width, const uint8_t frame[6],
                  const uint8_t colors[8], const std::string& header, int helpRow) {
    MenuLevel l;
    l.horizontal = horizontal;
    l.left = left;
    l.top = top;
    l.width = width < 0 ? 0 : width;
    std::memcpy(l.frame, frame, 6);
    std::memcpy(l.colors, colors, 8);
    l.header = header;
    l.helpRow = helpRow;
    l.parent = m.buildLevel;
    l.current = 0;
    int index = int(m.levels.size());
    // The link is set before push_back, because growing the vector may move the levels and leave
    // the reference p dangling.
    if (m.buildLevel >= 0) {
        MenuLevel& p = m.levels[size_t(m.buildLevel)];
        if (p.items.empty()) return;  // a pull-down needs an item to hang from
        p.items.back().subLevel = index;
    }
    m.levels.push_back(l);
    m.buildLevel = index;
}

void menuAddItem(Menu& m, const std::string& text, int position, int selectPos, uint32_t key,
                 const std::string& help) {
    if (m.buildLevel < 0) return;
    // position is the item's 1-based row, or column in a bar, inside the frame. The final -1 marks
    // an item without a pull-down, which is chosen directly.
    MenuItem it{text, position < 1 ? 1 : position, selectPos, key, help, -1};
    m.levels[size_t(m.buildLevel)].items.push_back(it);
}

void menuEndLevel(Menu& m) {
    if (m.buildLevel >= 0) m.buildLevel = m.levels[size_t(m.buildLevel)].parent;
}

// Returns to the bar with each level's first item current. The saved screen and the shown flag are
// left alone, so this may be called while the menu is up.
void menuReset(Menu& m) {
    for (MenuLevel& l : m.levels) l.current = 0;
    m.activeLevel = 0;
    m.pendingQuick = false;
}

std::string menuDisplayText(const Menu& m, const MenuItem& item) {
    std::string t = m.itemText ? m.itemText(item.text, item.key) : item.text;
    // Text without a leading blank gets one on both sides: "File" becomes " File ", 6 cells wide.
    // Text that already begins with a blank is taken as it stands.
    if (t.empty() || t[0] != ' ') t = " " + t + " ";
    return t;
}

// Computes the level's outer rectangle, frame included; drawing, restoring and click tests share
// it, so they agree. A width of 0 means fit to the items. A framed pull-down at left 5, top 2 with
// rows 1 to 3 and a widest text of 8 ends at right 5 + 8 + 2 - 1 = 14 and bottom 2 + 3 + 2 - 1 =
// 6.
void menuLevelRect(const Menu& m, int level, int& left, int& top, int& right, int& bottom) {
    const MenuLevel& l = m.levels[size_t(level)];
    const int f = hasFrame(l) ? 1 : 0;
    int extent = 0;  // rows (vertical) or columns (horizontal) the items need
    int widest = 0;
    for (const MenuItem& it : l.items) {
        int len = int(menuDisplayText(m, it).size());
        if (l.horizontal) {
            // The furthest end counts, not the sum of lengths, so gaps between positions are
            // included: a 6-cell text at position 8 needs 13 columns.
            if (it.position - 1 + len > extent) extent = it.position - 1 + len;
        } else {
            if (it.position > extent) extent = it.position;
            if (len > widest) widest = len;
        }
    }
    left = l.left;
    top = l.top;
    if (l.horizontal) {
        right = l.width ? l.left + l.width - 1 : l.left + extent + 2 * f - 1;
        bottom = l.top + 2 * f;
    } else {
        right = l.width ? l.left + l.width - 1 : l.left + widest + 2 * f - 1;
        bottom = l.top + extent + 2 * f - 1;
    }
}

static void drawItem(Menu& m, int level, int index, bool highlighted) {
    const MenuLevel& l = m.levels[size_t(level)];
    const MenuItem& it = l.items[size_t(index)];
    int left, top, right, bottom;
    menuLevelRect(m, level, left, top, right, bottom);
    const int f = hasFrame(l) ? 1 : 0;
    std::string text = menuDisplayText(m, it);
    int column, row;
    if (l.horizontal) {
        column = left + f + it.position - 1;
        row = top + f;
    } else {
        column = left + f;
        row = top + f + it.position - 1;
        int inner = right - left + 1 - 2 * f;
        if (inner < 0) inner = 0;
        // In a pull-down the highlight spans the whole inner width; text too long for a fixed
        // width is cut, keeping the frame intact.
        text.resize(size_t(inner), ' ');
    }
    const uint8_t attr = highlighted ? l.colors[menuColorSelected] : l.colors[menuColorItem];
    mwrite(m, column, row, text, attr);
    // The select letter sits one place after the leading blank.
    if (!highlighted && it.selectPos >= 1 && size_t(it.selectPos) < text.size())
        mput(m, column + it.selectPos, row, uint8_t(text[size_t(it.selectPos)]), l.colors[menuColorLetter]);
}

static void drawHelpLine(Menu& m, int level) {
    const MenuLevel& l = m.levels[size_t(level)];
    if (l.helpRow < 1 || l.items.empty()) return;
    std::string help = l.items[size_t(l.current)].help;
    // Padding to the full row wipes the help text of the item shown before.
    help.resize(screenColumns, ' ');
    mwrite(m, 1, l.helpRow, help, l.colors[menuColorHelp]);
}

static void drawLevel(Menu& m, int level) {
    const MenuLevel& l = m.levels[size_t(level)];
    int left, top, right, bottom;
    menuLevelRect(m, level, left, top, right, bottom);
    const int f = hasFrame(l) ? 1 : 0;
    // The whole rectangle is blanked first, since rows without an item would otherwise show the
    // screen beneath; frame, header and items are then drawn over it.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) mput(m, c, r, ' ', l.colors[menuColorItem]);
    if (f) {
        const uint8_t a = l.colors[menuColorFrame];
        mput(m, left, top, l.frame[0], a);
        mput(m, left, bottom, l.frame[1], a);
        mput(m, right, top, l.frame[2], a);
        mput(m, right, bottom, l.frame[3], a);
        for (int c = left + 1; c < right; ++c) {
            mput(m, c, top, l.frame[4], a);
            mput(m, c, bottom, l.frame[4], a);
        }
        for (int r = top + 1; r < bottom; ++r) {
            mput(m, left, r, l.frame[5], a);
            mput(m, right, r, l.frame[5], a);
        }
        if (!l.header.empty() && right - left > 1) {
            // The header is cut to the space between the corners, then centred in it.
            std::string h = l.header.substr(0, size_t(right - left - 1));
            mwrite(m, left + 1 + (right - left - 1 - int(h.size())) / 2, top, h, l.colors[menuColorHeader]);
        }
    }
    for (size_t i = 0; i < l.items.size(); ++i) drawItem(m, level, int(i), int(i) == l.current);
}

// The levels from the bar down to the active one.
static std::vector<int> activePath(const Menu& m) {
    std::vector<int> path;
    // Inserting at the front turns the walk from child to parent into bar-first order.
    for (int l = m.activeLevel; l >= 0; l = m.levels[size_t(l)].parent) path.insert(path.begin(), l);
    return path;
}

static void restoreRect(Menu& m, int left, int top, int right, int bottom) {
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (c < 1 || c > screenColumns || r < 1 || r > screenRows) continue;
            size_t at = size_t(((r - 1) * screenColumns + c - 1) * 2);
            // This brings back the screen from before the menu, not the levels above, so an
            // overlapped part of a parent is lost until redrawPath draws it again.
            putCell(c, r, m.saved[at], m.saved[at + 1]);
            m.covered[(r - 1) * screenColumns + c - 1] = 0;
        }
    }
}

static void redrawPath(Menu& m) {
    // Parents come first, so that a pull-down lies over the level it hangs from.
    for (int l : activePath(m)) drawLevel(m, l);
    drawHelpLine(m, m.activeLevel);
}

// Closes the active pull-down: its cells come back, the levels above are drawn again.
static void closeActive(Menu& m) {
    int left, top, right, bottom;
    // The rectangle must be taken while activeLevel still names the level being closed.
    menuLevelRect(m, m.activeLevel, left, top, right, bottom);
    restoreRect(m, left, top, right, bottom);
    m.activeLevel = m.levels[size_t(m.activeLevel)].parent;
    redrawPath(m);
}

static void openSub(Menu& m, int subLevel) {
    m.activeLevel = subLevel;
    MenuLevel& s = m.levels[size_t(subLevel)];
    // The level keeps the item that was current when it was last open.
    if (s.current >= int(s.items.size())) s.current = 0;
    drawLevel(m, subLevel);
    drawHelpLine(m, subLevel);
}

static void moveTo(Menu& m, int index) {
    MenuLevel& l = m.levels[size_t(m.activeLevel)];
    if (l.items.empty()) return;
    int n = int(l.items.size());
    // Wraps at both ends. The second % is needed because a negative operand gives a negative
    // remainder: with 4 items, -1 becomes 3 and 4 becomes 0.
    index = ((index % n) + n) % n;
    // The old item is drawn plain before current changes; afterwards its index would be gone.
    drawItem(m, m.activeLevel, l.current, false);
    l.current = index;
    drawItem(m, m.activeLevel, l.current, true);
    drawHelpLine(m, m.activeLevel);
}

// Left or right from a pull-down: the neighbour in the bar, opened when it has one.
static void sideways(Menu& m, int step) {
    while (m.activeLevel != 0 && m.levels[size_t(m.activeLevel)].parent >= 0) closeActive(m);
    MenuLevel& bar = m.levels[0];
    // The step wraps around the bar. A neighbour without a pull-down is only highlighted, and the
    // bar stays active.
    moveTo(m, bar.current + step);
    int sub = bar.items[size_t(bar.current)].subLevel;
    if (sub >= 0) openSub(m, sub);
}

// A click on an item of a level that is shown (the active one or one on the
// way to it from the bar): its level and index.
static bool itemAt(const Menu& m, int column, int row, int& level, int& index) {
    // The search starts at the open level, which lies on top, so it wins where it overlaps a
    // parent.
    for (int lv = m.activeLevel; lv >= 0; lv = m.levels[size_t(lv)].parent) {
        const MenuLevel& l = m.levels[size_t(lv)];
        int left, top, right, bottom;
        menuLevelRect(m, lv, left, top, right, bottom);
        const int f = hasFrame(l) ? 1 : 0;
        for (size_t i = 0; i < l.items.size(); ++i) {
            const MenuItem& it = l.items[i];
            int c0, c1, r;
            if (l.horizontal) {
                // Same positions as in drawItem; change both together or clicks will miss the text
                // shown.
                c0 = left + f + it.position - 1;
                c1 = c0 + int(menuDisplayText(m, it).size()) - 1;
                r = top + f;
            } else {
                // A pull-down row answers over its full inner width, not only on its text.
                c0 = left + f;
                c1 = right - f;
                r = top + f + it.position - 1;
            }
            if (row == r && column >= c0 && column <= c1) {
                level = lv;
                index = int(i);
                return true;
            }
        }
        if (l.parent < 0) break;
    }
    return false;
}

// Lies above any value uiReadKey returns, at most 0x1FF. Item 5 of level 2 gives 0x10205; the
// index must stay below 256, or it would run into the level.
constexpr int menuClick = 0x10000;  // + level * 256 + index: an item clicked

// The next key, or a click with the left button on an item that is shown.
static int readKeyOrClick(const Menu& m) {
    for (;;) {
        MouseEvent e;
        // Takes queued mouse events until one hits an item; the others are dropped, so old clicks
        // do not pile up.
        while (mouseTakeEvent(e)) {
            int level = 0, index = 0;
            if (e.action == MouseAction::press && e.button == mouseLeft && !(e.modifiers & mouseShift) &&
                itemAt(m, e.column, e.row, level, index))
                return menuClick + level * 256 + index;
        }
        // Without a terminal pcWaitInput returns at once and this loop would spin, so the read is
        // left to uiReadKey.
        if (keyPressed() || !pcHasTerminal() || pcRun.stopRequested) return uiReadKey();
        // The short wait lets the loop look at both the mouse and the keyboard again.
        pcWaitInput(50);
    }
}

static int upperKey(int key) { return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key; }

// Runs until an item without a pull-down is chosen or the top level is left. On select, key is the
// item's key; on escape it is 0. Calling it again while the menu is up resumes at the same active
// level.
MenuCommand menuChoice(Menu& m, uint32_t& key) {
    key = 0;
    if (m.levels.empty()) return MenuCommand::escape;
    for (MenuLevel& l : m.levels)
        if (l.current < 0 || l.current >= int(l.items.size())) l.current = 0;
    if (m.activeLevel < 0 || m.activeLevel >= int(m.levels.size())) m.activeLevel = 0;
    // Screen and cursor are saved only when the menu first appears. Saving on a repeated call
    // would store the menu itself as the background.
    if (!m.shown) {
        std::memcpy(m.saved, videoMemory(), videoBytes);
        biosGetCursorPosition(m.savedCursorRow, m.savedCursorColumn);
        m.savedCursorStart = video.cursorStart;
        m.savedCursorEnd = video.cursorEnd;
        std::memset(m.covered, 0, sizeof m.covered);
        m.shown = true;
    }
    hideCursor();
    // The path to the active level must run through the highlighted items.
    for (int l = m.activeLevel; m.levels[size_t(l)].parent >= 0; l = m.levels[size_t(l)].parent) {
        MenuLevel& p = m.levels[size_t(m.levels[size_t(l)].parent)];
        // A caller may have set activeLevel directly; the parent's current item must then be the
        // one this level hangs from, or the wrong one would be highlighted.
        for (size_t i = 0; i < p.items.size(); ++i)
            if (p.items[i].subLevel == l) p.current = int(i);
    }
    redrawPath(m);
    m.pendingQuick = false;

    for (;;) {
        // Fetched anew on each round, because the actions below change the active level.
        MenuLevel& l = m.levels[size_t(m.activeLevel)];
        // An empty level has nothing to highlight or choose: a pull-down closes again, an empty
        // bar ends the menu.
        if (l.items.empty()) {
            if (m.activeLevel == 0) return MenuCommand::escape;
            closeActive(m);
            continue;
        }
        int k = readKeyOrClick(m);
        if (k >= menuClick) {
            // The item clicked is chosen, in its own level.
            int level = (k - menuClick) / 256, index = (k - menuClick) % 256;
            while (m.activeLevel != level && m.levels[size_t(m.activeLevel)].parent >= 0) closeActive(m);
            if (m.activeLevel != level) continue;
            m.pendingQuick = false;
            moveTo(m, index);
            const MenuItem& it = m.levels[size_t(level)].items[size_t(index)];
            if (it.subLevel < 0) {
                key = it.key;
                return MenuCommand::select;
            }
            openSub(m, it.subLevel);
            continue;
        }
        // Second key after ^Q: R or ^R goes to the first item, C or ^C to the last. Another key is
        // swallowed, so it cannot act as a select letter.
        if (m.pendingQuick) {
            m.pendingQuick = false;
            int u = upperKey(k);
            if (k == 18 || u == 'R') moveTo(m, 0);
            else if (k == 3 || u == 'C') moveTo(m, int(l.items.size()) - 1);
            continue;
        }
        // The arrows depend on the direction of the level: in a bar, Up and Down choose the
        // current item and Left and Right move, while in a pull-down Left and Right change to the
        // neighbouring bar item.
        const bool bar = l.horizontal;
        int action = 0;  // 1 prev, 2 next, 3 choose, 4 escape, 5 first, 6 last, 7 left, 8 right
        switch (k) {
        case uiKeyUp: case 5: action = bar ? 3 : 1; break;
        case uiKeyDown: case 24: case 26: action = bar ? 3 : 2; break;
        case uiKeyLeft: case 19: action = bar ? 1 : 7; break;
        case uiKeyRight: case 4: action = bar ? 2 : 8; break;
        case uiKeyHome: action = 5; break;
        case uiKeyEnd: action = 6; break;
        case uiKeyEnter: action = 3; break;
        case uiKeyEsc: action = 4; break;
        case 17: m.pendingQuick = true; break;
        default:
            if (k >= 32 && k < 256) {
                for (size_t i = 0; i < l.items.size(); ++i) {
                    const MenuItem& it = l.items[i];
                    // Counts from 1 in the raw item text: for "File" and 1 this is text[0].
                    // drawItem uses the same number as a 0-based index into " File ", where the
                    // added blank shifts it to the same letter.
                    int sp = it.selectPos;
                    if (sp >= 1 && size_t(sp) <= it.text.size() && upperKey(uint8_t(it.text[size_t(sp - 1)])) == upperKey(k)) {
                        moveTo(m, int(i));
                        // A select letter moves the highlight and then chooses at once, like
                        // Enter; the first matching item wins and case is ignored.
                        action = 3;
                        break;
                    }
                }
            }
            break;
        }
        switch (action) {
        case 1: moveTo(m, l.current - 1); break;
        case 2: moveTo(m, l.current + 1); break;
        case 5: moveTo(m, 0); break;
        case 6: moveTo(m, int(l.items.size()) - 1); break;
        case 7: if (l.parent >= 0) sideways(m, -1); else moveTo(m, l.current - 1); break;
        case 8: if (l.parent >= 0) sideways(m, +1); else moveTo(m, l.current + 1); break;
        case 4:
            if (l.parent < 0) {
                key = 0;
                return MenuCommand::escape;
            }
            // Escape in a pull-down goes up one level only; leaving the menu takes another one at
            // the top.
            closeActive(m);
            break;
        case 3: {
            // l.current is already the item a select letter moved to, because moveTo changes the
            // same level that l refers to.
            const MenuItem& it = l.items[size_t(l.current)];
            if (it.subLevel >= 0) {
                openSub(m, it.subLevel);
            } else {
                key = it.key;
                return MenuCommand::select;
            }
            break;
        }
        default: break;
        }
    }
}

void menuErase(Menu& m) {
    if (!m.shown) return;
    // A cell comes back only while it still shows what the menu put there: what
    // an action drew over the menu since (an editor redraw) is newer and stays.
    const uint8_t* now = videoMemory();
    for (int r = 1; r <= screenRows; ++r)
        for (int c = 1; c <= screenColumns; ++c) {
            const int i = (r - 1) * screenColumns + c - 1;
            if (m.covered[i] && now[2 * i] == m.drawn[2 * i] && now[2 * i + 1] == m.drawn[2 * i + 1])
                restoreRect(m, c, r, c, r);
        }
    // The cursor hidden by menuChoice gets its saved shape and place back.
    biosSetCursorShape(m.savedCursorStart, m.savedCursorEnd);
    biosSetCursorPosition(m.savedCursorRow, m.savedCursorColumn);
    // The next menuChoice will save the screen afresh.
    m.shown = false;
}
