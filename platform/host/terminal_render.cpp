// The presenter's pure half: code page 437 to UTF-8, PC attributes to SGR, and
// the difference of two screens as one string of escape sequences.
#include <cstdio>
#include <cstring>

#include "platform/host/terminal.h"
#include "platform/pc/video.h"

namespace {

// The glyph of every code-page byte; 0 shows as a blank, and 0xFF (a no-break
// space on the PC) as '…', which leads names cut to their field.
const uint16_t cp437Unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x2026,
};

struct Utf8Table {
    char text[256][4];
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            uint32_t u = cp437Unicode[b];
            char* t = text[b];
            if (u < 0x80) {
                t[0] = char(u);
                t[1] = 0;
            } else if (u < 0x800) {
                t[0] = char(0xC0 | (u >> 6));
                t[1] = char(0x80 | (u & 0x3F));
                t[2] = 0;
            } else {
                t[0] = char(0xE0 | (u >> 12));
                t[1] = char(0x80 | ((u >> 6) & 0x3F));
                t[2] = char(0x80 | (u & 0x3F));
                t[3] = 0;
            }
        }
    }
};
const Utf8Table& utf8Table() {
    static const Utf8Table table;
    return table;
}

// PC colour numbers have red and blue the other way round from ANSI.
int ansiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }
int fgCode(uint8_t attr) { return ((attr & 8) ? 90 : 30) + ansiColour(attr & 7); }
int bgCode(uint8_t attr) { return 40 + ansiColour((attr >> 4) & 7); }

void appendNumber(std::string& s, int v) {
    char buf[12];
    int n = std::snprintf(buf, sizeof buf, "%d", v);
    s.append(buf, size_t(n));
}

void moveTo(std::string& s, int row, int column) {  // 0-based; column 1 goes without saying
    s += "\x1b[";
    appendNumber(s, row + 1);
    if (column > 0) {
        s += ';';
        appendNumber(s, column + 1);
    }
    s += 'H';
}

// Only the parts of the attribute that differ from the one in force.
void changeAttr(std::string& s, int current, uint8_t next) {
    if (current < 0) {
        s += "\x1b[";
        s += attrToSgr(next);
        s += 'm';
        return;
    }
    uint8_t cur = uint8_t(current);
    if (cur == next) return;
    s += "\x1b[";
    bool first = true;
    auto part = [&](int code) {
        if (!first) s += ';';
        appendNumber(s, code);
        first = false;
    };
    if ((cur ^ next) & 0x0F) part(fgCode(next));
    if ((cur ^ next) & 0x70) part(bgCode(next));
    if ((cur ^ next) & 0x80) part((next & 0x80) ? 5 : 25);
    s += 'm';
}

constexpr int rowBytes = screenColumns * 2;

bool rowsEqual(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, rowBytes) == 0; }

// Rows top..bottom (0-based) of the terminal moved by `by` rows: up when by is
// positive (the text scrolled forward), down when negative.
struct RowShift {
    int top = 0, bottom = 0, by = 0;
};

// The block of rows that shows, moved, what the terminal shows now: the
// longest run of rows next[r] == prev[r + by], counted by the rows it saves
// from being written. by 0 when no shift saves at least two rows.
RowShift findRowShift(const uint8_t* prev, const uint8_t* next) {
    uint32_t prevHash[screenRows], nextHash[screenRows];
    for (int r = 0; r < screenRows; ++r) {
        uint32_t hp = 2166136261u, hn = 2166136261u;
        for (int k = 0; k < rowBytes; ++k) {
            hp = (hp ^ prev[r * rowBytes + k]) * 16777619u;
            hn = (hn ^ next[r * rowBytes + k]) * 16777619u;
        }
        prevHash[r] = hp;
        nextHash[r] = hn;
    }
    auto same = [&](int nr, int pr) {
        return nextHash[nr] == prevHash[pr] && rowsEqual(next + nr * rowBytes, prev + pr * rowBytes);
    };
    RowShift best;
    int bestGain = 1;
    for (int by = 1 - screenRows; by < screenRows; ++by) {
        if (by == 0) continue;
        int start = -1, gain = 0;
        for (int r = 0; r <= screenRows; ++r) {
            int from = r + by;
            bool moved = r < screenRows && from >= 0 && from < screenRows && same(r, from);
            if (moved) {
                if (start < 0) start = r, gain = 0;
                if (!same(r, r)) ++gain;
                continue;
            }
            if (start >= 0 && gain > bestGain) {
                bestGain = gain;
                best.by = by;
                // The region holds the destination rows and the source rows.
                best.top = by > 0 ? start : start + by;
                best.bottom = by > 0 ? r - 1 + by : r - 1;
            }
            start = -1;
        }
    }
    return best;
}

}  // namespace

const char* cp437ToUtf8(uint8_t ch) { return utf8Table().text[ch]; }

uint8_t unicodeToCp437(uint32_t cp) {
    if (cp == 0x03B2) return 0xE1;  // beta, which the PC shows as its sharp s
    for (int b = 0x80; b < 256; ++b)
        if (cp437Unicode[b] == cp) return uint8_t(b);
    return 0;
}

bool cursorShapeIsBlock(uint8_t start, uint8_t end) {
    int s = start & 0x1F, e = end & 0x1F;
    return e >= s && e - s + 1 >= 3;
}

std::string attrToSgr(uint8_t attr) {
    std::string s = "0;";
    appendNumber(s, fgCode(attr));
    s += ';';
    appendNumber(s, bgCode(attr));
    if (attr & 0x80) s += ";5";
    return s;
}

std::string renderFrame(const uint8_t* prev, const uint8_t* next, int cursorRow, int cursorColumn,
                        bool cursorVisible, bool insertShape) {
    return renderFrameFor(prev, next, cursorRow, cursorColumn, cursorVisible, insertShape, false);
}

std::string renderFrameFor(const uint8_t* prev, const uint8_t* next, int cursorRow, int cursorColumn,
                           bool cursorVisible, bool insertShape, bool linuxConsole) {
    std::string s;
    s.reserve(prev ? 256 : 8192);
    s += "\x1b[?2026h\x1b[?25l";
    const Utf8Table& glyphs = utf8Table();
    int attr = -1;  // unknown at the start of a frame
    int atRow = -1, atColumn = -1;
    // Rows that moved are moved by the terminal (a scroll region and deleted
    // or inserted lines), then only what is new is written: a one-line scroll
    // costs one line, not a window. `shown` is what the terminal then holds;
    // the rows it blanked are written whole.
    uint8_t shown[videoBytes];
    bool blanked[screenRows] = {};
    if (prev) {
        RowShift shift = findRowShift(prev, next);
        if (shift.by != 0) {
            int n = shift.by > 0 ? shift.by : -shift.by;
            s += "\x1b[";
            appendNumber(s, shift.top + 1);
            s += ';';
            appendNumber(s, shift.bottom + 1);
            s += 'r';
            moveTo(s, shift.top, 0);
            s += "\x1b[";  // the blank lines come in any colour: they are written whole
            if (n > 1) appendNumber(s, n);
            s += shift.by > 0 ? 'M' : 'L';
            s += "\x1b[r";  // the whole screen again; the cursor is at home
            attr = -1;
            std::memcpy(shown, prev, videoBytes);
            for (int r = shift.top; r <= shift.bottom; ++r) {
                int from = r + shift.by;
                if (from >= shift.top && from <= shift.bottom) {
                    std::memcpy(shown + r * rowBytes, prev + from * rowBytes, rowBytes);
                } else {
                    blanked[r] = true;
                }
            }
            prev = shown;
        }
    }
    // Short unchanged gaps are written through: cheaper than a cursor move.
    constexpr int gapThrough = 4;
    for (int r = 0; r < screenRows; ++r) {
        const uint8_t* nrow = next + r * screenColumns * 2;
        const uint8_t* prow = prev && !blanked[r] ? prev + r * screenColumns * 2 : nullptr;
        int c = 0;
        while (c < screenColumns) {
            if (prow && std::memcmp(prow + c * 2, nrow + c * 2, 2) == 0) {
                ++c;
                continue;
            }
            // A run of changed cells, extended over short unchanged gaps.
            int end = c + 1;
            if (prow) {
                int k = end;
                while (k < screenColumns) {
                    if (std::memcmp(prow + k * 2, nrow + k * 2, 2) != 0) {
                        end = ++k;
                        continue;
                    }
                    int gap = 0;
                    while (k + gap < screenColumns && gap <= gapThrough &&
                           std::memcmp(prow + (k + gap) * 2, nrow + (k + gap) * 2, 2) == 0)
                        ++gap;
                    if (k + gap >= screenColumns || gap > gapThrough) break;
                    k += gap;
                }
            } else {
                end = screenColumns;
            }
            if (atRow != r || atColumn != c) moveTo(s, r, c);
            // A blanked row's trailing blanks in one colour: erased to the end
            // of the line in that colour instead of written.
            int erase = end;
            if (blanked[r]) {
                while (erase > c && nrow[(erase - 1) * 2] == ' ' && nrow[(erase - 1) * 2 + 1] == nrow[(end - 1) * 2 + 1])
                    --erase;
                if (end - erase < 4) erase = end;
            }
            for (int k = c; k < erase; ++k) {
                changeAttr(s, attr, nrow[k * 2 + 1]);
                attr = nrow[k * 2 + 1];
                s += glyphs.text[nrow[k * 2]];
            }
            if (erase < end) {
                // Blanks show only their background (and the erase takes the
                // one in force): a foreground change is not sent for them.
                uint8_t blankAttr = nrow[(end - 1) * 2 + 1];
                if (attr < 0 || ((uint8_t(attr) ^ blankAttr) & 0x70)) {
                    changeAttr(s, attr, blankAttr);
                    attr = blankAttr;
                }
                s += "\x1b[K";
            }
            atRow = r;
            atColumn = erase;
            c = end;
        }
    }
    if (cursorVisible && cursorRow >= 0 && cursorRow < screenRows && cursorColumn >= 0 &&
        cursorColumn < screenColumns) {
        moveTo(s, cursorRow, cursorColumn);
        if (linuxConsole)
            s += insertShape ? "\x1b[?6c" : "\x1b[?2c";  // the console's own block and underline
        else
            s += insertShape ? "\x1b[1 q" : "\x1b[3 q";  // blinking block, blinking underline
        s += "\x1b[?25h";
    }
    s += "\x1b[?2026l";
    return s;
}

std::string renderSizeNotice(int columns, int rows) {
    std::string s = "\x1b[?2026h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    s += "quor11 needs 80 x 25";
    s += "\x1b[2;1H";
    s += "found ";
    appendNumber(s, columns);
    s += " x ";
    appendNumber(s, rows);
    s += "\x1b[3;1H";
    s += "make the terminal larger";
    s += "\x1b[?2026l";
    return s;
}
