// Heap pool figures: allocation and free rates for the editor's pattern (many
// line-sized blocks, random frees and re-allocations), and the same against the
// C library for comparison.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/pc/heap.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Alloc, class Free>
double churn(int lines, int rounds, Alloc alloc, Free release, size_t& failed) {
    // The fixed seed gives each allocator the same slots and sizes in the same order, since no
    // draw depends on what an allocation returned.
    std::mt19937 rng(7);
    std::vector<void*> slot(size_t(lines), nullptr);
    // The first fill, of 8 to 87 bytes a block, is outside the timed part, and a null result here
    // is not added to failed.
    for (auto& p : slot) p = alloc(size_t(8 + rng() % 80));
    auto start = Clock::now();
    long ops = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < lines; ++i) {
            size_t k = rng() % size_t(lines);
            // Freeing before allocating keeps at most one block per slot. After a failed
            // allocation the slot holds null, and that null is what release gets when the slot is
            // drawn again.
            release(slot[k]);
            slot[k] = alloc(size_t(8 + rng() % 200));
            if (!slot[k]) ++failed;
            // A free and an allocation count as two operations: 200,000 lines over 10 rounds give
            // 4,000,000.
            ops += 2;
        }
    }
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    // Runs after the clock was read, so the final clean-up costs nothing in the figure, and the
    // pool counts printed by main are taken with these blocks given back.
    for (auto& p : slot) release(p);
    return secs * 1e9 / double(ops);
}

}  // namespace

int main() {
    const int lines = 200000, rounds = 10;
    heapInit(size_t(256) << 20);
    size_t failed = 0;
    double ns = churn(lines, rounds, heapAlloc, heapFree, failed);
    std::printf("heap pool : %d live lines, %d rounds: %.1f ns per alloc/free (failed %zu)\n", lines,
                rounds, ns, failed);
    std::printf("            after: in use %zu, free %zu, largest %zu, top %zu\n", heapBlocksInUse(),
                heapMemAvail(), heapMaxAvail(), heapTopFree());

    // Many holes of one size: the largest-block query must stay cheap.
    heapInit(size_t(64) << 20);
    std::vector<void*> keep;
    for (int i = 0; i < 100000; ++i) {
        void* a = heapAlloc(100);
        void* b = heapAlloc(16);
        heapFree(a);
        keep.push_back(b);
    }
    auto start = Clock::now();
    size_t sum = 0;
    // The results are summed and the sum is printed below, so the calls have a visible use and
    // can't be dropped as dead code.
    for (int i = 0; i < 100000; ++i) sum += heapMaxAvail();
    double q = std::chrono::duration<double>(Clock::now() - start).count() * 1e9 / 100000;
    std::printf("heap pool : largest-block query with 100000 holes: %.1f ns (%zu)\n", q, sum % 7);

    // churn only adds to failed, so the count of the pool run has to be cleared first.
    failed = 0;
    ns = churn(lines, rounds, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); },
               failed);
    std::printf("malloc    : %d live lines, %d rounds: %.1f ns per alloc/free\n", lines, rounds, ns);
    return 0;
}
