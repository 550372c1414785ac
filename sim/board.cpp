/*
 * Simulates the on-chip peripherals of a microcontroller around a CPU core: timer, pulse
 * accumulator, serial interface, A/D converter, EEPROM, watchdog and memory map. boardRun drives
 * it by letting sync handle the events that are due, giving interrupts a chance to act, and then
 * running the CPU up to nextEvent. Accesses to registers come back through ioRead and ioWrite,
 * which catch up on due events before touching any state. Board time is counted in CPU cycles,
 * while the serial wires use nanoseconds, so nsOf and cyclesOf join the two. boardInit has to run
 * first, because reset relies on the description, the CPU hooks and the memory it prepares.
 */
#include "sim/board.h"

#include <cstring>

namespace sim {

namespace {

// The largest uint64_t, so an event that cannot happen loses every "at < best" comparison in sync
// and needs no separate flag.
constexpr uint64_t never = ~uint64_t(0);

// TFLG1 / TMSK1 bits.
constexpr uint8_t fOC1 = 0x80, fIC1 = 0x04, fIC2 = 0x02, fIC3 = 0x01, fI4O5 = 0x08;
// TFLG2 / TMSK2 bits.
constexpr uint8_t fTOF = 0x80, fRTI = 0x40, fPAOV = 0x20, fPAI = 0x10;
// PACTL bits.
constexpr uint8_t pDDRA7 = 0x80, pPAEN = 0x40, pPAMOD = 0x20, pPEDGE = 0x10, pDDRA3 = 0x08,
                  pI4O5 = 0x04;
// SCCR2 bits.
constexpr uint8_t cTIE = 0x80, cTCIE = 0x40, cRIE = 0x20, cILIE = 0x10, cTE = 0x08, cRE = 0x04,
                  cRWU = 0x02, cSBK = 0x01;
// OPTION bits.
constexpr uint8_t oADPU = 0x80, oIRQE = 0x20, oDLY = 0x10, oCME = 0x08;
// PPROG bits.
constexpr uint8_t ppBYTE = 0x10, ppROW = 0x08, ppERASE = 0x04, ppEELAT = 0x02, ppEPGM = 0x01;
// Time-protected registers written once.
constexpr uint8_t wINIT = 1, wOPTION = 2, wTMSK2 = 4;

// Both ends are inclusive, 512 bytes in all, which lie in pages 0xB6 and 0xB7.
constexpr uint16_t eeStart = 0xB600, eeEnd = 0xB7FF;
// Cycles per single conversion; a round fills four result registers, so its event comes 4 * 32 =
// 128 cycles after adStart.
constexpr int adConversionCycles = 32;

// Whole seconds and the remainder are converted separately so that the multiplication by 10^9 does
// not overflow on long runs. The result rounds down: at 2 MHz, 3 cycles give 1500 ns.
uint64_t nsOf(const Board& b, uint64_t cycles) {
    uint64_t hz = b.desc.eClockHz;
    return cycles / hz * 1000000000ull + cycles % hz * 1000000000ull / hz;
}

// Rounds up, so that nsOf of the result is at or past ns. At 2 MHz, 1500 ns gives cycle 3 and 1501
// ns gives cycle 4. Rounding down would fire a receive event before its character is complete, and
// sync would find the same event due again without end.
uint64_t cyclesOf(const Board& b, uint64_t ns) {  // the first cycle at or after ns
    uint64_t hz = b.desc.eClockHz;
    uint64_t whole = ns / 1000000000ull * hz;
    uint64_t rest = ns % 1000000000ull * hz;
    return whole + (rest + 999999999ull) / 1000000000ull;
}

bool eepromOn(const Board& b) { return b.reg[rCONFIG] & 0x01; }

// The first 64 cycles after a reset, in which regWrite accepts the time-protected settings.
bool inWindow(const Board& b) { return b.cpu.cycles - b.resetCycle < 64; }

// ---- memory map ----

void applyPages(Board& b) {
    // Copies pageKind to the CPU's table and then takes away plain access where ioRead and ioWrite
    // must see each access. pageKind itself stays intact, because ioWrite still consults it for
    // RAM that shares a page with the registers.
    for (int p = 0; p < 256; p++) b.cpu.mem.page[p] = b.pageKind[p];
    if (eepromOn(b) && (b.reg[rPPROG] & ppEELAT)) {
        for (int p = eeStart >> 8; p <= eeEnd >> 8; p++) b.cpu.mem.page[p] = 0;
    }
    // Comes last so the registers win over whatever else is mapped there. The whole 256-byte page
    // goes through the hooks although the registers fill 64 bytes of it.
    b.cpu.mem.page[b.regBase >> 8] = 0;
}

// Later steps override earlier ones: regions, then EEPROM, then internal RAM. Must run again
// whenever ramBase, regBase or the CONFIG bit behind eepromOn changes.
void buildPageKinds(Board& b) {
    for (int p = 0; p < 256; p++) b.pageKind[p] = pageReadPlain;  // missing: reads $FF
    for (int i = 0; i < b.desc.regionCount; i++) {
        const MemoryRegion& r = b.desc.regions[i];
        for (int p = r.start >> 8; p <= r.end >> 8; p++) {
            b.pageKind[p] = r.kind == RegionKind::ram ? (pageReadPlain | pageWritePlain) : pageReadPlain;
        }
    }
    if (eepromOn(b)) {
        for (int p = eeStart >> 8; p <= eeEnd >> 8; p++) b.pageKind[p] = pageReadPlain;
    }
    // The 512 bytes cover two pages: base 0x1000 gives pages 0x10 and 0x11.
    for (int p = b.ramBase >> 8; p <= (b.ramBase + 0x1FF) >> 8; p++) {
        b.pageKind[p] = pageReadPlain | pageWritePlain;
    }
    applyPages(b);
}

// Internal RAM lives in the same 64K array as everything else, so the bytes it hides are kept in
// b.under. Moving it saves the RAM contents, uncovers the old place, saves what lies at the new
// place and then writes the RAM there; in another order one of the two contents would be lost. An
// unchanged base returns before buildPageKinds, so callers who need the pages rebuilt must do that
// themselves.
void moveRam(Board& b, uint16_t base) {
    if (base == b.ramBase) return;
    uint8_t iram[512];
    uint8_t* mem = b.cpu.mem.bytes;
    std::memcpy(iram, mem + b.ramBase, 512);
    std::memcpy(mem + b.ramBase, b.under, 512);
    b.ramBase = base;
    std::memcpy(b.under, mem + base, 512);
    std::memcpy(mem + base, iram, 512);
    buildPageKinds(b);
}

// ---- timer ----

uint64_t tick(const Board& b, uint64_t t) { return uint64_t(int64_t(t) - b.tcntOrigin) / b.prescale; }

// Inverse of tick: the first cycle of tick k. The origin is signed because a change of prescaler
// can put it before cycle 0.
uint64_t tickStart(const Board& b, uint64_t k) { return uint64_t(b.tcntOrigin + int64_t(k * b.prescale)); }

// The first cycle after t at which TCNT becomes v.
uint64_t whenTcnt(const Board& b, uint16_t v, uint64_t t) {
    // Tick numbers here are not wrapped to 16 bits; the 16-bit difference finds the next one whose
    // low half is v. With k = 65530 and v = 5 the difference is 11, giving tick 65541, and 65541 -
    // 65536 = 5. If v equals the present count the difference is 0 and a full turn is added.
    uint64_t k = tick(b, t);
    uint64_t next = k + uint16_t(v - uint16_t(k));
    if (next <= k || tickStart(b, next) <= t) next += 65536;
    return tickStart(b, next);
}

// Register pairs are stored high byte first.
uint16_t reg16(const Board& b, int o) { return uint16_t(b.reg[o] << 8 | b.reg[o + 1]); }

uint64_t rtiPeriod(const Board& b) { return uint64_t(8192) << (b.reg[rPACTL] & 3); }

// Strictly after from: one period past the origin yields two periods, not the same moment again.
// from must not lie before origin, as the subtraction is unsigned.
uint64_t nextMultiple(uint64_t from, uint64_t origin, uint64_t period) {
    return origin + ((from - origin) / period + 1) * period;
}

// Recomputes every deadline that is derived from the counter, plus the real-time interrupt. Needed
// when the origin or prescaler changes, since the stored cycles were worked out with the old
// mapping.
void timerSchedule(Board& b) {
    uint64_t now = b.cpu.cycles;
    // Index 4 lands on the TI4/O5 pair, which follows directly after the four TOC pairs.
    for (int i = 0; i < 5; i++) b.ocAt[i] = whenTcnt(b, reg16(b, rTOC1 + 2 * i), now);
    b.tofAt = whenTcnt(b, 0, now);
    b.rtiAt = nextMultiple(now, b.resetCycle, rtiPeriod(b));
}

// Each step of the two rate bits multiplies the period by four: 32768, 131072, 524288, 2097152
// cycles.
uint64_t copPeriod(const Board& b) { return uint64_t(32768) << (2 * (b.reg[rOPTION] & 3)); }

bool copOn(const Board& b) { return !(b.reg[rCONFIG] & 0x04); }

// The E/2^15 clock runs free: the time-out comes a full period after its next
// tick following the last clear, at most one tick later than a full period.
void copSchedule(Board& b) {
    // A clear 40000 cycles after reset rounds up to tick 65536, so with the shortest period the
    // time-out falls 98304 cycles after reset.
    b.copAt = ((b.copFrom - b.resetCycle) / 32768 + 1) * 32768 + b.resetCycle + copPeriod(b);
}

void copClear(Board& b) {
    // The moment of the clear is stored, so that a later OPTION write can recompute copAt for a
    // new rate without counting as a clear.
    b.copFrom = b.cpu.cycles;
    copSchedule(b);
}

// ---- port A ----

// Bits of port A that are outputs now.
uint8_t portAOutputs(const Board& b) {
    // Bits 4 to 6 are fixed outputs and bits 0 to 2 fixed inputs; bits 3 and 7 follow their
    // direction bits.
    uint8_t out = 0x70;
    if (b.reg[rPACTL] & pDDRA7) out |= 0x80;
    if (b.reg[rPACTL] & pDDRA3) out |= 0x08;
    return out;
}

// Bits of port A driven by an output-compare function (PORTA writes leave them).
uint8_t portACompareDriven(const Board& b) {
    // Two bits of TCTL1 belong to each of OC2 to OC5, and a nonzero pair claims the pin. OC5's
    // pair is ignored while that channel works as an input capture. OC1M may claim further pins,
    // and the final mask leaves out those that are not outputs.
    uint8_t tc = b.reg[rTCTL1], m = 0;
    if (tc & 0xC0) m |= 0x40;
    if (tc & 0x30) m |= 0x20;
    if (tc & 0x0C) m |= 0x10;
    if ((tc & 0x03) && !(b.reg[rPACTL] & pI4O5)) m |= 0x08;
    return uint8_t((m | b.reg[rOC1M]) & portAOutputs(b));
}

// Changes the output latch only and raises no flag, which lets CFORC share it with real matches. i
// runs from 0 for OC1 to 4 for OC5.
void compareAction(Board& b, int i) {
    if (i == 0) {
        // OC1 can set several pins at once: the mask picks them and OC1D gives their levels.
        uint8_t m = b.reg[rOC1M] & 0xF8;
        b.paOut = uint8_t((b.paOut & ~m) | (b.reg[rOC1D] & m));
        return;
    }
    if (i == 4 && (b.reg[rPACTL] & pI4O5)) return;
    // For i = 1 this is 6, the top pair of TCTL1, and the pin is 0x40; for i = 4 it is 0 and the
    // pin is 0x08.
    int shift = 2 * (4 - i);
    int action = (b.reg[rTCTL1] >> shift) & 3;
    uint8_t bit = uint8_t(0x80 >> i);  // OC2 PA6, OC3 PA5, OC4 PA4, OC5 PA3
    switch (action) {
    case 1: b.paOut ^= bit; break;
    case 2: b.paOut &= uint8_t(~bit); break;
    case 3: b.paOut |= bit; break;
    default: break;
    }
}

// ---- pulse accumulator ----

bool paGated(const Board& b) { return (b.reg[rPACTL] & (pPAEN | pPAMOD)) == (pPAEN | pPAMOD); }

// Gated mode counts E/64 while PAI is at the level opposite PEDGE.
bool paGateLevelOpen(const Board& b) {
    int level = (b.pins[int(Port::A)] >> 7) & 1;
    return (b.reg[rPACTL] & pPEDGE) ? level == 0 : level == 1;
}

// In gated mode pacnt is brought up to date on demand, not every 64 cycles. Multiples of 64 are
// counted on the absolute cycle number, so splitting an interval over several calls loses nothing:
// from 100 to 200 gives 3 - 1 = 2 counts. Must be called before anything changes pacnt, the gate
// or the mode.
void paCommit(Board& b, uint64_t t) {
    if (!b.paGateOpen) return;
    uint64_t ticks = t / 64 - b.paGateFrom / 64;
    uint64_t total = b.pacnt + ticks;
    if (total > 255) b.reg[rTFLG2] |= fPAOV;
    b.pacnt = uint8_t(total);
    b.paGateFrom = t;
}

void paUpdateGate(Board& b, uint64_t t) {
    // The time so far is counted under the old gate state before the new one takes over.
    paCommit(b, t);
    bool open = paGated(b) && paGateLevelOpen(b);
    // The flag needs gated mode to be still on, so leaving that mode through PACTL closes the gate
    // silently.
    if (b.paGateOpen && !open && paGated(b)) b.reg[rTFLG2] |= fPAI;  // trailing edge
    b.paGateOpen = open;
    b.paGateFrom = t;
}

uint64_t paOverflowAt(const Board& b) {
    if (!b.paGateOpen) return never;
    // With pacnt 250 and the gate open since cycle 100, six more counts are needed, and (1 + 6) *
    // 64 = 448 is the cycle at which paCommit sees 256 and raises the flag.
    uint64_t ticksLeft = 256 - b.pacnt;
    return (b.paGateFrom / 64 + ticksLeft) * 64;
}

// ---- SCI ----

uint32_t sciBitCycles(const Board& b) {
    // BAUD value 0x30 selects 13 and a shift of 0, so a bit lasts 16 * 13 = 208 cycles, about 9600
    // baud at 2 MHz.
    static const uint32_t prescale[4] = {1, 3, 4, 13};
    uint8_t baud = b.reg[rBAUD];
    return 16 * prescale[(baud >> 4) & 3] * (1u << (baud & 7));
}

// The format is cached; any write that alters the rate or the frame length has to refresh it.
// Transmitter and receiver share this one copy.
void sciUpdateFormat(Board& b) { b.sci.rx.fmt = boardSciFormat(b); }

uint64_t sciFrameCycles(const Board& b) {
    return uint64_t(sciBitCycles(b)) * uint64_t(frameBits(b.sci.rx.fmt));
}

void sciPush(Board& b, const WireFrame& f) {
    if (b.sci.txWire.count == wireCapacity) {  // nobody reads: the oldest goes
        b.sci.txWire.head = (b.sci.txWire.head + 1) % wireCapacity;
        b.sci.txWire.count--;
    }
    wirePush(b.sci.txWire, f);
}

// The transmitter at time t with its shifter free.
void sciTransmitNext(Board& b, uint64_t t) {
    Sci& s = b.sci;
    // Cleared up front so that both early returns leave the shifter idle; only the paths that put
    // a frame on the wire set it again.
    s.shifterBusy = false;
    if (!(b.reg[rSCCR2] & cTE)) {
        s.scsr |= scTC;
        return;
    }
    // A cleared TDRE means tdr holds a character not yet sent. It goes before a break, and TDRE is
    // set again at once, so the next character can be written while this one is shifted out.
    if (!(s.scsr & scTDRE)) {
        sciPush(b, serialEncode(s.rx.fmt, s.tdr, nsOf(b, t)));
        s.scsr |= scTDRE;
        s.scsr &= uint8_t(~scTC);
    } else if (b.reg[rSCCR2] & cSBK) {
        // While SBK stays set, each evTx comes back here and sends another break frame.
        sciPush(b, serialBreak(s.rx.fmt, nsOf(b, t)));
        s.scsr &= uint8_t(~scTC);
    } else {
        s.scsr |= scTC;
        return;
    }
    s.shifterBusy = true;
    // Counted from the event time t rather than the CPU's present cycle, so consecutive frames
    // follow each other without a gap.
    s.shifterFreeAt = t + sciFrameCycles(b);
}

void sciReceive(Board& b, uint64_t t) {
    Sci& s = b.sci;
    uint64_t nowNs = nsOf(b, t);
    SerialChar c;
    // Takes all characters complete by now, since several may have ended since the last call.
    while (serialReceive(s.rx, s.rxWire, nowNs, c)) {
        s.lastCharEndNs = c.startNs + uint64_t(frameBits(s.rx.fmt)) * s.rx.fmt.bitNs;
        // With the receiver off the character is still consumed from the wire but leaves no trace
        // in the registers.
        if (!(b.reg[rSCCR2] & cRE)) continue;
        s.idleWatch = true;
        if (s.asleep) {
            int msb = (c.data >> (s.rx.fmt.dataBits - 1)) & 1;
            // A sleeping receiver drops characters until one has its top data bit set in
            // address-mark mode. That character wakes it and is then received like any other.
            if (!((b.reg[rSCCR1] & 0x08) && msb)) continue;  // address-mark wake-up
            s.asleep = false;
            b.reg[rSCCR2] &= uint8_t(~cRWU);
        }
        if (s.scsr & scRDRF) {
            // The unread character in rdr is kept and the new one is lost.
            s.scsr |= scOR;
            continue;
        }
        s.rdr = c.data;
        // The ninth data bit does not fit in SCDR and shows up as bit 7 of SCCR1.
        uint8_t r8 = (s.rx.fmt.dataBits == 9 && (c.data & 0x100)) ? 0x80 : 0;
        b.reg[rSCCR1] = uint8_t((b.reg[rSCCR1] & 0x7F) | r8);
        s.scsr |= scRDRF;
        if (c.framingError) s.scsr |= scFE;
        if (c.noise) s.scsr |= scNF;
    }
    // Frees wire history up to four bit times before the scan position. The comparison guards the
    // unsigned subtraction near time zero.
    wireDropBefore(s.rxWire, s.rx.scanNs > 4 * uint64_t(s.rx.fmt.bitNs) ? s.rx.scanNs - 4 * uint64_t(s.rx.fmt.bitNs) : 0);
}

uint64_t sciRxAt(const Board& b) {
    uint64_t done;
    if (!serialNextDone(b.sci.rx, b.sci.rxWire, done)) return never;
    return cyclesOf(b, done);
}

uint64_t sciIdleAt(const Board& b) {
    const Sci& s = b.sci;
    // idleWatch is set by a character and cleared by the idle event, so one quiet stretch is
    // reported once.
    if (!(b.reg[rSCCR2] & cRE) || !s.idleWatch) return never;
    if (s.asleep && (b.reg[rSCCR1] & 0x08)) return never;  // address-mark wake-up ignores idle
    // The line counts as idle one full frame after the last character ended. If a falling edge is
    // already on the wire before then, no idle event is planned; the character it starts arms the
    // watch again.
    uint64_t at = s.lastCharEndNs + uint64_t(frameBits(s.rx.fmt)) * s.rx.fmt.bitNs;
    uint64_t fall;
    if (wireNextFall(s.rxWire, s.rx.scanNs, fall) && fall < at) return never;  // more is coming
    return cyclesOf(b, at);
}

// ---- A/D ----

void adConvert(Board& b) {
    uint8_t ctl = b.reg[rADCTL];
    for (int i = 0; i < 4; i++) {
        // With bit 4 set the four results come from a group of neighbouring channels: 0x14 reads
        // channels 4 to 7. Otherwise one channel is converted four times.
        int ch = (ctl & 0x10) ? ((ctl & 0x0C) | i) : (ctl & 0x07);
        uint32_t mv = b.analog[ch & 7], ref = b.desc.vrefMillivolts;
        // Rounds to nearest: 2500 mV against a 5000 mV reference gives (637500 + 2500) / 5000 =
        // 128. Inputs at or above the reference saturate at 255.
        uint32_t v = mv >= ref ? 255 : (mv * 255 + ref / 2) / ref;
        b.reg[rADR1 + i] = uint8_t(v);
    }
    // Bit 7 marks a finished round and stays set until the next write to ADCTL.
    b.reg[rADCTL] |= 0x80;
}

// ---- EEPROM ----

bool eeProtected(const Board& b, uint16_t a) {
    // The four bits guard blocks of 32, 64, 128 and 288 bytes, in rising address order. Addresses
    // must already be inside the EEPROM.
    uint8_t bp = b.reg[rBPROT];
    if (a < 0xB620) return bp & 1;
    if (a < 0xB660) return bp & 2;
    if (a < 0xB6E0) return bp & 4;
    return bp & 8;
}

void eeSet(Board& b, uint16_t a, uint8_t v) { b.cpu.mem.bytes[a] = v; }

// Carries out the latched erase or programming. Mode bits are read from PPROG, so ppWrite has to
// call this before it stores the new value.
void eeCommit(Board& b) {
    if (!b.eeLatched) return;
    uint8_t pp = b.reg[rPPROG];
    uint16_t a = b.eeAddress;
    // CONFIG is programmed at its register address, into configEeprom. The register itself keeps
    // its old value until resetRegisters copies the cell.
    if (a == uint16_t(b.regBase + rCONFIG)) {
        if (b.reg[rBPROT] & 0x10) return;
        if (pp & ppERASE) b.configEeprom = 0x0F;
        else b.configEeprom &= uint8_t(b.eeData | 0xF0);
        b.configEeprom &= 0x0F;
        return;
    }
    if (a < eeStart || a > eeEnd) return;
    if (pp & ppERASE) {
        uint16_t from = a, to = a;
        // BYTE takes precedence over ROW, and with neither set the whole array is erased. A row is
        // 16 bytes: address 0xB637 covers 0xB630 to 0xB63F.
        if (pp & ppBYTE) {
        } else if (pp & ppROW) {
            from = a & 0xFFF0;
            to = uint16_t(from + 15);
        } else {
            from = eeStart;
            to = eeEnd;
        }
        for (uint32_t x = from; x <= to; x++) {
            // Protection is checked per byte, so an erase of the whole array still clears the
            // blocks that are not guarded.
            if (!eeProtected(b, uint16_t(x))) eeSet(b, uint16_t(x), 0xFF);
        }
    } else if (!eeProtected(b, a)) {
        // Programming can turn ones into zeros but not back: 0xF0 programmed with 0x3C leaves
        // 0x30. Setting bits takes an erase.
        eeSet(b, a, uint8_t(b.cpu.mem.bytes[a] & b.eeData));
    }
}

void ppWrite(Board& b, uint8_t v) {
    uint8_t old = b.reg[rPPROG];
    v &= 0x1F;
    // The test uses the old value, so one write that sets both bits gets EELAT alone.
    if ((v & ppEPGM) && !(old & ppEELAT)) v &= uint8_t(~ppEPGM);  // EELAT first, EPGM after
    if ((old & ppEPGM) && !(v & ppEPGM)) {
        // Clearing EPGM ends the operation, and it takes effect only after at least 10 ms, which
        // is 20000 cycles at 2 MHz. When it ends sooner the latched byte is dropped and memory is
        // unchanged.
        if (b.cpu.cycles - b.eeProgramFrom >= b.desc.eClockHz / 100) eeCommit(b);
        b.eeLatched = false;
    }
    if ((v & ppEPGM) && !(old & ppEPGM)) b.eeProgramFrom = b.cpu.cycles;
    if (!(v & ppEELAT)) b.eeLatched = false;
    b.reg[rPPROG] = v;
    // EELAT decides whether EEPROM pages are read directly or through ioRead, so the page table
    // must follow each write.
    applyPages(b);
}

// ---- events ----

void reset(Board& b, ResetCause cause);

// pins already holds the new levels and old the previous ones; t is the cycle of the change, which
// may lie before the CPU's present cycle, so captures record the count at the edge itself.
void pinsChanged(Board& b, Port port, uint8_t old, uint64_t t) {
    uint8_t now = b.pins[int(port)];
    uint8_t rise = uint8_t(~old & now), fall = uint8_t(old & ~now);
    if (port == Port::control) {
        // The pin is active low. In edge mode the request is remembered here until it is taken; in
        // level mode irqAsks looks at the pin instead.
        if ((fall & pinIrq) && (b.reg[rOPTION] & oIRQE)) b.irqLatch = true;
        return;
    }
    if (port != Port::A) return;
    // Edges on pins that are outputs now are ignored.
    uint8_t inputs = uint8_t(~portAOutputs(b));
    rise &= inputs;
    fall &= inputs;
    // In cfg, bit 0 selects rising and bit 1 falling edges; 3 takes both and 0 none.
    auto edge = [&](uint8_t bit, int cfg) {
        return ((cfg & 1) && (rise & bit)) || ((cfg & 2) && (fall & bit));
    };
    uint8_t tc2 = b.reg[rTCTL2];
    uint16_t tcnt = uint16_t(tick(b, t));
    struct Capture {
        uint8_t pin;
        int shift;
        int reg;
        uint8_t flag;
    };
    static const Capture caps[3] = {{0x04, 4, rTIC1, fIC1}, {0x02, 2, rTIC2, fIC2}, {0x01, 0, rTIC3, fIC3}};
    for (const Capture& c : caps) {
        if (edge(c.pin, (tc2 >> c.shift) & 3)) {
            b.reg[c.reg] = uint8_t(tcnt >> 8);
            b.reg[c.reg + 1] = uint8_t(tcnt);
            b.reg[rTFLG1] |= c.flag;
        }
    }
    // As an input capture this channel writes the count to the same register pair that OC5
    // compares against.
    if ((b.reg[rPACTL] & pI4O5) && edge(0x08, (tc2 >> 6) & 3)) {
        b.reg[rTI4O5] = uint8_t(tcnt >> 8);
        b.reg[rTI4O5 + 1] = uint8_t(tcnt);
        b.reg[rTFLG1] |= fI4O5;
    }
    if ((rise | fall) & 0x80) {
        uint8_t pactl = b.reg[rPACTL];
        // Event-counting mode: one count for each edge of the chosen direction, and the overflow
        // flag when 255 wraps to 0.
        if ((pactl & (pPAEN | pPAMOD)) == pPAEN) {
            bool counted = (pactl & pPEDGE) ? (rise & 0x80) : (fall & 0x80);
            if (counted) {
                b.reg[rTFLG2] |= fPAI;
                if (++b.pacnt == 0) b.reg[rTFLG2] |= fPAOV;
            }
        } else if (paGated(b)) {
            paUpdateGate(b, t);
        }
    }
}

void applySchedule(Board& b, uint64_t t) {
    // The list is sorted by cycle, so the head is the earliest. Each entry is removed before its
    // effects run and is applied with its own cycle, not t.
    while (b.scheduled > 0 && b.schedule[0].cycle <= t) {
        PinChange c = b.schedule[0];
        std::memmove(b.schedule, b.schedule + 1, sizeof(PinChange) * size_t(b.scheduled - 1));
        b.scheduled--;
        uint8_t& p = b.pins[int(c.port)];
        uint8_t old = p;
        p = uint8_t((p & ~c.mask) | (c.value & c.mask));
        pinsChanged(b, c.port, old, c.cycle);
    }
}

// The five OC events must stay consecutive and in this order, because sync computes them as evOC1
// + i and turns them back into an index.
enum Event { evOC1, evOC2, evOC3, evOC4, evOC5, evTOF, evRTI, evCOP, evAD, evPins, evTx, evRx, evIdle, evPAOV, evNone };

// Processes every event due at or before now, in time order, and sets
// nextEvent. A COP time-out is left for the run loop when resets are not allowed
// (a register access in the middle of an instruction).
void sync(Board& b, uint64_t now, bool allowReset) {
    for (;;) {
        uint64_t best = never;
        Event which = evNone;
        // The strict comparison gives a tie to the event considered first, so the order of the
        // calls below settles what happens within one cycle.
        auto consider = [&](uint64_t at, Event e) {
            if (at < best) {
                best = at;
                which = e;
            }
        };
        for (int i = 0; i < 5; i++) consider(b.ocAt[i], Event(evOC1 + i));
        consider(b.tofAt, evTOF);
        consider(b.rtiAt, evRTI);
        if (copOn(b) && allowReset) consider(b.copAt, evCOP);
        if (b.adRunning) consider(b.adStart + 4 * adConversionCycles, evAD);
        if (b.scheduled) consider(b.schedule[0].cycle, evPins);
        if (b.sci.shifterBusy) consider(b.sci.shifterFreeAt, evTx);
        consider(sciRxAt(b), evRx);
        consider(sciIdleAt(b), evIdle);
        consider(paOverflowAt(b), evPAOV);
        // The loop ends once the earliest event lies in the future. Each handler therefore has to
        // move or cancel its own deadline, or the same event would be found due again without end.
        if (best > now) {
            b.nextEvent = best;
            // The postponed time-out still bounds nextEvent, so the CPU stops there and boardRun
            // can carry out the reset.
            if (copOn(b) && !allowReset && b.copAt < b.nextEvent) b.nextEvent = b.copAt;
            return;
        }
        switch (which) {
        case evOC1:
        case evOC2:
        case evOC3:
        case evOC4:
        case evOC5: {
            int i = which - evOC1;
            // When the fifth channel is an input capture, a match must not raise the flag that
            // captures use.
            if (i < 4 || !(b.reg[rPACTL] & pI4O5)) b.reg[rTFLG1] |= uint8_t(0x80 >> i);
            compareAction(b, i);
            // The same count comes round again after 65536 ticks.
            b.ocAt[i] += 65536ull * b.prescale;
        } break;
        case evTOF:
            b.reg[rTFLG2] |= fTOF;
            b.tofAt += 65536ull * b.prescale;
            break;
        case evRTI:
            b.reg[rTFLG2] |= fRTI;
            b.rtiAt += rtiPeriod(b);
            break;
        case evCOP: reset(b, ResetCause::cop); break;
        case evAD:
            adConvert(b);
            // The new round starts at the end of the last one, so scanning keeps an exact
            // 128-cycle rhythm even if sync runs late.
            if (b.reg[rADCTL] & 0x20) b.adStart = best;  // SCAN: the next round
            else b.adRunning = false;
            break;
        case evPins: applySchedule(b, best); break;
        case evTx: sciTransmitNext(b, best); break;
        case evRx: sciReceive(b, best); break;
        case evIdle:
            // Waking up uses up this idle period: the receiver becomes active but IDLE is not
            // flagged.
            if (b.sci.asleep && !(b.reg[rSCCR1] & 0x08)) {  // idle-line wake-up
                b.sci.asleep = false;
                b.reg[rSCCR2] &= uint8_t(~cRWU);
            } else if (!b.sci.asleep) {
                b.sci.scsr |= scIDLE;
            }
            b.sci.idleWatch = false;
            break;
        case evPAOV: paCommit(b, best); break;
        case evNone: return;
        }
    }
}

// ---- registers ----

uint8_t regRead(Board& b, int o) {
    // Some reads have effects: SCSR arms the clearing of flags, SCDR performs it, and PACNT
    // commits gated counts. Use boardPeek to look without disturbing the program.
    uint64_t now = b.cpu.cycles;
    switch (o) {
    case rPORTA: {
        uint8_t out = portAOutputs(b);
        return uint8_t((b.paOut & out) | (b.pins[int(Port::A)] & ~out));
    }
    case rPORTB: return b.portbOut;
    case rPORTC: return uint8_t((b.portcOut & b.reg[rDDRC]) | (b.pins[int(Port::C)] & ~b.reg[rDDRC]));
    case rPORTD: {
        uint8_t ddr = b.reg[rDDRD];
        return uint8_t(((b.portdOut & ddr) | (b.pins[int(Port::D)] & ~ddr)) & 0x3F);
    }
    case rPORTE: return b.pins[int(Port::E)];
    case rCFORC: return 0;
    case rTCNT: return uint8_t(tick(b, now) >> 8);
    case rTCNT + 1: return uint8_t(tick(b, now));
    case rPACNT: {
        paCommit(b, now);
        return b.pacnt;
    }
    case rSCSR:
        // First half of clearing a flag: the ones visible in this read are noted, and a later SCDR
        // access clears those alone. A flag raised between the two accesses survives.
        b.sci.seen = b.sci.scsr;
        return b.sci.scsr;
    case rSCDR: {
        uint8_t clear = b.sci.seen & (scRDRF | scIDLE | scOR | scNF | scFE);
        b.sci.scsr &= uint8_t(~clear);
        b.sci.seen &= uint8_t(~clear);
        return uint8_t(b.sci.rdr);
    }
    case rCOPRST: return 0;
    default: return b.reg[o];
    }
}

void regWrite(Board& b, int o, uint8_t v) {
    uint64_t now = b.cpu.cycles;
    bool window = inWindow(b);
    switch (o) {
    case rPORTA: {
        // Bits owned by a compare function or used as inputs keep their latch value.
        uint8_t m = uint8_t(portAOutputs(b) & ~portACompareDriven(b));
        b.paOut = uint8_t((b.paOut & ~m) | (v & m));
    } break;
    case rPIOC: b.reg[o] = uint8_t((b.reg[o] & 0x80) | (v & 0x7F)); break;
    case rPORTB: b.portbOut = v; break;
    case rPORTC: b.portcOut = v; break;
    case rPORTCL: b.reg[o] = v; break;
    case rPORTD: b.portdOut = v & 0x3F; break;
    case rDDRD: b.reg[o] = v & 0x3F; break;
    case rPORTE: break;
    case rCFORC:
        for (int i = 0; i < 5; i++) {
            if (v & (0x80 >> i)) compareAction(b, i);
        }
        break;
    case rOC1M:
    case rOC1D: b.reg[o] = v & 0xF8; break;
    case rTCNT:
    case rTCNT + 1:
    case rTIC1:
    case rTIC1 + 1:
    case rTIC2:
    case rTIC2 + 1:
    case rTIC3:
    case rTIC3 + 1: break;  // read-only in normal modes
    case rTOC1: case rTOC1 + 1: case rTOC2: case rTOC2 + 1: case rTOC3: case rTOC3 + 1:
    case rTOC4: case rTOC4 + 1: case rTI4O5: case rTI4O5 + 1: {
        b.reg[o] = v;
        int i = (o - rTOC1) / 2;
        // Each byte of a 16-bit store reschedules the match; after the second one the deadline
        // fits the full value. A value equal to the present count waits a whole turn.
        b.ocAt[i] = whenTcnt(b, reg16(b, rTOC1 + 2 * i), now);
    } break;
    case rTFLG1:
    // Flags are cleared by writing ones; zero bits leave theirs alone.
    case rTFLG2: b.reg[o] &= uint8_t(~v); break;
    case rTMSK2: {
        // The prescaler can be set once, within 64 cycles of reset. Other writes change just the
        // enable bits.
        uint8_t pr = b.reg[o] & 0x03;
        if (window && !(b.written & wTMSK2)) {
            pr = v & 0x03;
            b.written |= wTMSK2;
        }
        b.reg[o] = uint8_t((v & 0xF0) | pr);
        static const uint32_t scale[4] = {1, 4, 8, 16};
        uint32_t ps = scale[pr];
        if (ps != b.prescale) {
            uint64_t k = tick(b, now);
            b.prescale = ps;
            // Moves the origin so the count continues without a jump. At cycle 100 with count 100,
            // going from 1 to 16 gives origin -1500, and (100 + 1500) / 16 is again 100.
            b.tcntOrigin = int64_t(now) - int64_t(k * ps);
            timerSchedule(b);
        }
    } break;
    case rPACTL: {
        // Gated counts up to now belong to the old mode, so they are committed before PACTL
        // changes.
        paCommit(b, now);
        b.reg[o] = v;
        b.rtiAt = nextMultiple(now, b.resetCycle, rtiPeriod(b));
        paUpdateGate(b, now);
        b.ocAt[4] = whenTcnt(b, reg16(b, rTI4O5), now);
    } break;
    case rPACNT:
        paCommit(b, now);
        b.pacnt = v;
        break;
    case rSPSR: break;
    case rBAUD:
        b.reg[o] = v & 0x37;
        sciUpdateFormat(b);
        break;
    case rSCCR1:
        b.reg[o] = uint8_t((b.reg[o] & 0x80) | (v & 0x58));
        sciUpdateFormat(b);
        break;
    case rSCCR2: {
        uint8_t old = b.reg[o];
        b.reg[o] = v;
        if ((v & cTE) && !(old & cTE)) {  // an idle frame goes first
            // If a frame is still being shifted out, the idle frame is added behind it. A
            // character written meanwhile waits in tdr until evTx.
            uint64_t from = b.sci.shifterBusy ? b.sci.shifterFreeAt : now;
            b.sci.shifterBusy = true;
            b.sci.shifterFreeAt = from + sciFrameCycles(b);
            b.sci.scsr &= uint8_t(~scTC);
        } else if (!b.sci.shifterBusy && ((v & cSBK) || !(b.sci.scsr & scTDRE))) {
            sciTransmitNext(b, now);
        }
        // Whatever arrived on the wire while the receiver was off is skipped.
        if ((v & cRE) && !(old & cRE)) b.sci.rx.scanNs = nsOf(b, now);
        if ((v & cRWU) && !(old & cRWU)) {
            b.sci.asleep = true;
            b.sci.idleWatch = true;
            // Going to sleep counts as the end of a character, so a line that is already quiet
            // wakes the receiver after one frame time.
            b.sci.lastCharEndNs = nsOf(b, now);
        }
        if (!(v & cRWU)) b.sci.asleep = false;
    } break;
    case rSCSR: break;
    case rSCDR: {
        // The ninth bit comes from bit 6 of SCCR1: 0x40 << 2 = 0x100.
        b.sci.tdr = uint16_t(v | ((b.reg[rSCCR1] & 0x40) << 2));
        uint8_t clear = b.sci.seen & (scTDRE | scTC);
        // TDRE is cleared only if an earlier SCSR read showed it set. Without that read tdr takes
        // the value but TDRE stays as it was, so an empty transmitter does not start.
        if (clear & scTDRE) {
            b.sci.scsr &= uint8_t(~clear);
            b.sci.seen &= uint8_t(~clear);
            if (!b.sci.shifterBusy) sciTransmitNext(b, now);
        }
    } break;
    case rADCTL:
        // Each write starts a new round from now and clears the finished bit; a round in progress
        // is abandoned.
        b.reg[o] = v & 0x3F;
        b.adRunning = (b.reg[rOPTION] & oADPU) != 0;
        b.adStart = now;
        break;
    case rADR1: case rADR1 + 1: case rADR1 + 2: case rADR1 + 3: break;
    case rBPROT:
        // Inside the window protection bits may be cleared as well as set; afterwards they can be
        // set but not cleared before the next reset.
        if (window) b.reg[o] = v & 0x1F;
        else b.reg[o] |= v & 0x1F;
        break;
    case rOPTION: {
        uint8_t prot = 0x33;  // IRQE DLY CR1 CR0
        uint8_t keep = b.reg[o] & prot;
        if (window && !(b.written & wOPTION)) {
            keep = v & prot;
            b.written |= wOPTION;
        }
        b.reg[o] = uint8_t((v & 0xC8) | keep);
        // The rate bits may have changed. The period is measured from the last clear, so this
        // write does not extend the watchdog by itself.
        copSchedule(b);
    } break;
    case rCOPRST:
        // Clearing takes 0x55 and then 0xAA. Other values in between leave the sequence armed.
        if (v == 0x55) {
            b.copArmed = true;
        } else if (v == 0xAA && b.copArmed) {
            b.copArmed = false;
            copClear(b);
        }
        break;
    case rPPROG: ppWrite(b, v); break;
    case rHPRIO:
        if (b.cpu.ccr & ccI) b.reg[o] = uint8_t((b.reg[o] & 0xF0) | (v & 0x0F));
        break;
    case rINIT:
        if (window && !(b.written & wINIT)) {
            b.written |= wINIT;
            b.reg[o] = v;
            // The low digit places the registers and the high digit the RAM: 0x10 puts the
            // registers at 0x0000 and the RAM at 0x1000. regBase must be set before the pages are
            // rebuilt, which moveRam does itself.
            uint16_t regs = uint16_t((v & 0x0F) << 12);
            uint16_t ram = uint16_t((v & 0xF0) << 8);
            b.regBase = regs;
            if (ram != b.ramBase) moveRam(b, ram);
            else buildPageKinds(b);
        }
        break;
    case rTEST1: break;
    case rCONFIG:
        // The register is not changed here; the value is latched like an EEPROM byte and waits for
        // EPGM.
        if (b.reg[rPPROG] & ppEELAT) {
            b.eeAddress = uint16_t(b.regBase + rCONFIG);
            b.eeData = v;
            b.eeLatched = true;
        }
        break;
    case 0x01: case 0x06: case 0x36: case 0x37: case 0x38: break;  // reserved
    default: b.reg[o] = v; break;
    }
}

uint8_t ioRead(void* context, uint16_t a) {
    Board& b = *static_cast<Board*>(context);
    // Brings flags and counters up to this cycle before the access sees them. Resets are held back
    // because an instruction is in progress.
    if (b.cpu.cycles >= b.nextEvent) sync(b, b.cpu.cycles, false);
    // The unsigned difference covers both bounds in one test: addresses below the base wrap to
    // large values.
    if (uint16_t(a - b.regBase) < 64) return regRead(b, a - b.regBase);
    if (a >= eeStart && a <= eeEnd && eepromOn(b) && (b.reg[rPPROG] & ppEELAT)) return 0xFF;
    return b.cpu.mem.bytes[a];
}

void ioWrite(void* context, uint16_t a, uint8_t v) {
    Board& b = *static_cast<Board*>(context);
    if (b.cpu.cycles >= b.nextEvent) sync(b, b.cpu.cycles, false);
    if (uint16_t(a - b.regBase) < 64) {
        regWrite(b, a - b.regBase, v);
        // The write may have created, moved or cancelled deadlines, so nextEvent is worked out
        // afresh. The zero limit ends the CPU's current stretch, letting boardRun look for
        // interrupts and set a new limit.
        sync(b, b.cpu.cycles, false);
        b.cpu.limit = 0;
        return;
    }
    if (a >= eeStart && a <= eeEnd && eepromOn(b)) {
        // Stores to EEPROM do not change memory directly. With EELAT set the last address and
        // value are latched; otherwise the store is ignored.
        if (b.reg[rPPROG] & ppEELAT) {
            b.eeAddress = a;
            b.eeData = v;
            b.eeLatched = true;
        }
        return;
    }
    // Tests pageKind rather than the CPU's table, whose entry for the register page is zero, so
    // RAM around the registers stays writable while ROM does not.
    if (b.pageKind[a >> 8] & pageWritePlain) b.cpu.mem.bytes[a] = v;
}

void resetRegisters(Board& b) {
    static const uint8_t values[64] = {
        0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,  // PORTA - DDRC
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // PORTD - TCNT
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,  // TIC1-3, TOC1
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // TOC2-4, TI4/O5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // TCTL1 - PACNT
        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00,  // SPCR - SCDR
        0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00,  // ADCTL - BPROT
        0x00, 0x10, 0x00, 0x00, 0x26, 0x01, 0x00, 0x00,  // OPTION HPRIO INIT TEST1 CONFIG
    };
    uint8_t keep[6];
    std::memcpy(keep, b.reg + rTIC1, 6);  // input captures survive reset
    std::memcpy(b.reg, values, 64);
    std::memcpy(b.reg + rTIC1, keep, 6);
    // A newly programmed CONFIG becomes visible here, so this must come before eepromOn is used to
    // rebuild the pages.
    b.reg[rCONFIG] = b.configEeprom;
}

void reset(Board& b, ResetCause cause) {
    uint64_t now = b.cpu.cycles;
    b.lastReset = cause;
    b.resets++;
    // The timer and watchdog schedules below measure from this cycle, so it is set before they are
    // computed.
    b.resetCycle = now;
    b.written = 0;
    resetRegisters(b);
    b.regBase = 0x1000;
    // RAM contents survive and move back to address 0. If the RAM is there already, moveRam does
    // nothing, hence the explicit rebuild that follows.
    moveRam(b, 0x0000);
    buildPageKinds(b);
    b.tcntOrigin = int64_t(now);
    b.prescale = 1;
    timerSchedule(b);
    b.paOut = 0;
    b.pacnt = 0;
    b.paGateOpen = false;
    b.portbOut = b.portcOut = b.portdOut = 0;
    b.irqLatch = false;
    b.copArmed = false;
    copClear(b);
    b.adRunning = false;
    b.eeLatched = false;
    Sci& s = b.sci;
    s.scsr = scTDRE | scTC;
    s.seen = 0;
    s.shifterBusy = false;
    s.idleWatch = false;
    s.asleep = false;
    sciUpdateFormat(b);
    s.rx.scanNs = nsOf(b, now);
    Cpu& c = b.cpu;
    c.ccr |= ccS | ccX | ccI;
    c.waiting = c.stopped = false;
    c.halt = Halt::none;
    c.vectorBase = 0xFFC0;
    uint16_t vector = cause == ResetCause::cop ? 0xFFFA : cause == ResetCause::clockMonitor ? 0xFFFC : 0xFFFE;
    // Read after the memory map is back in its reset state, since a RAM placed elsewhere could
    // cover the vector.
    c.pc = uint16_t(b.cpu.mem.bytes[vector] << 8 | b.cpu.mem.bytes[vector + 1]);
    c.limit = 0;
    // Sets nextEvent for the new schedules. Resets are disallowed so that this call cannot lead
    // back into reset.
    sync(b, now, false);
}

// The I-bit sources in their fixed order: HPRIO's code, vector, and whether the
// source asks now.
struct Source {
    uint8_t psel;
    uint16_t vector;
};
// The index ties each row to its case in sourceAsks, and the row order is the default priority, so
// table and switch must change together.
const Source sources[15] = {
    {0x6, 0xFFF2}, {0x7, 0xFFF0}, {0x8, 0xFFEE}, {0x9, 0xFFEC}, {0xA, 0xFFEA},
    {0xB, 0xFFE8}, {0xC, 0xFFE6}, {0xD, 0xFFE4}, {0xE, 0xFFE2}, {0xF, 0xFFE0},
    {0x0, 0xFFDE}, {0x1, 0xFFDC}, {0x2, 0xFFDA}, {0x3, 0xFFD8}, {0x4, 0xFFD6},
};

bool irqAsks(const Board& b) {
    if (b.reg[rOPTION] & oIRQE) return b.irqLatch;
    return !(b.pins[int(Port::control)] & pinIrq);
}

bool sourceAsks(const Board& b, int i) {
    uint8_t f1 = b.reg[rTFLG1] & b.reg[rTMSK1];
    // The mask drops the low bits of TMSK2, which hold the prescaler and no enables.
    uint8_t f2 = b.reg[rTFLG2] & b.reg[rTMSK2] & 0xF0;
    switch (i) {
    case 0: return irqAsks(b);
    case 1: return f2 & fRTI;
    case 2: return f1 & fIC1;
    case 3: return f1 & fIC2;
    case 4: return f1 & fIC3;
    case 5: return f1 & 0x80;
    case 6: return f1 & 0x40;
    case 7: return f1 & 0x20;
    case 8: return f1 & 0x10;
    case 9: return f1 & fI4O5;
    case 10: return f2 & fTOF;
    case 11: return f2 & fPAOV;
    case 12: return f2 & fPAI;
    case 13: return (b.reg[rSPCR] & 0x80) && (b.reg[rSPSR] & 0x90);
    case 14: {
        uint8_t s = b.sci.scsr, c = b.reg[rSCCR2];
        return ((c & cTIE) && (s & scTDRE)) || ((c & cTCIE) && (s & scTC)) ||
               ((c & cRIE) && (s & (scRDRF | scOR))) || ((c & cILIE) && (s & scIDLE));
    }
    default: return false;
    }
}

// The I-bit source to serve, or -1.
int pendingSource(const Board& b) {
    // The source named by HPRIO is tried first, then all in table order. With code 0x8, input
    // capture 1 beats a simultaneous IRQ, which otherwise comes first. Code 0x5 is treated as IRQ.
    int psel = b.reg[rHPRIO] & 0x0F;
    if (psel == 0x5) psel = 0x6;
    for (int i = 0; i < 15; i++) {
        if (sources[i].psel == psel && sourceAsks(b, i)) return i;
    }
    for (int i = 0; i < 15; i++) {
        if (sourceAsks(b, i)) return i;
    }
    return -1;
}

// Takes an interrupt if one is due; true when the CPU's state changed.
bool interrupts(Board& b) {
    Cpu& c = b.cpu;
    bool xirqLow = !(b.pins[int(Port::control)] & pinXirq);
    if (c.stopped) {
        bool irq = !(c.ccr & ccI) && irqAsks(b);
        if (!xirqLow && !irq) return false;
        if (b.reg[rOPTION] & oDLY) c.cycles += 4064;
        c.stopped = false;
        // A masked XIRQ ends STOP but is not served; execution simply continues.
        if (xirqLow && (c.ccr & ccX) && !irq) return true;  // resume without service
    }
    if (xirqLow && !(c.ccr & ccX)) {
        b.lastVector = uint16_t(c.vectorBase + 0x34);
        b.interruptsTaken++;
        cpuInterrupt(c, b.lastVector, true);
        return true;
    }
    if (c.ccr & ccI) return false;
    int i = pendingSource(b);
    if (i < 0) return false;
    // Consumes a latched edge so it is served once. A pin held low in level mode keeps asking.
    if (i == 0) b.irqLatch = false;
    // Table vectors assume the default base 0xFFC0; the offset is carried over to the CPU's
    // current base.
    b.lastVector = uint16_t(sources[i].vector - 0xFFC0 + c.vectorBase);
    b.interruptsTaken++;
    cpuInterrupt(c, b.lastVector, false);
    return true;
}

}  // namespace

BoardDescription defaultBoard() {
    BoardDescription d;
    d.regions[0] = {0x0000, 0xDFFF, RegionKind::ram};
    d.regions[1] = {0xE000, 0xFFFF, RegionKind::rom};
    d.regionCount = 2;
    return d;
}

void boardInit(Board& b, const BoardDescription& d) {
    b.desc = d;
    cpuInit(b.cpu);
    b.cpu.ioContext = &b;
    b.cpu.ioRead = ioRead;
    b.cpu.ioWrite = ioWrite;
    std::memset(b.reg, 0, sizeof b.reg);
    b.configEeprom = d.config & 0x0F;
    // Needed before eepromOn is called below; reset loads it again from the cell.
    b.reg[rCONFIG] = b.configEeprom;
    uint8_t* mem = b.cpu.mem.bytes;
    // Unmapped space and ROM start as 0xFF. Memory has to be ready before reset at the end, which
    // fetches the start address from it.
    std::memset(mem, 0xFF, 65536);
    for (int i = 0; i < d.regionCount; i++) {
        const MemoryRegion& r = d.regions[i];
        if (r.kind == RegionKind::ram) std::memset(mem + r.start, 0, size_t(r.end - r.start + 1));
    }
    if (eepromOn(b)) std::memset(mem + eeStart, 0xFF, 512);
    b.ramBase = 0;
    // Saves the bytes beneath the RAM by hand, as ramBase is already 0 and moveRam would return at
    // once.
    std::memcpy(b.under, mem, 512);
    std::memset(mem, 0, 512);
    std::memset(b.pins, 0, sizeof b.pins);
    // Both interrupt pins are active low, so they start high.
    b.pins[int(Port::control)] = pinIrq | pinXirq;
    b.pins[int(Port::D)] = 0x01;  // RxD idles high
    b.scheduled = 0;
    for (auto& a : b.analog) a = 0;
    wireInit(b.sci.txWire);
    wireInit(b.sci.rxWire);
    b.sci.lastCharEndNs = 0;
    b.sci.tdr = b.sci.rdr = 0;
    b.resets = 0;
    b.interruptsTaken = 0;
    b.lastVector = 0;
    b.cpu.sp = 0x01FF;  // undefined after reset; a usable place to start
    reset(b, ResetCause::powerOn);
    // Starting up is not counted as a reset.
    b.resets = 0;
}

void boardReset(Board& b) { reset(b, ResetCause::pin); }

void boardRun(Board& b, uint64_t untilCycle) {
    Cpu& c = b.cpu;
    while (c.cycles < untilCycle && c.halt == Halt::none) {
        // Between instructions, so a watchdog reset may be carried out here.
        sync(b, c.cycles, true);
        // Taking an interrupt or leaving STOP can advance the clock, so events are synchronised
        // again before the CPU runs.
        if (interrupts(b)) continue;
        if (c.stopped && (b.reg[rOPTION] & oCME)) {  // STOP stops the clock the monitor watches
            reset(b, ResetCause::clockMonitor);
            continue;
        }
        if (c.waiting || c.stopped) {
            // A sleeping CPU executes nothing, so time jumps straight to the next event or the end
            // of the run.
            uint64_t t = b.nextEvent < untilCycle ? b.nextEvent : untilCycle;
            // In STOP just a pin change can wake the CPU; with none scheduled, the rest of the run
            // is skipped.
            if (c.stopped && !b.scheduled) t = untilCycle;
            if (t > c.cycles) c.cycles = t;
            continue;
        }
        c.limit = b.nextEvent < untilCycle ? b.nextEvent : untilCycle;
        cpuRun(c);
    }
}

// Loads memory from outside, bypassing EEPROM protection and ROM write rules. Returns false for
// registers and for addresses where nothing is mapped.
bool boardPoke(Board& b, uint16_t a, uint8_t v) {
    if (uint16_t(a - b.regBase) < 64) return false;
    if (a >= eeStart && a <= eeEnd && eepromOn(b)) {
        b.cpu.mem.bytes[a] = v;
        return true;
    }
    bool internal = uint16_t(a - b.ramBase) < 512;
    bool mapped = internal;
    for (int i = 0; i < b.desc.regionCount && !mapped; i++) {
        const MemoryRegion& r = b.desc.regions[i];
        mapped = a >= r.start && a <= r.end && r.kind != RegionKind::none;
    }
    if (!mapped) return false;
    b.cpu.mem.bytes[a] = v;
    return true;
}

// Reads without side effects: status flags are not marked as seen and no counts are committed.
uint8_t boardPeek(const Board& b, uint16_t a) {
    if (uint16_t(a - b.regBase) < 64) {
        int o = a - b.regBase;
        switch (o) {
        case rSCSR: return b.sci.scsr;
        case rSCDR: return uint8_t(b.sci.rdr);
        case rTCNT: return uint8_t(boardTcnt(b) >> 8);
        case rTCNT + 1: return uint8_t(boardTcnt(b));
        case rPACNT: return b.pacnt;
        default: return b.reg[o];
        }
    }
    return b.cpu.mem.bytes[a];
}

uint64_t boardNowNs(const Board& b) { return nsOf(b, b.cpu.cycles); }
uint64_t boardCyclesAt(const Board& b, uint64_t ns) { return cyclesOf(b, ns); }

uint8_t boardPins(Board& b, Port port) {
    switch (port) {
    case Port::A: return regRead(b, rPORTA);
    case Port::B: return b.portbOut;
    case Port::C: return regRead(b, rPORTC);
    case Port::D: return regRead(b, rPORTD);
    case Port::E: return b.pins[int(Port::E)];
    case Port::control: return b.pins[int(Port::control)];
    }
    return 0xFF;
}

bool boardScheduleInput(Board& b, Port port, uint8_t mask, uint8_t value, uint64_t cycle) {
    if (b.scheduled == 64) return false;
    int i = b.scheduled;
    // Keeps the list sorted. Changes for the same cycle stay in the order they were added.
    while (i > 0 && b.schedule[i - 1].cycle > cycle) {
        b.schedule[i] = b.schedule[i - 1];
        i--;
    }
    b.schedule[i] = {cycle, port, mask, value};
    b.scheduled++;
    // Pulls the next stop forward, or the run could pass the new change. The zero limit makes
    // boardRun pick up the new bound.
    if (cycle < b.nextEvent) b.nextEvent = cycle;
    b.cpu.limit = 0;
    return true;
}

void boardSetAnalog(Board& b, int channel, uint16_t millivolts) { b.analog[channel & 7] = millivolts; }

SerialFormat boardSciFormat(const Board& b) {
    SerialFormat f;
    uint64_t bitCycles = sciBitCycles(b);
    // Rounded down to whole nanoseconds: 208 cycles at 2 MHz are 104000 ns.
    f.bitNs = uint32_t(bitCycles * 1000000000ull / b.desc.eClockHz);
    f.dataBits = (b.reg[rSCCR1] & 0x10) ? 9 : 8;
    f.parity = 'N';
    f.stopBits = 1;
    return f;
}

bool boardSciSend(Board& b, const WireFrame& frame) {
    // Returns false when the wire has no room, and the frame is then not sent.
    if (!wirePush(b.sci.rxWire, frame)) return false;
    uint64_t at = sciRxAt(b);
    if (at < b.nextEvent) b.nextEvent = at;
    b.cpu.limit = 0;
    return true;
}

uint16_t boardTcnt(const Board& b) { return uint16_t(tick(b, b.cpu.cycles)); }

}  // namespace sim
