// A COM port wired to the simulated board (sim/board.h) instead of a host
// device: QUOR11_COMn=sim runs the board's monitor image (monitor.s19, found
// beside the program or in its data folder, platform/host/datafiles.h), and
// QUOR11_COMn=sim:BOARD.S19 runs another ROM image. The backend owns the
// board. The board runs at its own E clock, paced to the PC's clock: each time
// the UART looks at the line the board is run up to now, so between looks it
// costs nothing. Bytes move as frames on the board's two serial wires, each
// side at its own rate and frame (the PC's from the UART's divisor and LCR,
// the board's from BAUD and SCCR1), so a mismatch gives framing errors and
// garbled bytes as on a real cable.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/uart16550.h"
#include "sim/serialwire.h"

// The image "sim" runs.
constexpr const char* simMonitorImage = "monitor.s19";

// Opens the board for a device name after "sim" ("" or ":PATH"). Null with the
// reason in error when the image cannot be found or loaded.
std::unique_ptr<UartBackend> openSimLine(const char* rest, std::string& error);

// Pure piece: the PC UART's frame as a line format. Mark and space parity
// become a ninth bit of 1 (an extra stop bit) or of 0.
sim::SerialFormat simFormatOf(const UartFrame& frame);
