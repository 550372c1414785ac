// Host backends for the UART model.
//
// A host serial device (QUOR11_COMn=/dev/ttyUSB0): opened O_RDWR | O_NOCTTY |
// O_NONBLOCK so it never becomes our controlling terminal, locked with TIOCEXCL
// and flock against other programs, put in raw mode; the UART's divisor and
// LCR set its speed (the nearest standard rate) and frame (mark and space
// parity through CMSPAR), MCR sets DTR and RTS, the LCR break bit sends a break.
// Its termios and modem lines are put back at close; its termios (and the
// exclusive mode) also at exit and at fatal signals, through an undo routine
// registered with the signal owner (platform/host/signals.h), which also runs for
// stop requests that nobody listens for.
//
// A pseudo-terminal (QUOR11_COMn=pty:LINK): a new pty whose slave is reached
// through the symbolic link LINK, so that another program (a board simulator, a
// test, a terminal program such as picocom LINK) plays the evaluation board. The
// link is removed at close. A pty has no modem lines; DTR and RTS go nowhere.
//
// EIO or a hang-up on the device (an adapter pulled out, the far end of a pty
// closed) makes the line go quiet: nothing more is received, what is sent is
// dropped, and the program carries on.
#pragma once
#include <memory>
#include <string>

#include "platform/pc/uart16550.h"

std::unique_ptr<UartBackend> openHostSerial(const char* path, std::string& error);
std::unique_ptr<UartBackend> openPtyLine(const char* linkPath, std::string& error);

// True once the backend's device has gone away (EIO or hang-up).
bool hostLineGone(const UartBackend* backend);
// The slave device name of a pty backend ("" for others).
std::string ptySlaveName(const UartBackend* backend);

// Puts every open host device's termios back; async-signal-safe.
void serialHostRestoreAll();

// Standard rate nearest to baud (what the host is asked for).
unsigned nearestStandardRate(unsigned baud);
