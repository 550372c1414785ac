// The menu unit: a pull-down menu made of levels. The first level is the bar
// (usually horizontal); an item may open a further level (a pull-down). Items
// are keyed by number. The menu remembers the highlighted item of every level
// and the level that was active when a choice was made, so the next choice
// starts where the last one ended.
//
// Geometry: (left, top) is the level's upper left corner, frame included; a
// level whose six frame characters are all 255 has no frame and uses only its
// item rows. Item positions are 1-based: the column offset in a horizontal
// level, the row offset in a vertical one. An item is shown as its text with
// one blank on each side (a text from the item-text function that already
// starts with a blank is shown as it is); its select letter is the character
// at selectPos of the item text, highlighted and chosen by typing it.
//
// Colours (8 entries): frame, header, item text, selected item, select
// letter, help line, item that cannot be chosen, spare.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/video.h"

using MenuItemTextFunction = std::string (*)(const std::string& text, uint32_t key);

constexpr int menuColorFrame = 0, menuColorHeader = 1, menuColorItem = 2, menuColorSelected = 3,
              menuColorLetter = 4, menuColorHelp = 5, menuColorDisabled = 6, menuColorSpare = 7;

enum class MenuCommand { select, escape };

extern const uint8_t menuSingleFrame[6];  // corners upper left, lower left, upper right, lower right; horizontal, vertical
extern const uint8_t menuNoFrame[6];      // all 255

struct MenuItem {
    std::string text;
    int position;
    int selectPos;
    uint32_t key;
    std::string help;
    int subLevel;  // index into Menu::levels, -1 for none
};

struct MenuLevel {
    bool horizontal;
    int left, top, width;  // width 0: as wide as the items need
    uint8_t frame[6];
    uint8_t colors[8];
    std::string header;
    int helpRow;           // 0: no help line
    std::vector<MenuItem> items;
    int parent;            // -1 for the bar
    int current;           // highlighted item (index), remembered between uses
};

struct Menu {
    MenuItemTextFunction itemText;
    std::vector<MenuLevel> levels;
    int buildLevel;        // the level that receives added items
    int activeLevel;       // the level the user is in
    bool shown;
    uint8_t saved[videoBytes];
    uint8_t covered[screenColumns * screenRows];  // cells drawn since the menu was shown
    uint8_t drawn[videoBytes];                    // what the menu last put in each of them
    int savedCursorRow, savedCursorColumn;
    uint8_t savedCursorStart, savedCursorEnd;
    bool pendingQuick;     // ^Q typed, waiting for R or C
};

void menuCreate(Menu& m, MenuItemTextFunction itemText);
// The first level added is the bar; each further level becomes the pull-down of
// the last item added to the level being built, and is then built itself.
void menuAddLevel(Menu& m, bool horizontal, int left, int top, int width, const uint8_t frame[6],
                  const uint8_t colors[8], const std::string& header, int helpRow);
void menuAddItem(Menu& m, const std::string& text, int position, int selectPos, uint32_t key,
                 const std::string& help);
void menuEndLevel(Menu& m);  // go on building the parent level
void menuReset(Menu& m);     // first items highlighted, the bar active

// Shows the menu (if not shown) and lets the user choose. Enter or a select
// letter on an item without a pull-down selects it; Esc leaves a pull-down,
// and in the bar leaves the menu (key 0 reported). The menu stays on the
// screen until menuErase.
MenuCommand menuChoice(Menu& m, uint32_t& key);
// Gives back what the menu covered (cells that something else has drawn over
// since are left as they are); the remembered items stay.
void menuErase(Menu& m);

// Screen rectangle of a level (frame included), for tests and callers.
void menuLevelRect(const Menu& m, int level, int& left, int& top, int& right, int& bottom);
std::string menuDisplayText(const Menu& m, const MenuItem& item);
