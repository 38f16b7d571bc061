// The processor core's reset and the flag tables.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <tuple>

#include "machine/z80.h"

namespace {

// Every field, by value: the record has padding, which a byte comparison would also look at.
// A field added to the record stops this from compiling until it is listed here.
auto Fields(const TZ80Registers& r) {
    const auto& [AF, BC, DE, HL, IX, IY, PC, SP, AF2, BC2, DE2, HL2, I, Refresh, IFF1, IFF2, IM, Halted] = r;
    return std::tuple(AF, BC, DE, HL, IX, IY, PC, SP, AF2, BC2, DE2, HL2, I, Refresh, IFF1, IFF2, IM, Halted);
}

TEST(Z80Reset, SetsPcSpRefreshAndCountOnly) {
    std::memset(&R, 0xA5, sizeof R);
    Z80_IPERIOD = 33333;
    Z80_ICOUNT = -7;

    TZ80Registers expected = R;
    expected.PC = 0;
    expected.SP = 0xF000;
    expected.Refresh = 0;

    Z80_RESET();
    EXPECT_EQ(Fields(R), Fields(expected));
    EXPECT_EQ(Z80_ICOUNT, 33333);
    EXPECT_EQ(Z80_IPERIOD, 33333);

    Z80_RESET();  // a second reset changes nothing more
    EXPECT_EQ(Fields(R), Fields(expected));
    EXPECT_EQ(Z80_ICOUNT, 33333);

    Z80_IPERIOD = 0;  // before the budget is computed the count follows it to 0
    Z80_RESET();
    EXPECT_EQ(Z80_ICOUNT, 0);
}

// The only test that calls INITTABLES: its once-only flag is process-wide.
TEST(FlagTables, BuiltOnceWithTheFlagValues) {
    ASSERT_EQ(INITTABLE_FIRSTTIME, 1);
    INITTABLES();
    EXPECT_EQ(INITTABLE_FIRSTTIME, 0);

    struct Row {
        unsigned index;
        uint8_t p, zs, zsp;
    };
    const Row worked[] = {
        {0x000, 0x04, 0x40, 0x44}, {0x001, 0x00, 0x00, 0x00}, {0x003, 0x04, 0x00, 0x04},
        {0x07F, 0x00, 0x00, 0x00}, {0x080, 0x00, 0x80, 0x80}, {0x081, 0x04, 0x80, 0x84},
        {0x0FF, 0x04, 0x80, 0x84}, {0x100, 0x05, 0x41, 0x45}, {0x101, 0x01, 0x01, 0x01},
        {0x180, 0x01, 0x81, 0x81}, {0x1FF, 0x05, 0x81, 0x85},
    };
    for (const Row& r : worked) {
        EXPECT_EQ(PTABLE[r.index], r.p) << std::hex << r.index;
        EXPECT_EQ(ZSTABLE[r.index], r.zs) << std::hex << r.index;
        EXPECT_EQ(ZSPTABLE[r.index], r.zsp) << std::hex << r.index;
    }

    int even = 0;
    for (unsigned v = 0; v < 256; ++v) {
        const uint8_t p = std::popcount(v) % 2 == 0 ? V_FLAG : 0;
        const uint8_t zs = (v == 0 ? Z_FLAG : 0) | (v & 0x80 ? S_FLAG : 0);
        even += p != 0;
        ASSERT_EQ(PTABLE[v], p) << v;
        ASSERT_EQ(ZSTABLE[v], zs) << v;
        ASSERT_EQ(ZSPTABLE[v], zs | p) << v;
        ASSERT_EQ(PTABLE[256 + v], p | C_FLAG) << v;
        ASSERT_EQ(ZSTABLE[256 + v], zs | C_FLAG) << v;
        ASSERT_EQ(ZSPTABLE[256 + v], zs | p | C_FLAG) << v;
    }
    EXPECT_EQ(even, 128);
    for (unsigned i = 0; i < 512; ++i) {
        ASSERT_EQ((PTABLE[i] | ZSTABLE[i] | ZSPTABLE[i]) & 0x3A, 0) << i;  // bits 1, 3, 4, 5
    }

    // A second call leaves the tables alone, even an entry changed meanwhile.
    ZSTABLE[0x10] = 0x77;
    INITTABLES();
    EXPECT_EQ(INITTABLE_FIRSTTIME, 0);
    EXPECT_EQ(ZSTABLE[0x10], 0x77);
}

}  // namespace
