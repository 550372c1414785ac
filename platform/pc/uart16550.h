// A 16550A UART at the register level, wired to a backend that plays the line:
// divisor latch, LCR, MCR with loopback, IER, IIR with its priorities and FIFO
// bits, FCR with the trigger levels and the character time-out, LSR with
// overrun, parity, framing, break, THRE and TEMT, MSR with its delta bits and the
// scratch register. Characters move at the programmed rate from the PC clock
// (a busy poll of LSR counts as a microsecond of time, as the port read would
// take on the real bus), so tests on the fake clock stay deterministic.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Per-byte receive errors, in their LSR bit positions.
constexpr uint8_t rxParityError = 0x04, rxFramingError = 0x08, rxBreak = 0x10;

// MSR input bits, as a backend reports its modem lines.
constexpr uint8_t msrCts = 0x10, msrDsr = 0x20, msrRi = 0x40, msrDcd = 0x80;

struct UartFrame {
    uint16_t divisor = 12;
    uint32_t baud = 9600;   // 115200 / divisor
    uint8_t dataBits = 8;   // 5..8
    char parity = 'N';      // N O E M S
    uint8_t stopBits = 1;   // 1 or 2
    bool operator==(const UartFrame&) const = default;
};

// The far side of the line.
struct UartBackend {
    virtual ~UartBackend() = default;
    // Is a received item waiting? since: the clockMicros() at which it came in.
    virtual bool rxPeek(uint64_t& since) = 0;
    virtual void rxTake(uint8_t& byte, uint8_t& errors) = 0;
    virtual void transmit(uint8_t byte) = 0;
    // Called only with complete frames, and only when the frame changed.
    virtual void applyFrame(const UartFrame& frame) = 0;
    virtual void setModemLines(bool dtr, bool rts) = 0;
    virtual void setBreak(bool on) = 0;
    virtual uint8_t modemInputs() = 0;  // msrCts | msrDsr | msrRi | msrDcd
    // Lets a host backend read and write its device.
    virtual void poll() {}
    // The frame the far side already has, for the registers at power-up.
    virtual bool currentFrame(UartFrame&) { return false; }
    // A line to the real world: what it sends waits on the host side while the
    // receiver is full, so a program that was not scheduled for a while (or ran
    // with interrupts off) loses nothing to an overrun that only the host's
    // scheduling caused; once there is room the backlog comes in at once.
    virtual bool paced() const { return false; }
    // Traffic may come at any moment (a simulated board in conversation): the
    // PC should look at the line often rather than sleep.
    virtual bool busy() { return false; }
    // What went wrong on the host side since the last call (a refused frame,
    // modem lines or break that could not be set), one line; "" when nothing.
    virtual std::string takeNotice() { return std::string(); }
};

// A backend for tests: delivers bytes, errors and breaks on demand and records
// everything the UART did to the line.
struct ScriptedLine : UartBackend {
    struct Item {
        uint8_t byte, errors;
        uint64_t since;
    };
    std::deque<Item> incoming;
    std::vector<uint8_t> sent;
    std::vector<UartFrame> frames;   // every frame applied, in order
    bool dtr = false, rts = false, breakOn = false;
    int breakCount = 0;               // times the break was switched on
    int modemLineChanges = 0;
    uint8_t inputs = msrCts | msrDsr | msrDcd;

    void feed(const void* bytes, size_t n);
    void feedText(const char* text);
    void feedError(uint8_t byte, uint8_t errors);
    void feedBreak();

    bool rxPeek(uint64_t& since) override;
    void rxTake(uint8_t& byte, uint8_t& errors) override;
    void transmit(uint8_t byte) override { sent.push_back(byte); }
    void applyFrame(const UartFrame& f) override { frames.push_back(f); }
    void setModemLines(bool d, bool r) override;
    void setBreak(bool on) override;
    uint8_t modemInputs() override { return inputs; }
};

struct Uart16550 {
    struct RxEntry {
        uint8_t byte, errors;
    };
    uint16_t base = 0;
    uint8_t irq = 0;
    uint8_t sourceId = 0;
    std::unique_ptr<UartBackend> backend;

    // Registers.
    uint8_t ier = 0, lcr = 0x03, mcr = 0, scr = 0, dll = 12, dlm = 0;
    bool fifoEnabled = false;
    uint8_t trigger = 1;
    RxEntry rx[16] = {};
    int rxHead = 0, rxCount = 0;
    uint8_t tx[16] = {};
    int txHead = 0, txCount = 0;
    bool overrun = false;
    uint8_t msrDelta = 0;
    uint8_t msrInputs = 0;     // what the MSR shows now (bits 4..7)
    bool thriPending = false;
    bool timeoutPending = false;

    // Timing (microseconds of PC time).
    uint64_t pollCredit = 0;
    bool tsrBusy = false;
    uint8_t tsrByte = 0;
    uint64_t tsrDoneAt = 0;
    uint64_t rxLineClock = 0;    // when the last received character ended
    uint64_t lastRxActivity = 0; // for the character time-out
    uint64_t lastPoll = 0;

    // What the backend has been given.
    UartFrame applied;
    bool frameKnown = false;
    bool frameDirty = false;
    bool linesKnown = false;
    bool dtrApplied = false, rtsApplied = false;
    bool breakApplied = false;
};

struct UartModelsState {
    Uart16550* models[8];
    int count;
    bool connected[4];  // COM1..COM4 put there by uartConnectPort
};
extern UartModelsState uartModels;

// Removes every model (giving host devices back) and empties the table.
void uartModelsInit();
// Puts a 16550A at base (8 ports) on irq, wired to backend. Null when the
// range is taken or the table is full (the backend is then released).
Uart16550* uartAttach(uint16_t base, uint8_t irq, std::unique_ptr<UartBackend> backend);
void uartDetach(uint16_t base);
Uart16550* uartAt(uint16_t base);
// COM1..COM4 are wired to the host only while the program has the port open:
// uartConnectPort opens what QUOR11_COMn names (a device path for a host
// serial device, pty:LINK for a pseudo-terminal whose slave LINK points to,
// or sim / sim:IMAGE for the simulated board, platform/host/simline.h)
// and puts a UART on the port's base; uartDisconnectPort takes it away again
// and gives the device back as found. A port that already has a UART (a test's)
// is left alone by both.
struct HostLineReport {
    std::string variable;  // QUOR11_COM2
    std::string device;    // what it names; "" when unset or empty
    std::string reason;    // why it could not be opened, in words; "" when it was
};
bool uartConnectPort(int comNumber, HostLineReport& report);
void uartDisconnectPort(int comNumber);
// True while any UART has a character on its way in or out (in its FIFOs, its
// shift register, or waiting at the backend): the line needs the PC to keep
// running, not to sleep.
bool uartLinesBusy();
// The backend's notice for the UART at base ("" when none).
std::string uartTakeNotice(uint16_t base);

// Helpers for tests and for the backends.
UartFrame uartFrameOf(const Uart16550& u);
uint64_t uartCharMicros(const Uart16550& u);
