// An asynchronous serial line as its level over time. A sender puts frames on a
// SerialWire: each frame is a run of bits of one width starting at a time in
// nanoseconds (start bit, data bits LSB first, parity, stop bits; a break is a
// frame of zeros), and between frames the line idles at 1. A receiver does not
// look at what was meant, only at the level: it waits for a falling edge, then
// takes three samples in the middle of each bit at its own rate (the 16x clock's
// RT8, RT9 and RT10), so a receiver whose rate or frame differs from the
// sender's sees framing errors, noise and garbled bytes as on a real cable.
// The board's SCI uses a wire in each direction; a peer at the other end (a PC
// UART model, a test, the batch program) uses the same functions.
#pragma once
#include <cstdint>

namespace sim {

struct SerialFormat {
    uint32_t bitNs = 104167;  // one bit time (9600 baud)
    uint8_t dataBits = 8;     // 5..9
    char parity = 'N';        // N, E or O
    uint8_t stopBits = 1;     // 1 or 2
};

struct WireFrame {
    uint64_t startNs;
    uint32_t bitNs;
    uint8_t bits;     // at most 16
    uint16_t levels;  // bit i = line level during bit i
};

constexpr int wireCapacity = 512;

struct SerialWire {
    WireFrame frames[wireCapacity];
    int head = 0, count = 0;
    uint64_t endNs = 0;  // end of the last frame put on
};

void wireInit(SerialWire& w);
// Puts a frame on the line, no earlier than the end of the last one (a frame
// asking for an earlier start is moved back to that end). False when full.
bool wirePush(SerialWire& w, WireFrame f);
// Forgets frames that ended at or before ns.
void wireDropBefore(SerialWire& w, uint64_t ns);
int wireLevelAt(const SerialWire& w, uint64_t ns);
// The first falling edge at or after fromNs (the line high just before it).
bool wireNextFall(const SerialWire& w, uint64_t fromNs, uint64_t& fallNs);
inline uint64_t frameEndNs(const WireFrame& f) { return f.startNs + uint64_t(f.bits) * f.bitNs; }

// A frame for data in the given format, and a break (one frame time of zeros).
WireFrame serialEncode(const SerialFormat& fmt, uint16_t data, uint64_t startNs);
WireFrame serialBreak(const SerialFormat& fmt, uint64_t startNs);
inline int frameBits(const SerialFormat& fmt) {
    return 1 + fmt.dataBits + (fmt.parity == 'N' ? 0 : 1) + fmt.stopBits;
}

struct SerialChar {
    uint16_t data = 0;
    bool framingError = false, noise = false, parityError = false, isBreak = false;
    uint64_t startNs = 0, doneNs = 0;  // the start edge; the last sample of the stop bit
};

struct SerialReceiver {
    SerialFormat fmt;
    uint64_t scanNs = 0;  // looks for the next start edge from here on
};

// When the next character already begun on the wire (its start edge at or after
// scanNs) will have its stop bit sampled. False when no start edge is there.
bool serialNextDone(const SerialReceiver& rx, const SerialWire& w, uint64_t& doneNs);
// Receives the next character whose stop bit is sampled by nowNs. A start bit
// that samples high is taken as noise and skipped.
bool serialReceive(SerialReceiver& rx, const SerialWire& w, uint64_t nowNs, SerialChar& out);

}  // namespace sim
