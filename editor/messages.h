// The prompt line (screen row 1) and everything said on it: the numbered
// messages, the error display that waits for Esc, one-key questions and the
// single-line input fields.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/pc/pstring.h"

constexpr int promptWidth = 80;

// Message numbers used across the editor and the IDE.
constexpr int msgTypeaheadOverflow = 21;
constexpr int msgWindowTooSmall = 22;
constexpr int msgInvalidInteger = 36;
constexpr int msgCommandAborted = 37;
constexpr int msgOneWindowOnly = 56;
constexpr int msgNoMoreWindows = 127;
constexpr int msgPressEsc = 305;
constexpr int msgGotoColumn = 311;
constexpr int msgGotoLine = 312;
constexpr int msgRamFree = 328;
constexpr int msgResizeHelp = 355;
constexpr int msgUndoLimit = 361;

struct MessageState {
    uint8_t promptLine[promptWidth + 1];  // characters at 1..80, blank-filled
    int nextFreeColumn;                   // 1..81
    bool promptInsert;                    // insert state of every input field (on at start)
    int errorShowing;                     // error displays waiting for their Esc (nested count)
    bool abortShowing;                    // the " Command aborted" display is up
};
extern MessageState messages;

// Resets the prompt line and the input state; hooks the text buffer's error
// reports to the error display.
void initMessages();

// The table entry's text followed by one blank, or " Message <n> " for a number
// that has no row.
String255 messageText(int number);
// The raw table, for tests: entries of (16-bit number, length-prefixed text), 0 ends.
const uint8_t* messageTable();
int messageTableBytes();

void showPromptMessage(std::string_view text);  // clears, writes from column 1, cursor behind
void appendPrompt(std::string_view text);       // from the next free column
void clearPrompt();                              // blank buffer, column 1, cursorPending
void drawPromptLine();                           // the buffer onto row 1 in the prompt attribute

// The error display: text + "-" + message 305, waits for Esc, raises commandFailed.
void showError(int number);
// The same form for a text made on the spot (a host's reason in it).
void showErrorText(std::string_view text);
// The same form, Esc read straight from the keyboard past the type-ahead buffer.
void showNotice(int number);
// "File truncated, DO NOT SAVE -" with two beeps.
void showTruncated();

// Shows the text and reads keys (letters folded to control codes) until one of
// the allowed ones arrives; returns it as written in allowed (e.g. 'Y', 27), or
// 0 when an abort ended the wait.
uint8_t askKey(std::string_view text, std::string_view allowed);
// Y, N or Esc; true for Y. Esc sets abortRequested.
bool askYesNo(std::string_view text);

// One-line input field behind the prompt text. widthLimit bounds the field;
// the text holds at most width - 2 characters, or the whole width with
// wholeWidth (find and replace fields), or at most maxLength when that is
// given (a field wider than what it takes). Esc gives an empty text and
// abortRequested.
String80 promptInput(std::string_view prompt, int widthLimit, std::string_view defaultText,
                     bool wholeWidth = false, int maxLength = -1);
// The same field for a text of up to maxChars characters (file names of up to
// 255): the field scrolls to keep the cursor in view.
String255 promptLongInput(std::string_view prompt, int widthLimit, std::string_view defaultText, int maxChars);

// A number typed at a prompt: 0 for cancel, empty or invalid (message 36);
// "+n" / "-n" count from current.
long promptNumber(int message, long current);

enum class RangeResult { cancelled, empty, invalid, stored, outOfRange };
RangeResult promptRange(int message, int& variable, int lowest, int highest);

void showVersion();
void showFreeMemory();
