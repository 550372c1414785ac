/*
 * Prompts for a search text and option letters, walks the linked lines of the text one at a time
 * looking for a match, and shows or replaces what it finds. Both commands share findState: the
 * prompts fill its strings, setSearchFlags turns the letters into flags, goToMatchEdge moves the
 * cursor to where L or G wants the search to begin, and searchFrom then does the matching. The
 * flags must be set before searchFrom runs, because they decide how the pattern and the work
 * buffer are prepared. Replacing loops over searchFrom and replaceAt, using the global flag as its
 * loop condition, so the flags are rebuilt from the letters for every run. Repeating uses the
 * stored strings without prompting.
 */
#include "editor/find.h"

#include <cstring>

#include "editor/blocks.h"
#include "editor/commands.h"
#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"

FindState findState;

// Byte 0 is the count, so the entries are at 1..34. CR is among them, which lets a word at the end
// of a line pass the whole-word test. The underscore is not, so "count" is not a whole word in
// "count_1".
const uint8_t wordDelimiters[35] = {
    34, ' ', 9, 13, 10, '\'', ',', '.', '/', '?', ';', ':', '"', '<', '>', '[', ']', '{', '}',
    '-', '=', '\\', '+', '|', '(', ')', '*', '%', '@', '&', '^', '$', '#', '!', '~',
};

namespace {

constexpr int msgNoBlock = 26;
constexpr int msgOptionsFind = 318;
constexpr int msgSearchFor = 323;
constexpr int msgSearching = 326;
constexpr int msgWorking = 327;
constexpr int msgYnaq = 329;
constexpr int msgOptionsReplace = 337;
constexpr int msgReplaceWith = 338;
constexpr int msgReplaceQuestion = 339;
constexpr int msgNotFound = 38;
// One place for each of the six letters that setSearchFlags knows.
constexpr int maxOptions = 6;
constexpr int optionsFieldWidth = 10;
constexpr int linesPerKeyPoll = 64;

// Lines searched since the last keyboard poll; every find and replace starts
// with a poll.
int linesSincePoll = 0;

// Folds a to z only; bytes outside that range compare exactly even when case is ignored.
uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

bool isDelimiter(uint8_t c) {
    for (int i = 1; i <= wordDelimiters[0]; ++i)
        if (wordDelimiters[i] == c) return true;
    return false;
}

int patternLength() { return findState.searchText.size(); }

uint8_t patternAt(int i) {  // 0-based
    uint8_t c = uint8_t(findState.searchText.data[i]);
    return findState.ignoreCase ? upper(c) : c;
}

// The search text as compared (capitals when case is ignored), set at the
// start of every search.
uint8_t pattern[sizeof findState.searchText.data];

// The line into the work buffer: characters 1..b, with CR LF at b-1, b when a
// line follows; b is lineLength + 2.
void loadLine(const TextLine* l, int b) {
    uint8_t* w = findState.work;
    // The line end lies two positions behind the last character and may pass the line's capacity,
    // so only what is stored is copied and the rest is filled with blanks. A 10-character line
    // gives b = 12, with CR at 11 and LF at 12; on the last line of the text those two positions
    // stay blank.
    int stored = b <= l->capacity ? b : l->capacity;
    if (findState.ignoreCase) {
        for (int i = 1; i <= stored; ++i) w[i] = upper(l->text[i]);
    } else if (stored > 0) {
        std::memcpy(w + 1, l->text + 1, size_t(stored));
    }
    for (int i = stored + 1; i <= b; ++i) w[i] = ' ';
    if (l->next) {
        w[b - 1] = 13;
        w[b] = 10;
    }
}

// The caller keeps s at 1 or more and s + m - 1 at b or less. The edges of the buffer count as
// word boundaries, and testing them first keeps w[s - 1] and w[s + m] from being read outside the
// loaded line.
bool matchesAt(int s, int m, int b) {
    const uint8_t* w = findState.work;
    for (int i = 0; i < m; ++i)
        if (w[s + i] != pattern[i]) return false;
    if (!findState.wholeWords) return true;
    bool before = s == 1 || isDelimiter(w[s - 1]);
    bool after = s + m - 1 == b || isDelimiter(w[s + m]);
    return before && after;
}

void goToMatchEdge() {
    // L: the block edge in the direction of the search; G alone: the text's edge.
    if (findState.inBlockOnly) {
        gotoPosition(findState.backward ? editor.blockEnd : editor.blockBegin);
    } else if (findState.global) {
        if (findState.backward) endOfText();
        else startOfText();
    }
}

// Makes the match visible with a column to spare and paints it.
void highlightMatch(int start, int length) {
    // The window shows 80 columns. A match at 100..104 with leftColumn 1 ends beyond 79, so
    // leftColumn becomes 104 - 78 = 26 and the match is painted at screen columns 75..79.
    EditWindow* w = editor.currentWindow;
    int end = start + length - 1;
    if (w->leftColumn >= start) w->leftColumn = int16_t(start > 1 ? start - 1 : 1);
    if (end > w->leftColumn + 78) w->leftColumn = int16_t(end - 78);
    screen.redrawInterruptible = false;
    redrawAll();
    int row = w->firstTextRow + w->cursorRow - 1;
    int first = start - w->leftColumn + 1;
    int count = length;
    // An 80-character match cannot fit with a column to spare: scrolling for its end pushes its
    // first character off the left side, and the painted run is shortened by that much.
    if (first < 1) {
        count -= 1 - first;
        first = 1;
    }
    if (first + count - 1 > 80) count = 80 - first + 1;
    if (count > 0) changeAttribute(count, row, first, colour(attrStatus));
}

// The highlight stays until a key arrives (nobody can type without a terminal).
void waitWhileNoKey() {
    // Only looks whether a key is there and does not take it, so the key that ends the highlight
    // is still there to be read as input.
    while (pcHasTerminal() && typeAheadCount() == 0 && !biosKeyWaiting() && !pcRun.stopRequested)
        pcWaitInput(pcIdleWaitMs);
}

// False means aborted, and the remembered value is then untouched. An empty answer returns true
// and clears the value: callers reject that for the search text, while an empty replacement
// deletes the matches.
bool promptText(int message, PStr<80>& value, bool wholeWidth, int widthLimit) {
    String80 answer = promptInput(messageText(message).view(), widthLimit, value.view(), wholeWidth);
    if (keys.abortRequested) return false;
    value.assign(answer.view());
    return true;
}

bool promptOptions(int message) {
    String80 answer = promptInput(messageText(message).view(), optionsFieldWidth, findState.searchOptions.view(),
                                  false, maxOptions);
    if (keys.abortRequested) return false;
    std::string_view v = answer.view();
    if (v.size() > size_t(maxOptions)) v = v.substr(0, maxOptions);
    findState.searchOptions.assign(v);
    return true;
}

int searchStartColumn() {
    EditWindow* w = editor.currentWindow;
    // Searching backward, the column is the last one a match may cover, so a match must end before
    // the cursor. At column 1 this gives 0, which makes searchFrom go straight to the previous
    // line.
    return findState.backward ? w->column - 1 : w->column;
}

void notFound() {
    ++findState.notFoundCount;
    showNotice(msgNotFound);
}

int clampColumn(int c) { return c < 1 ? 1 : (c > maxLineLength ? maxLineLength : c); }

// One match replaced at column p of line l. False (nothing replaced) when the
// line cannot take the longer text.
bool replaceAt(TextLine* l, int p) {
    int slen = patternLength();
    int rlen = findState.replaceText.size();
    int d = rlen - slen;
    int len = lineLength(l);
    int tailFrom = p + slen;                      // first character behind the match
    // Zero when the match reaches the last character, or runs into the CR LF that exists only in
    // the work buffer.
    int tail = len >= tailFrom ? len - tailFrom + 1 : 0;
    // A longer text grows the line by d beyond its capacity, as every growth
    // of a line does; beyond the longest line that is refused (message 41).
    if (d > 0 && !growLine(l, l->capacity + d, true)) return false;
    editor.currentWindow->modified = true;
    // The tail moves before the replacement is written, since a longer replacement would overwrite
    // it. With "abc" replaced by "x" in "abcdef" at p = 1, the three characters from 4 move to 2.
    if (d != 0 && tail > 0) std::memmove(l->text + p + rlen, l->text + tailFrom, size_t(tail));
    if (d < 0) {
        // Blanks what the shifted tail left behind. In "abcdef" with "abc" becoming "x", positions
        // 5 and up are cleared, leaving "xdef" without the old "ef".
        int blankFrom = p + rlen + tail;
        if (blankFrom < 1) blankFrom = 1;
        for (int i = blankFrom; i <= l->capacity; ++i) l->text[i] = ' ';
    }
    // The capacity test matters when the lengths are equal: nothing was grown then, and the match
    // may lie on the line-end positions beyond the stored text.
    for (int i = 0; i < rlen && p + i <= l->capacity; ++i)
        l->text[p + i] = uint8_t(findState.replaceText.data[i]);
    if (d != 0) fixColumns(l, p, d);
    if (d < 0) fixEmptyBlock();
    return true;
}

}  // namespace

void setSearchFlags() {
    FindState& f = findState;
    // Everything is reset first because runReplace changes global and confirm while it works; a
    // repeat must start from the letters again. The letters count in any order and either case,
    // and unknown ones are ignored.
    f.ignoreCase = f.backward = f.wholeWords = f.global = f.inBlockOnly = false;
    f.confirm = true;
    for (char ch : f.searchOptions.view()) {
        switch (upper(uint8_t(ch))) {
            case 'U': f.ignoreCase = true; break;
            case 'B': f.backward = true; break;
            case 'W': f.wholeWords = true; break;
            case 'G': f.global = true; break;
            case 'L': f.inBlockOnly = true; break;
            case 'N': f.confirm = false; break;
            default: break;
        }
    }
}

// Going forward, c is the first column a match may start at; going backward, it is the last column
// a match may end at. The pattern is compared within one line plus its CR LF, so text continuing
// on the next line is not matched. The found values are set only when true is returned, and
// f.aborted tells an abort from a plain miss.
bool searchFrom(TextLine* line, int c, TextLine*& foundLine, int& foundColumn) {
    FindState& f = findState;
    f.aborted = false;
    int m = patternLength();
    if (m == 0 || !line) return false;
    for (int i = 0; i < m; ++i) pattern[i] = patternAt(i);
    TextLine* l = line;
    for (;;) {
        int b = lineLength(l) + 2;
        // A backward search from beyond the end of a line still covers that line.
        if (f.backward && c > b) c = b;
        if (c > 0 && c <= b) {
            loadLine(l, b);
            int found = 0;
            if (!f.backward) {
                // Only where the first character matches can the rest.
                const uint8_t* w = f.work;
                // The last possible start is b - m + 1: with b = 12 and m = 3 that is 10. After a
                // failed comparison the loop goes on one column behind the hit, so overlapping
                // candidates are tried too.
                for (int s = c, last = b - m + 1; s <= last; ++s) {
                    const void* hit = std::memchr(w + s, pattern[0], size_t(last - s + 1));
                    if (!hit) break;
                    s = int(static_cast<const uint8_t*>(hit) - w);
                    if (matchesAt(s, m, b)) {
                        found = s;
                        break;
                    }
                }
            } else {
                // Takes the rightmost match ending at c or before: with c = 9 and m = 3 the first
                // start tried is 7.
                for (int s = c - m + 1; s >= 1; --s)
                    if (matchesAt(s, m, b)) {
                        found = s;
                        break;
                    }
            }
            if (found) {
                // A match outside the block ends the search instead of being skipped. The position
                // just behind the match is tested as well, unless it lies beyond the line end.
                if (f.inBlockOnly) {
                    int after = found + m;
                    bool inside = blockContains(l, found, false) &&
                                  (after > b || blockContains(l, after, false));
                    if (!inside) return false;
                }
                foundLine = l;
                foundColumn = found;
                return true;
            }
        }
        // Every poll costs clock reads and a look at the terminal: a few dozen
        // lines between polls keep the abort key as prompt.
        if (linesSincePoll++ % linesPerKeyPoll == 0) pollKeyboard();
        if (keys.abortRequested || pcRun.stopRequested) {
            f.aborted = true;
            return false;
        }
        // The block's last line in the search direction has just been searched, so there is no
        // need to walk the rest of the text.
        if (f.inBlockOnly && l == (f.backward ? editor.blockBegin.line : editor.blockEnd.line)) return false;
        l = f.backward ? l->prev : l->next;
        if (!l) return false;
        // Going backward, the line above is entered at its LF, so a pattern containing the line
        // end can match there.
        c = f.backward ? lineLength(l) + 2 : 1;
    }
}

void runFind(bool repeating) {
    FindState& f = findState;
    linesSincePoll = 0;
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    keys.abortable = true;
    if (!repeating) {
        if (!promptText(msgSearchFor, f.searchText, true, promptWidth)) return;
        if (f.searchText.empty()) {
            screen.cursorPending = true;
            return;
        }
    }
    // Set once a search text is accepted, so aborting the options prompt still leaves a find that
    // can be repeated.
    f.lastSearchCommand = SearchCommand::find;
    if (!repeating && !promptOptions(msgOptionsFind)) return;
    setSearchFlags();
    if (f.inBlockOnly && !blockUsable()) {
        reportEditorError(msgNoBlock);
        return;
    }
    goToMatchEdge();
    // Read again because the block edge may lie in another window than the one the command began
    // in.
    w = editor.currentWindow;
    showPromptMessage(messageText(msgSearching).view());
    TextLine* line;
    int col;
    if (!searchFrom(w->currentLine, searchStartColumn(), line, col)) {
        if (!f.aborted) notFound();
        return;
    }
    int m = patternLength();
    // Forward the cursor lands behind the match, backward on its first character; either way, a
    // repeat starts past this match and does not find it again.
    gotoPosition(TextPos{line, int16_t(clampColumn(f.backward ? col : col + m))});
    clearPrompt();
    // While the highlight waits for a key, the status line says where the
    // cursor is and the cursor stands at the match.
    w = editor.currentWindow;
    recountPosition(w);
    highlightMatch(col, m);
    placeCursor();
    waitWhileNoKey();
}

void runReplace(bool repeating) {
    FindState& f = findState;
    linesSincePoll = 0;
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    keys.abortable = true;
    // Cleared until the texts are entered, so aborting one of those prompts leaves nothing to
    // repeat. The history also reads this value to decide whether a repeat needs the whole text
    // captured.
    f.lastSearchCommand = SearchCommand::none;
    if (!repeating) {
        if (!promptText(msgSearchFor, f.searchText, true, promptWidth)) return;
        if (f.searchText.empty()) {
            screen.cursorPending = true;
            return;
        }
        if (!promptText(msgReplaceWith, f.replaceText, true, promptWidth)) return;
    }
    f.lastSearchCommand = SearchCommand::replace;
    if (!repeating && !promptOptions(msgOptionsReplace)) return;
    setSearchFlags();
    if (f.inBlockOnly) {
        if (!blockUsable()) {
            reportEditorError(msgNoBlock);
            return;
        }
        // L alone replaces throughout the block; for a find, it only sets the limits.
        f.global = true;
    }
    goToMatchEdge();
    w = editor.currentWindow;
    int slen = patternLength();
    int rlen = f.replaceText.size();
    TextLine* nextLine = w->currentLine;
    int nextColumn = searchStartColumn();
    bool firstPass = true;
    bool anyFound = false;
    bool workingShown = false;  // nothing else touches the prompt line until a question
    do {
        if (firstPass || f.confirm) {
            showPromptMessage(messageText(msgSearching).view());
            redrawAll();
            workingShown = false;
        } else if (!workingShown) {
            showPromptMessage(messageText(msgWorking).view());
            workingShown = true;
        }
        // Matches on line after line are found without the search's own poll
        // between lines: the abort key is looked for between replacements too.
        if (!firstPass && linesSincePoll++ % linesPerKeyPoll == 0) {
            pollKeyboard();
            if (keys.abortRequested) {
                // Earlier passes may already have changed lines, so the windows are brought into
                // step on the abort exits too.
                resyncAllWindows();
                return;
            }
        }
        firstPass = false;
        TextLine* line;
        int p;
        if (!searchFrom(nextLine, nextColumn, line, p)) {
            if (f.aborted) {
                resyncAllWindows();
                return;
            }
            f.global = false;
            break;
        }
        anyFound = true;
        gotoPosition(TextPos{line, int16_t(clampColumn(f.backward ? p : p + slen))});
        w = editor.currentWindow;
        bool doReplace = true;
        if (f.confirm) {
            clearPrompt();
            highlightMatch(p, slen);
            String255 question = messageText(msgReplaceQuestion);
            question.append(messageText(msgYnaq).view());
            // Y falls through to the replacement. N skips this match, A replaces it and stops
            // asking, and Q leaves it and ends the loop.
            uint8_t k = askKey(question.view(), "YNAQ");
            if (k == 0 || keys.abortRequested) {
                resyncAllWindows();
                return;
            }
            if (k == 'N') doReplace = false;
            else if (k == 'A') f.confirm = false;
            else if (k == 'Q') {
                doReplace = false;
                f.global = false;
            }
        }
        bool replaced = false;
        if (doReplace) {
            replaced = replaceAt(line, p);
            // A line that cannot take the longer text ends the whole run; replacements made before
            // it stay.
            if (!replaced) {
                f.global = false;
                break;
            }
        }
        if (!f.backward) w->column = int16_t(clampColumn(replaced ? p + rlen : p + slen));
        if (!f.global) break;
        // Where the next search starts.
        if (f.backward) {
            nextLine = line;
            // The next match must end before this one. With p = 5 and slen = 3 a match may still
            // end at 4, but with p = 3 only two columns are left and the search moves to the line
            // above.
            nextColumn = p - 1;
            if (nextColumn < slen) {
                nextLine = line->prev;
                if (!nextLine) {
                    f.global = false;
                    break;
                }
                nextColumn = lineLength(nextLine) + 2;
            }
        } else {
            nextLine = line;
            // Continues behind the inserted text, so replacing "a" by "aa" does not find its own
            // output and loop forever. After a refusal only one column is passed: declining "aa"
            // at 1 in "aaa" still offers the one at 2.
            nextColumn = replaced ? p + rlen : p + 1;
            // No room for another match before the line end. With a 10-character line and slen =
            // 3, column 10 still fits (10 + 2 = 12) but column 11 does not.
            if (nextColumn + slen - 1 > lineLength(line) + 2) {
                nextLine = line->next;
                nextColumn = 1;
                if (!nextLine) {
                    f.global = false;
                    w->column = int16_t(clampColumn(lineLength(line) + 1));
                    break;
                }
            }
        }
        if (f.inBlockOnly && !blockContains(nextLine, nextColumn, true)) f.global = false;
    } while (f.global);
    // The notice appears only when no match turned up at all, not when the matches run out after
    // the first.
    if (!anyFound) notFound();
    resyncAllWindows();
    // Replacements change the byte counts in front of later lines, so remembered positions no
    // longer hold.
    forgetPositions();
}

void findCommand() { runFind(false); }
void replaceCommand() { runReplace(false); }

// Does nothing when no find or replace has got as far as an accepted text.
void repeatSearch() {
    if (findState.lastSearchCommand == SearchCommand::find) runFind(true);
    else if (findState.lastSearchCommand == SearchCommand::replace) runReplace(true);
}

void initFind() {
    FindState& f = findState;
    f.searchText.clear();
    f.replaceText.clear();
    f.searchOptions.clear();
    f.lastSearchCommand = SearchCommand::none;
    f.aborted = false;
    f.notFoundCount = 0;
    linesSincePoll = 0;
    // Must follow the clearing of searchOptions: with no letters it leaves confirm on and the
    // other flags off.
    setSearchFlags();
    registerEditorCommand(commandFind, findCommand);
    registerEditorCommand(commandReplace, replaceCommand);
    registerEditorCommand(commandRepeatSearch, repeatSearch);
}
