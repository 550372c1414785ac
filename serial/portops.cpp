#include "serial/portops.h"

#include <cstdlib>

#include "platform/pc/ports.h"

namespace {
void reportError(uint16_t code) { serialLib.serialResult = code; }

void fail() { serialLib.serialResult = serialNoDevice; }

// The no-device layer: every slot only reports that no layer is installed.
void noOpen(SerialPort*&, uint8_t, int32_t, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t) { fail(); }
void noCreate(SerialPort*&, uint8_t, uint16_t, uint16_t) { fail(); }
void noClose(SerialPort*&) { fail(); }
void noSetLine(SerialPort*, int32_t, uint8_t, uint8_t, uint8_t) { fail(); }
void noReadLine(SerialPort*, int32_t&, uint8_t&, uint8_t&, uint8_t&, bool) { fail(); }
void noSetModem(SerialPort*, bool, bool) { fail(); }
void noReadModem(SerialPort*, bool&, bool&) { fail(); }
void noGetChar(SerialPort*, uint8_t&) { fail(); }
void noPeekChar(SerialPort*, uint8_t&, uint16_t) { fail(); }
void noPutChar(SerialPort*, uint8_t) { fail(); }
void noStartTransmit(SerialPort*) { fail(); }
// Answering false keeps a polling caller from going on to read a byte. The no-device routines with
// output parameters leave them unwritten, so serialResult is the only sign of failure.
bool noHasInput(SerialPort*) {
    fail();
    return false;
}
bool noCanSend(SerialPort*) {
    fail();
    return false;
}
void noSendBreak(SerialPort*) { fail(); }
void noEnable(SerialPort*, bool) { fail(); }
void noDisable(SerialPort*, bool) { fail(); }
void noSaveState(SerialPort*, UartState&) { fail(); }
void noRestoreState(SerialPort*, const UartState&) { fail(); }
void noSetAddress(uint8_t, uint16_t, uint8_t, uint8_t) { fail(); }

void uartSaveSlot(SerialPort* port, UartState& state) { UartSaveState(port->baseAddress, state); }

void uartRestoreSlot(SerialPort* port, const UartState& state) {
    uint16_t base = port->baseAddress;
    UartRestoreState(base, state);
    // The register writes can leave conditions pending, and reading these registers takes them
    // away. Only the line status is kept; the modem status, received byte and interrupt cause are
    // dropped.
    port->lineStatus = inb(uint16_t(base + 5));
    inb(uint16_t(base + 6));
    inb(uint16_t(base + 0));
    inb(uint16_t(base + 2));
}

void atExitClose() { ClosePortsAtExit(); }
}  // namespace

// Filled by position, so the order must follow the fields of PortOps. Neighbours with the same
// signature, such as enable and disable, would compile even when swapped.
constexpr PortOps noDeviceOps{noOpen,      noCreate,    noClose,     noSetLine,      noReadLine,
                              noSetModem,  noReadModem, noGetChar,   noPeekChar,     noPutChar,
                              noStartTransmit, noHasInput, noCanSend, noSendBreak,  noEnable,
                              noDisable,   noSaveState, noRestoreState, reportError, noSetAddress};

// Even before start-up a call finds the no-device layer, never an empty slot.
PortFrontState portFront{noDeviceOps, nullptr, false, HostLineReport{}};

// Changes the table only. Ports already open stay in the registry and can still be closed through
// their own closeProc.
void installNoDeviceLayer() { portFront.portOps = noDeviceOps; }

void installUartLayer() {
    portFront.portOps = PortOps{UartOpen,      UartCreate,   UartClose,    UartSetLine,   UartReadLine,
                                UartSetModem,  UartReadModem, UartGetChar, UartPeekChar,  UartPutChar,
                                UartStartTransmit, UartHasInput, UartCanSend, UartSendBreak, UartEnable,
                                UartDisable,   uartSaveSlot,  uartRestoreSlot, reportError, UartSetAddress};
    // The four interrupt entries and free interrupt slots come with the driver's reset.
    for (int k = 1; k <= interruptSlots; ++k) serialLib.interruptSlotUsed[k] = false;
}

void serialRegistryInit() {
    // A failed allocation gives null here; nothing else needs installing for that.
    uartDriverInit();
    installNoDeviceLayer();
    portFront.commHandle = nullptr;
    portFront.hostLine = HostLineReport{};
    if (!portFront.endRoutineRegistered) {
        portFront.endRoutineRegistered = true;
        std::atexit(atExitClose);
    }
}

void serialLibraryInit() {
    serialRegistryInit();
    installUartLayer();
}

void ComOpen(int16_t comNumber, int16_t baud, uint8_t parityLetter, uint16_t dataBits, uint16_t stopBits) {
    if (comNumber < 1 || comNumber > 4) {
        // Not a port of the front: no UART answers there.
        serialLib.serialResult = serialNoUart;
        portFront.commHandle = nullptr;
        return;
    }
    uartConnectPort(comNumber, portFront.hostLine);
    uint8_t parity = parityLetter == 'N' ? parityNone : parityLetter == 'O' ? parityOdd : parityEven;
    portFront.portOps.open(portFront.commHandle, uint8_t(comNumber - 1), int32_t(baud), parity, uint8_t(dataBits),
                           uint8_t(stopBits), comBufferSize, comBufferSize, defaultPortOptions);
    if (!portFront.commHandle) uartDisconnectPort(comNumber);
}

bool ComHasInput(SerialPort* handle) { return portFront.portOps.hasInput(handle); }

void ComGetChar(SerialPort* handle, uint8_t& byte) { portFront.portOps.getChar(handle, byte); }

// PortOps has no slot for flushing, so this goes straight to the driver and needs a real port
// whichever layer is installed.
void ComFlushInput(SerialPort* handle) { UartFlushInput(handle); }

bool ComCanSend(SerialPort* handle) { return portFront.portOps.canSend(handle); }

void ComPutChar(SerialPort* handle, uint8_t byte) { portFront.portOps.putChar(handle, byte); }

void ComClose(SerialPort* handle) {
    int comNumber = handle ? handle->portIndex + 1 : 0;
    portFront.portOps.close(handle);
    uartDisconnectPort(comNumber);
}

std::string ComTakeNotice(SerialPort* handle) {
    return handle ? uartTakeNotice(handle->baseAddress) : std::string();
}

void ClosePortsAtExit() {
    for (int k = 1; k <= registrySlots; ++k) {
        // Taken by reference because closeProc clears the handle it is given, here the registry
        // slot itself.
        SerialPort*& slot = serialLib.portRegistry[k];
        if (slot && slot->closeProc) slot->closeProc(slot);
    }
}
