/*
 * Runs a simulated board inside the process and presents its serial port as a UART backend.
 * Nothing runs in the background: rxPeek, transmit, poll and the start of a break first call
 * advance(), which runs the board up to the PC's clock and decodes what it sent into the incoming
 * queue. Board time and PC time are tied together by originMicros. openSimLine builds the board,
 * loads its image and resets it before the line is handed out.
 */
#include "platform/host/simline.h"

#include <cstdio>
#include <deque>
#include <new>

#include "platform/pc/clock.h"
#include "platform/host/datafiles.h"
#include "sim/board.h"
#include "sim/loader.h"

namespace {

// After this much PC time without the line being looked at (the program was
// stopped, or the machine slept) the board does not run the gap: it pauses.
constexpr uint64_t longestCatchUpMicros = 1000000;
// The line counts as busy this long after its last byte either way, so the
// PC keeps looking often while a conversation goes on.
constexpr uint64_t busyAfterTrafficMicros = 1000000;

struct SimLine : UartBackend {
    struct Item {
        uint8_t byte, errors;
        uint64_t since;
    };
    std::unique_ptr<sim::Board> board;
    uint64_t originMicros = 0;  // PC time of board time 0
    sim::SerialFormat pcFormat;
    sim::SerialReceiver rx;     // the PC's receiver on the board's transmit wire
    std::deque<Item> incoming;
    uint64_t lastTraffic = 0;

    // The board up to the PC's now, and what it sent decoded in the PC's frame.
    void advance() {
        sim::Board& b = *board;
        uint64_t now = clockMicros();
        uint64_t boardMicros = sim::boardNowNs(b) / 1000;
        // Moving the origin forward hides the gap from the board. With origin 0, board time 5 s
        // and PC time 65 s, the origin becomes 59 s, so the board runs just one second, up to 6 s.
        if (now > originMicros + boardMicros + longestCatchUpMicros)
            originMicros = now - boardMicros - longestCatchUpMicros;
        uint64_t target = sim::boardCyclesAt(b, (now - originMicros) * 1000);
        // The board may already have reached or passed the target, in which case it is not run.
        if (target > b.cpu.cycles) sim::boardRun(b, target);
        // Set on each pass, so a frame changed by applyFrame applies to the characters decoded
        // from now on.
        rx.fmt = pcFormat;
        sim::SerialChar c;
        while (sim::serialReceive(rx, b.sci.txWire, sim::boardNowNs(b), c)) {
            uint8_t errors = 0;
            // A break is reported with a framing error as well, as a 16550 does.
            if (c.isBreak) errors = rxBreak | rxFramingError;
            else {
                if (c.framingError) errors |= rxFramingError;
                if (c.parityError) errors |= rxParityError;
            }
            // The start of the character is converted from board time to PC time, the clock that
            // rxPeek's callers work with.
            incoming.push_back({uint8_t(c.data), errors, originMicros + c.startNs / 1000});
            lastTraffic = now;
        }
        // What the receiver has scanned is not needed again; without this the record of the wire
        // would keep growing.
        sim::wireDropBefore(b.sci.txWire, rx.scanNs);
    }

    bool rxPeek(uint64_t& since) override {
        advance();
        if (incoming.empty()) return false;
        since = incoming.front().since;
        return true;
    }
    // An empty queue gives a zero byte without errors, so a call without a prior rxPeek does no
    // harm.
    void rxTake(uint8_t& byte, uint8_t& errors) override {
        if (incoming.empty()) {
            byte = 0;
            errors = 0;
            return;
        }
        byte = incoming.front().byte;
        errors = incoming.front().errors;
        incoming.pop_front();
    }
    void transmit(uint8_t byte) override {
        // The board is brought up to date first, so that the character starts at the present
        // moment on its wire.
        advance();
        sim::Board& b = *board;
        uint16_t data = byte;
        // Mark parity travels as an extra data bit set to 1, just above the real ones: with 7 data
        // bits, 0x41 is sent as 0xC1. Space parity leaves that bit 0.
        if (markParity) data = uint16_t(data | (1u << pcDataBits));
        sim::boardSciSend(b, sim::serialEncode(pcFormat, data, sim::boardNowNs(b)));
        lastTraffic = clockMicros();
    }
    void applyFrame(const UartFrame& frame) override {
        pcFormat = simFormatOf(frame);
        markParity = frame.parity == 'M';
        pcDataBits = frame.dataBits;
    }
    void setModemLines(bool, bool) override {}
    void setBreak(bool on) override {
        // Ending a break needs no action, because serialBreak supplies the whole break when it
        // begins.
        if (!on) return;
        advance();
        sim::boardSciSend(*board, sim::serialBreak(pcFormat, sim::boardNowNs(*board)));
    }
    uint8_t modemInputs() override { return msrCts | msrDsr | msrDcd; }
    void poll() override { advance(); }
    bool paced() const override { return true; }
    bool busy() override {
        return !incoming.empty() || clockMicros() < lastTraffic + busyAfterTrafficMicros;
    }
    bool markParity = false;
    uint8_t pcDataBits = 8;
};

// The first folder whose image can be opened for reading wins; an empty string means none had it.
std::string findMonitor() {
    for (const std::string& folder : programDataFolders()) {
        std::string path = folder + "/" + simMonitorImage;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            std::fclose(f);
            return path;
        }
    }
    return std::string();
}

}  // namespace

sim::SerialFormat simFormatOf(const UartFrame& frame) {
    sim::SerialFormat f;
    uint32_t divisor = frame.divisor ? frame.divisor : 1;
    // Adding half the divisor, 57600, rounds to the nearest nanosecond: divisor 12, which is 9600
    // baud, gives 104167. A zero divisor is treated as 1.
    f.bitNs = uint32_t((uint64_t(divisor) * 1000000000ull + 57600) / 115200);
    f.dataBits = frame.dataBits;
    f.stopBits = frame.stopBits;
    f.parity = frame.parity == 'E' || frame.parity == 'O' ? frame.parity : 'N';
    // The simulator's format is given no mark or space parity; the parity bit becomes one more
    // data bit, so 7 bits with mark parity are framed as 8 without parity.
    if (frame.parity == 'M' || frame.parity == 'S') f.dataBits = uint8_t(frame.dataBits + 1);
    return f;
}

// rest is what follows the word sim: nothing selects the monitor image, and ":IMAGE" names a file.
// A lone colon is refused. On failure it returns null with error set.
std::unique_ptr<UartBackend> openSimLine(const char* rest, std::string& error) {
    std::string image;
    if (rest[0] == ':' && rest[1]) {
        image = rest + 1;
    } else if (rest[0] == 0) {
        image = findMonitor();
        if (image.empty()) {
            error = std::string("the board's monitor image ") + simMonitorImage +
                    " is neither beside the program nor in its data folder";
            return nullptr;
        }
    } else {
        error = "a simulated board is named sim or sim:IMAGE";
        return nullptr;
    }
    std::unique_ptr<SimLine> line(new (std::nothrow) SimLine);
    if (line) line->board.reset(new (std::nothrow) sim::Board);
    if (!line || !line->board) {
        error = "there is no memory for the simulated board";
        return nullptr;
    }
    sim::Board& b = *line->board;
    sim::boardInit(b, sim::defaultBoard());
    sim::LoadResult loaded = sim::loadImageFile(b, image.c_str());
    if (!loaded.ok) {
        error = image + ": " + loaded.error;
        return nullptr;
    }
    // Two 0xFF bytes at the reset vector's address are taken to mean that the image left it unset,
    // so the board would have nowhere to start.
    if (sim::boardPeek(b, 0xFFFE) == 0xFF && sim::boardPeek(b, 0xFFFF) == 0xFF) {
        error = image + " sets no reset vector";
        return nullptr;
    }
    sim::boardReset(b);
    // Taken after loading and reset, so the time they needed is not charged to the board.
    line->originMicros = clockMicros();
    line->rx.scanNs = 0;
    return line;
}
