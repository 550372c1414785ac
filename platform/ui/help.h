// The help unit: help files in our own plain-text format (docs/help/FORMAT.md),
// a topic index shown as a pick list and a viewer for one topic.
//
// Colours (8 roles): frame, text, title and headings, selected index entry,
// index entries, spare, key hint on the frame, spare.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int helpColorFrame = 0, helpColorText = 1, helpColorTitle = 2, helpColorSelected = 3,
              helpColorIndex = 4, helpColorHint = 6;

// Result codes of helpOpen besides the DOS codes of the file operations
// (2 file not found, 3 path not found, 5 access denied, 100 read error).
constexpr int helpOk = 0;
constexpr int helpNoMemory = 8;
constexpr int helpNotHelpFile = 200;   // wrong header, damaged or truncated contents
constexpr int helpTooLarge = 201;

constexpr const char* helpFileHeader = "QUOR11 HELP FILE 1";
constexpr size_t helpMaxFileBytes = 1u << 20;
constexpr size_t helpMaxLineBytes = 200;
constexpr size_t helpMaxTitle = 40;

struct HelpTopic {
    int number;
    std::string title;
    std::vector<std::string> lines;
};

struct HelpFile {
    std::vector<HelpTopic> topics;
    int left, top, bottom, columns;   // topic window and index layout
    uint8_t colors[8];
    int lastIndexChoice;              // the index shows this entry again
};
using HelpHandle = HelpFile*;

// The parser alone: fills out from the file's bytes; helpOk or helpNotHelpFile.
int helpParse(std::string_view content, HelpFile& out);

// Opens and reads the whole file (DOS name). The topic window has its left
// column at left and spans rows top..bottom; the index has `columns` columns.
// Returns helpOk and a handle, or an error code and a null handle.
int helpOpen(const std::string& name, int left, int top, int bottom, int columns,
             const uint8_t colors[8], HelpHandle& handle);
// Shows the index as a pick list from (left, top) to row bottom; returns the
// chosen topic number, 0 when left with Esc.
int helpShowIndex(HelpHandle handle, int left, int top, int bottom);
// Shows one topic until Esc; false when the topic does not exist or cannot be shown.
bool helpShowTopic(HelpHandle handle, int topic);
void helpClose(HelpHandle& handle);
