// The BIOS keyboard: a ring of 16-bit key words (scan code high, character low)
// in the BIOS data area and the shift-flag byte. The terminal decoder (or a test)
// puts keys in; the system takes them out through the int 16h services.
#pragma once
#include <cstdint>

constexpr uint8_t shiftRight = 0x01, shiftLeft = 0x02, shiftCtrl = 0x04, shiftAlt = 0x08;
constexpr uint8_t shiftInsert = 0x80;

struct KeyboardState {
    bool starved;          // a waiting read found no key and no terminal (headless)
    uint32_t starvedReads; // how often that happened
};
extern KeyboardState keyboardState;

void keyboardInit();

// int 16h services. Each of them first lets the PC run (terminal input, screen
// update, interrupts), as a real keyboard interrupt would have done meanwhile.
bool biosKeyWaiting();           // 01h
uint16_t biosPeekKey();          // 01h: the word, left in the buffer; 0 when none
uint16_t biosReadKey();          // 00h: waits. Headless with no key: returns Esc (011Bh) and sets starved
uint8_t biosShiftFlags();        // 02h
bool biosStuffKey(uint16_t key); // 05h: false when the buffer is full

// Feeding side, used by the decoder and by tests.
bool keyboardPut(uint16_t key);  // same as biosStuffKey, without running the PC
void keyboardPutText(const char* text); // plain characters as key words (tests)
void keyboardClear();
int keyboardCount();
void setShiftFlags(uint8_t flags);
void setShiftFlagBits(uint8_t bits, bool on);

// Not keys of a PC: the terminal's bracketed paste, marking where pasted text
// begins and ends in the key stream (readers that do not know them see an
// extended key they ignore).
constexpr uint16_t keyPasteBegin = 0xFE00, keyPasteEnd = 0xFF00;

// Scan-code helpers for key words.
constexpr uint16_t keyWord(uint8_t scan, uint8_t ch) { return uint16_t((scan << 8) | ch); }
uint16_t keyForAscii(uint8_t ch); // the word a PC keyboard gives for a plain character
