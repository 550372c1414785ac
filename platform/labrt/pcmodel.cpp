#include "platform/labrt/labrt.h"
#include "platform/labrt/pcmodel.h"

#include <csignal>
#include <ctime>
#include <sys/time.h>

alignas(16) volatile uint8_t labMemory[labMemorySize];

namespace {

constexpr uint64_t pitHz = 1193182;
constexpr uint32_t ticksPerDay = 0x1800B0;  // where the BIOS wraps the count at midnight
constexpr uint32_t bdaTickLinear = 0x46C;
constexpr uint32_t bdaMidnightLinear = 0x470;

struct PcModel {
    int64_t powerOnNs = 0;   // monotonic time of the modelled midnight power-on
    uint64_t lastDay = 0;
};
constinit PcModel pc;

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Timer input clocks since power-on.
uint64_t pitClocks() {
    int64_t ns = monotonicNs() - pc.powerOnNs;
    if (ns < 0)
        ns = 0;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * pitHz / 1000000000u);
}

// What IRQ 0 leaves in the BIOS data area: ticks since midnight, and the
// midnight flag once the count has wrapped.
void updateTickCount() {
    uint64_t ticks = pitClocks() / 65536;
    uint64_t day = ticks / ticksPerDay;
    *reinterpret_cast<volatile uint32_t*>(&labMemory[bdaTickLinear]) =
        static_cast<uint32_t>(ticks % ticksPerDay);
    if (day != pc.lastDay) {
        pc.lastDay = day;
        labMemory[bdaMidnightLinear] = 1;
    }
}

void onTimerSignal(int) { updateTickCount(); }

}  // namespace

void pcModelStart() {
    timespec real;
    clock_gettime(CLOCK_REALTIME, &real);
    tm local;
    localtime_r(&real.tv_sec, &local);
    int64_t sinceMidnightNs =
        (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
            1000000000 +
        real.tv_nsec;
    pc.powerOnNs = monotonicNs() - sinceMidnightNs;
    pc.lastDay = 0;
    updateTickCount();

    struct sigaction sa {};
    sa.sa_handler = onTimerSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &sa, nullptr);
    // 65536 / 1193182 s, the period of IRQ 0.
    itimerval period{};
    period.it_interval.tv_usec = 54925;
    period.it_value.tv_usec = 54925;
    setitimer(ITIMER_REAL, &period, nullptr);
}

uint16_t pcTimerChannel0() {
    return static_cast<uint16_t>(-static_cast<int64_t>(pitClocks() % 65536));
}

unsigned char inportb(int port) {
    if (port == 0x40)
        return static_cast<unsigned char>(pcTimerChannel0() & 0xFF);
    return 0xFF;
}

extern "C" unsigned char labPortRead(unsigned port) { return inportb(static_cast<int>(port)); }

// IN AL,DX as a call: the port routine above may use any caller-saved register,
// the vector registers and the flags, so all of them are kept here, and only AL
// of the caller's RAX changes.
asm(R"(
    .pushsection .text
    .globl  labInAlDx
    .type   labInAlDx, @function
labInAlDx:
    pushfq
    pushq   %rbp
    movq    %rsp, %rbp
    pushq   %rax
    pushq   %rcx
    pushq   %rdx
    pushq   %rsi
    pushq   %rdi
    pushq   %r8
    pushq   %r9
    pushq   %r10
    pushq   %r11
    subq    $256, %rsp
    andq    $-16, %rsp
    movdqu  %xmm0, 0(%rsp)
    movdqu  %xmm1, 16(%rsp)
    movdqu  %xmm2, 32(%rsp)
    movdqu  %xmm3, 48(%rsp)
    movdqu  %xmm4, 64(%rsp)
    movdqu  %xmm5, 80(%rsp)
    movdqu  %xmm6, 96(%rsp)
    movdqu  %xmm7, 112(%rsp)
    movdqu  %xmm8, 128(%rsp)
    movdqu  %xmm9, 144(%rsp)
    movdqu  %xmm10, 160(%rsp)
    movdqu  %xmm11, 176(%rsp)
    movdqu  %xmm12, 192(%rsp)
    movdqu  %xmm13, 208(%rsp)
    movdqu  %xmm14, 224(%rsp)
    movdqu  %xmm15, 240(%rsp)
    cld
    movzwl  %dx, %edi
    call    labPortRead@PLT
    movb    %al, -8(%rbp)
    movdqu  0(%rsp), %xmm0
    movdqu  16(%rsp), %xmm1
    movdqu  32(%rsp), %xmm2
    movdqu  48(%rsp), %xmm3
    movdqu  64(%rsp), %xmm4
    movdqu  80(%rsp), %xmm5
    movdqu  96(%rsp), %xmm6
    movdqu  112(%rsp), %xmm7
    movdqu  128(%rsp), %xmm8
    movdqu  144(%rsp), %xmm9
    movdqu  160(%rsp), %xmm10
    movdqu  176(%rsp), %xmm11
    movdqu  192(%rsp), %xmm12
    movdqu  208(%rsp), %xmm13
    movdqu  224(%rsp), %xmm14
    movdqu  240(%rsp), %xmm15
    leaq    -72(%rbp), %rsp
    popq    %r11
    popq    %r10
    popq    %r9
    popq    %r8
    popq    %rdi
    popq    %rsi
    popq    %rdx
    popq    %rcx
    popq    %rax
    popq    %rbp
    popfq
    ret
    .size   labInAlDx, .-labInAlDx
    .popsection
)");
