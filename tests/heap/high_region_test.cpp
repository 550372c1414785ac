// Regions taken from the far end of the free space: ordinary blocks go where
// they would go without them, and giving them back restores the pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/pc/heap.h"

namespace {

constexpr size_t poolBytes = 64 * 1024;

class HeapHighTest : public ::testing::Test {
protected:
    void SetUp() override { heapInit(poolBytes); }
    void TearDown() override { heapInit(poolBytes); }
};

size_t offsetOf(const void* p) {
    return size_t(static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(heapPoolBase()));
}

TEST_F(HeapHighTest, RegionsComeFromTheEndAndLowerTheTop) {
    void* a = heapTakeHigh(1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(offsetOf(a), poolBytes - 1008);   // rounded to 16
    void* b = heapTakeHigh(16);
    EXPECT_EQ(offsetOf(b), poolBytes - 1024);
    EXPECT_EQ(heapHighBytes(), 1024u);
    EXPECT_EQ(heapTopFree(), poolBytes - 1024);
    EXPECT_EQ(heapMemAvail(), poolBytes - 1024);
    EXPECT_EQ(heapBlocksInUse(), 0u);   // regions are not blocks
    std::memset(a, 1, 1000);            // the space is there to use
    std::memset(b, 2, 16);
    heapGiveBackHigh();
    EXPECT_EQ(heapHighBytes(), 0u);
    EXPECT_EQ(heapTopFree(), poolBytes);
}

TEST_F(HeapHighTest, TheTopAndTheRegionsNeverMeet) {
    void* low = heapAlloc(30000);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(heapTakeHigh(poolBytes), nullptr);            // larger than the pool
    EXPECT_EQ(heapTakeHigh(heapTopFree() + 16), nullptr);   // larger than the top's free space
    void* high = heapTakeHigh(30000);
    ASSERT_NE(high, nullptr);
    EXPECT_GE(offsetOf(high), offsetOf(low) + 30000);
    EXPECT_EQ(heapAlloc(8000), nullptr);   // no room between them
    heapGiveBackHigh();
    EXPECT_NE(heapAlloc(8000), nullptr);   // the space is the top's again
}

TEST_F(HeapHighTest, BlocksGoWhereTheyWouldWithoutRegions) {
    // The same random sequence of allocations and frees, once with regions
    // taken between the steps and once without: every block lands at the same
    // place, and a failure with regions becomes the same success once they
    // are given back.
    auto run = [](bool withRegions) {
        heapInit(poolBytes);
        std::mt19937 random(9);
        std::vector<void*> live;
        std::vector<size_t> places;
        for (int step = 0; step < 400; ++step) {
            if (withRegions && step % 7 == 0) heapTakeHigh(512);
            if (!live.empty() && random() % 3 == 0) {
                size_t k = random() % live.size();
                heapFree(live[k]);
                live.erase(live.begin() + long(k));
                continue;
            }
            size_t bytes = 16 + random() % 3000;
            void* p = heapAlloc(bytes);
            if (!p && withRegions) {
                heapGiveBackHigh();
                p = heapAlloc(bytes);
            }
            places.push_back(p ? offsetOf(p) : 0);
            if (p) live.push_back(p);
        }
        return places;
    };
    std::vector<size_t> plain = run(false);
    std::vector<size_t> withRegions = run(true);
    EXPECT_EQ(plain, withRegions);
    size_t failed = 0;
    for (size_t p : plain) failed += p == 0;
    EXPECT_GT(failed, 0u);   // the pool ran full on the way
}

TEST_F(HeapHighTest, ANewPoolStartsWithoutRegions) {
    ASSERT_NE(heapTakeHigh(4096), nullptr);
    heapInit(poolBytes);
    EXPECT_EQ(heapHighBytes(), 0u);
    EXPECT_EQ(heapTopFree(), poolBytes);
}

}  // namespace
