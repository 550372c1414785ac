/*
 * Writes text straight into video memory, clipping each character to the screen, so a text may
 * start or end outside it.
 */
#include "asm/asmutil.h"

#include "asm/assembler.h"
#include "platform/pc/video.h"

void screenText(int row, int column, const char* text, int length) {
    if (asmState.batchMode) return;
    uint8_t* mem = videoMemory();
    for (int i = 0; i < length; ++i) {
        int c = column + i;
        if (row < 1 || row > screenRows || c < 1 || c > screenColumns) continue;
        // A cell is two bytes, character first: row 1, column 3 writes byte 4 and leaves the
        // colour in byte 5.
        mem[((row - 1) * screenColumns + (c - 1)) * 2] = uint8_t(text[i]);
    }
    videoTouched();
}
void screenText(int row, int column, const char* text) {
    screenText(row, column, text, int(std::strlen(text)));
}
void screenPadded(int row, int column, const char* text, int width) {
    char b[96];
    int n = int(std::strlen(text));
    if (n > 80) n = 80;
    std::memcpy(b, text, size_t(n));
    while (n < width && n < int(sizeof b)) b[n++] = ' ';
    screenText(row, column, b, n);
}
