#include "platform/pc/bda.h"

#include <cstring>

#include "platform/pc/clock.h"

BiosDataState biosData;

void biosDataInit() {
    std::memset(biosData.bytes, 0, sizeof biosData.bytes);
    bdaSetWord(bdaKbdHead, bdaKbdStart);
    bdaSetWord(bdaKbdTail, bdaKbdStart);
    biosData.modelByte = 0xFC;
}

static void refreshTicks() {
    uint32_t t = biosTickCount();
    std::memcpy(biosData.bytes + bdaTickCount, &t, 4);
}

uint8_t* biosDataArea() {
    refreshTicks();
    return biosData.bytes;
}

uint16_t bdaWord(uint16_t offset) {
    if (offset == bdaTickCount || offset == bdaTickCount + 2) refreshTicks();
    return uint16_t(biosData.bytes[offset & 0xFF] | (biosData.bytes[(offset + 1) & 0xFF] << 8));
}

void bdaSetWord(uint16_t offset, uint16_t value) {
    biosData.bytes[offset & 0xFF] = uint8_t(value);
    biosData.bytes[(offset + 1) & 0xFF] = uint8_t(value >> 8);
}

uint8_t biosModelByte() { return biosData.modelByte; }
void setBiosModelByte(uint8_t model) { biosData.modelByte = model; }
