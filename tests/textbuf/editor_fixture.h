// Shared helpers for the editor's buffer, block and file tests: a clean editor
// with windows whose texts are given as strings.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/screen.h"
#include "editor/textbuf.h"
#include "platform/pc/heap.h"

namespace edtest {

inline std::string lineText(const TextLine* l) {
    return std::string(reinterpret_cast<const char*>(l->text + 1), size_t(lineLength(l)));
}

inline std::vector<std::string> textOf(const EditWindow* w) {
    std::vector<std::string> out;
    for (TextLine* l = firstLine(w); l; l = l->next) out.push_back(lineText(l));
    return out;
}

inline TextLine* lineAt(const EditWindow* w, int n) {
    TextLine* l = firstLine(w);
    while (l && --n > 0) l = l->next;
    return l;
}

inline int lineCount(const EditWindow* w) {
    int n = 0;
    for (TextLine* l = firstLine(w); l; l = l->next) ++n;
    return n;
}

// Replaces the window's text by the given lines (at least one), cursor on line 1.
inline void setText(EditWindow* w, const std::vector<std::string>& lines) {
    if (w->topLine) releaseText(w);
    TextLine* prev = nullptr;
    TextLine* first = nullptr;
    for (const std::string& s : lines.empty() ? std::vector<std::string>{""} : lines) {
        TextLine* l = allocLine(int(s.size()) > 0 ? int(s.size()) : 1);
        EXPECT_NE(l, nullptr);
        for (size_t i = 0; i < s.size(); ++i) l->text[i + 1] = uint8_t(s[i]);
        l->prev = prev;
        if (prev) prev->next = l;
        else first = l;
        prev = l;
    }
    w->topLine = w->currentLine = first;
    w->cursorRow = 1;
    w->column = 1;
    w->lineNumber = 1;
}

// Puts the cursor of the window on line n, column c (window scrolled by resync).
inline void placeAt(EditWindow* w, int n, int c) {
    w->currentLine = lineAt(w, n);
    w->lineNumber = uint16_t(n);
    w->column = int16_t(c);
    resyncWindow(w);
}

// Opens a window on the given rows with its own new text and links it at the
// end of the ring; the first one becomes current and first.
inline EditWindow* addWindow(int statusRow, int lastRow, const std::vector<std::string>& lines) {
    EditWindow* w = takeWindowRecord();
    EXPECT_NE(w, nullptr);
    w->statusRow = int16_t(statusRow);
    w->firstTextRow = int16_t(statusRow + 1);
    w->lastRow = int16_t(lastRow);
    EXPECT_TRUE(createText(w));
    setText(w, lines);
    if (!editor.firstWindow) {
        editor.firstWindow = editor.currentWindow = w;
        w->next = w->prev = w;
    } else {
        EditWindow* last = editor.firstWindow->prev;
        last->next = w;
        w->prev = last;
        w->next = editor.firstWindow;
        editor.firstWindow->prev = w;
    }
    ++editor.windowCount;
    return w;
}

// A second window on the same text as w.
inline EditWindow* shareWindow(EditWindow* w, int statusRow, int lastRow) {
    EditWindow* o = takeWindowRecord();
    o->statusRow = int16_t(statusRow);
    o->firstTextRow = int16_t(statusRow + 1);
    o->lastRow = int16_t(lastRow);
    o->textId = w->textId;
    o->fileName = w->fileName;
    o->topLine = o->currentLine = w->topLine;
    EditWindow* last = editor.firstWindow->prev;
    last->next = o;
    o->prev = last;
    o->next = editor.firstWindow;
    editor.firstWindow->prev = o;
    ++editor.windowCount;
    return o;
}

inline void freshEditor(size_t heapBytes = 0) {
    heapInit(heapBytes);
    initEditorState();
    screen.sourceColoursChoice = 0;  // the plain colours; source colours are tested on their own
}

}  // namespace edtest
