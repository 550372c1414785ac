/*
 * Turns message numbers into text and runs the dialogue on the top screen line: errors that wait
 * for Esc, one-key questions and an editable input field. Text is collected in
 * messages.promptLine, whose columns count from 1, and then drawn from there as character and
 * attribute cells. The number and range prompts are built on the input field and report bad digits
 * through showError. Cancelling travels through keys.abortRequested, so callers test that flag,
 * since an empty or zero result alone is ambiguous. initMessages has to run first, because it sets
 * up the line and hooks showError into the editor.
 */
#include "editor/messages.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pcrun.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"

MessageState messages;

namespace {

struct MessageRow {
    // Zero is reserved: it ends the built table, so a row numbered 0 would hide the rows after it.
    uint16_t number;
    // At most 255 characters, because buildTable stores the length in one byte.
    std::string_view text;
};

// The messages the editor shows.
constexpr MessageRow messageRows[] = {
    {1, " Invalid function"},
    {2, " File not found"},
    {3, " Path not found"},
    {4, " Too many open files"},
    {5, " File access denied"},
    {6, " Invalid file handle"},
    {8, " Not enough memory"},
    {10, " Invalid environment"},
    {11, " Invalid program format"},
    {12, " Invalid file access code"},
    {15, " Invalid drive"},
    {16, " Cannot remove the current directory"},
    {17, " Not the same device"},
    {18, " No more files"},
    {21, " Typeahead buffer overflow"},
    {22, " Window size too small"},
    {26, " No block is defined"},
    {28, " Invalid marker number"},
    {29, " Marker has not been set"},
    {30, " Marker not found"},
    {34, " Cannot read from a device"},
    {35, " Insufficient memory"},
    {36, " Invalid integer"},
    {37, " Command aborted"},
    {38, " Not found"},
    {41, " Line too long"},
    {49, " Default extension may not contain wildcards"},
    {56, " You only have one window open!"},
    {100, " Disk read error"},
    {101, " Disk write error"},
    {102, " File not assigned"},
    {103, " File not open"},
    {104, " Unable to create .BAK file"},
    {122, " Invalid directory path"},
    {127, " Cannot create another window now"},
    {128, " DOS critical error - Device not ready"},
    {240, " Disk write error occurred"},
    {301, " New File"},
    {305, " Press <Esc> to continue"},
    {306, " not saved. Save? (Y/N)"},
    {310, " Filename to Write to"},
    {311, " Go to Column number"},
    {312, " Go to Line number"},
    {317, " New Drive or Pathname"},
    {318, " Options (UBGWL)"},
    {319, " Overwrite file? (Y/N)"},
    {320, " Pathname of file"},
    {321, " Read file"},
    {323, " Search for"},
    {325, " Reading"},
    {326, " Searching"},
    {327, " Working"},
    {328, " RAM bytes free"},
    {329, " (Y/N/A/Q):"},
    {337, " Options (UBGWLN)"},
    {338, " Replace with"},
    {339, " Replace?"},
    {355, " Use \x18\x19 to resize window, <Enter> to accept"},
    {361, " Undo limit"},
    {377, " 3 Character Extension"},
    {386, " File Name to Write to"},
    {391, " File is read-only. Save anyway? (Y/N)"},
    {392, " File changed on disk since it was read. Overwrite? (Y/N)"},
    {393, " Not saved, the text is still in memory"},
};

// Each row takes two number bytes, one length byte and its text: " File not found" has 15
// characters, so its row takes 18 bytes.
constexpr size_t tableSize() {
    size_t n = 2;  // the closing number 0
    for (const MessageRow& r : messageRows) n += 3 + r.text.size();
    return n;
}

// The layout written here is the one messageText walks, so the two must change together. The
// number goes low byte first: 301 becomes 45, 1.
constexpr std::array<uint8_t, tableSize()> buildTable() {
    std::array<uint8_t, tableSize()> t{};
    size_t p = 0;
    for (const MessageRow& r : messageRows) {
        t[p++] = uint8_t(r.number & 0xFF);
        t[p++] = uint8_t(r.number >> 8);
        t[p++] = uint8_t(r.text.size());
        for (char c : r.text) t[p++] = uint8_t(c);
    }
    t[p++] = 0;
    t[p++] = 0;
    return t;
}

constexpr std::array<uint8_t, tableSize()> table = buildTable();

constexpr std::string_view versionLine = "QUOR version 3.02 ... hit <ESC>";
constexpr std::string_view truncatedText = "File truncated, DO NOT SAVE -";

// Letters as the key table folds them: a-z and A-Z to the control codes 1-26.
uint8_t foldLetter(uint8_t c) {
    // Makes answers independent of case: 'y' and 'Y' both give 25. Ctrl-Y arrives as 25 already,
    // so it matches too. Esc (27) and digits pass unchanged.
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 1);
    return c;
}

void setCursorShape(bool insert) {
    uint16_t shape = insert ? screen.insertCursor : screen.overwriteCursor;
    biosSetCursorShape(uint8_t(shape >> 8), uint8_t(shape & 0xFF));
}

void promptCursorAt(int column) {
    // A full line leaves nextFreeColumn at promptWidth + 1; the cursor then stays on the last
    // column. The BIOS counts from 0, hence the - 1 below.
    if (column > promptWidth) column = promptWidth;
    if (column < 1) column = 1;
    biosSetCursorPosition(0, column - 1);
}

// Esc through the type-ahead buffer: every other key is read and dropped. An
// extended key's scan code is dropped with its lead byte.
void waitForEscBuffered() {
    for (;;) {
        if (pollKeyboard() || typeAheadCount() > 0) {
            uint8_t k = nextKey();
            if (k == 0) {
                // The scan code has to go as well, or one with the value 27 would be taken for Esc
                // on the next pass. The count is tested so that nextKey isn't called on an empty
                // buffer.
                if (typeAheadCount() > 0) nextKey();
                continue;
            }
            if (k == 27) return;
            continue;
        }
        if (!pcHasTerminal() || pcRun.stopRequested) {
            // Nobody can type: the BIOS answers Esc.
            keys.lastKeyStarved = true;
            if ((biosReadKey() & 0xFF) == 27) return;
            continue;
        }
        pcWaitInput(pcIdleWaitMs);
    }
}

// Esc straight from the BIOS keyboard.
void waitForEscRaw() {
    // The low byte of the BIOS word is the character. The type-ahead buffer is bypassed, so keys
    // waiting there can't end the message.
    for (;;) {
        uint16_t w = biosReadKey();
        if ((w & 0xFF) == 27) return;
    }
}

void errorForm(std::string_view head, bool dash = true) {
    // Emptied before the text appears, so that keys typed or pushed earlier can't dismiss a
    // message nobody has read.
    clearTypeAhead();
    keys.commandFailed = true;
    String255 text;
    text.assign(head);
    if (dash) text.append("-");
    // Message 2 comes out as " File not found - Press <Esc> to continue ", since messageText adds
    // a blank after each text.
    text.append(messageText(msgPressEsc).view());
    showPromptMessage(text.view());
}

// The message stays on the screen until the next redraw draws the cleared line.
void errorDone() {
    clearTypeAhead();
    screen.cursorPending = true;
    clearPrompt();
}

// Takes blanks around the number and one leading minus: " -12 " gives -12. A lone "-", an empty
// text or a blank after the minus fails, and value is then left untouched.
bool parseInteger(std::string_view s, long& value) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 9) return false;  // 9 digits always fit
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace

const uint8_t* messageTable() { return table.data(); }
// The count includes the two zero bytes at the end.
int messageTableBytes() { return int(table.size()); }

void initMessages() {
    std::memset(messages.promptLine, ' ', sizeof messages.promptLine);
    messages.nextFreeColumn = 1;
    messages.promptInsert = true;
    messages.errorShowing = 0;
    messages.abortShowing = false;
    // From here on, errors the editor raises through the hook are shown on the prompt line and
    // wait for Esc.
    editorErrorHook = showError;
}

// Walks the rows from the start until the number matches. An unknown number still gives something
// to show: 7 has no row and returns " Message 7 ".
String255 messageText(int number) {
    String255 out;
    const uint8_t* p = table.data();
    for (;;) {
        int n = p[0] | (p[1] << 8);
        if (n == 0) break;
        int len = p[2];
        if (n == number) {
            out.assign(std::string_view(reinterpret_cast<const char*>(p + 3), size_t(len)));
            out.append(" ");
            return out;
        }
        p += 3 + len;
    }
    out.assign(" Message ");
    out.append(std::to_string(number));
    out.append(" ");
    return out;
}

void drawPromptLine() {
    uint8_t cells[promptWidth * 2];
    uint8_t attr = colour(attrPrompt);
    for (int i = 0; i < promptWidth; ++i) {
        // Cells count from 0 and promptLine from 1, hence i + 1.
        cells[i * 2] = messages.promptLine[i + 1];
        cells[i * 2 + 1] = attr;
    }
    writeCells(1, 1, cells, promptWidth);
}

void showPromptMessage(std::string_view text) {
    std::memset(messages.promptLine, ' ', sizeof messages.promptLine);
    messages.nextFreeColumn = 1;
    appendPrompt(text);
}

// Continues at nextFreeColumn, so several calls build up one line. Text past promptWidth is
// dropped.
void appendPrompt(std::string_view text) {
    for (char c : text) {
        if (messages.nextFreeColumn > promptWidth) break;
        messages.promptLine[messages.nextFreeColumn++] = uint8_t(c);
    }
    promptCursorAt(messages.nextFreeColumn);
    drawPromptLine();
}

// Blanks only the copy in memory. Nothing is drawn here, so callers needn't wait for a redraw
// before going on.
void clearPrompt() {
    std::memset(messages.promptLine, ' ', sizeof messages.promptLine);
    messages.nextFreeColumn = 1;
    screen.cursorPending = true;
}

void showError(int number) {
    errorForm(messageText(number).view());
    // A counter and not a flag: if a second message is shown during the wait, the count stays
    // above zero until the outer one has ended too.
    ++messages.errorShowing;
    waitForEscBuffered();
    --messages.errorShowing;
    errorDone();
}

void showErrorText(std::string_view text) {
    // The Esc part is left out where it would not fit: Esc still ends it.
    if (text.size() + 1 + messageText(msgPressEsc).size() > size_t(promptWidth)) {
        clearTypeAhead();
        keys.commandFailed = true;
        showPromptMessage(text);
    } else {
        errorForm(text);
    }
    ++messages.errorShowing;
    waitForEscBuffered();
    --messages.errorShowing;
    errorDone();
}

// Differs from showError in its wait: keys come straight from the BIOS, and pollKeyboard isn't
// called meanwhile.
void showNotice(int number) {
    errorForm(messageText(number).view());
    ++messages.errorShowing;
    waitForEscRaw();
    --messages.errorShowing;
    errorDone();
}

void showTruncated() {
    // The text brings its own dash, so none is added.
    errorForm(truncatedText, false);
    consoleWrite("\a\a");
    ++messages.errorShowing;
    waitForEscRaw();
    --messages.errorShowing;
    errorDone();
}

// Returns the matching character as spelled in allowed: with "YN", a typed 'y' gives 'Y'. On an
// abort it returns 0 with keys.abortRequested set.
uint8_t askKey(std::string_view text, std::string_view allowed) {
    showPromptMessage(text);
    // While the abort message is up, Esc is the one key that counts, and 27 comes back even if
    // allowed doesn't list it.
    if (messages.abortShowing) {
        waitForEscRaw();
        return 27;
    }
    for (;;) {
        keys.lastKeyStarved = false;
        uint8_t k = waitKey();
        if (keys.abortRequested) return 0;
        if (k == 0) {  // an extended key: its scan code is no answer
            if (typeAheadCount() > 0) nextKey();
            continue;
        }
        uint8_t f = foldLetter(k);
        for (char a : allowed)
            if (foldLetter(uint8_t(a)) == f) return uint8_t(a);
        // Tested after the allowed keys, so where Esc is a permitted answer the Esc of a starved
        // wait is returned as such.
        if (keys.lastKeyStarved) {
            // Nobody can type an allowed key: take it as a cancel.
            keys.abortRequested = true;
            return 0;
        }
    }
}

bool askYesNo(std::string_view text) {
    keys.abortable = true;
    uint8_t k = askKey(text, "YN\x1b");
    // No and Esc both return false; this flag is how the caller tells a refusal from a cancel.
    if (k == 27) keys.abortRequested = true;
    return k == 'Y';
}

// The field shows `width` columns of its text. A text that scrolls holds up
// to maxChars characters and moves to keep the cursor in view; otherwise
// maxChars (when not negative) caps what the field takes.
static String255 promptField(std::string_view prompt, int widthLimit, std::string_view defaultText,
                             bool wholeWidth, int maxChars, bool scrolls) {
    String255 text;
    // A pending abort cancels the prompts that follow it in the same command, without showing
    // them.
    if (keys.abortRequested) return text;
    keys.abortable = true;
    // Keys pushed by the program answer the prompt themselves, so nothing is drawn. Decided once:
    // the field stays hidden even after those keys run out.
    bool displayed = keys.pushedCount == 0;
    if (prompt.size() > size_t(promptWidth)) prompt = prompt.substr(0, promptWidth);
    int promptLength = int(prompt.size());
    if (displayed) showPromptMessage(prompt);

    int fieldColumn = promptLength + 1;
    int width = widthLimit < promptWidth - promptLength ? widthLimit : promptWidth - promptLength;
    if (width < 0) width = 0;
    // A width of 30 takes 28 characters, or all 30 with wholeWidth.
    int maxLength = wholeWidth ? width : width - 2;
    if (scrolls) maxLength = maxChars;
    else if (maxChars >= 0 && maxChars < maxLength) maxLength = maxChars;
    if (maxLength < 0) maxLength = 0;
    // Keeps the text within buf, which has two bytes more than the capacity because index 0 is
    // unused.
    if (maxLength > String255::capacity()) maxLength = String255::capacity();

    String255 initial;
    initial.assign(defaultText.substr(0, size_t(maxLength) < defaultText.size() ? size_t(maxLength) : defaultText.size()));
    // Working copy: characters at 1..len.
    char buf[String255::capacity() + 2];
    int len = initial.size();
    std::memcpy(buf + 1, initial.data, size_t(len));
    // The insertion point, from 1 to len + 1; len + 1 stands behind the last character.
    int pos = len + 1;
    int shift = 0;  // characters scrolled out on the left

    auto draw = [&]() {
        if (!displayed) return;
        // The cursor stays within the field, one column short of its end.
        int room = width > 1 ? width - 1 : 1;
        if (scrolls) {
            if (pos - 1 < shift) shift = pos - 1;
            // With width 10, room is 9: at pos 12 and shift 0 the shift becomes 3, which puts the
            // cursor on the ninth column of the field.
            if (pos - 1 - shift >= room) shift = pos - room;
            if (shift < 0) shift = 0;
        }
        uint8_t cells[promptWidth * 2];
        int count = 0;
        for (int i = 0; i < width; ++i) {
            int col = fieldColumn + i;
            if (col > promptWidth) break;
            uint8_t ch = ' ', attr = colour(attrPrompt);
            if (shift + i + 1 <= len) {
                ch = uint8_t(buf[shift + i + 1]);
                if (ch < 32) {
                    // A control character is shown as its letter in another colour, 1 as 'A'; buf
                    // keeps the real value.
                    ch = uint8_t(ch + 64);
                    attr = screen.controlAttribute;
                }
            }
            cells[count * 2] = ch;
            cells[count * 2 + 1] = attr;
            ++count;
            // Kept in step so that a later drawPromptLine shows the field as it stands.
            messages.promptLine[col] = ch;
        }
        writeCells(1, fieldColumn, cells, count);
        setCursorShape(messages.promptInsert);
        promptCursorAt(fieldColumn + pos - 1 - shift);
    };
    auto insertAt = [&](char c) {
        // Overwriting leaves the length alone, so it works in a full field too. At the end of the
        // text it falls through to inserting, which ignores the key when the field is full.
        if (!messages.promptInsert && pos <= len) {
            buf[pos++] = c;
        } else if (len < maxLength) {
            std::memmove(buf + pos + 1, buf + pos, size_t(len - pos + 1));
            buf[pos++] = c;
            ++len;
        }
    };
    auto removeAt = [&](int at) {
        if (at < 1 || at > len) return;
        std::memmove(buf + at, buf + at + 1, size_t(len - at));
        --len;
    };

    static const char scanLetters[] = "sMtSGOKRwu";
    // Shifted by one against scanLetters: 'K' at index 6 takes entry 7, code 19, which moves the
    // cursor left. A scan code without a match leaves code at 0 and is ignored.
    static const uint8_t scanCodes[11] = {0, 1, 4, 6, 7, 2, 5, 19, 22, 24, 25};

    bool first = true;
    bool accepted = false;
    draw();
    while (!accepted) {
        keys.lastKeyStarved = false;
        uint8_t k = waitKey();
        int code = k;
        if (keys.abortRequested) {
            code = 27;
        } else if (k == 0) {
            uint8_t scan = waitKey();
            code = 0;
            if (keys.abortRequested) code = 27;
            for (int i = 0; i < 10 && code == 0; ++i)
                if (uint8_t(scanLetters[i]) == scan) code = scanCodes[i + 1];
        }
        // Typing over the default replaces it, while a cursor code such as 19 keeps it for
        // editing. This holds for the first key alone; code 18 brings the default back.
        if (first && (code == 16 || code > 26)) {
            len = 0;
            pos = 1;
        }
        first = false;
        switch (code) {
        // Skips blanks, then the word before them: in "one two", position 8 goes to 5, the start
        // of "two".
        case 1:
            while (pos > 1 && buf[pos - 1] == ' ') --pos;
            while (pos > 1 && buf[pos - 1] != ' ') --pos;
            break;
        case 2: pos = 1; break;
        case 4: if (pos <= len) ++pos; break;
        case 5: pos = len + 1; break;
        case 6:
            while (pos <= len && buf[pos] != ' ') ++pos;
            while (pos <= len && buf[pos] == ' ') ++pos;
            break;
        case 7: removeAt(pos); break;
        case 8:
        case 127:
            if (pos > 1) {
                removeAt(pos - 1);
                --pos;
            }
            break;
        case 13: accepted = true; break;
        case 16: {
            uint8_t next = waitKey();
            if (keys.abortRequested) {
                len = 0;
                accepted = true;
                break;
            }
            if (next == 0) {  // an extended key has no control character
                // Takes the scan code away, which would otherwise be read as a typed character.
                waitKey();
                break;
            }
            // Keeps the low five bits: 'A' and 'a' both insert 1.
            insertAt(char(next & 31));
            break;
        }
        case 18:
            len = initial.size();
            std::memcpy(buf + 1, initial.data, size_t(len));
            pos = len + 1;
            break;
        case 19: if (pos > 1) --pos; break;
        case 22: messages.promptInsert = !messages.promptInsert; break;
        case 24: len = 0; pos = 1; break;
        case 25: len = pos - 1; break;
        case 27:
            len = 0;
            keys.abortRequested = true;
            accepted = true;
            break;
        default:
            if (code > 26) insertAt(char(code));
            break;
        }
        // The edits count on pos being at most len + 1; beyond that the move length in insertAt
        // would turn negative and wrap to a huge size.
        if (pos > len + 1) pos = len + 1;
        if (!accepted) draw();
        // Catches a starved Esc that was used up as a scan code or by code 16 and so never reached
        // case 27.
        if (keys.lastKeyStarved && !accepted && code != 27) {
            // Nobody can type: the field ends as cancelled.
            len = 0;
            keys.abortRequested = true;
            accepted = true;
        }
    }
    text.assign(std::string_view(buf + 1, size_t(len)));
    if (displayed) {
        if (editor.currentWindow) placeCursor();
        clearPrompt();
    }
    return text;
}

String80 promptInput(std::string_view prompt, int widthLimit, std::string_view defaultText, bool wholeWidth,
                     int maxLength) {
    return String80(promptField(prompt, widthLimit, defaultText, wholeWidth, maxLength, false).view());
}

// The field scrolls, so maxChars and not the visible width limits the text, up to the capacity of
// String255.
String255 promptLongInput(std::string_view prompt, int widthLimit, std::string_view defaultText, int maxChars) {
    return promptField(prompt, widthLimit, defaultText, false, maxChars, true);
}

// A sign makes the answer relative: with current 50, "+10" gives 60 and "-10" gives 40. The result
// isn't range-checked, so "-60" gives -10. Cancelled, empty and invalid answers return 0.
long promptNumber(int message, long current) {
    String80 answer = promptInput(messageText(message).view(), 30, std::to_string(current));
    if (keys.abortRequested || answer.empty()) return 0;
    bool plus = false, minus = false;
    std::string rest;
    for (char c : answer.view()) {
        if (c == '+') plus = true;
        else if (c == '-') minus = true;
        else rest.push_back(c);
    }
    long n = 0;
    if (!parseInteger(rest, n) || n < 0) {
        showError(msgInvalidInteger);
        return 0;
    }
    if (plus) return current + n;
    if (minus) return current - n;
    return n;
}

// Here a minus is a plain sign, not a step back from the current value. The variable changes only
// when stored is returned, and outOfRange shows no message, which leaves that to the caller.
RangeResult promptRange(int message, int& variable, int lowest, int highest) {
    String80 answer = promptInput(messageText(message).view(), 10, std::to_string(variable));
    if (keys.abortRequested) return RangeResult::cancelled;
    if (answer.empty()) return RangeResult::empty;
    long n = 0;
    if (!parseInteger(answer.view(), n)) {
        showError(msgInvalidInteger);
        return RangeResult::invalid;
    }
    if (n < lowest || n > highest) return RangeResult::outOfRange;
    variable = int(n);
    return RangeResult::stored;
}

void showVersion() {
    showPromptMessage(versionLine);
    for (;;) {
        keys.lastKeyStarved = false;
        uint8_t k = waitKey();
        // The starved test ends the loop when nobody can type.
        if (keys.abortRequested || k == 27 || keys.lastKeyStarved) break;
        if (k == 0 && typeAheadCount() > 0) nextKey();
    }
    clearPrompt();
}

void showFreeMemory() {
    // Put together without errorForm, so the command doesn't count as failed and waiting keys
    // aren't cleared first.
    String255 text;
    text.assign(" ");
    text.append(std::to_string(heapMemAvail()));
    text.append(messageText(msgRamFree).view());
    text.append("-");
    text.append(messageText(msgPressEsc).view());
    showPromptMessage(text.view());
    ++messages.errorShowing;
    waitForEscBuffered();
    --messages.errorShowing;
    clearPrompt();
}
