// The pseudo-random generator: results in range, every result reachable, no bias from ranges
// that don't divide 2^32, and fixed seeds that repeat.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/random.h"

namespace {

TEST(Random, SmallRangesAreCoveredEvenly) {
    RandomSeed(2024);
    for (uint32_t range : {1u, 2u, 3u, 10u, 256u}) {
        SCOPED_TRACE(range);
        const uint32_t perValue = 2000;
        std::vector<uint32_t> counts(range, 0);
        for (uint32_t i = 0; i < range * perValue; ++i) {
            const uint32_t value = Random(range);
            ASSERT_LT(value, range);
            ++counts[value];
        }
        for (uint32_t count : counts) {  // a generous bound: about 9 standard deviations
            EXPECT_GT(count, perValue * 8 / 10);
            EXPECT_LT(count, perValue * 12 / 10);
        }
    }
    EXPECT_EQ(Random(0), 0u);
}

// 3 * 2^30 results: plain modulo would make the lowest third twice as likely as the rest.
TEST(Random, LargeRangesThatDontDivideTheWordHaveNoBias) {
    RandomSeed(7);
    const uint32_t range = 0xC0000000u;
    const uint32_t draws = 30000;
    uint32_t lowThird = 0;
    for (uint32_t i = 0; i < draws; ++i) {
        const uint32_t value = Random(range);
        ASSERT_LT(value, range);
        if (value < 0x40000000u) ++lowThird;
    }
    EXPECT_GT(lowThird, draws * 30 / 100);  // a third; modulo would give a half
    EXPECT_LT(lowThird, draws * 37 / 100);
    for (uint32_t huge : {0x80000001u, UINT32_MAX}) {
        for (int i = 0; i < 1000; ++i) ASSERT_LT(Random(huge), huge);
    }
}

TEST(Random, AFixedSeedRepeatsAndSeedsDiffer) {
    auto draw = [](uint64_t seed) {
        RandomSeed(seed);
        std::vector<uint32_t> values(64);
        for (uint32_t& v : values) v = Random(1000000);
        return values;
    };
    for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{0x5EED}, UINT64_MAX}) {
        SCOPED_TRACE(seed);
        const std::vector<uint32_t> first = draw(seed);
        EXPECT_EQ(draw(seed), first);
        EXPECT_NE(draw(seed + 1), first);
        EXPECT_NE(std::vector<uint32_t>(64, first[0]), first);  // not stuck on one value
    }
}

}  // namespace
