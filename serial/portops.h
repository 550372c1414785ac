// The device-layer table through which the environment reaches its port, the
// no-device layer that fills it until a real layer is installed, the small
// front that opens COM1..COM4 from the settings, and the end routine that
// closes every port still open when the program ends.
#pragma once
#include <cstdint>

#include <string>

#include "platform/pc/uart16550.h"
#include "serial/uart.h"

constexpr int portOpsSlots = 20;

// Slots 1..20, in this order.
struct PortOps {
    void (*open)(SerialPort*& handle, uint8_t portIndex, int32_t baud, uint8_t parity, uint8_t dataBits,
                 uint8_t stopBits, uint16_t inSize, uint16_t outSize, uint16_t options);
    void (*create)(SerialPort*& handle, uint8_t portIndex, uint16_t inSize, uint16_t outSize);
    void (*close)(SerialPort*& handle);
    void (*setLine)(SerialPort* port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
    void (*readLine)(SerialPort* port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits,
                     bool fromHardware);
    void (*setModem)(SerialPort* port, bool dtr, bool rts);
    void (*readModem)(SerialPort* port, bool& dtr, bool& rts);
    void (*getChar)(SerialPort* port, uint8_t& ch);
    void (*peekChar)(SerialPort* port, uint8_t& ch, uint16_t n);
    void (*putChar)(SerialPort* port, uint8_t ch);
    void (*startTransmit)(SerialPort* port);
    bool (*hasInput)(SerialPort* port);
    bool (*canSend)(SerialPort* port);
    void (*sendBreak)(SerialPort* port);
    void (*enable)(SerialPort* port, bool installVector);
    void (*disable)(SerialPort* port, bool restoreVector);
    void (*saveState)(SerialPort* port, UartState& state);
    void (*restoreState)(SerialPort* port, const UartState& state);
    void (*reportError)(uint16_t code);
    void (*setAddress)(uint8_t portIndex, uint16_t base, uint8_t irq, uint8_t vector);
};
static_assert(sizeof(PortOps) == portOpsSlots * sizeof(void (*)()), "one routine per slot");

struct PortFrontState {
    PortOps portOps;
    SerialPort* commHandle;
    bool endRoutineRegistered;
    // The host line of the last ComOpen: which device, and why it failed.
    HostLineReport hostLine;
};
extern PortFrontState portFront;

// Front constants.
constexpr uint16_t comBufferSize = 100;

// Start-up of the library, in order: the registry (slots emptied, the
// no-device layer in portOps, ClosePortsAtExit in the end routines), then the
// UART layer. Call once at program start, after the port space is set up;
// tests call it before every case.
void serialLibraryInit();
// The two steps on their own.
void serialRegistryInit();
void installNoDeviceLayer();
void installUartLayer();

// The host device behind the port is taken here (what QUOR11_COMn names; see
// hostLine when it cannot be) and given back, as found, by ComClose.
void ComOpen(int16_t comNumber, int16_t baud, uint8_t parityLetter, uint16_t dataBits, uint16_t stopBits);
bool ComHasInput(SerialPort* handle);
void ComGetChar(SerialPort* handle, uint8_t& byte);
void ComFlushInput(SerialPort* handle);
bool ComCanSend(SerialPort* handle);
void ComPutChar(SerialPort* handle, uint8_t byte);
void ComClose(SerialPort* handle);
// What the host refused on the open port's line since the last call ("" none).
std::string ComTakeNotice(SerialPort* handle);

// Closes every port still in the registry, slot 1 to 32, through its closeProc.
void ClosePortsAtExit();
