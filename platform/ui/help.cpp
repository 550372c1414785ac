/*
 * Loads a plain-text help file into topics and shows them as a pick list or in a scrolling window.
 * helpOpen reads the file whole, parses it and hands out a heap-allocated HelpFile that also keeps
 * the window layout, the colours and the last index choice. helpShowIndex returns a topic number
 * that can be passed to helpShowTopic. The handle stays valid until helpClose deletes it, so the
 * show calls belong between those two.
 */
#include "platform/ui/help.h"

#include <algorithm>
#include <new>

#include "platform/host/dos.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/picklist.h"
#include "platform/ui/screen.h"
#include "platform/pc/video.h"
#include "platform/ui/window.h"

// Width of the topic window, frame included.
constexpr int helpWindowWidth = 60;

static bool parseNumber(std::string_view s, int& value) {
    // Five digits at most keep the sum below 100000, so it cannot overflow an int; "70000" passes
    // here and is turned down by the range test at the end.
    if (s.empty() || s.size() > 5) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Zero is not a topic number, which leaves it free as the "nothing chosen" result of
    // helpShowIndex.
    return value >= 1 && value <= 65535;
}

// Works in two passes: the first splits the text into checked lines with tabs expanded, the second
// reads the marks. On failure out may already hold some topics, so use it only after helpOk.
int helpParse(std::string_view content, HelpFile& out) {
    out.topics.clear();
    std::vector<std::string> lines;
    size_t start = 0;
    // The test includes content.size(), so text after the last newline counts as a line even when
    // empty: "a\n" gives "a" and "".
    while (start <= content.size()) {
        size_t nl = content.find('\n', start);
        size_t end = nl == std::string_view::npos ? content.size() : nl;
        std::string_view line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The limit applies to the bytes as stored; tab expansion below may make the line longer.
        if (line.size() > helpMaxLineBytes) return helpNotHelpFile;
        std::string expanded;
        for (char c : line) {
            unsigned char u = static_cast<unsigned char>(c);
            if (c == '\t') {
                // Fills to the next multiple of 8: after 3 characters it adds 5 blanks, after 8 it
                // adds 8.
                expanded.append(8 - expanded.size() % 8, ' ');
            } else if (u < 32 || u == 127) {
                return helpNotHelpFile;  // binary or damaged
            } else {
                expanded += c;
            }
        }
        lines.push_back(expanded);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    if (lines.empty() || lines[0] != helpFileHeader) return helpNotHelpFile;

    bool ended = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (ended) {
            if (!l.empty()) return helpNotHelpFile;  // nothing may follow the end mark
            continue;
        }
        if (l == "@end") {
            ended = true;
            continue;
        }
        if (l.rfind("@topic ", 0) == 0) {
            std::string_view rest = std::string_view(l).substr(7);
            size_t blank = rest.find(' ');
            if (blank == std::string_view::npos) return helpNotHelpFile;
            int number;
            if (!parseNumber(rest.substr(0, blank), number)) return helpNotHelpFile;
            std::string title(rest.substr(blank + 1));
            if (title.empty() || title.size() > helpMaxTitle || title[0] == ' ') return helpNotHelpFile;
            // helpShowTopic finds a topic by its number alone, so a number used twice makes the
            // file invalid.
            for (const HelpTopic& t : out.topics)
                if (t.number == number) return helpNotHelpFile;
            out.topics.push_back(HelpTopic{number, title, {}});
            continue;
        }
        if (!l.empty() && l[0] == '@' && l.rfind("@@", 0) != 0) return helpNotHelpFile;  // unknown mark
        if (out.topics.empty()) {
            if (l.empty() || l[0] == '#') continue;  // comments before the first topic
            return helpNotHelpFile;
        }
        // A doubled mark stands for a text line that begins with '@': "@@end" is stored as "@end"
        // and does not end the file.
        out.topics.back().lines.push_back(l.rfind("@@", 0) == 0 ? l.substr(1) : l);
    }
    // Without the end mark the file counts as truncated, even if each topic read so far is well
    // formed.
    if (!ended || out.topics.empty()) return helpNotHelpFile;
    // Blank lines at the end of a topic are not shown.
    for (HelpTopic& t : out.topics)
        while (!t.lines.empty() && t.lines.back().empty()) t.lines.pop_back();
    return helpOk;
}

static int readWholeFile(const std::string& name, std::string& content) {
    DosHandle h = dosNoHandle;
    int rc = dosOpen(name, dosReadOnly, h);
    if (rc != dosOk) return rc;
    content.clear();
    char buffer[4096];
    for (;;) {
        uint32_t got = 0;
        rc = dosRead(h, buffer, sizeof buffer, got);
        if (rc != dosOk) break;
        if (got == 0) break;
        // Tested before appending, so content never grows past the limit; a file of exactly
        // helpMaxFileBytes still passes.
        if (content.size() + got > helpMaxFileBytes) {
            rc = helpTooLarge;
            break;
        }
        content.append(buffer, got);
    }
    // The loop leaves only by break, so the file is closed after a read error and an oversized
    // file too, and rc still carries the reason.
    dosClose(h);
    return rc;
}

int helpOpen(const std::string& name, int left, int top, int bottom, int columns,
             const uint8_t colors[8], HelpHandle& handle) {
    handle = nullptr;
    std::string content;
    int rc = readWholeFile(name, content);
    if (rc != dosOk) return rc;
    HelpFile* h = new (std::nothrow) HelpFile();
    if (!h) return helpNoMemory;
    rc = helpParse(content, *h);
    if (rc != helpOk) {
        delete h;
        return rc;
    }
    h->left = std::clamp(left, 1, screenColumns - 10);
    h->top = std::clamp(top, 1, screenRows - 2);
    // The lower bound uses the top already clamped. As that is at most screenRows - 2, the bounds
    // cannot cross, and at least one text row remains between the frame rows.
    h->bottom = std::clamp(bottom, h->top + 2, screenRows);
    h->columns = std::clamp(columns, 1, 4);
    std::copy(colors, colors + 8, h->colors);
    h->lastIndexChoice = 0;
    handle = h;
    return helpOk;
}

int helpShowIndex(HelpHandle h, int left, int top, int bottom) {
    if (!h || h->topics.empty()) return 0;
    std::vector<PickItem> items;
    // Items stand in the order of h->topics, so the index the pick list gives back also selects
    // the topic.
    for (const HelpTopic& t : h->topics) items.push_back(PickItem{t.title, false});
    // The pick list's roles taken from the help colours.
    const uint8_t pick[6] = {h->colors[helpColorIndex], h->colors[helpColorFrame], h->colors[helpColorTitle],
                             h->colors[helpColorSelected], h->colors[helpColorIndex],
                             h->colors[helpColorSelected]};
    int choice = std::clamp(h->lastIndexChoice, 0, int(items.size()) - 1);
    int rc = pickList(items, left, top, bottom, h->columns, pick, " Help index ", choice);
    // Stored before the result is tested, so the list reopens at that entry even after it was left
    // without a choice.
    h->lastIndexChoice = pickListState.lastChoice;
    if (rc != pickOk) return 0;
    return h->topics[size_t(choice)].number;
}

bool helpShowTopic(HelpHandle h, int topic) {
    if (!h) return false;
    const HelpTopic* t = nullptr;
    for (const HelpTopic& x : h->topics)
        if (x.number == topic) t = &x;
    if (!t) return false;
    const int left = h->left, top = h->top, bottom = h->bottom;
    const int right = std::min(screenColumns, left + helpWindowWidth - 1);
    if (right - left < 4 || bottom - top < 2) return false;
    // Both frame lines are taken off: top 2 and bottom 24 leave 21 text rows.
    const int rows = bottom - top - 1, inner = right - left - 1;

    FramedWindow w;
    makeWindow(w, left, top, right, bottom, h->colors[helpColorFrame], h->colors[helpColorText], "",
               frameSingle);
    displayWindow(w);
    std::string title = (" " + t->title + " ").substr(0, size_t(inner));
    writeAt(left + 1 + (inner - int(title.size())) / 2, top, title, h->colors[helpColorTitle]);
    const std::string hint = " Esc-Index  PgUp PgDn ";
    if (int(hint.size()) < inner) writeAt(right - int(hint.size()) - 1, bottom, hint, h->colors[helpColorHint]);
    hideCursor();

    const int count = int(t->lines.size());
    // The last page stays full: 30 lines in 21 rows scroll to first = 9 at most, and a topic that
    // fits does not scroll.
    const int maxFirst = std::max(0, count - rows);
    int first = 0;
    for (;;) {
        for (int r = 0; r < rows; ++r) {
            int i = first + r;
            std::string line;
            uint8_t attr = h->colors[helpColorText];
            if (i < count) {
                line = t->lines[size_t(i)];
                // The '!' only selects the heading colour and is not shown.
                if (!line.empty() && line[0] == '!') {  // heading line
                    line = line.substr(1);
                    attr = h->colors[helpColorTitle];
                }
            }
            line = " " + line;
            // Padding to the full inner width wipes what the previous scroll position left in the
            // row; longer lines are cut here.
            line.resize(size_t(inner), ' ');
            writeAt(left + 1, top + 1 + r, line, attr);
        }
        int k = uiReadKey();
        if (k == uiKeyEsc || k == uiKeyEnter) break;
        switch (k) {
        // The plain codes are control keys: 5 is ^E, 24 ^X, 18 ^R and 3 ^C.
        case uiKeyUp: case 5: first = std::max(0, first - 1); break;
        case uiKeyDown: case 24: first = std::min(maxFirst, first + 1); break;
        case uiKeyPgUp: case 18: first = std::max(0, first - rows); break;
        case uiKeyPgDn: case 3: first = std::min(maxFirst, first + rows); break;
        case uiKeyHome: case uiKeyCtrlPgUp: first = 0; break;
        case uiKeyEnd: case uiKeyCtrlPgDn: first = maxFirst; break;
        default: break;
        }
    }
    eraseWindow(w);
    return true;
}

// Clears the caller's handle as well, so a second call deletes a null pointer, which does nothing.
void helpClose(HelpHandle& h) {
    delete h;
    h = nullptr;
}
