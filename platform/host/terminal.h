// The presenter and the key decoder: the cell buffer shown on the user's
// terminal (/dev/tty), terminal input turned into PC key words, and the
// terminal given back as it was found on every way out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/mouse.h"

// Starts when standard input/output reach a terminal and QUOR11_HEADLESS is not
// set; returns false (and stays headless) otherwise. On success it plugs itself
// into pcRun (pollInput, present).
bool terminalStart();
void terminalStop();              // restores the terminal; safe to call twice
bool terminalActive();
void terminalSuspendForChild();   // normal mode for a child program
// Raw mode again for keys, but the normal screen stays, with the child's
// output on it; standard output still goes there.
void terminalResumeAfterChild();
void terminalReturnFromChild();   // the program's screen again, full repaint

// Pure pieces, tested without a terminal.
// Renders the difference between two screens (videoBytes each) plus cursor into
// escape sequences; prev == nullptr renders everything.
std::string renderFrame(const uint8_t* prev, const uint8_t* next, int cursorRow, int cursorColumn,
                        bool cursorVisible, bool insertShape);
// CP437 byte to UTF-8.
const char* cp437ToUtf8(uint8_t ch);

struct KeyDecoder;  // incremental decoder state
KeyDecoder* keyDecoderNew();
void keyDecoderFree(KeyDecoder* d);
// Feeds bytes; complete keys are appended to out (as PC key words). Returns count.
int keyDecoderFeed(KeyDecoder* d, const uint8_t* bytes, size_t n, uint16_t* out, int outMax);
// The lone-Esc timeout expired: flush a pending Esc (or partial sequence).
int keyDecoderTimeout(KeyDecoder* d, uint16_t* out, int outMax);

// ---- Additions used by the presenter, its tests and the benchmark ----

// The lone-Esc timeout: an Esc with nothing behind it for this long is the Esc key.
constexpr int keyEscapeTimeoutMs = 20;

// True while the decoder holds the start of a sequence (the caller then waits
// keyEscapeTimeoutMs for more before calling keyDecoderTimeout).
bool keyDecoderPending(const KeyDecoder* d);

// What the decoder learnt besides keys, since the last call (one-shot flags).
struct KeyDecoderNews {
    bool kittyAnswered;   // CSI ? flags u: the terminal speaks the kitty keyboard protocol
    bool deviceAnswered;  // the primary device attributes answer (CSI ? ... c)
    int altHeld;          // Alt key press/release reported: 1 held, 0 released, -1 no report
    bool altKeyArrived;   // a key typed with Alt was decoded
};
KeyDecoderNews keyDecoderTakeNews(KeyDecoder* d);

// Mouse reports (SGR form, CSI < b ; column ; row M or m) decoded since the last
// call, in order; returns how many were copied.
int keyDecoderTakeMouse(KeyDecoder* d, MouseEvent* out, int outMax);
// One SGR mouse report as an event: b the button code, column and row as the
// terminal counts them (from 1), released for the final 'm'. False for what the
// screen has no use for (moves without a button, sideways wheels, no position).
bool decodeSgrMouse(long b, long column, long row, bool released, MouseEvent& out);

// A Unicode character typed by the user as the code-page byte 80h..FFh, 0 when
// the code page does not have it.
uint8_t unicodeToCp437(uint32_t cp);

// The cursor shape (BIOS scan lines) as a terminal cursor style: three scan
// lines or more (the insert shape 5-7, the full block 0-7, mono 9-12) is a
// block, fewer (the normal 6-7, mono 11-12) an underline.
bool cursorShapeIsBlock(uint8_t start, uint8_t end);
inline bool cursorShapeHidden(uint8_t start) { return (start & 0x20) != 0; }

// The SGR parameters for a PC attribute: "0;fg;bg" plus ";5" when it blinks.
std::string attrToSgr(uint8_t attr);

// What a terminal smaller than the screen shows: "needs 80 x 25" and the size found.
std::string renderSizeNotice(int columns, int rows);

// The Linux console sends Ctrl-Left like Left; its shift state (TIOCLINUX
// subcode 6: bit 2 Ctrl) read with the key gives the PC its Ctrl form.
uint16_t keyWithConsoleShiftState(uint16_t key, uint8_t shiftState);

// renderFrame for a given terminal: the Linux console takes its cursor shapes
// as CSI ? n c and would print the 'q' of the usual cursor-style sequence.
std::string renderFrameFor(const uint8_t* prev, const uint8_t* next, int cursorRow, int cursorColumn,
                           bool cursorVisible, bool insertShape, bool linuxConsole);
