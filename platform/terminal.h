// The presenter and the key decoder: the cell buffer shown on the user's
// terminal (/dev/tty), terminal input turned into PC key words, and the
// terminal given back as it was found on every way out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Starts when standard input/output reach a terminal and QUOR11_HEADLESS is not
// set; returns false (and stays headless) otherwise. On success it plugs itself
// into pcRun (pollInput, present).
bool terminalStart();
void terminalStop();              // restores the terminal; safe to call twice
bool terminalActive();
void terminalSuspendForChild();   // normal mode for a child program
void terminalResumeAfterChild();  // raw mode again, full repaint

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
