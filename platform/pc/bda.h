// The BIOS data area at segment 0040h, kept as real bytes so that code which
// reads it through a pointer (shift flags at 17h, keyboard buffer 1Ah-3Dh, tick
// counter at 6Ch) sees what a PC would show.
#pragma once
#include <cstdint>

constexpr uint16_t bdaShiftFlags = 0x17;
constexpr uint16_t bdaKbdHead = 0x1A;
constexpr uint16_t bdaKbdTail = 0x1C;
constexpr uint16_t bdaKbdStart = 0x1E;
constexpr uint16_t bdaKbdEnd = 0x3E;   // one past the buffer
constexpr uint16_t bdaTickCount = 0x6C;

struct BiosDataState {
    uint8_t bytes[256];
    uint8_t modelByte;  // F000:FFFE; FCh is an AT
};
extern BiosDataState biosData;

void biosDataInit();
uint8_t* biosDataArea();                  // refreshes the tick counter, then gives the bytes
uint16_t bdaWord(uint16_t offset);
void bdaSetWord(uint16_t offset, uint16_t value);
uint8_t biosModelByte();
void setBiosModelByte(uint8_t model);     // tests: F8h is a PS/2 model 80
