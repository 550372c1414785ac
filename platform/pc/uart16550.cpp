#include "platform/pc/uart16550.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/clock.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/host/serialhost.h"
#include "platform/host/simline.h"

UartModelsState uartModels;

// ---- scripted line ----

void ScriptedLine::feed(const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint64_t now = clockMicros();
    for (size_t i = 0; i < n; ++i) incoming.push_back({p[i], 0, now});
}

void ScriptedLine::feedText(const char* text) { feed(text, std::strlen(text)); }

void ScriptedLine::feedError(uint8_t byte, uint8_t errors) {
    incoming.push_back({byte, uint8_t(errors & (rxParityError | rxFramingError | rxBreak)), clockMicros()});
}

void ScriptedLine::feedBreak() { incoming.push_back({0x00, uint8_t(rxBreak | rxFramingError), clockMicros()}); }

bool ScriptedLine::rxPeek(uint64_t& since) {
    if (incoming.empty()) return false;
    since = incoming.front().since;
    return true;
}

void ScriptedLine::rxTake(uint8_t& byte, uint8_t& errors) {
    byte = incoming.front().byte;
    errors = incoming.front().errors;
    incoming.pop_front();
}

void ScriptedLine::setModemLines(bool d, bool r) {
    dtr = d;
    rts = r;
    modemLineChanges++;
}

void ScriptedLine::setBreak(bool on) {
    if (on && !breakOn) breakCount++;
    breakOn = on;
}

// ---- the UART ----

static bool loopback(const Uart16550& u) { return (u.mcr & 0x10) != 0; }
static bool dlab(const Uart16550& u) { return (u.lcr & 0x80) != 0; }
static int txCapacity(const Uart16550& u) { return u.fifoEnabled ? 16 : 1; }
static int rxCapacity(const Uart16550& u) { return u.fifoEnabled ? 16 : 1; }

UartFrame uartFrameOf(const Uart16550& u) {
    UartFrame f;
    f.divisor = uint16_t(u.dll | (u.dlm << 8));
    f.baud = f.divisor ? 115200u / f.divisor : 115200u;
    f.dataBits = uint8_t((u.lcr & 3) + 5);
    f.stopBits = (u.lcr & 4) ? 2 : 1;
    static const char par[8] = {'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};
    f.parity = par[(u.lcr >> 3) & 7];
    return f;
}

uint64_t uartCharMicros(const Uart16550& u) {
    uint32_t div = uint32_t(u.dll | (u.dlm << 8));
    if (div == 0) div = 65536;
    uint32_t bits = 1 + (u.lcr & 3) + 5 + ((u.lcr & 0x08) ? 1 : 0) + ((u.lcr & 4) ? 2 : 1);
    uint64_t us = uint64_t(bits) * div * 1000000u / 115200u;
    return us ? us : 1;
}

static uint64_t modelNow(const Uart16550& u) { return clockMicros() + u.pollCredit; }

static uint8_t modemInputsNow(Uart16550& u) {
    if (loopback(u)) {
        uint8_t m = 0;
        if (u.mcr & 0x02) m |= msrCts;
        if (u.mcr & 0x01) m |= msrDsr;
        if (u.mcr & 0x04) m |= msrRi;
        if (u.mcr & 0x08) m |= msrDcd;
        return m;
    }
    return u.backend ? uint8_t(u.backend->modemInputs() & 0xF0) : 0;
}

static void refreshModem(Uart16550& u) {
    uint8_t now = modemInputsNow(u);
    uint8_t changed = now ^ u.msrInputs;
    if (changed & msrCts) u.msrDelta |= 0x01;
    if (changed & msrDsr) u.msrDelta |= 0x02;
    if ((u.msrInputs & msrRi) && !(now & msrRi)) u.msrDelta |= 0x04;  // trailing edge
    if (changed & msrDcd) u.msrDelta |= 0x08;
    u.msrInputs = now;
}

static bool topHasError(const Uart16550& u) { return u.rxCount > 0 && u.rx[u.rxHead].errors != 0; }

static uint8_t pendingCause(const Uart16550& u) {
    if ((u.ier & 0x04) && (u.overrun || topHasError(u))) return 0x06;
    if ((u.ier & 0x01) && u.fifoEnabled && u.timeoutPending && u.rxCount > 0) return 0x0C;
    if ((u.ier & 0x01) && u.rxCount >= (u.fifoEnabled ? u.trigger : 1)) return 0x04;
    if ((u.ier & 0x02) && u.thriPending) return 0x02;
    if ((u.ier & 0x08) && (u.msrDelta & 0x0F)) return 0x00;
    return 0x01;
}

static void updateIrq(Uart16550& u) {
    bool high = pendingCause(u) != 0x01 && (u.mcr & 0x08);
    picSetLine(u.irq, u.sourceId, high);
}

static void applyFrameIfChanged(Uart16550& u) {
    u.frameDirty = false;
    if (!u.backend) return;
    UartFrame f = uartFrameOf(u);
    if (u.frameKnown && f == u.applied) return;
    u.applied = f;
    u.frameKnown = true;
    u.backend->applyFrame(f);
}

static void applyModemLines(Uart16550& u) {
    if (!u.backend || loopback(u)) return;  // loopback leaves the host's lines alone
    bool dtr = u.mcr & 0x01, rts = u.mcr & 0x02;
    if (u.linesKnown && dtr == u.dtrApplied && rts == u.rtsApplied) return;
    u.linesKnown = true;
    u.dtrApplied = dtr;
    u.rtsApplied = rts;
    u.backend->setModemLines(dtr, rts);
}

static void applyBreak(Uart16550& u) {
    bool on = (u.lcr & 0x40) && !loopback(u);
    if (!u.backend || on == u.breakApplied) return;
    u.breakApplied = on;
    u.backend->setBreak(on);
}

static void receiveByte(Uart16550& u, uint8_t byte, uint8_t errors, uint64_t at) {
    byte &= uint8_t(0xFF >> (3 - (u.lcr & 3)));  // bits above the word length read 0
    u.lastRxActivity = at;
    u.timeoutPending = false;
    if (u.rxCount >= rxCapacity(u)) {
        u.overrun = true;
        if (!u.fifoEnabled) {
            // The holding register is overwritten by the new character.
            u.rx[u.rxHead] = {byte, errors};
        }
        return;
    }
    u.rx[(u.rxHead + u.rxCount) % 16] = {byte, errors};
    u.rxCount++;
}

static void loadTransmitter(Uart16550& u, uint64_t start) {
    if (u.tsrBusy || u.txCount == 0) return;
    u.tsrByte = u.tx[u.txHead];
    u.txHead = (u.txHead + 1) % 16;
    u.txCount--;
    u.tsrBusy = true;
    u.tsrDoneAt = start + uartCharMicros(u);
    if (u.txCount == 0) u.thriPending = true;
}

static bool uartStep(void* ctx, uint64_t clockNow) {
    Uart16550& u = *static_cast<Uart16550*>(ctx);
    uint64_t now = clockNow + u.pollCredit;
    if (u.backend && (now - u.lastPoll >= 200 || now < u.lastPoll)) {
        u.lastPoll = now;
        u.backend->poll();
        uint8_t before = u.msrDelta;
        refreshModem(u);
        if (before != u.msrDelta) {
            updateIrq(u);
            return true;
        }
    }
    // The character in the shift register has gone out.
    if (u.tsrBusy && now >= u.tsrDoneAt) {
        uint64_t done = u.tsrDoneAt;
        u.tsrBusy = false;
        if (loopback(u)) {
            receiveByte(u, u.tsrByte, 0, done);
        } else if (u.backend) {
            if (u.frameDirty && !dlab(u)) applyFrameIfChanged(u);
            u.backend->transmit(u.tsrByte);
        }
        loadTransmitter(u, done);
        updateIrq(u);
        return true;
    }
    // The next character has come in off the line.
    uint64_t since = 0;
    if (!loopback(u) && u.backend && u.backend->rxPeek(since)) {
        uint64_t startAt = since > u.rxLineClock ? since : u.rxLineClock;
        uint64_t arrives = startAt + uartCharMicros(u);
        // A host line holds its next byte while the receiver is full.
        bool held = u.backend->paced() && u.rxCount >= rxCapacity(u);
        if (arrives <= now && !held) {
            uint8_t b = 0, e = 0;
            u.backend->rxTake(b, e);
            u.rxLineClock = arrives;
            receiveByte(u, b, e, arrives);
            updateIrq(u);
            return true;
        }
    }
    // Four character times without traffic with bytes waiting in the FIFO.
    if (u.fifoEnabled && u.rxCount > 0 && !u.timeoutPending && now >= u.lastRxActivity + 4 * uartCharMicros(u)) {
        u.timeoutPending = true;
        updateIrq(u);
        return true;
    }
    return false;
}

// With the divisor latch closed the divisor and the frame are complete.
static void uartSettle(void* ctx) {
    Uart16550& u = *static_cast<Uart16550*>(ctx);
    if (u.frameDirty && !dlab(u)) applyFrameIfChanged(u);
}

static uint8_t readLsr(Uart16550& u) {
    uint8_t v = 0;
    if (u.rxCount > 0) v |= 0x01;
    if (u.overrun) v |= 0x02;
    if (u.rxCount > 0) v |= u.rx[u.rxHead].errors;
    if (u.txCount == 0) v |= 0x20;
    if (u.txCount == 0 && !u.tsrBusy) v |= 0x40;
    if (u.fifoEnabled) {
        for (int i = 0; i < u.rxCount; ++i)
            if (u.rx[(u.rxHead + i) % 16].errors) v |= 0x80;
    }
    // Someone waiting for the transmitter spends bus time doing so.
    if (!(v & 0x40)) u.pollCredit += 1;
    u.overrun = false;
    if (u.rxCount > 0) u.rx[u.rxHead].errors = 0;
    return v;
}

static uint8_t uartRead(void* ctx, uint16_t off) {
    Uart16550& u = *static_cast<Uart16550*>(ctx);
    uint8_t v = 0xFF;
    switch (off) {
    case 0:
        if (dlab(u)) {
            v = u.dll;
            break;
        }
        if (u.rxCount > 0) {
            v = u.rx[u.rxHead].byte;
            u.rxHead = (u.rxHead + 1) % 16;
            u.rxCount--;
        } else {
            v = u.rx[(u.rxHead + 15) % 16].byte;
        }
        u.lastRxActivity = modelNow(u);
        u.timeoutPending = false;
        break;
    case 1:
        v = dlab(u) ? u.dlm : u.ier;
        break;
    case 2: {
        uint8_t cause = pendingCause(u);
        if (cause == 0x02) u.thriPending = false;
        v = uint8_t(cause | (u.fifoEnabled ? 0xC0 : 0x00));
        break;
    }
    case 3:
        v = u.lcr;
        break;
    case 4:
        v = u.mcr;
        break;
    case 5:
        v = readLsr(u);
        break;
    case 6:
        refreshModem(u);
        v = uint8_t(u.msrInputs | u.msrDelta);
        u.msrDelta = 0;
        break;
    case 7:
        v = u.scr;
        break;
    }
    updateIrq(u);
    return v;
}

static void uartWrite(void* ctx, uint16_t off, uint8_t v) {
    Uart16550& u = *static_cast<Uart16550*>(ctx);
    switch (off) {
    case 0:
        if (dlab(u)) {
            u.dll = v;
            break;
        }
        if (u.txCount < txCapacity(u)) {
            u.tx[(u.txHead + u.txCount) % 16] = v;
            u.txCount++;
        } else if (!u.fifoEnabled) {
            u.tx[u.txHead] = v;
        }
        u.thriPending = false;
        if (u.frameDirty && !loopback(u) && !dlab(u)) applyFrameIfChanged(u);
        loadTransmitter(u, modelNow(u));
        break;
    case 1:
        if (dlab(u)) {
            u.dlm = v;
            break;
        }
        u.ier = v & 0x0F;
        if ((v & 0x02) && u.txCount == 0) u.thriPending = true;
        break;
    case 2: {
        bool en = v & 0x01;
        if (en != u.fifoEnabled) {
            u.rxCount = u.txCount = 0;
            u.timeoutPending = false;
        }
        u.fifoEnabled = en;
        if (en) {
            if (v & 0x02) {
                u.rxCount = 0;
                u.timeoutPending = false;
            }
            if (v & 0x04) u.txCount = 0;
            static const uint8_t levels[4] = {1, 4, 8, 14};
            u.trigger = levels[v >> 6];
        }
        if (u.txCount == 0 && (u.ier & 0x02)) u.thriPending = true;
        break;
    }
    case 3: {
        uint8_t old = u.lcr;
        u.lcr = v;
        // Applied when the PC settles or at the first byte sent; a driver that
        // writes divisor and frame in several steps is never seen half way.
        if ((old & 0x3F) != (v & 0x3F)) u.frameDirty = true;
        applyBreak(u);
        break;
    }
    case 4:
        u.mcr = v & 0x1F;
        refreshModem(u);
        applyModemLines(u);
        applyBreak(u);
        break;
    case 7:
        u.scr = v;
        break;
    default:
        break;  // LSR and MSR writes are factory tests
    }
    if (off == 1 && dlab(u)) u.frameDirty = true;
    if (off == 0 && dlab(u)) u.frameDirty = true;
    updateIrq(u);
}

namespace {
const uint16_t comBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
const uint8_t comIrqs[4] = {4, 3, 4, 3};

// "No such file or directory" reads "no such file or directory" inside a sentence.
std::string inWords(std::string reason) {
    if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' && reason[1] <= 'z')
        reason[0] = char(reason[0] - 'A' + 'a');
    return reason;
}
}  // namespace

void uartModelsInit() {
    for (int i = 0; i < uartModels.count; ++i) {
        Uart16550* u = uartModels.models[i];
        if (!u) continue;
        picSetLine(u->irq, u->sourceId, false);
        portsUnmap(u->base);
        delete u;
    }
    uartModels.count = 0;
    for (auto& m : uartModels.models) m = nullptr;
    for (bool& c : uartModels.connected) c = false;
}

Uart16550* uartAt(uint16_t base) {
    for (int i = 0; i < uartModels.count; ++i)
        if (uartModels.models[i]->base == base) return uartModels.models[i];
    return nullptr;
}

Uart16550* uartAttach(uint16_t base, uint8_t irq, std::unique_ptr<UartBackend> backend) {
    if (uartModels.count >= 8) return nullptr;
    Uart16550* u = new Uart16550;
    u->base = base;
    u->irq = uint8_t(irq & 15);
    // Source ids 8.. are the UARTs; a free one is used so that lines can be shared.
    uint8_t id = 8;
    for (bool clash = true; clash;) {
        clash = false;
        for (int i = 0; i < uartModels.count; ++i)
            if (uartModels.models[i]->sourceId == id) {
                clash = true;
                ++id;
            }
    }
    u->sourceId = id;
    u->backend = std::move(backend);
    UartFrame f;
    if (u->backend && u->backend->currentFrame(f)) {
        u->dll = uint8_t(f.divisor);
        u->dlm = uint8_t(f.divisor >> 8);
        uint8_t lcr = uint8_t(f.dataBits - 5) & 3;
        if (f.stopBits == 2) lcr |= 4;
        if (f.parity == 'O') lcr |= 0x08;
        if (f.parity == 'E') lcr |= 0x18;
        if (f.parity == 'M') lcr |= 0x28;
        if (f.parity == 'S') lcr |= 0x38;
        u->lcr = lcr;
        u->applied = uartFrameOf(*u);
        u->frameKnown = true;
    }
    u->lastRxActivity = u->rxLineClock = u->lastPoll = clockMicros();
    u->msrInputs = modemInputsNow(*u);
    PortDevice d;
    d.base = base;
    d.count = 8;
    d.context = u;
    d.read = uartRead;
    d.write = uartWrite;
    d.step = uartStep;
    d.settle = uartSettle;
    if (!portsMap(d)) {
        delete u;
        return nullptr;
    }
    uartModels.models[uartModels.count++] = u;
    return u;
}

void uartDetach(uint16_t base) {
    for (int i = 0; i < uartModels.count; ++i) {
        Uart16550* u = uartModels.models[i];
        if (u->base != base) continue;
        for (int c = 0; c < 4; ++c)
            if (comBases[c] == base) uartModels.connected[c] = false;
        picSetLine(u->irq, u->sourceId, false);
        portsUnmap(base);
        delete u;
        for (int j = i + 1; j < uartModels.count; ++j) uartModels.models[j - 1] = uartModels.models[j];
        uartModels.models[--uartModels.count] = nullptr;
        return;
    }
}

bool uartConnectPort(int comNumber, HostLineReport& report) {
    report = HostLineReport{};
    if (comNumber < 1 || comNumber > 4) return false;
    const int i = comNumber - 1;
    report.variable = "QUOR11_COM" + std::to_string(comNumber);
    const char* value = std::getenv(report.variable.c_str());
    report.device = value ? value : "";
    if (uartAt(comBases[i])) return true;
    if (report.device.empty()) {
        report.reason = report.variable + " names no host device";
        return false;
    }
    std::string error;
    std::unique_ptr<UartBackend> b;
    if (report.device.rfind("pty:", 0) == 0) b = openPtyLine(report.device.c_str() + 4, error);
    else if (report.device == "sim" || report.device.rfind("sim:", 0) == 0) b = openSimLine(report.device.c_str() + 3, error);
    else b = openHostSerial(report.device.c_str(), error);
    if (!b) {
        report.reason = inWords(error.empty() ? "it cannot be opened" : error);
        return false;
    }
    if (!uartAttach(comBases[i], comIrqs[i], std::move(b))) {
        report.reason = "the port's addresses are taken";
        return false;
    }
    uartModels.connected[i] = true;
    return true;
}

void uartDisconnectPort(int comNumber) {
    if (comNumber < 1 || comNumber > 4 || !uartModels.connected[comNumber - 1]) return;
    uartModels.connected[comNumber - 1] = false;
    uartDetach(comBases[comNumber - 1]);
}

bool uartLinesBusy() {
    for (int i = 0; i < uartModels.count; ++i) {
        Uart16550* u = uartModels.models[i];
        uint64_t since = 0;
        if (u->rxCount > 0 || u->txCount > 0 || u->tsrBusy) return true;
        if (u->backend && (u->backend->rxPeek(since) || u->backend->busy())) return true;
    }
    return false;
}

std::string uartTakeNotice(uint16_t base) {
    Uart16550* u = uartAt(base);
    return u && u->backend ? u->backend->takeNotice() : std::string();
}
