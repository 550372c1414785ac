/*
 * Checks the bytes that renderFrame makes from PC text memory by playing them into a small
 * in-memory terminal. The tests build one or two screen buffers of character and attribute pairs,
 * feed the resulting frames to MiniTerminal, and let expectShows compare its cells with the newest
 * buffer. A difference frame only makes sense on a terminal that already shows the previous
 * buffer, so those tests feed a full frame first and keep the same terminal for what follows.
 * Counters in the terminal show how much was sent, and some tests compare the raw bytes instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/pc/video.h"

namespace {

// A small terminal that understands what the presenter sends: cursor moves,
// SGR colours and blink, private modes, cursor styles, the scroll region with
// deleted and inserted lines, erase to the end of the line and UTF-8 text.
// Anything else fails the test, so the presenter cannot send garbage unnoticed.
struct MiniTerminal {
    // The defaults equal the state after an SGR reset, 37 on 40 without blink, so an untouched
    // cell looks like a blank written in the default colours.
    struct Cell {
        uint32_t ch = ' ';
        int fg = 37, bg = 40;
        bool blink = false;
    };
    Cell cells[screenRows][screenColumns];
    int row = 0, col = 0, fg = 37, bg = 40;
    bool blink = false;
    bool cursorVisible = true;
    int cursorStyle = 0;
    // Goes up at the start of a synchronized update and down at its end; a frame that closes what
    // it opened leaves 0.
    int syncDepth = 0;
    // Counts glyphs sent as text only. Erased and shifted cells are not counted, which lets tests
    // tell a moved row from a rewritten one.
    int cellWrites = 0;
    // Zero-based and inclusive, unlike the one-based parameters of the sequence that sets them.
    int top = 0, bottom = screenRows - 1;  // the scroll region
    // Once set it stays: feed stops at it and ignores later input, and expectShows fails on it
    // before looking at the cells.
    std::string error;

    // n lines deleted (up) or inserted (down) at the cursor row, inside the region.
    void shiftLines(int n, bool up) {
        if (row < top || row > bottom) {
            error = "line operation outside the scroll region";
            return;
        }
        // The copy order matters, since a source row must be read before it is overwritten. With
        // the cursor on row 1 and bottom 3, deleting copies 2 to 1, then 3 to 2, and blanks 3;
        // inserting runs from the bottom up for the same reason.
        for (int k = 0; k < n; ++k) {
            if (up) {
                for (int r = row; r < bottom; ++r) std::memcpy(cells[r], cells[r + 1], sizeof cells[r]);
                // The freed line takes the colours in force at that moment, not the defaults, so a
                // frame that shifts lines under the wrong background fails the comparison.
                for (auto& cell : cells[bottom]) cell = Cell{' ', fg, bg, blink};
            } else {
                for (int r = bottom; r > row; --r) std::memcpy(cells[r], cells[r - 1], sizeof cells[r]);
                for (auto& cell : cells[row]) cell = Cell{' ', fg, bg, blink};
            }
        }
    }

    // Parameters apply from left to right, so in "0;93;44" the reset comes first and the colours
    // survive it. Bright backgrounds (100 to 107) are rejected, because the attribute's top bit is
    // shown as blink.
    void sgr(const std::vector<int>& ps) {
        if (ps.empty()) {
            fg = 37, bg = 40, blink = false;
            return;
        }
        for (int p : ps) {
            if (p == 0) fg = 37, bg = 40, blink = false;
            else if (p == 5) blink = true;
            else if (p == 25) blink = false;
            else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) fg = p;
            else if (p >= 40 && p <= 47) bg = p;
            else error = "unexpected SGR " + std::to_string(p);
        }
    }

    // Cells, cursor, colours and scroll region carry over from one call to the next, but parser
    // state does not: each string must hold whole sequences and whole characters.
    void feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size() && error.empty()) {
            unsigned char c = s[i];
            if (c == 0x1B) {
                if (i + 1 >= s.size() || s[i + 1] != '[') {
                    error = "bare ESC";
                    return;
                }
                size_t j = i + 2;
                char priv = 0;
                if (j < s.size() && s[j] == '?') priv = s[j++];
                std::vector<int> ps;
                std::string num;
                // "11;41" gives {11, 41}. An empty parameter before a semicolon counts as 0, while
                // an empty last one is not stored, so a sequence without parameters leaves the
                // list empty and each command picks its own default.
                while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
                    if (s[j] == ';') {
                        ps.push_back(num.empty() ? 0 : std::stoi(num));
                        num.clear();
                    } else {
                        num += s[j];
                    }
                    ++j;
                }
                if (!num.empty()) ps.push_back(std::stoi(num));
                // A space before the final byte is kept apart because it is part of the command:
                // the cursor style is set by " q", not by a plain q.
                std::string inter;
                while (j < s.size() && s[j] == ' ') inter += s[j++];
                if (j >= s.size()) {
                    error = "cut sequence";
                    return;
                }
                char f = s[j];
                i = j + 1;
                if (priv == '?' && (f == 'h' || f == 'l') && ps.size() == 1) {
                    if (ps[0] == 2026) syncDepth += f == 'h' ? 1 : -1;
                    else if (ps[0] == 25) cursorVisible = f == 'h';
                    else error = "unexpected private mode";
                } else if (!priv && f == 'H') {
                    // Parameters are one-based with 1 as default, so "11;41" puts the cursor on
                    // row 10, column 40.
                    row = (ps.size() > 0 ? ps[0] : 1) - 1;
                    col = (ps.size() > 1 ? ps[1] : 1) - 1;
                } else if (!priv && f == 'm') {
                    sgr(ps);
                } else if (!priv && f == 'q' && inter == " ") {
                    cursorStyle = ps.empty() ? 0 : ps[0];
                } else if (!priv && f == 'r') {
                    top = ps.size() > 0 ? ps[0] - 1 : 0;
                    bottom = ps.size() > 1 ? ps[1] - 1 : screenRows - 1;
                    if (top < 0 || bottom >= screenRows || top >= bottom) error = "bad scroll region";
                    // Setting the region also homes the cursor, as real terminals do, so a frame
                    // must position the cursor again before it shifts lines or writes text.
                    row = col = 0;
                } else if (!priv && (f == 'M' || f == 'L')) {
                    shiftLines(ps.empty() ? 1 : ps[0], f == 'M');
                } else if (!priv && f == 'K' && ps.empty()) {
                    // Erasing uses the current colours and leaves the cursor where it is.
                    for (int c = col; c < screenColumns; ++c) cells[row][c] = Cell{' ', fg, bg, blink};
                } else if (!priv && f == 'J' && ps.size() == 1 && ps[0] == 2) {
                    for (auto& r : cells)
                        for (auto& cell : r) cell = Cell{' ', fg, bg, blink};
                } else {
                    error = std::string("unexpected final ") + f;
                }
                continue;
            }
            uint32_t cp;
            size_t len;
            // One to three bytes are enough for the code page glyphs. A four-byte lead or a stray
            // continuation byte is an error.
            if (c < 0x80) cp = c, len = 1;
            else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, len = 2;
            else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, len = 3;
            else {
                error = "bad UTF-8";
                return;
            }
            // CR and LF are refused too: the presenter has to reach each row with a cursor move.
            if (c < 0x20 || c == 0x7F) {
                error = "control byte in text";
                return;
            }
            // Each continuation byte adds six bits: E2 94 80 starts as 0x2, becomes 0x94 and ends
            // as 0x2500, the horizontal line.
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
            i += len;
            // There is no automatic wrap. After the last column col is 80, which is allowed to
            // stand, but another glyph without a cursor move is an error.
            if (row < 0 || row >= screenRows || col < 0 || col >= screenColumns) {
                error = "text outside the screen";
                return;
            }
            cells[row][col] = Cell{cp, fg, bg, blink};
            ++cellWrites;
            ++col;
        }
    }
};

// Decodes only the first character of the string, and only forms of one to three bytes.
uint32_t codePoint(const char* u8) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(u8);
    if (u[0] < 0x80) return u[0];
    if ((u[0] & 0xE0) == 0xC0) return ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
    return ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
}

// The colours a PC attribute must show as: PC red and blue swapped to ANSI.
int ansiOf(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// The assertions leave only this function, so a caller that loops goes on after a failure unless
// it checks for one itself.
void expectShows(const MiniTerminal& t, const uint8_t* mem) {
    ASSERT_EQ(t.error, "");
    for (int r = 0; r < screenRows; ++r)
        for (int c = 0; c < screenColumns; ++c) {
            uint8_t ch = mem[(r * screenColumns + c) * 2], at = mem[(r * screenColumns + c) * 2 + 1];
            const MiniTerminal::Cell& cell = t.cells[r][c];
            ASSERT_EQ(cell.ch, codePoint(cp437ToUtf8(ch))) << "row " << r << " col " << c;
            // Bits 4 to 6 are the background, bit 3 makes the foreground bright and bit 7 is
            // blink. For 0x1E, background 1 becomes ANSI 4, hence 44, and foreground 6 with the
            // bright bit becomes 90 + 3 = 93.
            ASSERT_EQ(cell.bg, 40 + ansiOf((at >> 4) & 7)) << "row " << r << " col " << c;
            if (cell.ch == ' ') continue;  // a blank shows only its background
            ASSERT_EQ(cell.fg, ((at & 8) ? 90 : 30) + ansiOf(at & 7)) << "row " << r << " col " << c;
            ASSERT_EQ(cell.blink, (at & 0x80) != 0) << "row " << r << " col " << c;
        }
}

// Uses the raw generator output, which the standard fixes for a given seed, so a failing screen
// comes up again on each run.
void fillRandom(uint8_t* mem, std::mt19937& rng) {
    for (int i = 0; i < videoBytes; ++i) mem[i] = uint8_t(rng());
}

int countOf(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

TEST(Render, FullFrameShowsEveryCellAndAttribute) {
    std::mt19937 rng(1);
    std::vector<uint8_t> mem(videoBytes);
    fillRandom(mem.data(), rng);
    MiniTerminal t;
    t.feed(renderFrame(nullptr, mem.data(), 0, 0, false, false));
    expectShows(t, mem.data());
    // Exactly one write per cell: a full frame may neither erase instead of writing blanks nor
    // write a cell twice.
    EXPECT_EQ(t.cellWrites, screenRows * screenColumns);
    EXPECT_EQ(t.syncDepth, 0);
}

// One terminal lives through all rounds, so a cell left wrong by one frame is compared again in
// later rounds.
TEST(Render, DifferencesKeepTheTerminalEqualToTheScreen) {
    std::mt19937 rng(7);
    std::vector<uint8_t> prev(videoBytes), next(videoBytes);
    for (int i = 0; i < videoBytes; i += 2) prev[i] = ' ', prev[i + 1] = 0x1E;
    MiniTerminal t;
    t.feed(renderFrame(nullptr, prev.data(), 0, 0, true, false));
    for (int round = 0; round < 200; ++round) {
        next = prev;
        int edits = int(rng() % 30);
        for (int e = 0; e < edits; ++e) {
            int cell = int(rng() % (screenRows * screenColumns));
            // Runs of 1 to 12 cells may pass the end of a row and go on in the next; the loop
            // below stops them only at the end of the screen.
            int len = 1 + int(rng() % 12);
            uint8_t attr = (rng() % 4) ? 0x1E : uint8_t(rng());
            for (int k = 0; k < len && cell + k < screenRows * screenColumns; ++k) {
                next[(cell + k) * 2] = uint8_t(rng());
                next[(cell + k) * 2 + 1] = attr;
            }
        }
        int writesBefore = t.cellWrites;
        t.feed(renderFrame(prev.data(), next.data(), int(rng() % 25), int(rng() % 80), true, round & 1));
        expectShows(t, next.data());
        // Only changed cells and short gaps between them are written.
        int changed = 0;
        for (int c = 0; c < screenRows * screenColumns; ++c)
            changed += std::memcmp(&prev[c * 2], &next[c * 2], 2) != 0;
        // Allows four unchanged cells for each changed one: 3 changed cells may cost 16 writes,
        // and a round without edits at most 1.
        EXPECT_LE(t.cellWrites - writesBefore, changed * 5 + 1);
        prev = next;
    }
}

// An editor screen: a status line, text rows, the key bar.
std::vector<uint8_t> editorScreen(int firstLine) {
    std::vector<uint8_t> mem(videoBytes);
    for (int i = 0; i < videoBytes; i += 2) mem[i] = ' ', mem[i + 1] = 0x1E;
    // Fills the whole row, padding with blanks in the same attribute and cutting text that is too
    // long.
    auto put = [&](int r, const std::string& text, uint8_t attr) {
        for (int c = 0; c < screenColumns; ++c) {
            mem[(r * screenColumns + c) * 2] = c < int(text.size()) ? uint8_t(text[c]) : ' ';
            mem[(r * screenColumns + c) * 2 + 1] = attr;
        }
    };
    put(0, "    PROG.ASM          Line " + std::to_string(firstLine) + "     Col 1", 0x70);
    for (int r = 1; r < 24; ++r) {
        // Row r shows line firstLine + r - 1, so row 1 of editorScreen(11) equals row 2 of
        // editorScreen(10). Only rows 1 to 23 scroll; the status line and key bar stay in place.
        int n = firstLine + r - 1;
        // Lines such as 10, 17 and 24 are empty, so blank rows are among those to be moved.
        put(r, n % 7 == 3 ? "" : "LINE" + std::to_string(n) + "    LDAA  #$" + std::to_string(n % 97) + "  ; text", 0x1E);
    }
    put(24, " F1-Help  F2-Save  F3-Load  F4-Assemble", 0x30);
    return mem;
}

TEST(Render, ShiftedRowsAreMovedByTheTerminalNotWritten) {
    // Each limit is 80 cells for every line that comes into view plus 20 for the changed number in
    // the status line; going from 30 back to 19 brings in 11 lines, so 900.
    struct Case {
        const char* what;
        int from, to;     // first text line before and after
        int maxWrites;    // cells written at most
    } cases[] = {
        {"one line forward", 10, 11, 80 + 20},
        {"one line back", 11, 10, 80 + 20},
        {"three lines forward", 10, 13, 3 * 80 + 20},
        {"half a window back", 30, 19, 11 * 80 + 20},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> prev = editorScreen(c.from), next = editorScreen(c.to);
        MiniTerminal t;
        t.feed(renderFrame(nullptr, prev.data(), 0, 0, false, false));
        // Taken after the full frame, so that only the writes of the shifting frame count.
        int before = t.cellWrites;
        std::string frame = renderFrame(prev.data(), next.data(), 5, 9, true, false);
        t.feed(frame);
        expectShows(t, next.data());
        EXPECT_LE(t.cellWrites - before, c.maxWrites) << c.what;
        EXPECT_EQ(t.top, 0) << c.what << ": the scroll region is given back";
        EXPECT_EQ(t.bottom, screenRows - 1) << c.what;
    }
}

TEST(Render, ShiftsWithColoursAndBlanksInAnyRegion) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> prev(videoBytes), next(videoBytes);
        for (int i = 0; i < videoBytes; i += 2) {
            prev[i] = (rng() % 3) ? uint8_t(rng()) : ' ';
            prev[i + 1] = (rng() % 5) ? 0x1E : uint8_t(rng());
        }
        next = prev;
        int top = int(rng() % screenRows), bottom = int(rng() % screenRows);
        if (top > bottom) std::swap(top, bottom);
        int by = int(rng() % 5) + 1;
        bool up = rng() & 1;
        for (int r = top; r <= bottom; ++r) {
            // With rows 5 to 10 moving up by 2, rows 5 to 8 take the old 7 to 10, and 9 and 10
            // have no source inside the region and become new rows. Reading from prev keeps the
            // order of rows irrelevant. A shift larger than the region makes all its rows new.
            int from = up ? r + by : r - by;
            uint8_t text = uint8_t(rng());  // a new row: text, then blanks of its background in another foreground
            for (int c = 0; c < screenColumns; ++c) {
                int at = (r * screenColumns + c) * 2;
                if (from >= top && from <= bottom) {
                    next[at] = prev[(from * screenColumns + c) * 2];
                    next[at + 1] = prev[(from * screenColumns + c) * 2 + 1];
                } else {
                    next[at] = (c < 10) ? uint8_t('a' + c) : ' ';
                    // Keeps the background and blink bits and changes the foreground: 0x1E gives
                    // 0x11. Such blanks look alike on screen although their attributes differ, so
                    // the renderer is free to erase them.
                    next[at + 1] = c < 10 ? text : uint8_t((text & 0xF0) | ((text + 3) & 0x0F));
                }
            }
        }
        MiniTerminal t;
        t.feed(renderFrame(nullptr, prev.data(), 0, 0, false, false));
        t.feed(renderFrame(prev.data(), next.data(), int(rng() % 25), int(rng() % 80), true, false));
        expectShows(t, next.data());
        // Stops at the first bad round instead of repeating the failure for the rest.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(Render, OneChangedCellIsOneMoveAndOneGlyph) {
    std::vector<uint8_t> prev(videoBytes, 0), next;
    for (int i = 0; i < videoBytes; i += 2) prev[i] = ' ', prev[i + 1] = 0x07;
    next = prev;
    next[(10 * screenColumns + 40) * 2] = 0xC4;
    std::string out = renderFrame(prev.data(), next.data(), 0, 0, false, false);
    // The exact bytes fix the order: start of update, cursor hidden, move to row 10 and column 40
    // in one-based form, colours, glyph, end of update. The cursor is not shown again because the
    // frame asks for it hidden.
    EXPECT_EQ(out, "\x1b[?2026h\x1b[?25l\x1b[11;41H\x1b[0;37;40m\xe2\x94\x80\x1b[?2026l");
}

TEST(Render, NothingChangedSendsNoCells) {
    std::vector<uint8_t> mem(videoBytes, 0x41);
    std::string out = renderFrame(mem.data(), mem.data(), 4, 9, true, true);
    // The cursor is still placed, shaped and shown, since it can move or change while the text
    // stays the same.
    EXPECT_EQ(out, "\x1b[?2026h\x1b[?25l\x1b[5;10H\x1b[1 q\x1b[?25h\x1b[?2026l");
}

TEST(Render, ColoursAreSentOnlyWhenTheyChange) {
    std::vector<uint8_t> mem(videoBytes);
    for (int i = 0; i < videoBytes; i += 2) mem[i] = 'x', mem[i + 1] = 0x1E;
    std::string out = renderFrame(nullptr, mem.data(), 0, 0, false, false);
    // Counting letters works because the text is all x and no other sequence in the frame ends in
    // m.
    EXPECT_EQ(countOf(out, "m"), 1);  // one SGR for the whole screen
    // One move per row; a visible cursor would add another.
    EXPECT_EQ(countOf(out, "H"), screenRows);
    // Changing only the foreground sends only the foreground.
    mem[2 * 5 + 1] = 0x1F;
    out = renderFrame(nullptr, mem.data(), 0, 0, false, false);
    EXPECT_NE(out.find("\x1b[97m"), std::string::npos);
    EXPECT_NE(out.find("\x1b[93m"), std::string::npos);
    // The full colours at the start, 97 for the changed cell, and 93 to return to the old
    // foreground after it.
    EXPECT_EQ(countOf(out, "m"), 3);
}

TEST(Render, AttributesToSgr) {
    // In 0x9C the top bit gives the final 5, background 1 gives 44, and foreground 4 with the
    // bright bit gives 91.
    struct { uint8_t attr; const char* sgr; } cases[] = {
        {0x07, "0;37;40"}, {0x1E, "0;93;44"}, {0x4F, "0;97;41"}, {0x9C, "0;91;44;5"},
        {0x38, "0;90;46"}, {0x70, "0;30;47"}, {0x01, "0;34;40"}, {0x06, "0;33;40"},
        {0x0D, "0;95;40"}, {0xFF, "0;97;47;5"},
    };
    for (auto& c : cases) EXPECT_EQ(attrToSgr(c.attr), c.sgr) << int(c.attr);
}

TEST(Render, CodePageGlyphs) {
    EXPECT_STREQ(cp437ToUtf8(0), " ");
    EXPECT_STREQ(cp437ToUtf8('A'), "A");
    EXPECT_STREQ(cp437ToUtf8(0x18), "\xe2\x86\x91");  // arrow up
    EXPECT_STREQ(cp437ToUtf8(0x19), "\xe2\x86\x93");  // arrow down
    EXPECT_STREQ(cp437ToUtf8(0xC4), "\xe2\x94\x80");  // horizontal line
    EXPECT_STREQ(cp437ToUtf8(0xB3), "\xe2\x94\x82");  // vertical line
    EXPECT_STREQ(cp437ToUtf8(0xC9), "\xe2\x95\x94");  // double top left corner
    EXPECT_STREQ(cp437ToUtf8(0xDB), "\xe2\x96\x88");  // full block
    EXPECT_STREQ(cp437ToUtf8(0x82), "\xc3\xa9");      // e acute
    EXPECT_STREQ(cp437ToUtf8(0x7F), "\xe2\x8c\x82");  // house
    // Every byte but 0 and the blank is a glyph of its own, never a control.
    std::vector<uint32_t> seen;
    // Starts at 1 because 0 shows as a blank as well and would clash with 0x20.
    for (int b = 1; b < 256; ++b) {
        uint32_t cp = codePoint(cp437ToUtf8(uint8_t(b)));
        EXPECT_GE(cp, 0x20u) << b;
        // Needs its own check, since DEL is a control code that lies above 0x20.
        EXPECT_NE(cp, 0x7Fu) << b;
        for (uint32_t s : seen) EXPECT_NE(s, cp) << b;
        seen.push_back(cp);
    }
}

TEST(Render, CursorShapeAndVisibility) {
    // The arguments are the first and last scan line of the cursor. In these cases two lines count
    // as an underline and three or more as a block.
    EXPECT_TRUE(cursorShapeIsBlock(5, 7));    // insert
    EXPECT_FALSE(cursorShapeIsBlock(6, 7));   // overwrite, normal
    EXPECT_TRUE(cursorShapeIsBlock(0, 7));    // full block
    EXPECT_TRUE(cursorShapeIsBlock(9, 12));   // monochrome insert
    EXPECT_FALSE(cursorShapeIsBlock(11, 12)); // monochrome normal
    // Bit 5 of the start value switches the cursor off; 0x06 is just an ordinary start line.
    EXPECT_TRUE(cursorShapeHidden(0x20));
    EXPECT_FALSE(cursorShapeHidden(0x06));
    std::vector<uint8_t> mem(videoBytes, 0x20);
    MiniTerminal t;
    t.feed(renderFrame(nullptr, mem.data(), 24, 79, true, false));
    EXPECT_EQ(t.error, "");
    EXPECT_TRUE(t.cursorVisible);
    EXPECT_EQ(t.cursorStyle, 3);  // underline
    // Writing the last cell leaves the terminal's column at 80, so finding 79 here shows that the
    // cursor was placed after the text.
    EXPECT_EQ(t.row, 24);
    EXPECT_EQ(t.col, 79);
    t.feed(renderFrame(mem.data(), mem.data(), 3, 4, true, true));
    EXPECT_EQ(t.cursorStyle, 1);  // block
    t.feed(renderFrame(mem.data(), mem.data(), 3, 4, false, true));
    EXPECT_FALSE(t.cursorVisible);
    // A cursor parked outside the screen is not shown.
    t.feed(renderFrame(mem.data(), mem.data(), 25, 0, true, true));
    EXPECT_FALSE(t.cursorVisible);
}

TEST(Render, LinuxConsoleCursorShapes) {
    std::vector<uint8_t> mem(videoBytes, 0x20);
    // The last argument selects the Linux console, whose cursor is shaped with a private c
    // sequence. MiniTerminal rejects that sequence, so the strings are searched directly.
    std::string block = renderFrameFor(mem.data(), mem.data(), 1, 1, true, true, true);
    std::string line = renderFrameFor(mem.data(), mem.data(), 1, 1, true, false, true);
    EXPECT_NE(block.find("\x1b[?6c"), std::string::npos);
    EXPECT_NE(line.find("\x1b[?2c"), std::string::npos);
    EXPECT_EQ(block.find(" q"), std::string::npos);  // the console would print the q
    EXPECT_EQ(line.find(" q"), std::string::npos);
}

TEST(Render, SizeNotice) {
    std::string s = renderSizeNotice(80, 24);
    EXPECT_NE(s.find("needs 80 x 25"), std::string::npos);
    EXPECT_NE(s.find("80 x 24"), std::string::npos);
    // Wide enough but with too few rows; the notice gives the actual size as columns by rows.
    s = renderSizeNotice(132, 20);
    EXPECT_NE(s.find("132 x 20"), std::string::npos);
}

}  // namespace
