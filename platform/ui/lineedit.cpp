/*
 * Reads single keys for the interface units and runs a one-line input field on top of that.
 * lineEdit changes a copy of the text, redraws the field before each key and writes the copy back
 * only on Enter. Insert mode and the last ending key live in the shared lineEditState, so a toggle
 * made in one edit carries over to the next.
 */
#include "platform/ui/lineedit.h"

#include "platform/ui/screen.h"
#include "platform/pc/video.h"

LineEditState lineEditState;

void lineEditInit() {
    lineEditState = LineEditState{};
    lineEditState.clearOnFirstChar = false;
    lineEditState.insertMode = true;
}

// An extended key arrives as 0 followed by its scan code: 0 and then 0x48 gives 0x148, which is
// uiKeyUp.
int uiReadKey() {
    uint8_t c = readKey();
    if (c != 0) return c;
    return uiExtended + readKey();
}

bool lineEdit(int column, int row, std::string_view prompt, uint8_t attr, int maxLength,
              std::string& text, int fieldWidth) {
    if (maxLength < 1) maxLength = 1;
    if (maxLength > 255) maxLength = 255;
    if (row < 1 || row > screenRows) return false;
    std::string value = text.substr(0, size_t(maxLength));
    const std::string original = value;

    writeAt(column, row, prompt, attr);
    const int fieldColumn = column + int(prompt.size());
    int width = fieldWidth > 0 && fieldWidth < maxLength ? fieldWidth : maxLength;
    // Clips the field at the right edge: on an 80-column screen a field starting at column 75 is
    // at most 6 cells wide.
    if (fieldColumn + width - 1 > screenColumns) width = screenColumns - fieldColumn + 1;
    if (width < 1) {
        // No room for the field on the screen: the edit cannot be shown.
        return false;
    }

    const uint8_t savedStart = video.cursorStart, savedEnd = video.cursorEnd;
    int savedRow, savedColumn;
    biosGetCursorPosition(savedRow, savedColumn);
    lineEditState.insertMode ? blockCursor() : normalCursor();  // the system's insert shape is the block

    int pos = int(value.size());  // 0-based insertion point
    int offset = 0;               // first character shown
    bool firstKey = true;
    bool accepted = false;
    for (;;) {
        if (pos > int(value.size())) pos = int(value.size());
        // Scrolls just enough to keep the insertion point in view: with width 10 and pos 12,
        // offset becomes 3 and the cursor stands in the last cell.
        if (pos < offset) offset = pos;
        if (pos - offset >= width) offset = pos - width + 1;
        for (int i = 0; i < width; ++i) {
            size_t at = size_t(offset + i);
            putCell(fieldColumn + i, row, at < value.size() ? uint8_t(value[at]) : ' ', attr);
        }
        // The cursor call counts from 0, while the cells above count from 1.
        biosSetCursorPosition(row - 1, fieldColumn + pos - offset - 1);

        int key = uiReadKey();
        const bool wasFirst = firstKey;
        firstKey = false;
        if (key == uiKeyEnter) {
            accepted = true;
            break;
        }
        if (key == uiKeyEsc) break;
        switch (key) {
        case uiKeyLeft: case 19: if (pos > 0) --pos; break;
        case uiKeyRight: case 4: if (pos < int(value.size())) ++pos; break;
        case uiKeyHome: case 1: pos = 0; break;
        case uiKeyEnd: case 6: pos = int(value.size()); break;
        case uiKeyBackspace: case 127:
            if (pos > 0) value.erase(size_t(--pos), 1);
            break;
        case uiKeyDel: case 7:
            if (pos < int(value.size())) value.erase(size_t(pos), 1);
            break;
        case 25: value.clear(); pos = 0; break;
        // Brings back the text as it was on entry, already cut to maxLength.
        case 18: value = original; pos = int(value.size()); break;
        case uiKeyIns: case 22:
            lineEditState.insertMode = !lineEditState.insertMode;
            lineEditState.insertMode ? blockCursor() : normalCursor();
            break;
        default:
            if (key >= 32 && key <= 255 && key != 127) {
                // Any first key uses up this chance, so moving the cursor first keeps the default
                // text for editing.
                if (wasFirst && lineEditState.clearOnFirstChar) {
                    value.clear();
                    pos = 0;
                }
                if (lineEditState.insertMode || pos >= int(value.size())) {
                    // Overwriting at the end of the text also comes here, as there is no character
                    // to replace; when the text is full the key is dropped.
                    if (int(value.size()) < maxLength) value.insert(size_t(pos++), 1, char(key));
                } else {
                    value[size_t(pos++)] = char(key);
                }
            }
            break;
        }
    }
    lineEditState.lastKey = accepted ? uiKeyEnter : uiKeyEsc;
    if (accepted) text = value;
    biosSetCursorShape(savedStart, savedEnd);
    biosSetCursorPosition(savedRow, savedColumn);
    return accepted;
}
