/*
 * Keeps pending keystrokes in a ring inside the BIOS data area: the feeding side writes at the
 * tail, the reading side takes from the head, and equal head and tail mean empty. Both are stored
 * as offsets of key words in that area, not as indexes. Readers that find the ring empty run the
 * PC through pcService or pcWaitInput, whose input poll can bring new keys in. keyboardInit has to
 * run first, because it sets both offsets to the start of the ring.
 */
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse.h"

#include <cstring>

#include "platform/pc/bda.h"
#include "platform/pc/pcrun.h"

KeyboardState keyboardState;

void keyboardInit() {
    keyboardState = KeyboardState{};
    mouseInit();
    bdaSetWord(bdaKbdHead, bdaKbdStart);
    bdaSetWord(bdaKbdTail, bdaKbdStart);
    biosData.bytes[bdaShiftFlags] = 0;
}

static uint16_t advance(uint16_t p) {
    p = uint16_t(p + 2);
    return p >= bdaKbdEnd ? bdaKbdStart : p;
}

bool keyboardPut(uint16_t key) {
    uint16_t tail = bdaWord(bdaKbdTail);
    uint16_t next = advance(tail);
    // One word stays unused, since a completely filled ring would look the same as an empty one; n
    // words hold n - 1 keys.
    if (next == bdaWord(bdaKbdHead)) return false;  // full: a real PC beeps and drops it
    bdaSetWord(tail, key);
    bdaSetWord(bdaKbdTail, next);
    return true;
}

void keyboardPutText(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        keyboardPut(keyForAscii(*p));
}

void keyboardClear() { bdaSetWord(bdaKbdHead, bdaWord(bdaKbdTail)); }

int keyboardCount() {
    int head = bdaWord(bdaKbdHead), tail = bdaWord(bdaKbdTail);
    int n = (tail - head) / 2;
    // The tail has wrapped behind the head. In a ring of 16 words with the head at word 14 and the
    // tail at word 2, -12 + 16 gives 4 keys.
    if (n < 0) n += (bdaKbdEnd - bdaKbdStart) / 2;
    return n;
}

static bool bufferEmpty() { return bdaWord(bdaKbdHead) == bdaWord(bdaKbdTail); }

bool biosKeyWaiting() {
    if (bufferEmpty()) pcService();
    return !bufferEmpty();
}

uint16_t biosPeekKey() {
    if (!biosKeyWaiting()) return 0;
    return bdaWord(bdaWord(bdaKbdHead));
}

uint16_t biosReadKey() {
    while (bufferEmpty()) {
        // Tested only while the ring is empty, so keys already buffered are still handed out after
        // a stop request.
        if (!pcHasTerminal() || pcRun.stopRequested) {
            // Nobody can type: answer Esc so that every wait ends.
            keyboardState.starved = true;
            ++keyboardState.starvedReads;
            return 0x011B;
        }
        pcWaitInput(pcIdleWaitMs);
    }
    uint16_t head = bdaWord(bdaKbdHead);
    uint16_t key = bdaWord(head);
    bdaSetWord(bdaKbdHead, advance(head));
    return key;
}

uint8_t biosShiftFlags() {
    pcService();
    return biosData.bytes[bdaShiftFlags];
}

bool biosStuffKey(uint16_t key) { return keyboardPut(key); }

void setShiftFlags(uint8_t flags) { biosData.bytes[bdaShiftFlags] = flags; }

void setShiftFlagBits(uint8_t bits, bool on) {
    if (on)
        biosData.bytes[bdaShiftFlags] |= bits;
    else
        biosData.bytes[bdaShiftFlags] &= uint8_t(~bits);
}

// Scan codes of the US keyboard for the printable characters.
uint16_t keyForAscii(uint8_t ch) {
    static const char* const rows[] = {
        "1234567890-=",  // scan 02h..0Dh
        "qwertyuiop[]",  // 10h..1Bh
        "asdfghjkl;'`",  // 1Eh..29h
        "\\zxcvbnm,./",  // 2Bh..35h
    };
    // Each character stands at the position of its unshifted partner, so firstScan serves both
    // tables: '@' at index 1 gives 02h + 1 = 03h, as '2' does.
    static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    static const uint8_t firstScan[] = {0x02, 0x10, 0x1E, 0x2B};
    // Handled before the Ctrl range below, which would otherwise turn 8, 9, 10 and 13 into Ctrl-H,
    // I, J and M.
    switch (ch) {
    case 13: return 0x1C0D;
    case 27: return 0x011B;
    case 9: return 0x0F09;
    case 8: return 0x0E08;
    case 127: return 0x0E7F;
    case ' ': return 0x3920;
    case 10: return 0x1C0A;
    default: break;
    }
    if (ch >= 1 && ch <= 26) {  // Ctrl letters carry the letter's scan code
        for (int r = 0; r < 4; ++r) {
            const char* p = std::strchr(rows[r], 'a' + ch - 1);
            // Ctrl-C is 3, hence 'c', at index 3 of the last row: 2Bh + 3 = 2Eh, and the word is
            // 2E03h.
            if (p) return keyWord(uint8_t(firstScan[r] + (p - rows[r])), ch);
        }
    }
    for (int r = 0; r < 4; ++r) {
        // strchr would find the terminating zero of the row for character 0, so that one is kept
        // out and falls through to scan 0.
        const char* p = ch ? std::strchr(rows[r], ch) : nullptr;
        if (p) return keyWord(uint8_t(firstScan[r] + (p - rows[r])), ch);
        p = ch ? std::strchr(shifted[r], ch) : nullptr;
        if (p) return keyWord(uint8_t(firstScan[r] + (p - shifted[r])), ch);
    }
    return keyWord(0, ch);  // characters typed with Alt and the keypad carry scan 0
}
