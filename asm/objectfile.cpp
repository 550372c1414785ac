#include "asm/objectfile.h"

#include "asm/asmutil.h"
#include "asm/assembler.h"

AsmObject asmObject;

void objectInit() {
    asmObject = AsmObject();
    asmObject.objectFile.handle = dosNoHandle;
}

uint16_t objectOpen(const String255& name) { return outputOpen(asmObject.objectFile, name, stopObjectWrite); }

// The address of the next record and the bytes it may hold: 16, or fewer
// when the 16-bit address would wrap inside it (a record ends at $FFFF and
// the next starts at $0000).
void setRecordStart(int32_t start) {
    asmObject.recordStart = start;
    uint32_t toWrap = 0x10000u - (uint32_t(start) & 0xFFFFu);
    asmObject.recordLimit = toWrap < 16 ? int(toWrap) : 16;
}

void FlushObjectRecord() {
    if (asmObject.recordCount > 0 && asmState.objectOn && asmObject.objectFile.open) {
        char b[64];
        int n = 0;
        uint32_t addr = uint32_t(asmObject.recordStart) & 0xFFFF;
        int sum;
        if (asmState.objectFormat == 'h') {
            b[n++] = ':';
            hex2(b + n, uint32_t(asmObject.recordCount));
            hex4(b + n + 2, addr);
            b[n + 6] = '0';
            b[n + 7] = '0';
            n += 8;
            sum = asmObject.recordCount + int(addr & 0xFF) + int(addr >> 8);
        } else {
            b[n++] = 'S';
            b[n++] = '1';
            hex2(b + n, uint32_t(asmObject.recordCount + 3));
            hex4(b + n + 2, addr);
            n += 6;
            sum = asmObject.recordCount + 3 + int(addr & 0xFF) + int(addr >> 8);
        }
        for (int i = 0; i < asmObject.recordCount; ++i) {
            hex2(b + n, asmObject.objectRecord[i]);
            n += 2;
            sum += asmObject.objectRecord[i];
        }
        uint32_t check = asmState.objectFormat == 'h' ? uint32_t(256 - (sum & 0xFF)) & 0xFF : uint32_t(255 - (sum & 0xFF));
        hex2(b + n, check);
        n += 2;
        b[n++] = '\r';
        b[n++] = '\n';
        outputBytes(asmObject.objectFile, b, n);
        if (asmObject.objectFile.ioError) asmState.stopCode = stopObjectWrite;
    }
    setRecordStart(int32_t(uint32_t(asmObject.recordStart) + uint32_t(asmObject.recordCount)));
    asmObject.recordCount = 0;
}

// The bytes of one line, the record count kept in a register meanwhile.
void AddObjectBytes(const uint8_t* bytes, int count) {
    int c = asmObject.recordCount;
    for (int i = 0; i < count; ++i) {
        asmObject.objectRecord[c++] = bytes[i];
        if (c >= asmObject.recordLimit) {
            asmObject.recordCount = c;
            FlushObjectRecord();
            c = asmObject.recordCount;
        }
    }
    asmObject.recordCount = c;
}


// The end record and its line end.
void writeObjectEnd() {
    bool hex = asmState.objectFormat == 'h';
    outputBytes(asmObject.objectFile, hex ? ":00000001FF" : "S9030000FC", 10 + hex);
    outputLineEnd(asmObject.objectFile);
}
