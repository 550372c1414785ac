// The run-time's port reads: IN AL,DX for inline assembly and timer channel 0.
#include "platform/labrt/labrt.h"
#include "platform/labrt/pcmodel.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The assembly below addresses these fields by byte offset: flags at 72 and xmm0 at 80. The order
// and sizes must not change without it.
struct Registers {
    uint64_t rax, rcx, rdx, rsi, rdi, r8, r9, r10, r11, flags;
    uint64_t xmm0[2];
};

// Loads known values, calls labInAlDx as timerlab does, stores what is left.
Registers callInAlDx(uint16_t port, bool carry) {
    // Each register gets a different pattern, so a swapped or lost one shows. The port takes the
    // low 16 bits of rdx.
    Registers in{0x1111111111111111, 0x2222222222222222, 0x3333333333330000u | port,
                 0x4444444444444444, 0x5555555555555555, 0x6666666666666666,
                 0x7777777777777777, 0x8888888888888888, 0x9999999999999999, carry ? 1u : 0u,
                 {0x0123456789abcdef, 0xfedcba9876543210}};
    Registers out{};
    Registers* io[2] = {&in, &out};
    // Only rbx carries an input; it, r12 and r13 are registers a callee must preserve, so the
    // pointers survive the call. Lowering rsp by 128 protects the red zone from the pushes. The
    // carry is set last before the call, and pushfq follows it directly, before other instructions
    // can alter the flags.
    asm volatile(
        "movq   0(%%rbx), %%r12\n\t"       // r12: values in
        "movq   8(%%rbx), %%r13\n\t"       // r13: values out
        "movq   0(%%r12), %%rax\n\t"
        "movq   8(%%r12), %%rcx\n\t"
        "movq   16(%%r12), %%rdx\n\t"
        "movq   24(%%r12), %%rsi\n\t"
        "movq   32(%%r12), %%rdi\n\t"
        "movq   40(%%r12), %%r8\n\t"
        "movq   48(%%r12), %%r9\n\t"
        "movq   56(%%r12), %%r10\n\t"
        "movq   64(%%r12), %%r11\n\t"
        "movdqu 80(%%r12), %%xmm0\n\t"
        "leaq   -128(%%rsp), %%rsp\n\t"
        "clc\n\t"
        "testb  $1, 72(%%r12)\n\t"
        "jz     1f\n\t"
        "stc\n"
        "1:\n\t"
        "call   labInAlDx\n\t"
        "pushfq\n\t"
        "popq   72(%%r13)\n\t"
        "leaq   128(%%rsp), %%rsp\n\t"
        "movq   %%rax, 0(%%r13)\n\t"
        "movq   %%rcx, 8(%%r13)\n\t"
        "movq   %%rdx, 16(%%r13)\n\t"
        "movq   %%rsi, 24(%%r13)\n\t"
        "movq   %%rdi, 32(%%r13)\n\t"
        "movq   %%r8, 40(%%r13)\n\t"
        "movq   %%r9, 48(%%r13)\n\t"
        "movq   %%r10, 56(%%r13)\n\t"
        "movq   %%r11, 64(%%r13)\n\t"
        "movdqu %%xmm0, 80(%%r13)"
        :
        : "b"(io)
        : "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "xmm0",
          "cc", "memory");
    // The other flag bits depend on the set-up code and aren't compared.
    out.flags &= 1;  // the carry flag
    return out;
}

TEST(PortRead, InAlDxChangesOnlyAl) {
    // Both carry states are needed: a routine that forced the flag one way would pass with the
    // other.
    for (bool carry : {false, true}) {
        Registers r = callInAlDx(0x41, carry);  // no device: reads FFh
        EXPECT_EQ(r.rax, 0x11111111111111ffu);
        EXPECT_EQ(r.rcx, 0x2222222222222222u);
        EXPECT_EQ(r.rdx, 0x3333333333330041u);
        EXPECT_EQ(r.rsi, 0x4444444444444444u);
        EXPECT_EQ(r.rdi, 0x5555555555555555u);
        EXPECT_EQ(r.r8, 0x6666666666666666u);
        EXPECT_EQ(r.r9, 0x7777777777777777u);
        EXPECT_EQ(r.r10, 0x8888888888888888u);
        EXPECT_EQ(r.r11, 0x9999999999999999u);
        EXPECT_EQ(r.flags, carry ? 1u : 0u);
        EXPECT_EQ(r.xmm0[0], 0x0123456789abcdefu);
        EXPECT_EQ(r.xmm0[1], 0xfedcba9876543210u);
    }
}

TEST(PortRead, InAlDxReadsTheTimerLowByte) {
    // channel 0 runs through all 256 low bytes in 215 microseconds
    bool differ = false;
    uint8_t first = static_cast<uint8_t>(callInAlDx(0x40, false).rax);
    // Two reads can match by chance, so up to 50 more are tried until one differs.
    for (int k = 0; k < 50 && !differ; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        differ = static_cast<uint8_t>(callInAlDx(0x40, false).rax) != first;
    }
    EXPECT_TRUE(differ);
}

TEST(PortRead, Channel0CountsDownAtTheTimerClock) {
    using namespace std::chrono;
    // The clock is read on both sides of each counter read, so the true interval lies between t2 -
    // t1 and t3 - t0.
    auto t0 = steady_clock::now();
    uint16_t c1 = pcTimerChannel0();
    auto t1 = steady_clock::now();
    std::this_thread::sleep_for(milliseconds(5));
    auto t2 = steady_clock::now();
    uint16_t c2 = pcTimerChannel0();
    auto t3 = steady_clock::now();
    // The 16-bit counter goes round after 65536 clocks, about 55 ms.
    if (t3 - t0 > milliseconds(50))
        GTEST_SKIP() << "too slow to tell: the counter may have gone round";
    auto clocks = [](auto d) { return duration_cast<nanoseconds>(d).count() * 1193182 / 1000000000; };
    // The cast undoes a wrap through zero: from 100 down to 60000 is 5636 clocks. The bounds allow
    // one clock for rounding.
    long down = static_cast<uint16_t>(c1 - c2);
    EXPECT_GE(down, clocks(t2 - t1) - 1);
    EXPECT_LE(down, clocks(t3 - t0) + 1);
}

// Covers both ends of the port range and 41h, right next to the timer's 40h.
TEST(PortRead, PortsWithoutADeviceReadFF) {
    for (int port : {0x00, 0x41, 0x60, 0x3F8, 0xFFFF})
        EXPECT_EQ(inportb(port), 0xFF) << port;
}

}  // namespace
