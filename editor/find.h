// Find, find and replace, and repeat: the search text, the replacement, the
// option letters (U ignore case, B backward, G global, W whole words, L in the
// block only, N no confirmation) and the line-by-line search.
#pragma once
#include <cstdint>

#include "editor/textbuf.h"
#include "platform/pc/pstring.h"

enum class SearchCommand { none, find, replace };

struct FindState {
    PStr<80> searchText;
    PStr<80> replaceText;
    PStr<10> searchOptions;
    bool ignoreCase, backward, wholeWords, global, inBlockOnly, confirm;
    SearchCommand lastSearchCommand;
    uint8_t work[4097];      // the line being searched, positions 1..4096
    bool aborted;            // the last search ended by the abort key
    int notFoundCount;       // " Not found" notices shown (tests)
};
extern FindState findState;

// Length-prefixed delimiters for whole-word search (34 bytes).
extern const uint8_t wordDelimiters[35];

void initFind();             // registers find, replace and repeat

void setSearchFlags();       // from searchOptions
// Searches from (line, column) with the current flags. On a match: line and
// the column of its first character. False when not found or aborted.
bool searchFrom(TextLine* line, int column, TextLine*& foundLine, int& foundColumn);

void findCommand();            // commandFind
void replaceCommand();         // commandReplace
void repeatSearch();           // commandRepeatSearch
void runFind(bool repeating);
void runReplace(bool repeating);
