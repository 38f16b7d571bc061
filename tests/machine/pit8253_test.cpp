// SETCTRLWORD: the control-word decode for every counter and read/load code.
#include <gtest/gtest.h>

#include "machine/pit8253.h"
#include "tests/machine/machine_state.h"

namespace {

// A channel with every field distinct and non-zero, so any stray write shows.
constexpr TPitChannel BEFORE = {0, 5, 1, 1, 0x1234, 0x5678, 0x9ABC, 1};

struct ControlCase {
    uint8_t control;
    unsigned channel;
    TPitChannel after;  // the selected channel afterwards; the others must not change
};

// Each case names its test (ctest lists one test per case) by what it sets up: the padding of a
// case record must not make its way into a name.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << std::hex << "control 0x" << +c.control << std::dec << " channel " << c.channel;
}

class SetCtrlWord : public testing::TestWithParam<ControlCase> {
protected:
    void SetUp() override {
        ResetMachine();
        for (uint32_t k = 0; k < PIT_CHANNELS; ++k) PIT[k] = BEFORE;
        MEMORY[0xE007] = 0x5A;
    }
};

TEST_P(SetCtrlWord, SetsOnlyTheSelectedChannel) {
    const ControlCase& c = GetParam();
    TMachineState expected = CaptureMachine();
    expected.pit[c.channel] = c.after;

    SETCTRLWORD(c.control);

    EXPECT_EQ(MachineDifference(CaptureMachine(), expected), "");
}

// RL, Mode, Bcd, Toggle, CE, CR, OL, Counting.
INSTANTIATE_TEST_SUITE_P(Decode, SetCtrlWord, testing::Values(
    // Two-byte load/read: armed at the low byte.
    ControlCase{0x34, 0, {3, 2, 0, 2, 0x1234, 0x5678, 0x9ABC, 1}},
    ControlCase{0x76, 1, {3, 3, 0, 2, 0x1234, 0x5678, 0x9ABC, 1}},
    ControlCase{0xB1, 2, {3, 0, 1, 2, 0x1234, 0x5678, 0x9ABC, 1}},
    ControlCase{0x3A, 0, {3, 5, 0, 2, 0x1234, 0x5678, 0x9ABC, 1}},
    // Modes 6 and 7 are 2 and 3.
    ControlCase{0x3C, 0, {3, 2, 0, 2, 0x1234, 0x5678, 0x9ABC, 1}},
    ControlCase{0x7F, 1, {3, 3, 1, 2, 0x1234, 0x5678, 0x9ABC, 1}},
    // Single-byte forms: recorded, nothing armed.
    ControlCase{0x12, 0, {1, 1, 0, 0, 0x1234, 0x5678, 0x9ABC, 1}},
    ControlCase{0xA9, 2, {2, 4, 1, 0, 0x1234, 0x5678, 0x9ABC, 1}},
    // Counter latch: OL takes CE, read-back armed, mode and read/load kept.
    ControlCase{0x00, 0, {0, 5, 1, 2, 0x1234, 0x5678, 0x1234, 1}},
    ControlCase{0x4F, 1, {0, 5, 1, 2, 0x1234, 0x5678, 0x1234, 1}},
    ControlCase{0x80, 2, {0, 5, 1, 2, 0x1234, 0x5678, 0x1234, 1}}));

TEST(SetCtrlWordIllegal, CounterThreeTouchesNothing) {
    ResetMachine();
    for (uint32_t k = 0; k < PIT_CHANNELS; ++k) PIT[k] = BEFORE;
    const TMachineState before = CaptureMachine();
    for (unsigned low = 0; low < 0x40; ++low) {
        SETCTRLWORD(static_cast<uint8_t>(0xC0 | low));
        ASSERT_EQ(MachineDifference(CaptureMachine(), before), "") << "control " << (0xC0 | low);
    }
}

TEST(SetCtrlWordLatch, KeepsATwoByteLoadWorkingAfterTheReadBack) {
    ResetMachine();
    SETCTRLWORD(0x74);  // counter 1, two-byte, mode 2
    PIT[1].CE = 0x0102;
    SETCTRLWORD(0x40);  // latch counter 1
    EXPECT_EQ(PIT[1].RL, 3);
    EXPECT_EQ(PIT[1].Mode, 2);
    EXPECT_EQ(PIT[1].Toggle, 2);
    EXPECT_EQ(PIT[1].OL, 0x0102);
}

}  // namespace
