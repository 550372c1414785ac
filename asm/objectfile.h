// Object output: the line's bytes gathered into records of up to 16 bytes,
// written as Motorola S-records (S1, S9 at the end) or Intel hex (00, 01 at
// the end); a record never runs past address $FFFF.
#pragma once
#include <cstdint>

#include "asm/outputfile.h"

struct AsmObject {
    uint8_t objectRecord[16];
    int recordCount;
    int32_t recordStart;
    int recordLimit;         // bytes the record may hold before the 16-bit address wraps
    OutputFile objectFile;
};
extern AsmObject asmObject;

void objectInit();
uint16_t objectOpen(const String255& name);   // stopNone or why it failed
void setRecordStart(int32_t start);
void FlushObjectRecord();
void AddObjectBytes(const uint8_t* bytes, int count);
void writeObjectEnd();
