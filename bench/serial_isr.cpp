// Time the UART interrupt service takes per received byte, against the 16550A
// model: without FIFOs (one interrupt per byte) and with the FIFOs found on
// (receive trigger 14, the FIFO drained in one pass). The figures include the
// model's register emulation behind every port access.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/pc/cpu.h"
#include "platform/pc/ports.h"
#include "platform/pc/uart16550.h"
#include "serial/portops.h"

namespace {

InterruptHandler entry = nullptr;
double handlerNanos = 0;
uint64_t handlerCalls = 0;

void timedEntry() {
    auto t0 = std::chrono::steady_clock::now();
    // entry must be set before this function goes into the vector, as it is called without a null
    // check.
    entry();
    auto t1 = std::chrono::steady_clock::now();
    handlerNanos += std::chrono::duration<double, std::nano>(t1 - t0).count();
    handlerCalls++;
}

void run(bool fifo, int bytes) {
    clockInit();
    // The model's time now moves only through advanceClock, while the measurements use
    // steady_clock and so still see real time.
    useFakeClock(true);
    biosDataInit();
    portsInit();
    uartModelsInit();
    serialLibraryInit();
    auto l = std::make_unique<ScriptedLine>();
    // The plain pointer is taken before l is moved into uartAttach, because the loop below still
    // needs the line to feed it.
    ScriptedLine* line = l.get();
    Uart16550* uart = uartAttach(0x2F8, 3, std::move(l));
    // Bit 0 of the FIFO control register, at base + 2, turns the FIFOs on. It is written before
    // UartOpen so that the open finds them enabled.
    if (fifo) outb(0x2F8 + 2, 0x01);
    SerialPort* port = nullptr;
    UartOpen(port, 1, 115200, parityNone, 8, 1, 65521, 100, defaultPortOptions);
    if (!port) {
        std::printf("open failed: %u\n", serialLib.serialResult);
        return;
    }
    // IRQ 3 arrives at vector 8 + 3 = 0x0B. The vector is read after the open, so the handler in
    // place for the open port is the one that gets timed.
    entry = getInterruptVector(0x0B);
    setInterruptVector(0x0B, timedEntry);
    handlerNanos = 0;
    handlerCalls = 0;
    std::string data(size_t(bytes), 'x');
    uint64_t t = uartCharMicros(*uart);
    int received = 0;
    auto w0 = std::chrono::steady_clock::now();
    // Each pass feeds a whole 1000 bytes, so bytes has to be a multiple of 1000; 200,000 makes 200
    // passes.
    for (int done = 0; done < bytes; done += 1000) {
        line->feed(data.data(), 1000);
        // The 8 extra character times let the tail arrive. With trigger 14, 1000 bytes leave 6
        // below the trigger, which a 16550A reports by its receive timeout after about four
        // character times.
        for (int i = 0; i < 1000 + 8; ++i) {
            advanceClock(t);
            portsService();
        }
        uint8_t ch;
        while (UartHasInput(port)) {
            UartGetChar(port, ch);
            received++;
        }
    }
    auto w1 = std::chrono::steady_clock::now();
    double wall = std::chrono::duration<double, std::nano>(w1 - w0).count();
    std::printf("%-28s bytes %7d  interrupts %7llu  service %7.1f ns/byte  %8.1f ns/interrupt  (whole PC %.1f ns/byte)\n",
                fifo ? "16550A, FIFO on (trigger 14)" : "no FIFO", received,
                static_cast<unsigned long long>(handlerCalls), handlerNanos / received, handlerNanos / double(handlerCalls),
                wall / received);
    // The handler goes back before the close, so UartClose meets the same vector that the open
    // left.
    setInterruptVector(0x0B, entry);
    UartClose(port);
    uartModelsInit();
    useFakeClock(false);
}

}  // namespace

int main() {
    for (int round = 0; round < 2; ++round) {
        if (round == 1) std::puts("-- second round (warm) --");
        run(false, 200000);
        run(true, 200000);
    }
    return 0;
}
