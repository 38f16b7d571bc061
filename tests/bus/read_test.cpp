// Z80_RDMEM: the device read-back and the plain memory around it.
#include "tests/bus/bus_test.h"

namespace {

struct ReadCase {
    int32_t address;
    uint8_t stored;     // MEMORY byte at the address before the read
    uint8_t portC7;     // HW80.PortC7In
    uint16_t expected;
};

// Each case names its test (ctest lists one test per case) by what it sets up: the padding of a
// case record must not make its way into a name.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.address << " holding 0x" << +c.stored << " PortC7In " << +c.portC7;
}

using DeviceRead = TBusTestWithParam<ReadCase>;

TEST_P(DeviceRead, ReturnsTheAnswerAndChangesNothing) {
    const ReadCase& c = GetParam();
    MEMORY[c.address] = c.stored;
    HW80.PortC7In = c.portC7;
    HW80.PortC3Flip = 1;  // a flipped flag does not show at 0xE002
    PIT[0].RL = 3;        // reads ignore RL; Toggle 0 reads memory
    const TMachineState before = CaptureMachine();

    EXPECT_EQ(Z80_RDMEM(c.address), c.expected);
    EXPECT_EQ(MachineDifference(CaptureMachine(), before), "");
}

INSTANTIATE_TEST_SUITE_P(Map, DeviceRead, testing::Values(
    ReadCase{0x0000, 0x3C, 0, 0x3C}, ReadCase{0xDFFF, 0x81, 0, 0x81},
    ReadCase{0xE010, 0xA5, 0, 0xA5}, ReadCase{0xFFFF, 0xFE, 0, 0xFE},
    ReadCase{0xD3E7, 0x41, 0, 0x41},
    ReadCase{0xE000, 0x05, 0, 0xFF}, ReadCase{0xE000, 0x00, 1, 0xFF},
    ReadCase{0xE001, 0x7E, 0, 0x7E},
    ReadCase{0xE002, 0x00, 0, 0x1F}, ReadCase{0xE002, 0xFF, 0, 0x1F},
    ReadCase{0xE002, 0x00, 1, 0x9F},
    ReadCase{0xE003, 0x92, 1, 0x92},
    ReadCase{0xE004, 0x11, 0, 0x11}, ReadCase{0xE005, 0x22, 0, 0x22},
    ReadCase{0xE006, 0x33, 0, 0x33},
    ReadCase{0xE007, 0x34, 0, 0x34}, ReadCase{0xE008, 0x44, 1, 0x44},
    ReadCase{0xE00F, 0x55, 1, 0x55}));

struct SequenceCase {
    unsigned channel;
    uint8_t toggle;     // Toggle before the first read
    uint8_t rl;
    uint16_t reads[4];  // what four reads in a row return
    uint8_t toggles[4]; // Toggle after each
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << "channel " << c.channel << " Toggle " << +c.toggle << " RL " << +c.rl;
}

using CounterReadBack = TBusTestWithParam<SequenceCase>;

TEST_P(CounterReadBack, AlternatesByToggleOnTheReadChannelOnly) {
    const SequenceCase& c = GetParam();
    const int32_t address = int32_t(0xE004 + c.channel);
    MEMORY[address] = 0x77;
    for (uint32_t k = 0; k < PIT_CHANNELS; ++k) {
        PIT[k].OL = uint16_t(0x1234 + 0x1111 * k);
        PIT[k].Toggle = 2;
    }
    PIT[c.channel].Toggle = c.toggle;
    PIT[c.channel].RL = c.rl;

    for (int i = 0; i < 4; ++i) {
        TMachineState expected = CaptureMachine();
        expected.pit[c.channel].Toggle = c.toggles[i];
        EXPECT_EQ(Z80_RDMEM(address), c.reads[i]) << "read " << i;
        EXPECT_EQ(MachineDifference(CaptureMachine(), expected), "") << "read " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Toggle, CounterReadBack, testing::Values(
    SequenceCase{0, 2, 3, {0x34, 0x12, 0x34, 0x12}, {1, 2, 1, 2}},
    SequenceCase{0, 1, 3, {0x12, 0x34, 0x12, 0x34}, {2, 1, 2, 1}},
    SequenceCase{1, 2, 0, {0x45, 0x23, 0x45, 0x23}, {1, 2, 1, 2}},
    SequenceCase{2, 1, 1, {0x34, 0x56, 0x34, 0x56}, {2, 1, 2, 1}},
    SequenceCase{0, 0, 3, {0x77, 0x77, 0x77, 0x77}, {0, 0, 0, 0}},
    SequenceCase{1, 0, 0, {0x77, 0x77, 0x77, 0x77}, {0, 0, 0, 0}},
    SequenceCase{2, 9, 3, {0x77, 0x77, 0x77, 0x77}, {9, 9, 9, 9}}));

TEST_F(BusTest, CounterReadTakesTheLatchAfresh) {
    PIT[0].OL = 0x1234;
    PIT[0].Toggle = 2;
    EXPECT_EQ(Z80_RDMEM(0xE004), 0x34);
    PIT[0].OL = 0xABCD;
    EXPECT_EQ(Z80_RDMEM(0xE004), 0xAB);
}

}  // namespace
