// Random copy, move and delete of blocks against a model of the text as one
// string: the editor's lines, block and cursor must always agree with it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../textbuf/editor_fixture.h"
#include "editor/blocks.h"
#include "editor/keys.h"
#include "editor/textbuf.h"

using namespace edtest;

namespace {

// A line end counts as one character and the last line has none, so an offset into this string
// names exactly one place in the text.
std::string flatten(const EditWindow* w) {
    std::string s;
    for (TextLine* l = firstLine(w); l; l = l->next) {
        s += lineText(l);
        if (l->next) s += '\n';
    }
    return s;
}

// Returns -1 for a line that is not in this window's text, null included. In "ab", "cd", column 2
// of the second line is 3 + 2 - 1 = 4.
long offsetOf(const EditWindow* w, const TextLine* line, int column) {
    long off = 0;
    for (TextLine* l = firstLine(w); l; l = l->next) {
        if (l == line) return off + column - 1;
        off += lineLength(l) + 1;
    }
    return -1;
}

// Line and column of an offset (column within lineLength + 1).
void lineColumnOf(EditWindow* w, long off, TextLine*& line, int& column) {
    for (TextLine* l = firstLine(w); l; l = l->next) {
        int len = lineLength(l);
        if (off <= len) {
            line = l;
            column = int(off) + 1;
            return;
        }
        off -= len + 1;
    }
    line = nullptr;
    column = 0;
}

// Checks that prev mirrors next along the whole chain, starting from null at the first line.
void checkLinks(const EditWindow* w) {
    TextLine* prev = nullptr;
    for (TextLine* l = firstLine(w); l; l = l->next) {
        ASSERT_EQ(l->prev, prev);
        prev = l;
    }
}

TEST(BlockModel, RandomCopyMoveDelete) {
    // The fixed seed makes a failing round and step come up again on the next run.
    std::mt19937 rng(11);
    auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
    for (int round = 0; round < 60; ++round) {
        freshEditor();
        EditWindow* w = addWindow(2, 24, {""});
        std::vector<std::string> lines;
        int n = int(pick(1, 8));
        for (int i = 0; i < n; ++i) {
            std::string s;
            int len = int(pick(0, 12));
            for (int k = 0; k < len; ++k) s += char('a' + pick(0, 25));
            lines.push_back(s);
        }
        setText(w, lines);
        std::string model = flatten(w);
        for (int step = 0; step < 40; ++step) {
            long size = long(model.size());
            long b = pick(0, size), e = pick(0, size), c = pick(0, size);
            if (b > e) std::swap(b, e);
            // An empty block cannot be marked, so such a step does nothing.
            if (b == e) continue;
            TextLine* bl;
            TextLine* el;
            TextLine* cl;
            int bc, ec, cc;
            lineColumnOf(w, b, bl, bc);
            lineColumnOf(w, e, el, ec);
            lineColumnOf(w, c, cl, cc);
            editor.currentWindow = w;
            // The begin is marked first because a block from the previous step may still be set. A
            // begin at or past the old end drops that end, and marking the new end then completes
            // the block.
            w->currentLine = bl;
            w->column = int16_t(bc);
            markBlockBegin();
            w->currentLine = el;
            w->column = int16_t(ec);
            markBlockEnd();
            ASSERT_FALSE(editor.blockHidden);
            w->currentLine = cl;
            w->column = int16_t(cc);
            resyncWindow(w);
            // A marker somewhere: it must never be left on a line outside the text.
            {
                TextLine* ml;
                int mc;
                lineColumnOf(w, pick(0, size), ml, mc);
                // Written straight into a slot, so showMarkers has to bring the line flags into
                // step; the flag is checked after the operation.
                editor.markers[step % markerCount] = TextPos{ml, int16_t(mc)};
                showMarkers();
            }
            int op = int(pick(0, 2));
            // nb stays -1 when the command is refused or deletes, and the new block ends are then
            // not compared.
            long nb = -1, ne = -1, cursor = c;
            std::string expect = model;
            std::string piece = model.substr(size_t(b), size_t(e - b));
            if (op == 0) {
                copyBlock();
                // Copying is refused strictly inside the block but allowed at both of its ends.
                if (!(b < c && c < e)) {
                    expect = model.substr(0, size_t(c)) + piece + model.substr(size_t(c));
                    nb = c;
                    ne = c + long(piece.size());
                    cursor = c;
                }
            } else if (op == 1) {
                moveBlock();
                // Moving is refused at the ends too. Right of the block the target shifts left by
                // the block's length: in "abcdef" with block 1..3 and cursor 5, the rest is
                // "adef", the target 3 and the result "adebcf".
                if (c < b || c > e) {
                    std::string rest = model.substr(0, size_t(b)) + model.substr(size_t(e));
                    long at = c < b ? c : c - long(piece.size());
                    expect = rest.substr(0, size_t(at)) + piece + rest.substr(size_t(at));
                    nb = at;
                    ne = at + long(piece.size());
                    cursor = at;
                }
            } else {
                TextLine* cursorLine = cl;
                (void)cursorLine;
                deleteBlock();
                expect = model.substr(0, size_t(b)) + model.substr(size_t(e));
                // A cursor inside the deleted part falls back to its begin; one behind it shifts
                // left by the deleted length.
                cursor = c <= b ? c : (c >= e ? c - (e - b) : b);
                // Within one line the cursor on that line goes to the begin column.
                if (bl == el && cl == bl) cursor = b;
                EXPECT_TRUE(editor.blockHidden);
                EXPECT_EQ(editor.blockEnd.line, nullptr);
                EXPECT_EQ(offsetOf(w, editor.blockBegin.line, editor.blockBegin.column), b);
            }
            std::string got = flatten(w);
            // Stops at the first difference, since the following steps compute their offsets from
            // the model.
            ASSERT_EQ(got, expect) << "round " << round << " step " << step << " op " << op << " block " << b
                                   << ".." << e << " cursor " << c;
            checkLinks(w);
            for (const TextPos& m : editor.markers) {
                // Deleting a block may clear markers, so an empty slot is allowed.
                if (!m.line) continue;
                EXPECT_EQ(findWindowOfLine(m.line), w) << "marker off the text, round " << round << " step " << step;
                EXPECT_TRUE(m.line->flags & lineHasMarker);
                EXPECT_GE(m.column, 1);
            }
            if (nb >= 0) {
                EXPECT_EQ(offsetOf(w, editor.blockBegin.line, editor.blockBegin.column), nb);
                EXPECT_EQ(offsetOf(w, editor.blockEnd.line, editor.blockEnd.column), ne);
            }
            EXPECT_EQ(offsetOf(w, w->currentLine, w->column), cursor)
                << "round " << round << " step " << step << " op " << op << " block " << b << ".." << e
                << " cursor " << c << " model [" << model << "] got [" << got << "] column " << w->column;
            model = got;
            bool longLine = false;
            // Ends the round before lines get near the 200 character limit, where copies are
            // refused or leave a line break that the model does not know about.
            for (TextLine* l = firstLine(w); l; l = l->next) longLine |= lineLength(l) > 150;
            if (longLine) break;
        }
    }
}

}  // namespace
