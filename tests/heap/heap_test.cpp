/*
 * Exercises the pool allocator declared in platform/pc/heap.h: block sizes, placement, merging of
 * freed blocks, refusals, sizing from the environment and behaviour under an address-space limit.
 * The heap is global to the process, so the fixture builds a fresh 64 KiB pool before and after
 * its tests, while tests outside the fixture call heapInit or heapInitFromEnvironment themselves.
 * The checks play the pool's figures against one another: the space above the highest block
 * (heapTopFree), all free space (heapMemAvail) and the largest free piece (heapMaxAvail). Tests
 * that lower RLIMIT_AS do so in a forked child, so the limit never reaches the test process.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "platform/pc/heap.h"

namespace {

constexpr size_t poolBytes = 64 * 1024;

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { heapInit(poolBytes); }
    // Starting over after the test drops blocks it left allocated, so tests outside the fixture do
    // not inherit them.
    void TearDown() override { heapInit(poolBytes); }
};

// The pointer must lie at or above the pool's base; a lower one, null included, would wrap to a
// huge offset.
size_t offsetOf(const void* p) {
    return size_t(static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(heapPoolBase()));
}

TEST_F(HeapTest, FreshPoolIsAllFreeAtTheTop) {
    EXPECT_EQ(heapPoolSize(), poolBytes);
    EXPECT_EQ(heapMemAvail(), poolBytes);
    EXPECT_EQ(heapMaxAvail(), poolBytes);
    EXPECT_EQ(heapTopFree(), poolBytes);
    EXPECT_EQ(heapBlocksInUse(), 0u);
}

TEST_F(HeapTest, BlockSizeRoundsToSixteenPlusHeader) {
    struct Case { size_t request, pool; };
    // A request is rounded up to a multiple of 16, with 16 as the least, and a 16-byte header is
    // added: 17 becomes 32 + 16 = 48, and 0 still costs 32.
    const Case cases[] = {{0, 32}, {1, 32}, {16, 32}, {17, 48}, {100, 128}, {4096, 4112}};
    for (const Case& c : cases) EXPECT_EQ(heapBlockSize(c.request), c.pool) << c.request;
}

TEST_F(HeapTest, BlocksAreAlignedAndCountedAgainstTheTop) {
    void* a = heapAlloc(10);
    void* b = heapAlloc(33);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_EQ(heapBlocksInUse(), 2u);
    // The blocks take 32 and 64 bytes, so 65536 - 96 = 65440 remain. With no holes, the top space
    // is all the free space there is.
    EXPECT_EQ(heapTopFree(), poolBytes - heapBlockSize(10) - heapBlockSize(33));
    EXPECT_EQ(heapMemAvail(), heapTopFree());
    std::memset(a, 0xAA, 10);
    std::memset(b, 0xBB, 33);
    EXPECT_EQ(static_cast<uint8_t*>(a)[9], 0xAA);
}

TEST_F(HeapTest, RefusesWhatDoesNotFitAndKeepsGoing) {
    EXPECT_EQ(heapAlloc(poolBytes), nullptr);
    // Rounding these two sizes up to 16 would wrap past zero and make them look tiny, so the size
    // must be refused before the arithmetic can overflow.
    EXPECT_EQ(heapAlloc(size_t(-1)), nullptr);
    EXPECT_EQ(heapAlloc(size_t(-1) - 8), nullptr);
    // The whole pool in one block (exactly fits), then nothing more.
    void* all = heapAlloc(poolBytes - 16);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(heapTopFree(), 0u);
    EXPECT_EQ(heapMemAvail(), 0u);
    EXPECT_EQ(heapAlloc(1), nullptr);
    heapFree(all);
    EXPECT_EQ(heapTopFree(), poolBytes);
    EXPECT_NE(heapAlloc(1), nullptr);
}

TEST_F(HeapTest, RefusalAfterFillingLeavesEveryFigureIntact) {
    std::vector<void*> blocks;
    while (void* p = heapAlloc(1000)) blocks.push_back(p);
    // Each block takes 1008 + 16 = 1024 bytes, so 64 of them fill the pool exactly and the 65th
    // request is the one refused.
    ASSERT_FALSE(blocks.empty());
    size_t top = heapTopFree();
    EXPECT_LT(top, heapBlockSize(1000));
    EXPECT_EQ(heapAlloc(1000), nullptr);
    EXPECT_EQ(heapTopFree(), top);
    EXPECT_EQ(heapBlocksInUse(), blocks.size());
    for (void* p : blocks) heapFree(p);
    EXPECT_EQ(heapMemAvail(), poolBytes);
    EXPECT_EQ(heapTopFree(), poolBytes);
}

TEST_F(HeapTest, FreedHoleIsReusedAndDoesNotCountAsTopFree) {
    void* a = heapAlloc(200);
    void* b = heapAlloc(200);
    void* c = heapAlloc(200);
    ASSERT_TRUE(a && b && c);
    size_t top = heapTopFree();
    heapFree(b);
    EXPECT_EQ(heapTopFree(), top);  // a hole, not top space
    // Each block takes 208 + 16 = 224 bytes. The hole raises the total by 224, but the largest
    // piece is still the top, at 65536 - 672 = 64864.
    EXPECT_EQ(heapMemAvail(), top + heapBlockSize(200));
    EXPECT_EQ(heapMaxAvail(), top);
    void* again = heapAlloc(200);
    EXPECT_EQ(again, b);
    EXPECT_EQ(heapTopFree(), top);
    // A smaller request is cut from the hole; the rest stays a hole.
    heapFree(again);
    void* small = heapAlloc(50);
    EXPECT_EQ(small, b);
    // The request for 50 takes 64 + 16 = 80 of the 224 bytes, which leaves a hole of 144 below c.
    EXPECT_EQ(heapMemAvail(), top + heapBlockSize(200) - heapBlockSize(50));
    EXPECT_EQ(heapTopFree(), top);
}

TEST_F(HeapTest, FreeingTheTopBlockLowersTheTopOverHoles) {
    void* a = heapAlloc(100);
    void* b = heapAlloc(100);
    void* c = heapAlloc(100);
    ASSERT_TRUE(a && b && c);
    heapFree(b);
    heapFree(c);  // the top comes down over b's hole as well
    // Only a's 128 bytes stay in use. Had b's hole been left behind as a separate piece, the top
    // would be 128 bytes lower than the total.
    EXPECT_EQ(heapTopFree(), poolBytes - heapBlockSize(100));
    EXPECT_EQ(heapMemAvail(), heapTopFree());
    heapFree(a);
    EXPECT_EQ(heapTopFree(), poolBytes);
    EXPECT_EQ(heapBlocksInUse(), 0u);
}

TEST_F(HeapTest, NeighbouringHolesCoalesceIntoOneBlock) {
    void* p[5];
    for (auto& x : p) x = heapAlloc(96);
    for (auto* x : p) ASSERT_NE(x, nullptr);
    size_t top = heapTopFree();
    heapFree(p[1]);
    heapFree(p[3]);
    EXPECT_EQ(heapMaxAvail(), top);
    heapFree(p[2]);  // joins both neighbours
    // p[0] and p[4] stay allocated, so the three freed blocks can merge only with each other and
    // not with the top space. Each takes 112 bytes, which makes one hole of 336.
    EXPECT_EQ(heapMemAvail(), top + 3 * heapBlockSize(96));
    // One block of three slots fits into the joined hole.
    void* big = heapAlloc(3 * heapBlockSize(96) - 16);
    // The request was 336 - 16 = 320 bytes, which with its header fills the joined hole exactly.
    // Without merging it would have gone to the top.
    EXPECT_EQ(big, p[1]);
    EXPECT_EQ(heapTopFree(), top);
}

TEST_F(HeapTest, LargestFreeBlockSeesHolesLargerThanTheTop) {
    void* big = heapAlloc(40000);
    // The first block takes 40016 bytes. This request of 24504 rounds to 24512 and takes 24528
    // with its header, leaving 992 at the top, far less than the hole made by freeing big.
    void* rest = heapAlloc(poolBytes - heapBlockSize(40000) - 16 - 1000);
    ASSERT_TRUE(big && rest);
    heapFree(big);
    EXPECT_LT(heapTopFree(), 2000u);
    EXPECT_EQ(heapMaxAvail(), heapBlockSize(40000));
    EXPECT_EQ(heapAlloc(40000), big);
}

TEST_F(HeapTest, ForeignAndRepeatedFreesAreIgnored) {
    void* a = heapAlloc(64);
    void* b = heapAlloc(64);
    ASSERT_TRUE(a && b);
    int onStack = 0;
    heapFree(&onStack);
    heapFree(nullptr);
    heapFree(a);
    size_t avail = heapMemAvail();
    // The second free of a must change neither figure; counting it again would leave blocks in use
    // at 0 although b is still live.
    heapFree(a);
    EXPECT_EQ(heapMemAvail(), avail);
    EXPECT_EQ(heapBlocksInUse(), 1u);
}

TEST_F(HeapTest, InitDropsEveryBlock) {
    for (int i = 0; i < 10; ++i) ASSERT_NE(heapAlloc(500), nullptr);
    heapInit(poolBytes);
    EXPECT_EQ(heapBlocksInUse(), 0u);
    EXPECT_EQ(heapMemAvail(), poolBytes);
    heapInit(32 * 1024);
    EXPECT_EQ(heapPoolSize(), 32u * 1024);
    // A request as large as the pool cannot fit, because its header needs 16 bytes more.
    EXPECT_EQ(heapAlloc(32 * 1024), nullptr);
}

TEST(HeapEnvironment, SizeFromEnvironmentWithSuffixes) {
    struct Case { const char* text; size_t size; };
    const Case cases[] = {{"100000", 100000}, {"64K", 65536}, {"2m", 2u << 20}, {"48k", 49152}};
    for (const Case& c : cases) {
        setenv("QUOR11_HEAP", c.text, 1);
        heapInitFromEnvironment();
        EXPECT_EQ(heapPoolSize(), c.size) << c.text;
    }
    // Unusable values are refused with a reason, and leave the default pool.
    for (const char* bad : {"lots", "0", "-5", "+5", "5 ", "12Q", "2000G", "18446744073709551617"}) {
        // The last value is 2^64 + 1, which would wrap to 1 if the digits were added up without an
        // overflow check. The entry "5 " shows that trailing blanks are not skipped.
        setenv("QUOR11_HEAP", bad, 1);
        std::string error;
        EXPECT_FALSE(heapInitFromEnvironment(error)) << bad;
        EXPECT_NE(error.find(std::string("QUOR11_HEAP=") + bad + ":"), std::string::npos) << error;
        EXPECT_GE(heapPoolSize(), size_t(64) << 20);
    }
    // An unset variable is no error: the call succeeds and the default pool is used.
    unsetenv("QUOR11_HEAP");
    std::string error;
    EXPECT_TRUE(heapInitFromEnvironment(error));
    EXPECT_GE(heapPoolSize(), size_t(64) << 20);
    // This test has no fixture, so it swaps the large default pool for the small one itself.
    heapInit(poolBytes);
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit the default pool is halved until it fits: it
// stays a whole number of pages, so every region from the far end is aligned;
// a size that was asked for is refused.
TEST(HeapEnvironment, HalvedDefaultPoolStaysAligned) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit is set in the child only. At 160 MiB it is below the 256 MiB that the pool
        // size is compared with further down.
        rlimit limit{size_t(160) << 20, size_t(160) << 20};
        setrlimit(RLIMIT_AS, &limit);
        // A size asked for is had or refused, never cut to some odd part of it.
        bool refused = !heapInit((size_t(3) << 30) + 3 * 4096 + 16);
        bool ok = refused && heapInit(0);
        size_t size = heapPoolSize();
        void* high = heapTakeHigh(24);
        // A region of 24 bytes is rounded to 32 and ends where the pool ends, so its address is a
        // multiple of 16 only if the pool's end is one too.
        bool aligned = size % 4096 == 0 && (reinterpret_cast<uintptr_t>(high) & 15) == 0;
        // The child leaves through _exit so that it does not run the parent's remaining tests or
        // exit handlers. The exit status is its only report.
        _exit(ok && size < (size_t(256) << 20) && high && aligned ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

// Many allocations and frees of editor-like sizes; after every step the free
// figures must agree with the blocks a model says are live, and block contents
// must survive their neighbours' traffic.
TEST_F(HeapTest, RandomSoakKeepsTheFiguresConsistent) {
    // The fixed seed makes each run repeat the same steps, so a step number in a failure message
    // can be reproduced.
    std::mt19937 rng(12345);
    struct Live { size_t bytes; uint8_t fill; };
    std::map<uint8_t*, Live> live;
    size_t used = 0;
    for (int step = 0; step < 20000; ++step) {
        bool doAlloc = live.empty() || rng() % 100 < 55;
        if (doAlloc) {
            size_t bytes = rng() % 8 == 0 ? rng() % 3000 : rng() % 210;
            auto* p = static_cast<uint8_t*>(heapAlloc(bytes));
            size_t block = heapBlockSize(bytes);
            if (!p) {
                // A refusal is right only if no free piece, hole or top, could have held the whole
                // block.
                EXPECT_LT(heapMaxAvail(), block) << step;
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            for (auto& [q, l] : live) {
                // no overlap with any live block
                ASSERT_TRUE(p + bytes <= q || q + l.bytes <= p) << step;
                // The map is ordered by address and live blocks do not overlap, so once a block
                // above p has been checked, later ones lie further away.
                if (q > p) break;
            }
            uint8_t fill = uint8_t(rng());
            std::memset(p, fill, bytes);
            live[p] = {bytes, fill};
            size_t taken = heapBlockBytes(p);
            // The block may be 16 bytes larger than asked for: a 16-byte remainder is less than
            // the smallest block of 32, so it goes along with the allocation. The model therefore
            // counts what was taken, not what was computed.
            ASSERT_TRUE(taken == block || taken == block + 16) << step;
            used += taken;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            for (size_t i = 0; i < it->second.bytes; ++i)
                ASSERT_EQ(it->first[i], it->second.fill) << step;
            // The size must be read before the free, since afterwards heapBlockBytes gives 0 for
            // this address.
            used -= heapBlockBytes(it->first);
            heapFree(it->first);
            EXPECT_EQ(heapBlockBytes(it->first), 0u);
            live.erase(it);
        }
        ASSERT_EQ(heapBlocksInUse(), live.size());
        ASSERT_EQ(heapMemAvail(), poolBytes - used) << step;
        size_t highest = 0;
        if (!live.empty()) {
            auto last = std::prev(live.end());
            // The last map entry is the highest live block. Its header starts 16 bytes below the
            // pointer, so header start plus block bytes is where the top space begins.
            highest = offsetOf(last->first) - 16 + heapBlockBytes(last->first);
        }
        ASSERT_EQ(heapTopFree(), poolBytes - highest) << step;
        ASSERT_LE(heapMaxAvail(), heapMemAvail());
        ASSERT_GE(heapMaxAvail(), heapTopFree());
    }
    for (auto& [p, l] : live) heapFree(p);
    EXPECT_EQ(heapMemAvail(), poolBytes);
    EXPECT_EQ(heapTopFree(), poolBytes);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(HeapTest, OverrunInsideThePoolIsCaught) {
    auto* a = static_cast<volatile uint8_t*>(heapAlloc(20));
    ASSERT_NE(heapAlloc(20), nullptr);
    ASSERT_NE(a, nullptr);
    a[19] = 1;
    // Byte 20 still lies in the rounded 32-byte block, so the sanitizer must know the requested
    // size, not just the block's. EXPECT_DEATH runs the write in a child, and volatile keeps the
    // compiler from dropping it.
    EXPECT_DEATH(a[20] = 1, "");
    EXPECT_DEATH(a[-1] = 1, "");
    void* b = heapAlloc(40);
    heapFree(b);
    EXPECT_DEATH(static_cast<volatile uint8_t*>(b)[0] = 1, "");
}
#endif

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit the default pool shrinks instead of vanishing.
TEST(HeapLimits, DefaultPoolShrinksUnderAnAddressSpaceLimit) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        heapInit(poolBytes);  // no large mapping left over
        long pages = 0;
        FILE* f = std::fopen("/proc/self/statm", "r");
        if (!f || std::fscanf(f, "%ld", &pages) != 1) _exit(10);
        std::fclose(f);
        // The first number in statm is the process's address space in pages. The limit leaves 48
        // MiB above it, so the default pool has to shrink to fit.
        rlim_t limit = rlim_t(pages) * 4096 + (rlim_t(48) << 20);
        rlimit lim{limit, limit};
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(11);
        heapInit(0);
        size_t size = heapPoolSize();
        // Each failing step has its own exit status from 10 to 13, which tells the parent's final
        // check where the child stopped.
        if (size < (size_t(1) << 20) || size >= (size_t(256) << 20)) _exit(12);
        void* p = heapAlloc(100000);
        if (!p) _exit(13);
        // Writing the whole block shows that the smaller pool is backed by usable memory.
        std::memset(p, 1, 100000);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
