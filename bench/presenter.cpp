// What the presenter sends to the terminal: bytes and time per frame for a
// change of the whole screen, of one cell, of one editor line, and for no change.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/terminal.h"
#include "platform/video.h"

namespace {

void fill(std::vector<uint8_t>& mem, uint8_t ch, uint8_t attr) {
    for (int i = 0; i < videoBytes; i += 2) mem[i] = ch, mem[i + 1] = attr;
}

void measure(const char* name, const std::vector<uint8_t>* prev, const std::vector<uint8_t>& next) {
    const int rounds = 2000;
    size_t bytes = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        bytes = renderFrame(prev ? prev->data() : nullptr, next.data(), 5, 10, true, false).size();
    auto t1 = std::chrono::steady_clock::now();
    double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / rounds;
    std::printf("%-44s %7zu bytes  %8.2f us/frame\n", name, bytes, us);
}

}  // namespace

int main() {
    std::vector<uint8_t> blank(videoBytes), text(videoBytes), boxes(videoBytes), noisy(videoBytes);
    fill(blank, ' ', 0x1E);
    // An editor screen: text rows in one colour, a status line, the key bar.
    text = blank;
    const char* line = "        LDAA  #$40      ; load the mask and store it in the port";
    for (int r = 1; r < 24; ++r)
        for (int c = 0; line[c] && c < screenColumns; ++c) text[(r * screenColumns + c) * 2] = uint8_t(line[c]);
    for (int c = 0; c < screenColumns; ++c) text[(24 * screenColumns + c) * 2 + 1] = (c % 10 < 2) ? 0x38 : 0x17;
    // Box drawing everywhere: three-byte UTF-8 glyphs.
    fill(boxes, 0xC4, 0x1E);
    std::mt19937 rng(3);
    for (int i = 0; i < videoBytes; ++i) noisy[i] = uint8_t(rng());

    std::vector<uint8_t> oneCell = text;
    oneCell[(12 * screenColumns + 30) * 2] = 'X';
    std::vector<uint8_t> oneLine = text;
    for (int c = 0; c < 40; ++c) oneLine[(12 * screenColumns + c) * 2] = uint8_t('a' + c % 26);

    measure("full screen, editor text (first frame)", nullptr, text);
    measure("full screen change, blank to editor text", &blank, text);
    measure("full screen, box drawing characters", nullptr, boxes);
    measure("full screen, every cell a new colour", nullptr, noisy);
    measure("one cell changed", &text, oneCell);
    measure("one line of 40 characters changed", &text, oneLine);
    measure("nothing changed (cursor only)", &text, text);
    return 0;
}
