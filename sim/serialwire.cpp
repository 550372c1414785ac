/*
 * Models a serial line as a ring of timed frames and recovers characters from its levels. Senders
 * build frames with serialEncode or serialBreak and queue them with wirePush, which keeps them in
 * time order without overlap; the line is high wherever no frame covers it. A receiver looks for a
 * falling edge from its scanNs on, votes on three samples per bit and moves scanNs forward,
 * leaving the wire unchanged. Frames therefore stay queued until wireDropBefore removes them,
 * which should not run ahead of a receiver that still needs them.
 */
#include "sim/serialwire.h"

namespace sim {

namespace {

const WireFrame& at(const SerialWire& w, int i) { return w.frames[(w.head + i) % wireCapacity]; }

int bitOf(const WireFrame& f, int i) { return (f.levels >> i) & 1; }

}  // namespace

namespace {

// The first falling edge at or after fromNs, and the index of its frame.
bool nextFall(const SerialWire& w, uint64_t fromNs, uint64_t& fallNs, int& frame) {
    int prevLevel = 1;
    uint64_t prevEnd = 0;
    for (int i = 0; i < w.count; i++) {
        const WireFrame& f = at(w, i);
        if (f.startNs > prevEnd) prevLevel = 1;  // idle between frames
        uint64_t end = frameEndNs(f);
        // A finished frame matters just for its last level: if a break ends low and the next frame
        // follows at once, its start bit makes no falling edge.
        if (end <= fromNs) {
            prevLevel = bitOf(f, f.bits - 1);
            prevEnd = end;
            continue;
        }
        for (int k = 0; k < f.bits; k++) {
            int level = bitOf(f, k);
            uint64_t t = f.startNs + uint64_t(k) * f.bitNs;
            // Bits before fromNs are still walked to keep prevLevel right, but their edges do not
            // count.
            if (level == 0 && prevLevel == 1 && t >= fromNs) {
                fallNs = t;
                frame = i;
                return true;
            }
            prevLevel = level;
        }
        prevEnd = end;
    }
    return false;
}

// The level at ns, for times that only grow: frame is where the last look was.
int levelFrom(const SerialWire& w, int& frame, uint64_t ns) {
    while (frame < w.count && frameEndNs(at(w, frame)) <= ns) frame++;
    if (frame == w.count) return 1;
    const WireFrame& f = at(w, frame);
    if (ns < f.startNs) return 1;
    return bitOf(f, int((ns - f.startNs) / f.bitNs));
}

}  // namespace

bool wireNextFall(const SerialWire& w, uint64_t fromNs, uint64_t& fallNs) {
    int frame;
    return nextFall(w, fromNs, fallNs, frame);
}

namespace {

// Bit k of a character that started at fallNs: time of its middle sample.
uint64_t sampleNs(const SerialFormat& fmt, uint64_t fallNs, int k, int rt) {
    // A bit is 16 ticks and rt counts from 1. With bitNs 1600, ticks 8, 9 and 10 fall 700, 800 and
    // 900 ns into the bit.
    return fallNs + uint64_t(k) * fmt.bitNs + uint64_t(fmt.bitNs) * uint64_t(rt - 1) / 16;
}

}  // namespace

void wireInit(SerialWire& w) {
    w.head = w.count = 0;
    w.endNs = 0;
}

bool wirePush(SerialWire& w, WireFrame f) {
    if (w.count == wireCapacity) return false;
    // A frame that would overlap is delayed to the end of the last one. endNs outlives
    // wireDropBefore, so this holds even when the queue has emptied.
    if (f.startNs < w.endNs) f.startNs = w.endNs;
    w.frames[(w.head + w.count) % wireCapacity] = f;
    w.count++;
    w.endNs = frameEndNs(f);
    return true;
}

void wireDropBefore(SerialWire& w, uint64_t ns) {
    while (w.count > 0 && frameEndNs(w.frames[w.head]) <= ns) {
        w.head = (w.head + 1) % wireCapacity;
        w.count--;
    }
}

int wireLevelAt(const SerialWire& w, uint64_t ns) {
    for (int i = 0; i < w.count; i++) {
        const WireFrame& f = at(w, i);
        if (ns < f.startNs) return 1;
        if (ns < frameEndNs(f)) return bitOf(f, int((ns - f.startNs) / f.bitNs));
    }
    return 1;
}

WireFrame serialEncode(const SerialFormat& fmt, uint16_t data, uint64_t startNs) {
    WireFrame f{startNs, fmt.bitNs, uint8_t(frameBits(fmt)), 0};
    // Bit 0 stays 0 as the start bit; data follows lowest bit first. $41 with 8 data bits, even
    // parity and one stop bit gives levels $482: $41 << 1 = $82, parity 0 at bit 9, stop at bit
    // 10.
    int k = 1;
    int ones = 0;
    for (int i = 0; i < fmt.dataBits; i++, k++) {
        int b = (data >> i) & 1;
        ones += b;
        f.levels |= uint16_t(b << k);
    }
    if (fmt.parity != 'N') {
        int p = fmt.parity == 'E' ? (ones & 1) : !(ones & 1);
        f.levels |= uint16_t(p << k);
        k++;
    }
    for (int i = 0; i < fmt.stopBits; i++, k++) f.levels |= uint16_t(1 << k);
    return f;
}

// Low for a whole frame, stop bits included, which a receiver of the same format sees as a framing
// error with no ones.
WireFrame serialBreak(const SerialFormat& fmt, uint64_t startNs) {
    return WireFrame{startNs, fmt.bitNs, uint8_t(frameBits(fmt)), 0};
}

// Takes the next edge to be a real start bit. If it proves a glitch, serialReceive may still
// return false at doneNs.
bool serialNextDone(const SerialReceiver& rx, const SerialWire& w, uint64_t& doneNs) {
    uint64_t fall;
    int frame;
    if (!nextFall(w, rx.scanNs, fall, frame)) return false;
    int stopBit = 1 + rx.fmt.dataBits + (rx.fmt.parity == 'N' ? 0 : 1);
    doneNs = sampleNs(rx.fmt, fall, stopBit, 10);
    return true;
}

bool serialReceive(SerialReceiver& rx, const SerialWire& w, uint64_t nowNs, SerialChar& out) {
    for (;;) {
        uint64_t fall;
        int frame;
        if (!nextFall(w, rx.scanNs, fall, frame)) return false;
        const SerialFormat& fmt = rx.fmt;
        int stopBit = 1 + fmt.dataBits + (fmt.parity == 'N' ? 0 : 1);
        uint64_t done = sampleNs(fmt, fall, stopBit, 10);
        bool noise = false;
        // levelFrom moves frame forward and never back, so bits must be sampled in rising order.
        // Two of three samples decide the level; a split vote marks the whole character as noisy.
        auto sample = [&](int k) {
            int s = 0;
            for (int rt = 8; rt <= 10; rt++) s += levelFrom(w, frame, sampleNs(fmt, fall, k, rt));
            if (s != 0 && s != 3) noise = true;
            return s >= 2 ? 1 : 0;
        };
        // A start bit that samples high was a glitch: look again after it.
        if (sample(0) != 0) {
            uint64_t startDone = sampleNs(fmt, fall, 0, 10);
            // scanNs must not pass the present, so a glitch is skipped once its last sample is
            // due.
            if (startDone > nowNs) return false;
            rx.scanNs = startDone;
            continue;
        }
        // Nothing is consumed yet: scanNs is unchanged, and a later call decodes the character
        // from its edge again.
        if (done > nowNs) return false;
        SerialChar c;
        c.startNs = fall;
        c.doneNs = done;
        int ones = 0;
        for (int i = 0; i < fmt.dataBits; i++) {
            int b = sample(1 + i);
            ones += b;
            c.data |= uint16_t(b << i);
        }
        int parityLevel = 0;
        if (fmt.parity != 'N') {
            int p = parityLevel = sample(1 + fmt.dataBits);
            int want = fmt.parity == 'E' ? (ones & 1) : !(ones & 1);
            c.parityError = p != want;
        }
        c.framingError = sample(stopBit) == 0;
        c.isBreak = c.framingError && ones == 0 && parityLevel == 0;
        c.noise = noise;
        out = c;
        // Resuming inside the stop bit lets a following start bit be found at once. After a break
        // the line is still low there, so it must go high and fall again before another character
        // begins.
        rx.scanNs = done;
        return true;
    }
}

}  // namespace sim
