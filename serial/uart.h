// The UART port driver: finds and probes the 8250/16450/16550 behind a PC
// serial port, programs rate, frame and modem lines, installs an interrupt
// entry and moves bytes between the line and two ring buffers per port.
// It never shows anything: every outcome is a code in serialLib.serialResult.
#pragma once
#include <cstdint>

#include "platform/pc/cpu.h"

// Options word bits.
constexpr uint16_t optRestoreAtClose = 0x0010;
constexpr uint16_t optDropModemAtClose = 0x0020;
constexpr uint16_t optRaiseDtrRts = 0x0040;
constexpr uint16_t optSecondController = 0x1000;
constexpr uint16_t defaultPortOptions = 0x0077;

// Parity codes.
constexpr uint8_t parityNone = 0, parityOdd = 1, parityEven = 2, parityMark = 3, paritySpace = 4;

// UART classes.
constexpr uint8_t uartNone = 0, uart8250B = 1, uart16450 = 2, uart16550 = 3, uart16550A = 4;
const char* uartClassName(uint8_t uartClass);

// Result codes.
constexpr uint16_t serialOk = 0;
constexpr uint16_t serialNoMemory = 8;
constexpr uint16_t serialNoSlot = 2900;
constexpr uint16_t serialNoInput = 2922;
constexpr uint16_t serialBadBufferSize = 8901;
constexpr uint16_t serialNoDevice = 8905;
constexpr uint16_t serialNoUart = 8906;
constexpr uint16_t serialOverrun = 12901;
constexpr uint16_t serialParityError = 12902;
constexpr uint16_t serialFramingError = 12903;
constexpr uint16_t serialBufferFull = 12921;  // input bytes lost, or output full
constexpr uint16_t serialBadBaud = 18903;
constexpr uint16_t serialBadPosition = 18904;

// The UART as found at open, written back at close.
struct UartState {
    uint8_t ier, mcr, lcr;
    uint8_t divisorLow, divisorHigh;
    uint8_t fifoState;
    InterruptHandler vector;
};

struct SerialPort;
using PortCloseProc = void (*)(SerialPort*& handle);

struct SerialPort {
    uint16_t baseAddress;
    uint16_t options;
    uint16_t inSize;
    uint16_t inCount;
    uint16_t outSize;
    uint16_t outCount;
    uint16_t overflowCount;
    int32_t baud;
    uint8_t *inBuffer, *inHead, *inTail, *inEnd;
    uint8_t *outBuffer, *outHead, *outTail, *outEnd;
    uint8_t portIndex;
    uint8_t vector;
    uint8_t irq;
    uint8_t ierShadow;
    uint8_t registrySlot;
    uint8_t interruptSlot;
    uint8_t mcrShadow;
    uint8_t lineStatus;
    uint8_t lcrShadow;
    bool txIdle;
    bool thrArmed;
    uint8_t parity;
    uint8_t dataBits;
    uint8_t stopBits;
    PortCloseProc closeProc;
    UartState savedState;
};

constexpr int registrySlots = 32;
constexpr int interruptSlots = 4;

struct SerialLibState {
    uint16_t serialResult;
    uint16_t uartBases[8];
    uint8_t uartIrqs[8];
    uint8_t uartVectors[8];
    uint8_t com34Mode;
    SerialPort* portRegistry[registrySlots + 1];   // 1..32
    bool interruptSlotUsed[interruptSlots + 1];     // 1..4
    InterruptHandler interruptEntries[interruptSlots + 1];
    // Tests: the allocation with this number (counted from 1 since init) fails; 0 never.
    uint32_t failAllocation;
    uint32_t allocations;
    int32_t blocksHeld;                             // allocated and not yet released
};
extern SerialLibState serialLib;

// Resets the result, the address tables, the registry and the interrupt slots.
// Records of ports still registered are released without touching the UART.
void uartDriverInit();

void UartOpen(SerialPort*& handle, uint8_t portIndex, int32_t baud, uint8_t parity, uint8_t dataBits,
              uint8_t stopBits, uint16_t inSize, uint16_t outSize, uint16_t options);
void UartCreate(SerialPort*& handle, uint8_t portIndex, uint16_t inSize, uint16_t outSize);
void UartClose(SerialPort*& handle);
void UartSetLine(SerialPort* port, int32_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void UartReadLine(SerialPort* port, int32_t& baud, uint8_t& parity, uint8_t& dataBits, uint8_t& stopBits,
                  bool fromHardware);
void UartSetModem(SerialPort* port, bool dtr, bool rts);
void UartReadModem(SerialPort* port, bool& dtr, bool& rts);
void UartGetChar(SerialPort* port, uint8_t& ch);
void UartPeekChar(SerialPort* port, uint8_t& ch, uint16_t n);
bool UartHasInput(SerialPort* port);
void UartFlushInput(SerialPort* port);
void UartPutChar(SerialPort* port, uint8_t ch);
bool UartCanSend(SerialPort* port);
void UartStartTransmit(SerialPort* port);
void UartTransmitNext(SerialPort* port);
void UartWriteByte(SerialPort* port, uint8_t b);
void UartSendBreak(SerialPort* port);
void UartEnable(SerialPort* port, bool installVector);
void UartDisable(SerialPort* port, bool restoreVector);
void UartSaveState(uint16_t base, UartState& state);
void UartRestoreState(uint16_t base, const UartState& state);
bool UartIsPresent(uint16_t base);
bool UartIerWorks(uint16_t base);
uint8_t UartClassify(uint16_t base, bool checkPresence);
void UartSetFifo(uint16_t base, bool enable, uint8_t level);
void UartSetAddress(uint8_t portIndex, uint16_t base, uint8_t irq, uint8_t vector);
bool MachineIsPs2();
bool AllocChecked(void*& pointer, uint16_t size);
void FreeChecked(void*& pointer, uint16_t size);

// The common body of the four interrupt entries.
void UartService(SerialPort* port);
