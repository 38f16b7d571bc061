// Z80_WRMEM: the store and the device effects of 0xE000-0xE007.
#include "tests/bus/bus_test.h"

namespace {

// Writes that only store: everything but the addressed byte stays as it was.
class StoreOnly : public TBusTestWithParam<int32_t> {};

TEST_P(StoreOnly, ChangesOnlyTheByte) {
    const int32_t address = GetParam();
    HW80 = {1, 1, 1};
    PIT[1] = {3, 2, 0, 2, 0x1111, 0x2222, 0x3333, 1};
    MEMORY[address] = 0x99;
    TMachineState expected = CaptureMachine();
    expected.memory[address] = 0x5C;

    Z80_WRMEM(address, 0x5C);
    EXPECT_EQ(MachineDifference(CaptureMachine(), expected), "");
}

INSTANTIATE_TEST_SUITE_P(Addresses, StoreOnly,
                         testing::Values(0x0000, 0x0FFF, 0xD000, 0xD3E7, 0xD3E8, 0xDFFF, 0xE001,
                                         0xE008, 0xE00B, 0xE00F, 0xE010, 0xFFFF));

TEST_F(BusTest, EveryWriteStoresTheLowByte) {
    const int32_t addresses[] = {0x1234, 0xE000, 0xE001, 0xE002, 0xE003,
                                 0xE004, 0xE005, 0xE006, 0xE007, 0xE00F};
    const int32_t values[] = {0x00, 0x7F, 0xFF, 0x1A5, -1, 0x12345678};
    for (int32_t address : addresses) {
        for (int32_t value : values) {
            Z80_WRMEM(address, value);
            ASSERT_EQ(MEMORY[address], value & 0xFF) << std::hex << address << " " << value;
        }
    }
}

struct StrobeCase {
    int32_t value;
    int keydata;  // MEMORY[0xE001] afterwards, -1: unchanged
};

// Each case names its test (ctest lists one test per case) by what it sets up: the padding of a
// case record must not make its way into a name.
void PrintTo(const StrobeCase& c, std::ostream* os) { *os << std::hex << "strobe 0x" << c.value; }

using KeyboardStrobe = TBusTestWithParam<StrobeCase>;

TEST_P(KeyboardStrobe, CopiesTheSelectedLine) {
    const StrobeCase& c = GetParam();
    for (uint32_t n = 0; n < KEYSELECT_LINES; ++n) KEYSELECT[n] = uint8_t(0xA0 + n);
    MEMORY[0xE001] = 0x5A;
    Z80_WRMEM(0xE000, c.value);
    EXPECT_EQ(MEMORY[0xE001], c.keydata < 0 ? 0x5A : c.keydata);
    EXPECT_EQ(MEMORY[0xE000], c.value & 0xFF);
    EXPECT_EQ(Z80_RDMEM(0xE000), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Lines, KeyboardStrobe, testing::Values(
    StrobeCase{0x00, 0xA0}, StrobeCase{0x05, 0xA5}, StrobeCase{0x09, 0xA9},
    StrobeCase{0xF3, 0xA3},  // high bits play no part
    StrobeCase{0x0A, -1}, StrobeCase{0x0F, -1}, StrobeCase{0xFF, -1}));

TEST_F(BusTest, StrobeAfterInitialisationReadsNoKey) {
    Z80_WRMEM(0xE000, 0x05);
    EXPECT_EQ(MEMORY[0xE001], 0xFF);
    EXPECT_EQ(MEMORY[0xE000], 0x05);
}

struct PortCCase {
    int32_t address;
    int32_t value;
    uint8_t flipBefore, bitBefore;
    uint8_t flipAfter, bitAfter;
};

void PrintTo(const PortCCase& c, std::ostream* os) {
    *os << std::hex << "0x" << c.value << " to 0x" << c.address << " PortC3Flip " << +c.flipBefore
        << " PortC0Bit " << +c.bitBefore;
}

using PortC = TBusTestWithParam<PortCCase>;

TEST_P(PortC, FlipsAndSetsTheFlags) {
    const PortCCase& c = GetParam();
    HW80.PortC3Flip = c.flipBefore;
    HW80.PortC0Bit = c.bitBefore;
    Z80_WRMEM(c.address, c.value);
    EXPECT_EQ(HW80.PortC3Flip, c.flipAfter);
    EXPECT_EQ(HW80.PortC0Bit, c.bitAfter);
    EXPECT_EQ(HW80.PortC7In, 0);
    EXPECT_EQ(Z80_RDMEM(0xE002), 0x1F);
}

INSTANTIATE_TEST_SUITE_P(Flags, PortC, testing::Values(
    // Port C: bit 3 flips the flip-flop.
    PortCCase{0xE002, 0x08, 0, 0, 1, 0}, PortCCase{0xE002, 0x08, 1, 0, 0, 0},
    PortCCase{0xE002, 0xF8, 0, 1, 1, 1}, PortCCase{0xE002, 0x07, 1, 0, 1, 0},
    PortCCase{0xE002, 0xF7, 0, 0, 0, 0},
    // Control: bit set/reset of port C bit 0; mode words (bit 7) and other bits do nothing.
    PortCCase{0xE003, 0x01, 0, 0, 0, 1}, PortCCase{0xE003, 0x00, 0, 1, 0, 0},
    PortCCase{0xE003, 0x11, 0, 0, 0, 1}, PortCCase{0xE003, 0x70, 0, 1, 0, 0},
    PortCCase{0xE003, 0x81, 0, 0, 0, 0}, PortCCase{0xE003, 0x80, 0, 1, 0, 1},
    PortCCase{0xE003, 0x02, 0, 1, 0, 1}, PortCCase{0xE003, 0x07, 0, 0, 0, 0},
    PortCCase{0xE003, 0x0F, 1, 0, 1, 0}, PortCCase{0xE003, 0x08, 1, 1, 1, 1}));

struct CounterCase {
    uint8_t rl, toggle;
    uint16_t cr;
    int32_t value;
    TPitChannel after;  // RL, Mode, Bcd, Toggle, CE, CR, OL, Counting
};

void PrintTo(const CounterCase& c, std::ostream* os) {
    *os << std::hex << "RL " << +c.rl << " Toggle " << +c.toggle << " CR 0x" << c.cr << " value 0x"
        << c.value;
}

using CounterWrite = TBusTestWithParam<CounterCase>;

TEST_P(CounterWrite, FollowsTheReadLoadModeOnEveryChannel) {
    const CounterCase& c = GetParam();
    for (unsigned channel = 0; channel < PIT_CHANNELS; ++channel) {
        ResetMachine();
        for (TPitChannel& ch : PIT) ch = {0, 4, 1, 2, 0x0BAD, 0x0BAD, 0x0BAD, 1};
        PIT[channel] = {c.rl, 4, 1, c.toggle, 0xCEC0, c.cr, 0x0A0A, 1};
        TMachineState expected = CaptureMachine();
        expected.pit[channel] = c.after;
        expected.memory[0xE004 + channel] = uint8_t(c.value);

        Z80_WRMEM(int32_t(0xE004 + channel), c.value);
        EXPECT_EQ(MachineDifference(CaptureMachine(), expected), "") << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Toggle, CounterWrite, testing::Values(
    // Two-byte load: low byte, then high byte completes it.
    CounterCase{3, 2, 0x9999, 0x34, {3, 4, 1, 1, 0xCEC0, 0x0034, 0x0A0A, 0}},
    // A low byte beyond a byte keeps 16 bits in CR; the store keeps the byte.
    CounterCase{3, 2, 0x9999, 0x1A5, {3, 4, 1, 1, 0xCEC0, 0x01A5, 0x0A0A, 0}},
    CounterCase{3, 1, 0x0034, 0x12, {3, 4, 1, 2, 0x1234, 0x1234, 0x0A0A, 1}},
    CounterCase{3, 1, 0x1234, 0xFF, {3, 4, 1, 2, 0x1134, 0x1134, 0x0A0A, 1}},  // wraps to 16 bits
    CounterCase{3, 0, 0x5555, 0x34, {3, 4, 1, 0, 0xCEC0, 0x5555, 0x0A0A, 1}},
    CounterCase{3, 7, 0x5555, 0x34, {3, 4, 1, 7, 0xCEC0, 0x5555, 0x0A0A, 1}},
    // Latch: CR into OL whatever the byte.
    CounterCase{0, 2, 0x4321, 0x00, {0, 4, 1, 2, 0xCEC0, 0x4321, 0x4321, 0}},
    CounterCase{0, 1, 0x4321, 0xFF, {0, 4, 1, 1, 0xCEC0, 0x4321, 0x4321, 0}},
    // Single-byte modes and nonsense: only the store.
    CounterCase{1, 2, 0x5555, 0x34, {1, 4, 1, 2, 0xCEC0, 0x5555, 0x0A0A, 1}},
    CounterCase{2, 1, 0x5555, 0x34, {2, 4, 1, 1, 0xCEC0, 0x5555, 0x0A0A, 1}},
    CounterCase{4, 2, 0x5555, 0x34, {4, 4, 1, 2, 0xCEC0, 0x5555, 0x0A0A, 1}}));

TEST_F(BusTest, ReadBetweenTheBytesRestartsTheLoad) {
    PIT[2].RL = 3;
    PIT[2].Toggle = 2;
    Z80_WRMEM(0xE006, 0x34);
    Z80_RDMEM(0xE006);
    Z80_WRMEM(0xE006, 0x56);
    EXPECT_EQ(PIT[2].CR, 0x0056);
    EXPECT_EQ(PIT[2].Toggle, 1);
    EXPECT_EQ(PIT[2].Counting, 0);
}

// A program's view: program counter 1, load it, latch it, read it back, load it again.
TEST_F(BusTest, ControlWordLoadLatchAndReadBack) {
    MEMORY[0xE007] = 0x12;
    Z80_WRMEM(0xE007, 0x74);  // counter 1, low then high, mode 2
    EXPECT_EQ(MEMORY[0xE007], 0x74);
    Z80_WRMEM(0xE005, 0x34);
    Z80_WRMEM(0xE005, 0x12);
    EXPECT_EQ(PIT[1].CE, 0x1234);
    EXPECT_EQ(PIT[1].Counting, 1);

    Z80_WRMEM(0xE007, 0x40);  // latch counter 1
    EXPECT_EQ(Z80_RDMEM(0xE005), 0x34);
    EXPECT_EQ(Z80_RDMEM(0xE005), 0x12);
    EXPECT_EQ(Z80_RDMEM(0xE007), 0x40);

    Z80_WRMEM(0xE005, 0x78);
    Z80_WRMEM(0xE005, 0x56);
    EXPECT_EQ(PIT[1].CE, 0x5678);
    EXPECT_EQ(PIT[0].Toggle, 0);
    EXPECT_EQ(PIT[2].Toggle, 0);
}

}  // namespace
