// The key decoder: bytes from the terminal to PC key words. Escape sequences of
// xterm, tmux, rxvt, the Linux console and the kitty keyboard protocol are
// parsed into (key, modifiers) and then looked up in one table of PC scan codes.
#include <cstdlib>
#include <cstring>

#include "platform/pc/keyboard.h"
#include "platform/host/terminal.h"

namespace {

enum Key {
    kNone, kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
    kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
    kEnter, kTab, kBackspace, kEsc, kKeyCount
};

constexpr int modShift = 1, modAlt = 2, modCtrl = 4;

// PC key words per key: plain, Shift, Ctrl, Alt (Alt wins over Ctrl over Shift,
// as the BIOS decides). 0 means the PC has no such key.
struct KeyRow { uint16_t plain, shift, ctrl, alt; };
const KeyRow keyTable[kKeyCount] = {
    {0, 0, 0, 0},
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
};

uint16_t wordFor(Key k, int mods) {
    const KeyRow& r = keyTable[k];
    if (mods & modAlt) return r.alt;
    if (mods & modCtrl) return r.ctrl;
    if (mods & modShift) return r.shift;
    return r.plain;
}

// Scan code of a letter key (a..z).
uint8_t letterScan(uint32_t ch) { return uint8_t(keyForAscii(uint8_t('a' + (ch | 0x20) - 'a')) >> 8); }
bool isLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint16_t altCharWord(uint32_t c) {
    if (isLetter(c)) return keyWord(letterScan(c), 0);
    if (c >= '1' && c <= '9') return keyWord(uint8_t(0x78 + c - '1'), 0);
    switch (c) {
    case '0': return 0x8100;
    case '-': return 0x8200;
    case '=': return 0x8300;
    case '[': return 0x1A00;
    case ']': return 0x1B00;
    case ';': return 0x2700;
    case '\'': return 0x2800;
    case '`': return 0x2900;
    case '\\': return 0x2B00;
    case ',': return 0x3300;
    case '.': return 0x3400;
    case '/': return 0x3500;
    case ' ': return 0x3920;
    default: return 0;
    }
}

uint16_t ctrlCharWord(uint32_t c) {
    if (isLetter(c)) return keyWord(letterScan(c), uint8_t((c | 0x20) - 'a' + 1));
    switch (c) {
    case '@': case '2': return 0x0300;
    case '[': return 0x1A1B;
    case '\\': return 0x2B1C;
    case ']': return 0x1B1D;
    case '^': case '6': return 0x071E;
    case '_': case '-': return 0x0C1F;
    case ' ': return 0x3920;
    default: return 0;
    }
}

// A plain character (no Ctrl, no Alt) as the PC gives it; 0 when the code page lacks it.
uint16_t charWord(uint32_t c) {
    if (c >= 0x20 && c < 0x7F) return keyForAscii(uint8_t(c));
    uint8_t b = unicodeToCp437(c);
    return b ? keyWord(0, b) : 0;
}

// A single control byte from the terminal.
uint16_t controlByteWord(uint8_t b) {
    switch (b) {
    case 0: return 0x0300;
    case 8: return 0x0E08;    // Backspace on terminals that send BS
    case 9: return 0x0F09;
    case 10: return 0x240A;   // ^J
    case 13: return 0x1C0D;
    case 28: return 0x2B1C;
    case 29: return 0x1B1D;
    case 30: return 0x071E;
    case 31: return 0x0C1F;
    case 127: return 0x0E08;  // Backspace on most terminals
    default: break;
    }
    if (b >= 1 && b <= 26) return keyWord(letterScan(uint32_t('a' + b - 1)), b);
    return 0;
}

// CSI n ~ numbers (xterm, rxvt, the Linux console).
Key tildeKey(long n) {
    switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return kNone;
    }
}

// The Linux console and rxvt send Shift-F3..Shift-F10 as F13..F20.
int shiftedFunctionKey(long n) {
    switch (n) {
    case 25: return kF3;
    case 26: return kF4;
    case 28: return kF5;
    case 29: return kF6;
    case 31: return kF7;
    case 32: return kF8;
    case 33: return kF9;
    case 34: return kF10;
    default: return kNone;
    }
}

Key letterFinalKey(uint8_t f) {
    switch (f) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return kNone;
    }
}

// Kitty's own key numbers for keys that have no character.
constexpr long kittyLeftAlt = 57443, kittyRightAlt = 57449;
Key kittyFunctionalKey(long code) {
    switch (code) {
    case 57414: return kEnter;  // keypad Enter
    case 57417: return kLeft;
    case 57418: return kRight;
    case 57419: return kUp;
    case 57420: return kDown;
    case 57421: return kPgUp;
    case 57422: return kPgDn;
    case 57423: return kHome;
    case 57424: return kEnd;
    case 57425: return kIns;
    case 57426: return kDel;
    // keypad digits without Num Lock
    case 57399: return kIns;
    case 57400: return kEnd;
    case 57401: return kDown;
    case 57402: return kPgDn;
    case 57403: return kLeft;
    case 57405: return kRight;
    case 57406: return kHome;
    case 57407: return kUp;
    case 57408: return kPgUp;
    case 57409: return kDel;
    default: return kNone;
    }
}
uint32_t kittyKeypadChar(long code) {
    static const char chars[] = "0123456789./*-+\r=,";  // 57399..57416
    if (code >= 57399 && code <= 57416) return uint8_t(chars[code - 57399]);
    return 0;
}

constexpr size_t pendingMax = 64;
constexpr int paramMax = 6, subMax = 4;

struct Params {
    long v[paramMax][subMax];  // -1 where the value is missing
    int count;
    long get(int i, int s = 0, long dflt = -1) const {
        if (i >= count || v[i][s] < 0) return dflt;
        return v[i][s];
    }
};

void parseParams(const uint8_t* p, size_t n, Params& out) {
    for (auto& row : out.v)
        for (long& x : row) x = -1;
    out.count = 0;
    if (n == 0) return;
    int i = 0, s = 0;
    out.count = 1;
    for (size_t k = 0; k < n; ++k) {
        uint8_t c = p[k];
        if (c == ';') {
            if (++i >= paramMax) return;
            s = 0;
            out.count = i + 1;
        } else if (c == ':') {
            if (++s >= subMax) s = subMax - 1;  // further sub-values are ignored
        } else if (c >= '0' && c <= '9') {
            long& x = out.v[i][s];
            if (x < 0) x = 0;
            if (x < 10000000) x = x * 10 + (c - '0');
        }
    }
}

enum class Step { needMore, done };

}  // namespace

constexpr int mouseMax = 16;

struct KeyDecoder {
    uint8_t pending[pendingMax];
    MouseEvent mouse[mouseMax];  // decoded mouse reports not yet taken
    int mouseCount;
    size_t count;
    bool skippingCsi;  // an overlong sequence is dropped up to its final byte
    bool pasting;      // between the bracketed-paste marks
    KeyDecoderNews news;
    uint16_t* out;
    int outMax;
    int produced;
};

static void resetNews(KeyDecoderNews& n) { n = KeyDecoderNews{false, false, -1, false}; }

static void emit(KeyDecoder* d, uint16_t word) {
    if (word == 0) return;
    // A pasted line feed ends a line, as a typed Enter does.
    if (d->pasting && (word & 0xFF) == 0x0A) word = 0x1C0D;
    if (d->produced < d->outMax) d->out[d->produced++] = word;
}

static void emitKey(KeyDecoder* d, Key k, int mods) {
    if (k == kNone) return;
    if (mods & modAlt) d->news.altKeyArrived = true;
    emit(d, wordFor(k, mods));
}

static void emitAltChar(KeyDecoder* d, uint32_t c) {
    d->news.altKeyArrived = true;
    emit(d, altCharWord(c));
}

// A character key with modifiers (CSI k;m u, CSI 27;m;k ~, kitty events).
static void emitCharKey(KeyDecoder* d, uint32_t c, int mods, uint32_t shifted, const Params* text) {
    switch (c) {
    case 13: emitKey(d, kEnter, mods); return;
    case 9: emitKey(d, kTab, mods); return;
    case 27: emitKey(d, kEsc, mods); return;
    case 8: case 127: emitKey(d, kBackspace, mods); return;
    default: break;
    }
    if (mods & modAlt) {
        emitAltChar(d, c);
        return;
    }
    if (mods & modCtrl) {
        emit(d, ctrlCharWord(c));
        return;
    }
    if (text && text->get(2) > 0) {
        for (int s = 0; s < subMax; ++s) {
            long t = text->v[2][s];
            if (t > 0) emit(d, charWord(uint32_t(t)));
        }
        return;
    }
    if (mods & modShift) {
        if (shifted > 0) c = shifted;
        else if (c >= 'a' && c <= 'z') c -= 32;
    }
    emit(d, charWord(c));
}

// Kitty reports the Alt keys themselves with press and release events.
static void noteAltEvent(KeyDecoder* d, long code, int mods, long event) {
    if (code == kittyLeftAlt || code == kittyRightAlt) {
        d->news.altHeld = event == 3 ? 0 : 1;
    } else if (event == 1) {
        d->news.altHeld = (mods & modAlt) ? 1 : 0;
    }
}

static void csiKey(KeyDecoder* d, uint8_t priv, const Params& pr, uint8_t final, int extraMods) {
    if (priv == '<' && (final == 'M' || final == 'm')) {
        MouseEvent e;
        if (decodeSgrMouse(pr.get(0), pr.get(1), pr.get(2), final == 'm', e) && d->mouseCount < mouseMax)
            d->mouse[d->mouseCount++] = e;
        return;
    }
    if (priv == '?') {
        if (final == 'u') d->news.kittyAnswered = true;
        if (final == 'c') d->news.deviceAnswered = true;
        return;
    }
    if (priv != 0) return;
    long m = pr.get(1, 0, 1);
    int mods = int((m > 0 ? m - 1 : 0) & 7) | extraMods;
    long event = pr.get(1, 1, 1);
    bool release = event == 3;
    switch (final) {
    case '~': {
        long n = pr.get(0, 0, 0);
        if (n == 27) {  // xterm modifyOtherKeys: CSI 27;m;k ~
            if (!release) emitCharKey(d, uint32_t(pr.get(2, 0, 0)), mods, 0, nullptr);
            return;
        }
        if (n == 200 || n == 201) {  // bracketed paste: the marks go with the keys
            d->pasting = n == 200;
            emit(d, n == 200 ? keyPasteBegin : keyPasteEnd);
            return;
        }
        if (pr.get(1, 1) >= 0) noteAltEvent(d, n, mods, event);
        if (release) return;
        Key k = tildeKey(n);
        if (k == kNone) {
            int s = shiftedFunctionKey(n);
            if (s != kNone) emitKey(d, Key(s), mods | modShift);
            return;
        }
        emitKey(d, k, mods);
        return;
    }
    case '^': case '$': case '@': {  // rxvt: Ctrl, Shift, Ctrl-Shift forms of CSI n ~
        int add = final == '^' ? modCtrl : final == '$' ? modShift : modCtrl | modShift;
        Key k = tildeKey(pr.get(0, 0, 0));
        if (k != kNone) emitKey(d, k, mods | add);
        return;
    }
    case 'u': {
        long code = pr.get(0, 0, 0);
        if (pr.get(1, 1) >= 0) noteAltEvent(d, code, mods, event);
        if (release) return;
        Key k = kittyFunctionalKey(code);
        uint32_t kp = kittyKeypadChar(code);
        if (kp && pr.get(2) > 0) {  // keypad with Num Lock: the text it types
            emitCharKey(d, uint32_t(pr.get(2)), mods, 0, nullptr);
            return;
        }
        if (k != kNone) {
            emitKey(d, k, mods);
            return;
        }
        if (kp) {
            emitCharKey(d, kp, mods, 0, nullptr);
            return;
        }
        if (code <= 0 || code >= 57344) return;  // modifiers, locks, media keys
        emitCharKey(d, uint32_t(code), mods, uint32_t(pr.get(0, 1, 0)), &pr);
        return;
    }
    case 'Z':
        if (!release) emitKey(d, kTab, mods | modShift);
        return;
    case 'a': case 'b': case 'c': case 'd': {  // rxvt Shift-arrows
        static const Key arrows[] = {kUp, kDown, kRight, kLeft};
        emitKey(d, arrows[final - 'a'], mods | modShift);
        return;
    }
    default: {
        Key k = letterFinalKey(final);
        if (k == kNone) return;
        if (pr.get(1, 1) >= 0) noteAltEvent(d, 0, mods, event);
        if (!release) emitKey(d, k, mods);
        return;
    }
    }
}

// p[start] is the byte after ESC [. Returns needMore or the number consumed.
static Step parseCsi(KeyDecoder* d, size_t start, int alt, bool flush, size_t& used) {
    const uint8_t* p = d->pending;
    size_t n = d->count;
    size_t i = start;
    if (i == n) {
        if (!flush) return Step::needMore;
        emitAltChar(d, '[');  // ESC [ and nothing more: Alt-[
        used = n;
        return Step::done;
    }
    if (p[i] == '[') {  // Linux console F1..F5: ESC [ [ A..E
        if (i + 1 == n) {
            if (!flush) return Step::needMore;
            used = n;
            return Step::done;
        }
        uint8_t f = p[i + 1];
        if (f >= 'A' && f <= 'E') emitKey(d, Key(kF1 + (f - 'A')), alt);
        used = i + 2;
        return Step::done;
    }
    uint8_t priv = 0;
    if (p[i] >= '<' && p[i] <= '?') priv = p[i++];
    size_t paramStart = i;
    while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
    size_t paramEnd = i;
    while (i < n && p[i] >= 0x20 && p[i] <= 0x2F && p[i] != '$') ++i;
    if (i == n) {
        if (!flush) return Step::needMore;
        used = n;  // an unfinished sequence is dropped
        return Step::done;
    }
    uint8_t f = p[i];
    if (f != '$' && (f < 0x40 || f > 0x7E)) {
        used = i;  // broken off by another byte: drop what came before it
        return Step::done;
    }
    used = i + 1;
    if (paramEnd != i && f != '$') return Step::done;  // intermediates: nothing we know
    Params pr;
    parseParams(p + paramStart, paramEnd - paramStart, pr);
    csiKey(d, priv, pr, f, alt);
    return Step::done;
}

// SS3: ESC O [digits] final (application cursor keys, F1..F4, keypad).
static Step parseSs3(KeyDecoder* d, size_t start, int alt, bool flush, size_t& used) {
    const uint8_t* p = d->pending;
    size_t n = d->count;
    size_t i = start;
    if (i == n) {
        if (!flush) return Step::needMore;
        emitAltChar(d, 'O');  // ESC O and nothing more: Alt-O
        used = n;
        return Step::done;
    }
    size_t paramStart = i;
    while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
    if (i == n) {
        if (!flush) return Step::needMore;
        used = n;
        return Step::done;
    }
    Params pr;
    parseParams(p + paramStart, i - paramStart, pr);
    // ESC O 5 P (one number) or ESC O 1;5 P: the last number is the modifier.
    long m = pr.count >= 2 ? pr.get(1, 0, 1) : pr.get(0, 0, 1);
    int mods = int((m > 0 ? m - 1 : 0) & 7) | alt;
    uint8_t f = p[i];
    used = i + 1;
    if (f < 0x40 || f > 0x7E) {
        used = i;
        return Step::done;
    }
    Key k = letterFinalKey(f);
    if (k != kNone) {
        emitKey(d, k, mods);
    } else if (f >= 'a' && f <= 'd') {  // rxvt Ctrl-arrows
        static const Key arrows[] = {kUp, kDown, kRight, kLeft};
        emitKey(d, arrows[f - 'a'], mods | modCtrl);
    } else if (f == 'M') {
        emitKey(d, kEnter, mods);
    } else if (f >= 'j' && f <= 'y') {  // keypad in application mode
        static const char keypad[] = "*+,-./0123456789";
        uint8_t c = uint8_t(keypad[f - 'j']);
        if (alt) emitAltChar(d, c);
        else emit(d, charWord(c));
    }
    return Step::done;
}

static size_t utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// One key (or one sequence) from the front of the pending bytes.
static Step parseOne(KeyDecoder* d, bool flush, size_t& used) {
    const uint8_t* p = d->pending;
    size_t n = d->count;
    uint8_t b = p[0];
    used = 1;
    if (b < 0x80 && b != 0x1B) {
        if (b >= 0x20 && b < 0x7F) emit(d, keyForAscii(b));
        else emit(d, controlByteWord(b));
        return Step::done;
    }
    if (b >= 0x80) {
        size_t len = utf8Length(b);
        size_t have = len ? 1 : 0;
        while (have && have < len && have < n && (p[have] & 0xC0) == 0x80) ++have;
        if (len && have == len) {
            uint32_t cp = b & (0x7F >> len);
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3F);
            used = len;
            emit(d, charWord(cp));
            return Step::done;
        }
        if (len && have == n && !flush) return Step::needMore;
        // Not UTF-8: a byte with the Meta bit is Alt plus the character.
        uint8_t c = b & 0x7F;
        if (c >= 0x20 && c < 0x7F) emitAltChar(d, c);
        return Step::done;
    }
    // ESC
    if (n == 1) {
        if (!flush) return Step::needMore;
        emitKey(d, kEsc, 0);
        return Step::done;
    }
    uint8_t c = p[1];
    if (c == '[') return parseCsi(d, 2, 0, flush, used);
    if (c == 'O') return parseSs3(d, 2, 0, flush, used);
    if (c == 0x1B) {  // ESC ESC sequence: Alt plus the sequence
        if (n == 2) {
            if (!flush) return Step::needMore;
            emitKey(d, kEsc, 0);
            emitKey(d, kEsc, 0);
            used = 2;
            return Step::done;
        }
        if (p[2] == '[') return parseCsi(d, 3, modAlt, flush, used);
        if (p[2] == 'O') return parseSs3(d, 3, modAlt, flush, used);
        emitKey(d, kEsc, 0);  // Esc, then the ESC that follows starts afresh
        return Step::done;
    }
    used = 2;
    if (c >= 0x20 && c < 0x7F) {
        emitAltChar(d, c);
        return Step::done;
    }
    switch (c) {
    case 0x7F: case 0x08: emitKey(d, kBackspace, modAlt); return Step::done;
    case 0x0D: emitKey(d, kEnter, modAlt); return Step::done;
    case 0x09: emitKey(d, kTab, modAlt); return Step::done;
    default: break;
    }
    emitKey(d, kEsc, 0);  // Esc and then a key of its own
    used = 1;
    return Step::done;
}

static void drain(KeyDecoder* d, bool flush) {
    while (d->count > 0) {
        size_t used = 0;
        if (parseOne(d, flush, used) == Step::needMore) {
            if (d->count >= pendingMax) {
                // Longer than any key we know: drop it up to its end.
                d->skippingCsi = d->pending[0] == 0x1B;
                d->count = 0;
            }
            return;
        }
        if (used == 0 || used > d->count) used = d->count;
        std::memmove(d->pending, d->pending + used, d->count - used);
        d->count -= used;
    }
}

KeyDecoder* keyDecoderNew() {
    KeyDecoder* d = static_cast<KeyDecoder*>(std::calloc(1, sizeof(KeyDecoder)));
    if (d) resetNews(d->news);
    return d;
}

void keyDecoderFree(KeyDecoder* d) { std::free(d); }

int keyDecoderFeed(KeyDecoder* d, const uint8_t* bytes, size_t n, uint16_t* out, int outMax) {
    if (!d) return 0;
    d->out = out;
    d->outMax = out ? outMax : 0;
    d->produced = 0;
    for (size_t k = 0; k < n; ++k) {
        uint8_t b = bytes[k];
        if (d->skippingCsi) {
            if (b >= 0x40 && b <= 0x7E) d->skippingCsi = false;
            if (b != 0x1B) continue;
            d->skippingCsi = false;
        }
        d->pending[d->count++] = b;
        drain(d, false);
    }
    return d->produced;
}

int keyDecoderTimeout(KeyDecoder* d, uint16_t* out, int outMax) {
    if (!d) return 0;
    d->out = out;
    d->outMax = out ? outMax : 0;
    d->produced = 0;
    drain(d, true);
    d->skippingCsi = false;
    return d->produced;
}

bool keyDecoderPending(const KeyDecoder* d) { return d && (d->count > 0 || d->skippingCsi); }

bool decodeSgrMouse(long b, long column, long row, bool released, MouseEvent& out) {
    if (b < 0 || column < 1 || row < 1 || column > 0x7FFF || row > 0x7FFF) return false;
    out = MouseEvent{};
    out.column = int16_t(column);
    out.row = int16_t(row);
    out.modifiers = uint8_t(((b & 4) ? mouseShift : 0) | ((b & 8) ? mouseAlt : 0) | ((b & 16) ? mouseCtrl : 0));
    int button = int(b & 3);
    if (b & 64) {
        if (released || button > 1) return false;  // the wheel has no release; 66, 67 go sideways
        out.action = button == 0 ? MouseAction::wheelUp : MouseAction::wheelDown;
        return true;
    }
    if (b & 128) return false;  // the extra buttons 8 to 11
    if (button == 3) return false;  // a move with no button held
    out.button = uint8_t(button);
    out.action = (b & 32) ? MouseAction::drag : released ? MouseAction::release : MouseAction::press;
    return true;
}

int keyDecoderTakeMouse(KeyDecoder* d, MouseEvent* out, int outMax) {
    if (!d) return 0;
    int n = d->mouseCount < outMax ? d->mouseCount : outMax;
    for (int i = 0; i < n; ++i) out[i] = d->mouse[i];
    for (int i = n; i < d->mouseCount; ++i) d->mouse[i - n] = d->mouse[i];
    d->mouseCount -= n;
    return n;
}

KeyDecoderNews keyDecoderTakeNews(KeyDecoder* d) {
    KeyDecoderNews n{false, false, -1, false};
    if (!d) return n;
    n = d->news;
    resetNews(d->news);
    return n;
}

uint16_t keyWithConsoleShiftState(uint16_t key, uint8_t shiftState) {
    if (!(shiftState & (1 << 2))) return key;  // KG_CTRL
    static const Key extended[] = {kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
                                   kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10};
    for (Key k : extended)
        if (keyTable[k].plain == key) return keyTable[k].ctrl;
    if (key == 0x1C0D) return 0x1C0A;  // Ctrl-Enter
    return key;
}
