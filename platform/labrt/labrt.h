// The lab programs' run-time: the console, keyboard, sound and PC-hardware
// routines a DOS C compiler's library gives them, on a Linux terminal.
//
// The PC part is a model: the first megabyte of real-mode memory is a byte
// array whose BIOS tick counter (0040:006C) is advanced by a timer signal at
// 18.2 Hz, as IRQ 0 does on a PC, and port 40h reads the low byte of timer
// channel 0, a 1.193182 MHz down-counter. Both follow the monotonic clock and
// start as if the PC had been switched on at local midnight.
//
// Texts are code page 866; when standard output is a UTF-8 terminal the
// run-time converts them, so that printf of a CP866 string shows Cyrillic.
// Keys are read from the terminal in raw mode (no echo, no line editing),
// restored at exit and on the usual termination signals; when standard input
// is not a terminal the keys are read from it as they come (scripted input).
//
// QUOR11_LABRT_TRACE=file appends one line per key taken, pause and speaker
// change ("<ms since start> getch 32", "... sound 400", "... delay 200",
// "... nosound 0"), so that a run can be checked without hearing it.
#pragma once
#include <cstdint>

// Reads one key without echo. Extended keys give 0, then their scan code on the
// next call. When the input has ended the program ends with exit code 1.
int getch();

// cmd 0: waits for a key and gives scan code << 8 | character;
// cmd 1: the key waiting, in the same form, or 0 when none is waiting (the key
//        stays waiting); at the end of the input it gives FFFFh;
// cmd 2: the shift flags (always 0 here).
int bioskey(int cmd);

void delay(unsigned ms);
void sound(unsigned hz);  // a tone where the terminal can make one, else its bell
void nosound();

// Port input: 40h gives the low byte of timer channel 0; ports without a
// device read FFh, as an open bus does.
unsigned char inportb(int port);

// IN AL,DX for inline assembly: port in DX, byte in AL; every other register
// and the flags are kept. A Linux process may not execute IN itself.
extern "C" void labInAlDx();

// The modelled first megabyte (plus the 16 bytes FFFF:0010 reaches past it).
constexpr uint32_t labMemorySize = 0x100000 + 16;
extern "C" volatile uint8_t labMemory[labMemorySize];

// A segment:offset address into the modelled memory.
struct FarAddr {
    uint16_t seg;
    uint16_t off;
};

inline uint32_t farLinear(uint16_t seg, uint16_t off) {
    return ((static_cast<uint32_t>(seg) << 4) + off) & 0xFFFFF;  // 8086 wrap at 1 MiB
}

inline FarAddr MK_FP(uint16_t seg, uint16_t off) { return FarAddr{seg, off}; }

// A far pointer to a T of 1, 2 or 4 bytes in the modelled memory.
template <class T>
struct FarPtr {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
    uint16_t seg = 0;
    uint16_t off = 0;

    FarPtr() = default;
    FarPtr(FarAddr a) : seg(a.seg), off(a.off) {}
    FarPtr& operator=(FarAddr a) {
        seg = a.seg;
        off = a.off;
        return *this;
    }

    // One load of the whole value when it is aligned, so that a counter the
    // timer signal updates is never seen half old, half new.
    T operator*() const {
        uint32_t lin = farLinear(seg, off);
        if (lin % sizeof(T) == 0)
            return *reinterpret_cast<volatile const T*>(&labMemory[lin]);
        uint32_t v = 0;
        for (unsigned i = 0; i < sizeof(T); ++i)
            v |= static_cast<uint32_t>(labMemory[lin + i]) << (8 * i);
        return static_cast<T>(v);
    }
};
