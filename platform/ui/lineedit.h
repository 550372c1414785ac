// The line-editor unit: a one-line input field, and the key reading shared by
// the user-interface units (menu, pick list, help viewer).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Keys as the units see them: a plain key is its character (1..255), an
// extended key is uiExtended + its scan code.
constexpr int uiExtended = 0x100;
constexpr int uiKeyHome = uiExtended + 0x47, uiKeyUp = uiExtended + 0x48, uiKeyPgUp = uiExtended + 0x49;
constexpr int uiKeyLeft = uiExtended + 0x4B, uiKeyRight = uiExtended + 0x4D, uiKeyEnd = uiExtended + 0x4F;
constexpr int uiKeyDown = uiExtended + 0x50, uiKeyPgDn = uiExtended + 0x51, uiKeyIns = uiExtended + 0x52;
constexpr int uiKeyDel = uiExtended + 0x53, uiKeyCtrlLeft = uiExtended + 0x73, uiKeyCtrlRight = uiExtended + 0x74;
constexpr int uiKeyCtrlEnd = uiExtended + 0x75, uiKeyCtrlPgDn = uiExtended + 0x76, uiKeyCtrlHome = uiExtended + 0x77;
constexpr int uiKeyCtrlPgUp = uiExtended + 0x84;
constexpr int uiKeyEnter = 13, uiKeyEsc = 27, uiKeyBackspace = 8;

// Waits for one key (both halves of an extended key).
int uiReadKey();

struct LineEditState {
    bool clearOnFirstChar;  // a character typed first replaces the default text
    bool insertMode;        // insert (true) or overwrite
    int lastKey;            // the key that ended the last edit
};
extern LineEditState lineEditState;

void lineEditInit();

// Edits text in place. The prompt is written at (column, row) in attr and the
// field follows it, maxLength characters wide (clipped at the screen edge; the
// text scrolls inside it). Enter accepts (true), Esc abandons (false, text
// unchanged). Keys: characters, Left/^S, Right/^D, Home/^A, End/^F, Backspace,
// Del/^G, ^Y clears, Ins/^V toggles insert, ^R restores the default.
// fieldWidth, when given, makes the field that wide for a text of up to
// maxLength characters (a file name of up to 255 in a box).
bool lineEdit(int column, int row, std::string_view prompt, uint8_t attr, int maxLength,
              std::string& text, int fieldWidth = 0);
