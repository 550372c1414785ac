// Shifts a signed number of iNWords 16-bit words (least significant first)
// right by iNShift bits, arithmetically, then tests it for zero; watched in a
// debugger, prints nothing. The zero flag holds the result when main returns.
#include <cstdint>

int16_t iNWords = 3;
int16_t iNShift = 4;
int16_t iMas1[10] = {0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0, 0, 0, 0};

int main() {
    // A word count outside 1..10 names no number inside iMas1: nothing is
    // shifted and the zero flag is set, as for an empty OR. The shift count is
    // kept in a register, so iNShift keeps its value.
    asm volatile(
        "movswl  iNWords(%%rip), %%ecx\n\t"
        "cmpl    $1, %%ecx\n\t"
        "jl      3f\n\t"
        "cmpl    $10, %%ecx\n\t"
        "jg      3f\n\t"
        "leaq    iMas1(%%rip), %%rsi\n\t"
        "movswl  iNShift(%%rip), %%edx\n"
        // one arithmetic shift right by a bit
        "1:\n\t"
        "leal    -1(%%rcx), %%edi\n\t"          // index of the most significant word
        "movw    (%%rsi,%%rdi,2), %%ax\n\t"
        "btw     $15, %%ax\n"                   // carry := sign bit
        "2:\n\t"
        "rcrw    $1, (%%rsi,%%rdi,2)\n\t"       // carry in at bit 15, bit 0 out to carry
        "decl    %%edi\n\t"                     // keeps the carry
        "jns     2b\n\t"
        "decl    %%edx\n\t"                     // count tested after the shift
        "jg      1b\n\t"
        // OR of the words; the zero flag tells whether the number is 0
        "leal    -1(%%rcx), %%edi\n\t"
        "xorl    %%eax, %%eax\n"
        "4:\n\t"
        "orw     (%%rsi,%%rdi,2), %%ax\n\t"
        "decl    %%edi\n\t"
        "jns     4b\n\t"
        "testw   %%ax, %%ax\n\t"
        "jmp     5f\n"
        "3:\n\t"
        "xorl    %%eax, %%eax\n"
        "5:"
        :
        :
        : "rax", "rcx", "rdx", "rsi", "rdi", "cc", "memory");
    return 0;
}
