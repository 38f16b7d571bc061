// Machine initialisation: the cycle budget and the start values of the machine state.
#include <type_traits>

#include "tests/frontend/fixture.h"

namespace {

// The budget is a truncating 32-bit division; 1,073 is the last speed whose product fits.
static_assert(CYCLEBUDGET(100, 60) == 33333);
static_assert(CYCLEBUDGET(50, 60) == 16666);
static_assert(CYCLEBUDGET(1073, 60) == 357666);
template <int32_t Speed>
concept BudgetFits = requires { typename std::integral_constant<int32_t, CYCLEBUDGET(Speed, 60)>; };
static_assert(BudgetFits<1073>);
static_assert(!BudgetFits<1074>);

class MachineInitTest : public TFrontendTest {};

TEST_F(MachineInitTest, BuildsTablesResetsAndSetsTheBudgetKeyboardAndTimerFlagsOnly) {
    for (uint32_t k = 0; k < PIT_CHANNELS; ++k)
        PIT[k] = TPitChannel{3, 2, 1, 2, static_cast<uint16_t>(0x1111 * (k + 1)), 0x2222, 0x3333, 1};
    HW80 = THW80{1, 1, 1};
    KEYSELECT[0] = 0x12;
    const auto memory = Pattern(MEMORY_SIZE, 6);
    std::memcpy(MEMORY, memory.data(), MEMORY_SIZE);
    std::memset(&R, 0xA5, sizeof R);
    // The flag tables as at program load, whatever an earlier test in this process did.
    INITTABLE_FIRSTTIME = 1;
    std::memset(PTABLE, 0, sizeof PTABLE);
    std::memset(ZSTABLE, 0, sizeof ZSTABLE);
    std::memset(ZSPTABLE, 0, sizeof ZSPTABLE);

    INITZ80();

    EXPECT_EQ(IFREQ, 60);
    EXPECT_EQ(CPUSPEED, 100);
    EXPECT_EQ(Z80_IPERIOD, 33333);
    EXPECT_EQ(Z80_ICOUNT, 33333);
    EXPECT_NE(OP, nullptr);
    EXPECT_EQ(R.PC, 0u);
    EXPECT_EQ(R.SP, 0xF000u);
    EXPECT_EQ(R.Refresh, 0);
    EXPECT_EQ(R.AF, 0xA5A5);  // the rest of the record is the reset's to leave alone
    EXPECT_EQ(INITTABLE_FIRSTTIME, 0);
    EXPECT_EQ(ZSPTABLE[0], 0x44);
    EXPECT_EQ(ZSTABLE[0x80], 0x80);
    EXPECT_EQ(PTABLE[0x1FF], 0x05);
    for (uint32_t line = 0; line < KEYSELECT_LINES; ++line) EXPECT_EQ(KEYSELECT[line], 0xFF) << line;
    for (uint32_t k = 0; k < PIT_CHANNELS; ++k) {
        const TPitChannel& c = PIT[k];
        EXPECT_EQ(c.Counting, 0) << k;
        EXPECT_EQ(c.RL, 3);
        EXPECT_EQ(c.Mode, 2);
        EXPECT_EQ(c.Bcd, 1);
        EXPECT_EQ(c.Toggle, 2);
        EXPECT_EQ(c.CE, 0x1111 * (k + 1));
        EXPECT_EQ(c.CR, 0x2222);
        EXPECT_EQ(c.OL, 0x3333);
    }
    EXPECT_EQ(HW80.PortC3Flip, 1);
    EXPECT_EQ(HW80.PortC7In, 1);
    EXPECT_EQ(HW80.PortC0Bit, 1);
    EXPECT_EQ(std::vector<uint8_t>(MEMORY, MEMORY + MEMORY_SIZE), memory);
}

}  // namespace
